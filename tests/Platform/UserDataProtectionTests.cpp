/*
 * Tests sealing and opening of user data with a key file kept in the user's configuration folder.
 * The fixture points XDG_CONFIG_HOME at a temporary folder, so a test starts without a key and the
 * real settings stay untouched. The first sealing makes the key, and later sealing and opening
 * read it back. The tests also damage sealed bytes, swap or expose the key file, and seal from
 * several threads at once.
 */
#include "uUserDataProtection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

// $XDG_CONFIG_HOME in a temporary folder for the test's length.
class UserDataProtection : public testing::Test {
protected:
    // The variable must be set before the first call that looks for the key. A fatal failure here
    // makes GoogleTest skip the test body, so the body does not run against the real configuration
    // folder.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            FOldConfig = QByteArray(old);
        ASSERT_EQ(setenv("XDG_CONFIG_HOME", QFile::encodeName(FDir.path()).constData(), 1), 0);
    }
    // The optional tells a variable that was unset from one that was set but empty, so either
    // state is restored exactly.
    void TearDown() override {
        if (FOldConfig)
            setenv("XDG_CONFIG_HOME", FOldConfig->constData(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // Gives empty bytes when the key is missing or unreadable, which the size check of 32 would
    // catch.
    static QByteArray KeyBytes() {
        QFile file(UserDataKeyFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Uses lstat so that a link would be judged itself, not its target. The mask drops the file
    // type and keeps the permission bits; a path that cannot be examined gives 0.
    static mode_t Mode(const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    QTemporaryDir FDir;
    std::optional<QByteArray> FOldConfig;
};

TEST_F(UserDataProtection, SealsWithAPrivateKeyBesideTheSettings) {
    EXPECT_EQ(UserDataKeyFile(), FDir.path() + QStringLiteral("/Lumoria/userdata.key"));
    const QByteArray plain("first password\r\nsecond\r\n");
    QString error;
    const auto sealed = ProtectUserData(plain, &error);
    ASSERT_TRUE(sealed) << error.toStdString();
    // The overhead is one format byte, a 12-byte nonce and a 16-byte tag. The 24 bytes of plain
    // text here therefore become 53.
    EXPECT_EQ(sealed->size(), plain.size() + 29);
    EXPECT_EQ(sealed->at(0), '\x01');
    EXPECT_FALSE(sealed->contains("password"));

    EXPECT_EQ(Mode(UserDataKeyFile()), 0600u);
    EXPECT_EQ(Mode(FDir.path() + QStringLiteral("/Lumoria")), 0700u);
    const QByteArray key = KeyBytes();
    EXPECT_EQ(key.size(), 32);
    EXPECT_FALSE(sealed->contains(key));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also fail
    // this.
    EXPECT_EQ(QDir(FDir.path() + QStringLiteral("/Lumoria")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("userdata.key")})
        << "no temporary file is left";

    EXPECT_EQ(UnprotectUserData(*sealed), plain);
    const auto again = ProtectUserData(plain);
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *sealed) << "every sealing draws a new nonce";
    EXPECT_EQ(KeyBytes(), key) << "the key is made once";
    // Empty input is valid and still gets sealed. The opened result must hold a value that is
    // empty, which differs from the missing value that reports a failure.
    EXPECT_EQ(UnprotectUserData(ProtectUserData(QByteArray()).value()), QByteArray());
}

// Six bytes of plain text give 35 sealed ones: the format byte at 0, the nonce from 1, the
// ciphertext from 13 and the tag from 19. Changing one bit in any of these parts must make opening
// fail with an error text. The 28-byte case is one byte shorter than the smallest sealed data,
// which is 29.
TEST_F(UserDataProtection, OpensNothingElse) {
    const QByteArray plain("secret");
    const QByteArray sealed = ProtectUserData(plain).value();
    const auto flipped = [&](qsizetype index) {
        QByteArray bytes = sealed;
        bytes[index] = static_cast<char>(bytes[index] ^ 0x01);
        return bytes;
    };
    const struct {
        const char* Name;
        QByteArray Data;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut short", sealed.left(28)},
        {"last byte missing", sealed.chopped(1)},
        {"unknown format", flipped(0)},
        {"changed nonce", flipped(1)},
        {"changed ciphertext", flipped(13)},
        {"changed tag", flipped(sealed.size() - 1)},
        {"plain text", QByteArray("plain text that was never sealed at all")},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(UnprotectUserData(c.Data, &error)) << c.Name;
        EXPECT_FALSE(error.isEmpty()) << c.Name;
    }

    // Another user's key, as far as this user's data go.
    ASSERT_TRUE(QFile::remove(UserDataKeyFile()));
    QString error;
    EXPECT_FALSE(UnprotectUserData(sealed, &error));
    EXPECT_FALSE(QFile::exists(UserDataKeyFile())) << "opening never makes a key";
    ASSERT_TRUE(ProtectUserData(plain));
    EXPECT_FALSE(UnprotectUserData(sealed)) << "a new key opens nothing of the old one";
}

TEST_F(UserDataProtection, RefusesAKeyOthersCanReachOrThatIsNoPlainFile) {
    const QByteArray sealed = ProtectUserData("secret").value();
    const QByteArray native = QFile::encodeName(UserDataKeyFile());

    // Read access for group or others is enough to refuse the key, for sealing as well as opening.
    // Restoring 0600 makes the same data open again, which shows that the mode was the cause.
    ASSERT_EQ(::chmod(native.constData(), 0644), 0);
    QString error;
    EXPECT_FALSE(UnprotectUserData(sealed, &error));
    EXPECT_FALSE(ProtectUserData("more", &error));
    EXPECT_TRUE(error.contains(UserDataKeyFile()));
    ASSERT_EQ(::chmod(native.constData(), 0600), 0);
    EXPECT_TRUE(UnprotectUserData(sealed));

    const QString elsewhere = FDir.filePath(QStringLiteral("elsewhere.key"));
    // The key bytes stay intact and reachable through the link, so the refusal comes from the link
    // itself.
    ASSERT_TRUE(QFile::rename(UserDataKeyFile(), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, UserDataKeyFile()));
    EXPECT_FALSE(UnprotectUserData(sealed)) << "a symbolic link is not followed";
    EXPECT_FALSE(ProtectUserData("more"));
}

// No key exists when the threads start, so they race to make it. Each one writes its own result,
// and the results are read after the joins. A thread that had sealed with a key other than the one
// left on disk would fail to open here.
TEST_F(UserDataProtection, FirstUsesAtOnceShareOneKey) {
    std::optional<QByteArray> sealed[4];
    std::vector<std::thread> threads;
    for (auto& result : sealed)
        threads.emplace_back([&result] { result = ProtectUserData("together"); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : sealed) {
        ASSERT_TRUE(result);
        EXPECT_EQ(UnprotectUserData(*result), QByteArray("together"));
    }
}

} // namespace
