#pragma once
// The encryption subsystem's answer to what the runtime asks of it (IEncryptionServices): the
// session and saved passwords. Encrypting and decrypting single pictures arrive with the file
// operations; until then those two answer "nothing done" and say so in the log.

// Start-up, once.
void InstallEncryptionServices();
