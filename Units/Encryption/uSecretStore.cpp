/*
 * Keeps named secrets in the desktop's Secret Service through libsecret's blocking calls. Each
 * item carries one schema and a "key" attribute, by which Lookup, Store and Remove find it again.
 * A GError from these three becomes an ESecretStoreError through TError, while a missing secret is
 * an ordinary answer. Callers of SecretServiceStore share one object and with it one availability
 * probe.
 */
#include "uSecretStore.h"

#include "uSecureMemory.h"

// glib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <cstring>
#include <mutex>

namespace {

const char* const SchemaName = "org.lumoria.Secret";
const char* const KeyAttribute = "key";

SecretSchema MakeSchema() {
    SecretSchema schema{};
    schema.name = SchemaName;
    // With no flags the schema name takes part in matching. RemoveAllSecretServiceItems relies on
    // it, as it passes no attribute of its own. The entries after the first stay zero from the
    // braces above, and the null name ends the list.
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {KeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

const SecretSchema& Schema() {
    static const SecretSchema schema = MakeSchema();
    return schema;
}

// Takes over a GError and frees it.
class TError {
public:
    // Starts null, as glib requires of a GError* handed to a call; use a new TError for each call.
    TError() = default;
    ~TError() { g_clear_error(&FError); }
    TError(const TError&) = delete;
    TError& operator=(const TError&) = delete;
    GError** Out() { return &FError; }
    explicit operator bool() const { return FError != nullptr; }
    [[noreturn]] void Raise(const QString& what) const {
        throw ESecretStoreError(
            QStringLiteral("%1: %2").arg(what, QString::fromUtf8(FError ? FError->message : "")));
    }

private:
    GError* FError = nullptr;
};

class TSecretServiceStore : public ISecretStore {
public:
    bool IsAvailable() override {
        // The answer of the first probe is kept for the life of the object: a provider that starts
        // or stops later does not change it.
        std::call_once(FProbed, [this] {
            TError error;
            // Opening a session fails unless a provider answers on the bus.
            SecretService* service =
                secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.Out());
            FAvailable = service != nullptr && !error;
            if (service)
                g_object_unref(service);
        });
        return FAvailable;
    }

    std::optional<QString> Lookup(const QString& key) override {
        const QByteArray keyText = key.toUtf8();
        TError error;
        // Kept out of swap, and wiped by libsecret when freed.
        gchar* secret = secret_password_lookup_nonpageable_sync(&Schema(), nullptr, error.Out(), KeyAttribute,
                                                                keyText.constData(), nullptr);
        if (error)
            error.Raise(QStringLiteral("The Secret Service did not give the secret \"%1\"").arg(key));
        // Null without an error means no secret is stored under the key.
        if (!secret)
            return std::nullopt;
        QString text = QString::fromUtf8(secret, static_cast<qsizetype>(std::strlen(secret)));
        secret_password_free(secret);
        return text;
    }

    void Store(const QString& key, const QString& secret) override {
        const QByteArray keyText = key.toUtf8();
        const QByteArray label = QStringLiteral("Lumoria %1").arg(key).toUtf8();
        QByteArray secretText = secret.toUtf8();
        TError error;
        const bool stored = secret_password_store_sync(
            &Schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secretText.constData(), nullptr,
            error.Out(), KeyAttribute, keyText.constData(), nullptr);
        // Wiped before the result is looked at, since Raise throws and would skip it.
        SecureZeroMemory(secretText.data(), static_cast<std::size_t>(secretText.size()));
        if (!stored || error)
            error.Raise(QStringLiteral("The Secret Service did not keep the secret \"%1\"").arg(key));
    }

    void Remove(const QString& key) override {
        const QByteArray keyText = key.toUtf8();
        TError error;
        secret_password_clear_sync(&Schema(), nullptr, error.Out(), KeyAttribute, keyText.constData(),
                                   nullptr);
        // The call's own result is not used: it is false also when nothing matched, and removing a
        // missing key counts as done.
        if (error)
            error.Raise(QStringLiteral("The Secret Service did not remove the secret \"%1\"").arg(key));
    }

private:
    std::once_flag FProbed;
    bool FAvailable = false;
};

} // namespace

std::shared_ptr<ISecretStore> SecretServiceStore() {
    static const auto store = std::make_shared<TSecretServiceStore>();
    return store;
}

void RemoveAllSecretServiceItems() {
    // Without a provider the removal ends quietly instead of raising.
    if (!SecretServiceStore()->IsAvailable())
        return;
    TError error;
    // No attribute but the schema's own: every item of ours matches.
    secret_password_clear_sync(&Schema(), nullptr, error.Out(), nullptr);
    if (error)
        error.Raise(QStringLiteral("The Secret Service did not remove the program's secrets"));
}
