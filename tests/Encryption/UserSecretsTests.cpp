/*
 * Checks where a user secret is kept and how it is read back, with and without a secret service.
 * Given no store, WriteUserSecret puts a sealed text into the settings; given one, it puts the
 * secret there and leaves the setting empty. The tests read or write the raw setting beside the
 * secret functions, to see the stored form or to plant values from elsewhere. TMemorySecretStore
 * replaces a real service, except in the last test, which uses the session's own.
 */
#include "SecretServiceSupport.h"
#include "SettingsTestSupport.h"
#include "uSecretStore.h"
#include "uUserDataProtection.h"
#include "uUserSecrets.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString Section = QStringLiteral("Options");
const QString Key = QStringLiteral("ProxyPassword");

class TMemorySecretStore : public ISecretStore {
public:
    bool IsAvailable() override { return true; }
    // An absent key gives nullopt, which differs from a stored empty string.
    std::optional<QString> Lookup(const QString& key) override {
        const auto found = Secrets.find(key);
        return found != Secrets.end() ? std::optional(found->second) : std::nullopt;
    }
    void Store(const QString& key, const QString& secret) override { Secrets[key] = secret; }
    void Remove(const QString& key) override { Secrets.erase(key); }
    std::map<QString, QString> Secrets;
};

class UserSecrets : public testing::Test {
protected:
    // The raw setting, read without unsealing, so a test can tell a sealed text from a clear or
    // empty one.
    QString Stored() { return AppSettings().ReadString(Section, Key); }
    // The bytes on disk, or an empty array if the file cannot be opened.
    QByteArray SettingsFile() const {
        QFile file(FSettings.UserFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TScopedSettingsFiles FSettings;
};

TEST_F(UserSecrets, WithoutASecretServiceTheValueIsSealed) {
    const QString password = QStringLiteral("pässword 1");
    ASSERT_TRUE(WriteUserSecret(Section, Key, password, nullptr));
    EXPECT_TRUE(IsSealedUserSecretText(Stored()));
    EXPECT_FALSE(SettingsFile().contains(password.toUtf8()));
    EXPECT_EQ(ReadUserSecret(Section, Key, nullptr), password);
    // Sealed twice, two different texts.
    const QString first = Stored();
    ASSERT_TRUE(WriteUserSecret(Section, Key, password, nullptr));
    EXPECT_NE(Stored(), first);
    // Writing an empty secret clears the setting instead of sealing an empty text.
    ASSERT_TRUE(WriteUserSecret(Section, Key, QString(), nullptr));
    EXPECT_EQ(Stored(), QString());
    EXPECT_EQ(ReadUserSecret(Section, Key, nullptr), QString());
}

TEST_F(UserSecrets, StoredValuesAreReadByTheirForm) {
    // Sealed directly and not through WriteUserSecret, so the table below can also hold a damaged
    // copy. The damage swaps the last eight characters for eight others, which keeps the text
    // length. Such a value must read as empty and not be passed off as clear text.
    const QString sealed = QString::fromLatin1(ProtectUserData("sealed").value().toBase64());
    const struct {
        const char* Case;
        QString Stored;
        QString Read;
    } cases[] = {
        {"nothing", QString(), QString()},
        {"a clear value of an earlier version", QStringLiteral("clear text"), QStringLiteral("clear text")},
        {"clear text that happens to be Base64", QStringLiteral("abcd"), QStringLiteral("abcd")},
        {"Base64 of too few bytes", QStringLiteral("AQID"), QStringLiteral("AQID")},
        {"sealed", sealed, QStringLiteral("sealed")},
        {"sealed and damaged", sealed.left(sealed.size() - 8) + QStringLiteral("AAAAAAA="), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Written past WriteUserSecret, which would seal these values and hide the form under
        // test.
        AppSettings().WriteString(Section, Key, c.Stored);
        EXPECT_EQ(ReadUserSecret(Section, Key, nullptr), c.Read);
    }
}

TEST_F(UserSecrets, OneSealedUnderAnotherKeyReadsAsNone) {
    ASSERT_TRUE(WriteUserSecret(Section, Key, QStringLiteral("old key's"), nullptr));
    const QString sealed = Stored();
    // With the key file gone, the next write has to seal under a new key, and the text saved above
    // can no longer be opened.
    ASSERT_TRUE(QFile::remove(UserDataKeyFile()));
    ASSERT_TRUE(WriteUserSecret(Section, QStringLiteral("Other"), QStringLiteral("new key's"), nullptr));
    AppSettings().WriteString(Section, Key, sealed);
    EXPECT_EQ(ReadUserSecret(Section, Key, nullptr), QString());
}

TEST_F(UserSecrets, ASecretServiceKeepsItAndTheSettingStaysEmpty) {
    const auto store = std::make_shared<TMemorySecretStore>();
    AppSettings().WriteString(Section, Key, QStringLiteral("legacy clear"));
    // The store is still empty, so the read falls back to the clear text in the setting. The write
    // that follows moves it into the store and empties the setting.
    EXPECT_EQ(ReadUserSecret(Section, Key, store), QStringLiteral("legacy clear"));
    ASSERT_TRUE(WriteUserSecret(Section, Key, QStringLiteral("legacy clear"), store));
    EXPECT_EQ(Stored(), QString());
    // The store's key is the section and the setting's name joined by a backslash.
    EXPECT_EQ(store->Secrets[QStringLiteral("Options\\ProxyPassword")], QStringLiteral("legacy clear"));
    EXPECT_EQ(ReadUserSecret(Section, Key, store), QStringLiteral("legacy clear"));
    // An empty secret removes the store's entry and does not keep an empty one.
    ASSERT_TRUE(WriteUserSecret(Section, Key, QString(), store));
    EXPECT_TRUE(store->Secrets.empty());
}

TEST_F(UserSecrets, TheSessionsSecretServiceKeepsIt) {
    // The checks run only in the child. Its return keeps it from reaching the macro at the end,
    // which is for the other process.
    if (IsSecretServiceChild()) {
        const auto store = SecretServiceStore();
        // A non-empty text means the keyring cannot be used here, and becomes the reason for
        // skipping.
        if (const QString problem = TestKeyringProblem(*store); !problem.isEmpty())
            GTEST_SKIP() << problem.toStdString();
        // No store is passed here or in the read below; the Lookup between them shows that the
        // secret went to the session's service.
        ASSERT_TRUE(WriteUserSecret(Section, Key, QStringLiteral("in the keyring")));
        EXPECT_EQ(Stored(), QString());
        EXPECT_EQ(store->Lookup(QStringLiteral("Options\\ProxyPassword")), QStringLiteral("in the keyring"));
        EXPECT_EQ(ReadUserSecret(Section, Key), QStringLiteral("in the keyring"));
        EXPECT_FALSE(SettingsFile().contains("in the keyring"));
        return;
    }
    EXPECT_SECRET_SERVICE_RUN_PASSED();
}

} // namespace
