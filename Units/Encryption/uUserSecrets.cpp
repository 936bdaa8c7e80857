/*
 * Reads and writes one secret per setting, either as an item of the secret store or as sealed
 * Base64 in the setting itself. The forms without a store argument find the session's store and
 * hand over to those that take one, where the work is done. A read tries the store, then the
 * setting, and tells a sealed value from a plain one by its shape. A write goes to one place and
 * blanks the setting when that place is the store.
 */
#include "uUserSecrets.h"

#include "DECUtil.h"
#include "uLogger.h"
#include "uSecretStore.h"
#include "uSettings.h"
#include "uUserDataProtection.h"

#include <QScopeGuard>

namespace {

// The format byte, the nonce and the tag of a sealed block (uUserDataProtection.h).
constexpr qsizetype SealedOverhead = 1 + 12 + 16;
constexpr char SealedFormat = 1;

std::shared_ptr<ISecretStore> SessionSecretStore() {
    const auto store = SecretServiceStore();
    return store->IsAvailable() ? store : std::shared_ptr<ISecretStore>();
}

QString SecretName(const QString& section, const QString& key) {
    return section + u'\\' + key;
}

// Judges the shape only, not whether the block unseals: strict Base64, at least 1 + 12 + 16 = 29
// bytes, and the format byte in front.
std::optional<QByteArray> DecodeSealed(const QString& value) {
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The size is known to be at least 29 before at(0) is read, so the order of these tests
    // matters.
    if (value.isEmpty() || !decoded || decoded.decoded.size() < SealedOverhead || decoded.decoded.at(0) != SealedFormat)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

bool IsSealedUserSecretText(const QString& value) {
    // Base64 is pure ASCII, so another character settles the answer before toLatin1() can alter
    // it.
    for (QChar c : value)
        if (c.unicode() > 0x7F)
            return false;
    return DecodeSealed(value).has_value();
}

QString ReadUserSecret(const QString& section, const QString& key,
                       const std::shared_ptr<ISecretStore>& store) {
    try {
        // Finding nothing in the store does not end the read: a value written to the setting in a
        // session without a store is still found below.
        if (store)
            if (auto secret = store->Lookup(SecretName(section, key)))
                return *secret;
        QString value = AppSettings().ReadString(section, key);
        if (!IsSealedUserSecretText(value))
            return value;
        auto plain = UnprotectUserData(*DecodeSealed(value));
        if (!plain) {
            EventLog(QStringLiteral("The protected setting %1 does not unseal for this user")
                         .arg(SecretName(section, key)));
            return QString();
        }
        // The returned text is built first and the clear bytes are wiped after that.
        const auto wipe = qScopeGuard([&] { WipeByteString(*plain); });
        return QString::fromUtf8(*plain);
    } catch (const std::exception& e) {
        EventLog(QStringLiteral("The protected setting %1 could not be read: %2")
                     .arg(SecretName(section, key), ExceptionMessage(e)));
        return QString();
    }
}

bool WriteUserSecret(const QString& section, const QString& key, const QString& value,
                     const std::shared_ptr<ISecretStore>& store) {
    try {
        if (store) {
            if (value.isEmpty())
                store->Remove(SecretName(section, key));
            else
                store->Store(SecretName(section, key), value);
            // Follows the store's success, so a failure above leaves the setting as it was.
            // Blanking it also removes an older copy, which a read would otherwise bring back once
            // the item is removed.
            AppSettings().WriteString(section, key, QString());
            return true;
        }
        if (value.isEmpty()) {
            AppSettings().WriteString(section, key, QString());
            return true;
        }
        QByteArray plain = value.toUtf8();
        const auto wipe = qScopeGuard([&] { WipeByteString(plain); });
        QString error;
        const auto sealed = ProtectUserData(plain, &error);
        // Returning here leaves the setting's earlier value in place.
        if (!sealed) {
            EventLog(QStringLiteral("The setting %1 could not be protected: %2")
                         .arg(SecretName(section, key), error));
            return false;
        }
        AppSettings().WriteString(section, key, QString::fromLatin1(sealed->toBase64()));
        return true;
    } catch (const std::exception& e) {
        EventLog(QStringLiteral("The protected setting %1 could not be stored: %2")
                     .arg(SecretName(section, key), ExceptionMessage(e)));
        return false;
    }
}

QString ReadUserSecret(const QString& section, const QString& key) {
    return ReadUserSecret(section, key, SessionSecretStore());
}

bool WriteUserSecret(const QString& section, const QString& key, const QString& value) {
    return WriteUserSecret(section, key, value, SessionSecretStore());
}
