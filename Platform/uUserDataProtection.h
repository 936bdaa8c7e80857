#pragma once
// Data sealed for the current user, where the session has no Secret Service: AES-256-GCM under a
// per-user key of 32 random bytes in the file UserDataKeyFile() (mode 0600, made on first use).
// Sealed form: the format byte 1, a random 12-byte nonce, the ciphertext, the 16-byte tag.
// Safe from any thread and from several processes; blocks on file I/O. Texts in `error` never hold
// data or key bytes.

#include <QByteArray>
#include <QString>

#include <optional>

// $XDG_CONFIG_HOME/Lumoria/userdata.key, beside the user's settings.
QString UserDataKeyFile();

// Seals the bytes, making the key when there is none. nullopt, with the reason in `error`, when the
// key cannot be made or read or has other owners or readers than the user.
std::optional<QByteArray> ProtectUserData(const QByteArray& plain, QString* error = nullptr);
// The bytes sealed with this user's key. nullopt for anything else: another key's data, damaged or
// cut data, a missing or unsafe key. Never makes a key. The caller wipes the result.
std::optional<QByteArray> UnprotectUserData(const QByteArray& sealed, QString* error = nullptr);
