#pragma once
// Secrets of the user that belong to a setting (a proxy password, a refresh token): kept in the
// desktop's Secret Service where the session has one (under "<section>\<key>"), else sealed for the
// user (ProtectUserData) and stored in the setting as Base64. Never stored or logged in the clear.
// Reading: the Secret Service's item first; then the setting, where a value in the sealed form is
// unsealed (one that does not unseal, sealed under another key, reads as empty) and any other value
// is one an earlier version stored in the clear, returned as it is (the next write protects it).
// Calls block (the Secret Service is another process, the key is a file) and never throw.

#include <QString>

#include <memory>

class ISecretStore;

QString ReadUserSecret(const QString& section, const QString& key);
// False when the secret could not be kept protected; nothing was written in the clear then.
bool WriteUserSecret(const QString& section, const QString& key, const QString& value);

// The same with a given store; nullptr stands for a session without a Secret Service.
QString ReadUserSecret(const QString& section, const QString& key,
                       const std::shared_ptr<ISecretStore>& store);
bool WriteUserSecret(const QString& section, const QString& key, const QString& value,
                     const std::shared_ptr<ISecretStore>& store);

// Whether a stored setting value has the sealed form (Base64 of a sealed block).
bool IsSealedUserSecretText(const QString& value);
