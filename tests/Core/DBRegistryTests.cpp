/*
 * Reads and writes settings through registry-like keys that are kept in files, one for the user
 * and one for the machine. A TBDRegistry is made for a root, read-only or writable, and OpenKey
 * then picks the key its reads and writes use. TDBRegistryCache hands out such objects and gives
 * the same one again for the same request. The tests look at the values, the log lines and the
 * files themselves.
 */
#include "SettingsTestSupport.h"
#include "uDBRegistry.h"
#include "uLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Gathers the event log in Log during a test. The sink points to the fixture, so TearDown has to
// put the previous one back before the fixture is destroyed.
class DBRegistry : public testing::Test {
protected:
    void SetUp() override {
        FPreviousSink = SetEventLogSink([this](const QString& text) { Log << text; });
    }
    void TearDown() override { SetEventLogSink(FPreviousSink); }

    TScopedSettingsFiles Files;
    QStringList Log;

private:
    TEventLogSink FPreviousSink;
};

const QString OptionsKey = QStringLiteral("Software\\Lumoria\\UserData\\Options");

TEST_F(DBRegistry, ReadOnlyObjectOnAMissingKeyCreatesNothing) {
    TBDRegistry registry(RootCurrentUser, true);
    // Creation is asked for, but the object is read-only: opening fails, reads give their defaults
    // and no user file appears.
    EXPECT_FALSE(registry.OpenKey(OptionsKey, true));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Name")), QString());
    EXPECT_EQ(registry.ReadDateTime(QStringLiteral("When"), 12.5), 12.5);
    EXPECT_FALSE(QFileInfo::exists(Files.UserFile));
}

TEST_F(DBRegistry, ReadsFallBackToTheDefaultWithTheExactLogLine) {
    TBDRegistry writer(RootCurrentUser, false);
    ASSERT_TRUE(writer.OpenKey(OptionsKey, true));
    // Values keep their type: "12" stored as a string does not read as an integer, though it looks
    // like one.
    writer.WriteString(QStringLiteral("Count"), QStringLiteral("12"));
    writer.WriteInteger(QStringLiteral("Number"), 7);

    TBDRegistry reader(RootCurrentUser, true);
    ASSERT_TRUE(reader.OpenKey(OptionsKey, false));
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("Count"), -1), -1);
    ASSERT_EQ(Log.size(), 1);
    EXPECT_TRUE(Log[0].startsWith(QStringLiteral(":TBDRegistry::ReadInteger() throw exception: ")))
        << Log[0].toStdString();

    EXPECT_EQ(reader.ReadBool(QStringLiteral("Missing"), true), true);
    EXPECT_TRUE(Log.last().startsWith(QStringLiteral(":TBDRegistry::ReadBool() throw exception: ")));
    EXPECT_EQ(reader.ReadString(QStringLiteral("Number"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_TRUE(Log.last().startsWith(QStringLiteral(":TBDRegistry::ReadString() throw exception: ")));

    const qsizetype lines = Log.size();
    // A missing string gives an empty string and not the default passed in, unlike the missing
    // flag above, which gives its default and logs a line.
    EXPECT_EQ(reader.ReadString(QStringLiteral("Missing"), QStringLiteral("dflt")), QString());
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("Number"), -1), 7);
    EXPECT_TRUE(reader.ReadBool(QStringLiteral("Number"), false));
    EXPECT_EQ(Log.size(), lines) << "a missing string and good reads log nothing";
}

TEST_F(DBRegistry, DeleteValueRemovesOnlyThatValue) {
    TBDRegistry registry(RootCurrentUser, false);
    ASSERT_TRUE(registry.OpenKey(OptionsKey, true));
    registry.WriteString(QStringLiteral("A"), QStringLiteral("1"));
    registry.WriteString(QStringLiteral("B"), QStringLiteral("2"));
    TBDRegistry child(RootCurrentUser, false);
    // Opening with the create flag makes the child key, so the deletion can be seen to spare it.
    child.OpenKey(OptionsKey + QStringLiteral("\\Child"), true);

    // Value names match without regard to case: "a" removes "A".
    EXPECT_TRUE(registry.DeleteValue(QStringLiteral("a")));
    QStringList values, keys;
    registry.GetValueNames(values);
    registry.GetKeyNames(keys);
    EXPECT_EQ(values, QStringList{QStringLiteral("B")});
    EXPECT_EQ(keys, QStringList{QStringLiteral("Child")});
}

TEST_F(DBRegistry, MachineRootIsReadOnlyAndClassesRootHasNoStore) {
    QDir().mkpath(QFileInfo(Files.MachineFile).path());
    QFile machine(Files.MachineFile);
    ASSERT_TRUE(machine.open(QIODevice::WriteOnly));
    machine.write("Lumoria Registry 1\n[Software\\Lumoria]\n\"Language\"=\"ru\"\n");
    machine.close();
    // Taken before the refused writes and compared after them, to show that not a byte of the file
    // changed.
    const QByteArray before = [&] {
        QFile f(Files.MachineFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    TBDRegistry registry(RootLocalMachine, true);
    // A trailing backslash does not keep the section from being found.
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("Software\\Lumoria\\"), false));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Language")), QStringLiteral("ru"));
    EXPECT_ANY_THROW(registry.WriteString(QStringLiteral("Language"), QStringLiteral("en")));
    EXPECT_ANY_THROW(registry.DeleteKey(QStringLiteral("Software")));
    QFile after(Files.MachineFile);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);

    // Even a writable object that asks for creation cannot open a key under this root. Reads then
    // give the default, while writing throws, so a lost value does not go unnoticed.
    TBDRegistry classes(RootClassesRoot, false);
    EXPECT_FALSE(classes.OpenKey(QStringLiteral(".jpg"), true));
    EXPECT_EQ(classes.ReadString(QStringLiteral(""), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(classes.ReadInteger(QStringLiteral("x"), 3), 3);
    EXPECT_ANY_THROW(classes.WriteString(QStringLiteral(""), QStringLiteral("jpegfile")));
}

TEST_F(DBRegistry, CacheKeysOnRootExactPathAndReadOnly) {
    TDBRegistryCache cache;
    // Root, path as spelled and access mode together pick the entry. Holding this object past
    // Clear() also keeps its address in use, so the inequality checked afterwards proves that a
    // new object was made.
    const auto readOnly = cache.GetSection(RootCurrentUser, OptionsKey, true);
    EXPECT_EQ(cache.GetSection(RootCurrentUser, OptionsKey, true), readOnly);
    EXPECT_NE(cache.GetSection(RootCurrentUser, OptionsKey, false), readOnly);
    EXPECT_NE(cache.GetSection(RootCurrentUser, OptionsKey.toUpper(), true), readOnly);
    EXPECT_NE(cache.GetSection(RootLocalMachine, OptionsKey, true), readOnly);

    // The writable entry made the key; the read-only one, opened before, sees its values.
    cache.GetSection(RootCurrentUser, OptionsKey, false)
        ->WriteString(QStringLiteral("Seen"), QStringLiteral("yes"));
    EXPECT_EQ(readOnly->ReadString(QStringLiteral("Seen")), QStringLiteral("yes"));

    cache.Clear();
    EXPECT_NE(cache.GetSection(RootCurrentUser, OptionsKey, true), readOnly);
    EXPECT_EQ(readOnly->ReadString(QStringLiteral("Seen")), QStringLiteral("yes"))
        << "held objects stay usable";
}

} // namespace
