#pragma once
// A place that keeps the user's secrets protected outside our settings: the desktop's Secret Service.
// Each secret is one text under a key of ours. Calls block (they talk to another process) and are
// safe from any thread. Failures raise ESecretStoreError, whose texts never hold a secret.

#include "uExceptions.h"

#include <QString>

#include <memory>
#include <optional>

class ESecretStoreError : public Exception {
public:
    using Exception::Exception;
};

class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // Whether this session can keep secrets here.
    virtual bool IsAvailable() = 0;
    // nullopt when nothing is stored under the key.
    virtual std::optional<QString> Lookup(const QString& key) = 0;
    // Replaces what is stored under the key.
    virtual void Store(const QString& key, const QString& secret) = 0;
    // Nothing stored under the key is no failure.
    virtual void Remove(const QString& key) = 0;
};

// The Secret Service of the session (libsecret), its default collection. Whether the session has one
// is found out once per process, on the first IsAvailable (which may block for the bus's timeout).
std::shared_ptr<ISecretStore> SecretServiceStore();
// Removes every item of ours (our schema) from the Secret Service; nothing without one. Blocks.
void RemoveAllSecretServiceItems();
