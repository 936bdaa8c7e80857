/*
 * Checks how TSessionPasswords finds the password that opens an encrypted file, using one list for
 * this run and one that is saved. Tests encrypt small files, add or save passwords and check which
 * one is found. The saved list goes to a secret store, mostly a map in memory here, or, when the
 * store is null, to the settings as sealed hex text. A restart is played by building another
 * TSessionPasswords over the same store or settings. The fixture points the home and configuration
 * directories into a temporary one and collects log lines, so files and log can be searched for
 * password text.
 */
#include "SecretServiceSupport.h"
#include "uCRC32.h"
#include "uCryptFileFormat.h"
#include "uDiscMapping.h"
#include "uEncryptionServices.h"
#include "uLogger.h"
#include "uRegistryStore.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uUserDataProtection.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <sys/stat.h>

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which searches the namespace of QString.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Sets an environment variable for the object's lifetime and puts the earlier state back
// afterwards, including the state of not being set.
class TScopedVariable {
public:
    TScopedVariable(const char* name, const QString& value)
        : FName(name), FSaved(qgetenv(name)), FWasSet(qEnvironmentVariableIsSet(name)) {
        // The member initialisers have already read the old value, so overwriting it here loses
        // nothing.
        qputenv(name, value.toUtf8());
    }
    ~TScopedVariable() {
        // qgetenv gives an empty array both for an unset variable and for one set to nothing; the
        // flag tells them apart.
        if (FWasSet)
            qputenv(FName, FSaved);
        else
            qunsetenv(FName);
    }
    // A copy would restore the variable a second time, possibly after something else had changed
    // it.
    TScopedVariable(const TScopedVariable&) = delete;
    TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the fixture passes string
    // literals.
    const char* FName;
    QByteArray FSaved;
    bool FWasSet;
};

// A Secret Service in memory; it can be told to fail.
class TFakeSecretStore : public ISecretStore {
public:
    bool IsAvailable() override { return true; }
    std::optional<QString> Lookup(const QString& key) override {
        FailIfAsked();
        const auto found = Secrets.find(key);
        // A missing key gives nullopt, which stays distinct from a secret that is stored but
        // empty.
        return found != Secrets.end() ? std::optional(found->second) : std::nullopt;
    }
    void Store(const QString& key, const QString& secret) override {
        FailIfAsked();
        Secrets[key] = secret;
    }
    void Remove(const QString& key) override {
        FailIfAsked();
        Secrets.erase(key);
    }

    std::map<QString, QString> Secrets;
    // While set, Lookup, Store and Remove throw, but IsAvailable still answers true: a service
    // that is present but refuses.
    bool Fail = false;

private:
    // Called before the map is touched, so a failed Store or Remove leaves Secrets as it was.
    void FailIfAsked() const {
        if (Fail)
            throw ESecretStoreError(QStringLiteral("The test's Secret Service is locked"));
    }
};

// Settings, key file and pictures in a temporary home; every diagnostic is kept.
class SessionPasswordsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        TRegistryStore::SetRootFiles(QString(), QString());
        AppSettings().ClearCache();
        // The sink captures this fixture, so TearDown has to put the previous one back before the
        // fixture is destroyed.
        FPreviousSink = SetEventLogSink([this](const QString& text) { Log << text; });
    }
    void TearDown() override {
        SetEventLogSink(FPreviousSink);
        TRegistryStore::SetRootFiles(QString(), QString());
        AppSettings().ClearCache();
    }

    QString Path(const QString& name) const { return FDir.filePath(name); }
    // Lies below the directory that FConfig gives as XDG_CONFIG_HOME.
    QString UserFile() const { return Path(QStringLiteral("config/Lumoria/user.reg")); }
    // A small file encrypted with the password.
    QString Encrypted(const QString& name, const QString& password) const {
        QByteArray plain("picture bytes");
        QBuffer source(&plain);
        QFile dest(Path(name));
        EXPECT_TRUE(source.open(QIODevice::ReadOnly) && dest.open(QIODevice::WriteOnly));
        EXPECT_TRUE(EncryptStreamV3(source, dest, password));
        // The destructor of dest closes the file on return, so its bytes are written out before a
        // caller opens it by this name.
        return dest.fileName();
    }
    // Reads the setting without going through TSessionPasswords, so tests see the sealed text
    // itself and not the list it opens to.
    static QString StoredValue() {
        TBDRegistry registry(RootCurrentUser, true);
        registry.OpenKey(GetSettingsRegKey(), false);
        return registry.ReadString(QStringLiteral("INI"));
    }
    // Counterpart of StoredValue: plants any text, valid or not, where a TSessionPasswords without
    // a store will read its list.
    static void WriteStoredValue(const QString& value) {
        TBDRegistry registry(RootCurrentUser, false);
        registry.OpenKey(GetSettingsRegKey(), true);
        registry.WriteString(QStringLiteral("INI"), value);
    }
    static QByteArray FileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // No trace of the password in the file, in any form we write text in.
    static void ExpectNotIn(const QString& path, const QString& password) {
        const QByteArray bytes = FileBytes(path);
        // Two bytes for each UTF-16 unit, in the machine's own byte order.
        const QByteArray utf16(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
        // FileBytes gives an empty array for a file that can't be opened, and the searches below
        // would then pass without having looked at anything.
        EXPECT_FALSE(bytes.isEmpty()) << path.toStdString();
        for (const QByteArray& form :
             {password.toUtf8(), utf16, password.toUtf8().toHex(), password.toUtf8().toHex().toUpper()})
            EXPECT_FALSE(bytes.contains(form)) << path.toStdString();
    }
    void ExpectNotLogged(const QString& password) const {
        for (const QString& line : Log)
            EXPECT_FALSE(line.contains(password)) << line.toStdString();
    }

    // Must be declared before FHome and FConfig, whose initialisers use its path. Destruction runs
    // the other way, so the variables are restored before the directory is removed.
    QTemporaryDir FDir;
    TScopedVariable FHome{"HOME", FDir.path()};
    TScopedVariable FConfig{"XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config"))};
    TEventLogSink FPreviousSink;
    QStringList Log;
};

// A text other than `password` whose check value (CRC-32 of its UTF-16LE bytes) is the same: the
// last two characters are solved for over GF(2), as the CRC is affine in the message bits.
QString SameCheckAs(const QString& password, const QString& prefix) {
    const auto check = [](const QString& text) { return StringCRC(text); };
    // Two characters of 16 bits give 32 unknowns, as many as the CRC has bits.
    QString text = prefix + QStringLiteral("xx");
    const qsizetype last = text.size() - 2;
    const quint32 base = check(text);
    quint32 columns[32];
    for (int bit = 0; bit < 32; ++bit) {
        QString flipped = text;
        // Bits 0 to 15 belong to the first of the two characters, 16 to 31 to the second. Bit 18,
        // for example, flips mask 4 (18 % 16 = 2) in the character at last + 1.
        flipped[last + bit / 16] = QChar(char16_t(flipped[last + bit / 16].unicode() ^ (1u << (bit % 16))));
        // How the check value changes when this one bit flips. Flipping several bits changes it by
        // the XOR of their columns, which is what makes the problem linear.
        columns[bit] = check(flipped) ^ base;
    }
    // Gaussian elimination of columns * x = wanted.
    quint32 wanted = check(password) ^ base;
    // One equation for each CRC bit: bits 0 to 31 are the coefficients of the unknowns and bit 32
    // is the right-hand side, hence 64-bit rows.
    quint64 rows[32] = {};
    for (int r = 0; r < 32; ++r) {
        for (int bit = 0; bit < 32; ++bit)
            rows[r] |= quint64((columns[bit] >> r) & 1u) << bit;
        rows[r] |= quint64((wanted >> r) & 1u) << 32;
    }
    int pivotRow = 0;
    int pivots[32];
    for (int bit = 0; bit < 32; ++bit) {
        // Rows above pivotRow already serve earlier columns, so the search for a pivot starts
        // below them.
        int found = -1;
        for (int r = pivotRow; r < 32 && found < 0; ++r)
            if ((rows[r] >> bit) & 1u)
                found = r;
        // A column without a pivot leaves its unknown free; it stays 0 in the solution, so that
        // bit is not flipped.
        if (found < 0)
            continue;
        std::swap(rows[found], rows[pivotRow]);
        // Clears the column in the rows above as well as below, so no back substitution is needed
        // afterwards.
        for (int r = 0; r < 32; ++r)
            if (r != pivotRow && ((rows[r] >> bit) & 1u))
                rows[r] ^= rows[pivotRow];
        // Remembers which unknown this row determines, since row and bit numbers can drift apart
        // once a column is skipped.
        pivots[pivotRow++] = bit;
    }
    // Each pivot row now fixes its unknown directly: bit 32 of row r is the value of bit
    // pivots[r].
    quint32 solution = 0;
    for (int r = 0; r < pivotRow; ++r)
        if ((rows[r] >> 32) & 1u)
            solution |= 1u << pivots[r];
    for (int bit = 0; bit < 32; ++bit)
        if ((solution >> bit) & 1u)
            text[last + bit / 16] = QChar(char16_t(text[last + bit / 16].unicode() ^ (1u << (bit % 16))));
    // The solved characters can be any 16-bit units, so the text need not be readable. If prefix
    // is the password without its last two characters, the result is the password itself, so
    // callers must check that they differ.
    return text;
}

TEST_F(SessionPasswordsTest, KeepsEachPasswordOnceWithLetterCaseApart) {
    auto store = std::make_shared<TFakeSecretStore>();
    TSessionPasswords passwords(store);
    const QString upper = Encrypted(QStringLiteral("upper.bin"), QStringLiteral("Secret"));
    const QString lower = Encrypted(QStringLiteral("lower.bin"), QStringLiteral("secret"));
    // With no password known the answer is an empty string, not an exception.
    EXPECT_EQ(passwords.FindForFile(upper), QString());

    passwords.AddForSession(QStringLiteral("Secret"));
    passwords.AddForSession(QStringLiteral("Secret"));
    EXPECT_EQ(passwords.FindForFile(upper), QStringLiteral("Secret"));
    EXPECT_EQ(passwords.FindForFile(lower), QString()) << "letter case counts";
    passwords.AddForSession(QStringLiteral("secret"));
    EXPECT_EQ(passwords.FindForFile(lower), QStringLiteral("secret"));
    passwords.ClearSession();
    EXPECT_EQ(passwords.FindForFile(upper), QString());

    passwords.SaveInSettings(QStringLiteral("Secret"));
    passwords.SaveInSettings(QStringLiteral("secret"));
    passwords.SaveInSettings(QStringLiteral("Secret"));
    // The whole list is one secret, with CR LF after each entry, in the order of first saving. The
    // third save repeats the first and adds no line.
    EXPECT_EQ(store->Secrets[QStringLiteral("SavedPasswords")], QStringLiteral("Secret\r\nsecret\r\n"));
    EXPECT_EQ(passwords.FindForFile(upper), QStringLiteral("Secret"));
    EXPECT_EQ(passwords.FindForFile(lower), QStringLiteral("secret"));
}

TEST_F(SessionPasswordsTest, TriesThisRunsPasswordsBeforeTheSavedOnes) {
    const QString password = QStringLiteral("holiday");
    const QString twin = SameCheckAs(password, QStringLiteral("twin"));
    ASSERT_NE(twin, password);
    ASSERT_EQ(StringCRC(twin), StringCRC(password));
    const QString file = Encrypted(QStringLiteral("both.bin"), password);

    TSessionPasswords passwords(std::make_shared<TFakeSecretStore>());
    passwords.SaveInSettings(password);
    passwords.AddForSession(twin);
    // The twin did not encrypt this file, yet it is returned: a matching check value is enough for
    // the lookup.
    EXPECT_EQ(passwords.FindForFile(file), twin) << "both fit; this run's list comes first";
    QByteArray blob = FileBytes(file);
    EXPECT_EQ(passwords.FindForBlobStream(blob), twin);
    // Clearing this run's list leaves the saved one in place, so the real password comes forward.
    passwords.ClearSession();
    EXPECT_EQ(passwords.FindForFile(file), password);
    EXPECT_EQ(passwords.FindForBlobStream(blob), password);
}

TEST_F(SessionPasswordsTest, SplitsAnAddPassList) {
    // An exclamation mark separates entries. Empty entries are kept, except after a final
    // separator, so two separators alone give two entries and not three. Quotes count only as a
    // pair around the whole list; then that pair goes and doubled quotes inside become single
    // ones.
    const struct {
        const char* Name;
        const char16_t* List;
        QStringList Expected;
    } cases[] = {
        {"quoted, doubled separator",
         uR"("first!second!!third")",
         {QStringLiteral("first"), QStringLiteral("second"), QString(), QStringLiteral("third")}},
        {"unquoted",
         u"first!second!!third",
         {QStringLiteral("first"), QStringLiteral("second"), QString(), QStringLiteral("third")}},
        {"trailing separator adds nothing", u"a!", {QStringLiteral("a")}},
        {"leading separator", u"!a", {QString(), QStringLiteral("a")}},
        {"doubled quotes inside", uR"("say ""hi""!x")", {QStringLiteral("say \"hi\""), QStringLiteral("x")}},
        {"one level only", uR"(""a"")", {QStringLiteral("\"a\"")}},
        {"quotes not around the whole", uR"(a"b!c")", {QStringLiteral("a\"b"), QStringLiteral("c\"")}},
        {"a lone quote", u"\"", {QStringLiteral("\"")}},
        {"empty", u"", {}},
        {"empty quoted", uR"("")", {}},
        {"only separators", u"!!", {QString(), QString()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitPasswordList(QString::fromUtf16(c.List)), c.Expected) << c.Name;
}

TEST_F(SessionPasswordsTest, TakesTheAddPassListFromTheInput) {
    const QString second = Encrypted(QStringLiteral("second.bin"), QStringLiteral("second"));
    const QString third = Encrypted(QStringLiteral("third.bin"), QStringLiteral("third"));
    // The input given before is returned, and is put back once the list has been read so that
    // later tests don't get this one.
    const TPasswordInput previous =
        SetPasswordInput([] { return QStringLiteral("\"first!second!!third\""); });
    TSessionPasswords passwords(std::make_shared<TFakeSecretStore>());
    passwords.GetPasswordsFromParams(ReadPasswordFromInput());
    SetPasswordInput(previous);
    EXPECT_EQ(passwords.FindForFile(second), QStringLiteral("second"));
    EXPECT_EQ(passwords.FindForFile(third), QStringLiteral("third"));
    ExpectNotLogged(QStringLiteral("second"));
}

TEST_F(SessionPasswordsTest, LooksUpMappedDiscNamesAndFindsNothingInPlainFiles) {
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("disc/Trip"))));
    Encrypted(QStringLiteral("disc/Trip/IMG_1.bin"), QStringLiteral("disc password"));
    QFile plain(Path(QStringLiteral("plain.jpg")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly) && plain.write(QByteArray(200, 'p')) == 200);
    plain.close();

    TSessionPasswords passwords(std::make_shared<TFakeSecretStore>());
    passwords.AddForSession(QStringLiteral("disc password"));
    // Differs from the mapped name in letter case and uses backslashes, so the lookup has to
    // ignore case and translate the path to the directory on disk.
    const QString discName = QStringLiteral("::password disc::\\Trip\\IMG_1.bin");
    EXPECT_EQ(passwords.FindForFile(discName), QString()) << "the disc is not mapped yet";
    CDMapper().AddCDMapping(QStringLiteral("Password Disc"), Path(QStringLiteral("disc")));
    EXPECT_EQ(passwords.FindForFile(discName), QStringLiteral("disc password"));
    // The mapper is reached through a global function, so a mapping left behind could be seen by
    // later tests.
    CDMapper().RemoveCDMapping(QStringLiteral("Password Disc"));

    // Plain, missing and empty input all count as no password found.
    EXPECT_EQ(passwords.FindForFile(plain.fileName()), QString());
    EXPECT_EQ(passwords.FindForFile(Path(QStringLiteral("missing.jpg"))), QString());
    EXPECT_EQ(passwords.FindForBlobStream(QByteArray(200, 'p')), QString());
    EXPECT_EQ(passwords.FindForBlobStream(QByteArray()), QString());
}

TEST_F(SessionPasswordsTest, SealedSavedPasswordsSurviveARestart) {
    const QString password = QStringLiteral("Sommer 2011 ü");
    const QString file = Encrypted(QStringLiteral("saved.bin"), password);
    {
        // A null store sends the list to the settings. The block ends this object's life, so what
        // is found later must come from disk.
        TSessionPasswords first(nullptr);
        first.SaveInSettings(password);
        EXPECT_EQ(first.FindForFile(file), password);
    }
    const QString value = StoredValue();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2})+$")).match(value).hasMatch())
        << value.toStdString();
    ExpectNotIn(UserFile(), password);
    ExpectNotIn(UserDataKeyFile(), password);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(UserDataKeyFile()).constData(), &info), 0);
    // Only the owner may read or write the key file; the mask drops the file type bits from
    // st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    TSessionPasswords restarted(nullptr);
    EXPECT_EQ(restarted.FindForFile(file), password);
    restarted.ClearINIPasswords();
    EXPECT_NE(StoredValue(), value) << "an empty list is stored too";
    EXPECT_EQ(TSessionPasswords(nullptr).FindForFile(file), QString());
    ExpectNotLogged(password);
}

TEST_F(SessionPasswordsTest, SavedPasswordsSurviveARestartInTheSecretService) {
    const QString password = QStringLiteral("kept by the keyring");
    const QString file = Encrypted(QStringLiteral("keyring.bin"), password);
    // A list sealed in a run without a Secret Service is still found, and moves over when stored.
    TSessionPasswords(nullptr).SaveInSettings(QStringLiteral("sealed earlier"));
    const QString earlier = Encrypted(QStringLiteral("earlier.bin"), QStringLiteral("sealed earlier"));

    auto store = std::make_shared<TFakeSecretStore>();
    {
        TSessionPasswords first(store);
        // The new store is still empty, so this password can only come from the sealed settings
        // value.
        EXPECT_EQ(first.FindForFile(earlier), QStringLiteral("sealed earlier"));
        first.SaveInSettings(password);
    }
    EXPECT_EQ(store->Secrets[QStringLiteral("SavedPasswords")],
              QStringLiteral("sealed earlier\r\n") + password + QStringLiteral("\r\n"));
    // Saving wrote the whole list to the store, including the older entry, and emptied the
    // setting.
    EXPECT_EQ(StoredValue(), QString()) << "the settings keep nothing";
    ExpectNotIn(UserFile(), password);

    TSessionPasswords restarted(store);
    EXPECT_EQ(restarted.FindForFile(file), password);
    restarted.ClearINIPasswords();
    EXPECT_TRUE(store->Secrets.empty()) << "clearing leaves no item";
    // Neither place brings the older password back: the item is gone and the setting was emptied
    // when the list moved.
    EXPECT_EQ(TSessionPasswords(store).FindForFile(earlier), QString());

    // A locked store: the list keeps its state in memory and the failure is logged, without a password.
    TSessionPasswords locked(store);
    store->Fail = true;
    locked.SaveInSettings(password);
    EXPECT_EQ(locked.FindForFile(file), password);
    // The word comes from the fake store's exception text, so one match means one logged failure.
    // It is counted before another list meets the failing store.
    EXPECT_EQ(Log.filter(QStringLiteral("locked")).size(), 1) << Log.join(u'\n').toStdString();
    EXPECT_EQ(TSessionPasswords(store).FindForFile(file), QString());
    ExpectNotLogged(password);
}

TEST_F(SessionPasswordsTest, StoredValuesThatDoNotOpenGiveAnEmptyList) {
    const QString password = QStringLiteral("lost");
    const QString file = Encrypted(QStringLiteral("lost.bin"), password);
    TSessionPasswords(nullptr).SaveInSettings(password);
    const QString sealed = StoredValue();
    ASSERT_FALSE(sealed.isEmpty());
    QString damaged = sealed;
    // Swaps one digit in the middle for a different one: 0 becomes 1, anything else becomes 0. The
    // text stays valid hex of the same length, so only the sealed content is wrong.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == u'0' ? u'1' : u'0';

    const struct {
        const char* Name;
        QString Value;
    } cases[] = {
        {"not hex", QStringLiteral("ZZ") + sealed.mid(2)},
        {"odd number of digits", sealed.chopped(1)},
        {"signs among the digits", QStringLiteral("+1") + sealed.mid(2)},
        {"damaged", damaged},
        {"cut short", sealed.left(20)},
        {"empty", QString()},
    };
    for (const auto& c : cases) {
        WriteStoredValue(c.Value);
        EXPECT_EQ(TSessionPasswords(nullptr).FindForFile(file), QString()) << c.Name;
    }

    // A control for the cases above: the key still fits, so those failures came from the altered
    // values.
    WriteStoredValue(sealed);
    EXPECT_EQ(TSessionPasswords(nullptr).FindForFile(file), password) << "the value itself still opens";
    // Another user's value: sealed under a key that is not this user's.
    ASSERT_TRUE(QFile::remove(UserDataKeyFile()));
    // With the key file gone, saving has to make a new key, and the value sealed earlier no longer
    // opens under it.
    TSessionPasswords(nullptr).SaveInSettings(QStringLiteral("another user's"));
    WriteStoredValue(sealed);
    EXPECT_EQ(TSessionPasswords(nullptr).FindForFile(file), QString());
    ExpectNotLogged(password);
}

// The desktop's own Secret Service (SecretServiceSupport.h).
TEST_F(SessionPasswordsTest, RealSecretServiceKeepsTheList) {
    // The test has two roles. In the child process it does the work in this branch; otherwise it
    // goes straight to the macro at the end, which checks the child's run.
    if (IsSecretServiceChild()) {
        const auto store = SecretServiceStore();
        if (!store->IsAvailable())
            GTEST_SKIP() << "no Secret Service answered on the test's session bus";
        try {
            // A keyring that could not be unlocked would ask through a window this session lacks.
            store->Store(QStringLiteral("Probe"), QStringLiteral("probe"));
            // Takes the probe out again, so the keyring is left as it was found.
            store->Remove(QStringLiteral("Probe"));
        } catch (const ESecretStoreError& e) {
            GTEST_SKIP() << "the test's keyring keeps no secret: " << e.Message().toStdString();
        }
        const QString password = QStringLiteral("real keyring ü");
        const QString file = Encrypted(QStringLiteral("real.bin"), password);
        TSessionPasswords(store).SaveInSettings(password);
        EXPECT_EQ(StoredValue(), QString());
        EXPECT_EQ(store->Lookup(QStringLiteral("SavedPasswords")), password + QStringLiteral("\r\n"));
        TSessionPasswords restarted(store);
        EXPECT_EQ(restarted.FindForFile(file), password);
        restarted.ClearINIPasswords();
        // Clearing removes the item itself; an empty list stored in its place would give a value
        // here, not nullopt.
        EXPECT_EQ(store->Lookup(QStringLiteral("SavedPasswords")), std::nullopt);
        ExpectNotLogged(password);
        // Keeps the child from reaching the macro below and starting a run of its own.
        return;
    }
    EXPECT_SECRET_SERVICE_RUN_PASSED();
}

} // namespace
