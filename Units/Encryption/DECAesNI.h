#pragma once
// AES encryption on the processor's AES instructions, for the cmCTSx and cmCBCx chains of
// TCipher_Rijndael: each unit there waits for the one before, so the chain runs fastest with the round
// keys and the feedback held in registers rather than through one library call per block. Decryption
// and every other use of the block function stay with Crypto++. Safe from any thread.

#include <QtGlobal>

// True when the processor has the AES instructions (checked once) and they are allowed.
bool AesNIAvailable();
// For tests, so both paths run on any machine: false makes keys set up from now on take the Crypto++
// path even where the processor has the instructions; true gives the processor's answer again. Returns
// the setting before. Any thread; a keyed object keeps the path it was keyed on.
bool AllowAesNI(bool allowed);

// The expanded key of FIPS 197 as the instructions take it; wiped when destroyed.
struct TAesNIKeys {
    alignas(16) uchar RoundKeys[15][16] = {};
    int Rounds = 0;
    ~TAesNIKeys();
};

// Expands a key of 16, 24 or 32 bytes. Only where AesNIAvailable().
void ExpandAesNIKeys(const uchar* key, int keySize, TAesNIKeys& keys);
// Encodes the whole 16-byte units of `size` bytes and returns how many bytes that was. cmCTSx (gather)
// folds each ciphertext unit into the feedback, cmCBCx makes it the feedback. Source and dest may be the
// same memory. Only where AesNIAvailable().
qsizetype AesNIEncodeChain(const TAesNIKeys& keys, bool gatherFeedback, const uchar* source, uchar* dest,
                           qsizetype size, uchar* feedback);
