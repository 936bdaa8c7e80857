/*
 * Checks how AppSettings turns typed values into texts in the registry store and back. Tests often
 * write through one of the two and read through the other, which pins the stored form as well as
 * the round trip. The fixture holds a TScopedSettingsFiles for the length of each test. Later
 * tests cover cached options, the data folder, and access from several threads and processes.
 */
#include "SettingsTestSupport.h"
#include "uCRC32.h"
#include "uRegistryStore.h"
#include "uSettings.h"

#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

const QString Section = QStringLiteral("Options");
// The full store path of the section that AppSettings knows as "Options"; the two constants must
// name the same place, or writes on one side would not be seen on the other.
const QString SectionKey = QStringLiteral("Software\\Lumoria\\UserData\\Options");

class Settings : public testing::Test {
protected:
    // Puts a raw text value where AppSettings reads it.
    void Store(const QString& name, const QString& text) {
        // Goes past AppSettings, so a test can store texts such as "yes" or "12a" that its typed
        // writers would not produce.
        TRegistryStore::UserRoot()->WriteString(SectionKey, name, text);
    }

    TScopedSettingsFiles Files;
};

TEST_F(Settings, ReadBoolAcceptsOnlyTrueAndFalseInAnyCase) {
    // For the recognised words the default is the opposite of the expected value, so a pass proves
    // that the text was read. Text that is not recognised does not count as true, blanks are not
    // trimmed, and an empty text gives the default.
    const struct {
        const char* Stored;
        bool Default;
        bool Expected;
    } cases[] = {
        {"TRUE", false, true}, {"True", false, true}, {"true", false, true}, {"FALSE", true, false},
        {"yes", false, false}, {"1", false, false},   {"", true, true},      {" true", false, false},
    };
    for (const auto& c : cases) {
        Store(QStringLiteral("Flag"), QString::fromLatin1(c.Stored));
        EXPECT_EQ(AppSettings().ReadBool(Section, QStringLiteral("Flag"), c.Default), c.Expected) << c.Stored;
    }
    EXPECT_TRUE(AppSettings().ReadBool(Section, QStringLiteral("Missing"), true));
}

TEST_F(Settings, ReadIntegerTakesOnlyDecimalText) {
    // The default 99 marks a refused text. A sign is allowed, but a leading blank, trailing
    // letters and 2147483648, one more than a qint32 can hold, are refused.
    const struct {
        const char* Stored;
        qint32 Expected;
    } cases[] = {
        {"12", 12}, {"-5", -5},         {" 12", 99}, {"12a", 99},
        {"", 99},   {"2147483648", 99}, {"$1A", 99}, {"+7", 7},
    };
    for (const auto& c : cases) {
        Store(QStringLiteral("Number"), QString::fromLatin1(c.Stored));
        EXPECT_EQ(AppSettings().ReadInteger(Section, QStringLiteral("Number"), 99), c.Expected) << c.Stored;
    }
}

TEST_F(Settings, ValuesAreStoredAsTexts) {
    AppSettings().WriteBool(Section, QStringLiteral("Flag"), true);
    AppSettings().WriteInteger(Section, QStringLiteral("Number"), -42);
    // Quotes and letters outside ASCII must survive the way through the store unchanged.
    AppSettings().WriteString(Section, QStringLiteral("Text"), QStringLiteral("ёлка \"x\""));
    AppSettings().WriteDateTime(Section, QStringLiteral("When"), 45000.25);
    const auto store = TRegistryStore::UserRoot();
    EXPECT_EQ(store->ReadString(SectionKey, QStringLiteral("Flag")), QStringLiteral("True"));
    EXPECT_EQ(store->ReadString(SectionKey, QStringLiteral("Number")), QStringLiteral("-42"));
    EXPECT_EQ(AppSettings().ReadString(Section, QStringLiteral("Text")), QStringLiteral("ёлка \"x\""));
    // 45000.25 has an exact binary form, so plain equality works without a tolerance.
    EXPECT_EQ(AppSettings().ReadDateTime(Section, QStringLiteral("When"), 1), 45000.25);
    EXPECT_EQ(AppSettings().ReadDateTime(Section, QStringLiteral("Missing"), 1), 1);
    // The default stands in only for a missing value; a text that is present but no date-time
    // gives 0 instead of 1.
    EXPECT_EQ(AppSettings().ReadDateTime(Section, QStringLiteral("Text"), 1), 0) << "no date-time reads 0";
    EXPECT_EQ(AppSettings().ReadString(Section, QStringLiteral("Missing"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST_F(Settings, IncrementIntegerCountsFromZero) {
    AppSettings().IncrementInteger(Section, QStringLiteral("Runs"));
    EXPECT_EQ(TRegistryStore::UserRoot()->ReadString(SectionKey, QStringLiteral("Runs")),
              QStringLiteral("1"));
    // Text that is no number counts as 0, so two increments from "abc" give 2.
    Store(QStringLiteral("Runs"), QStringLiteral("abc"));
    AppSettings().IncrementInteger(Section, QStringLiteral("Runs"));
    AppSettings().IncrementInteger(Section, QStringLiteral("Runs"));
    EXPECT_EQ(AppSettings().ReadInteger(Section, QStringLiteral("Runs"), 0), 2);
}

TEST_F(Settings, CollectionKeyNamesTheFileAndTheChecksumOfItsPath) {
    const QString key = GetCollectionRegKey(QStringLiteral("/home/a/Photos.lumoria"));
    // The key ends in the file name, a dot and exactly eight upper-case hexadecimal digits.
    const QRegularExpression form(
        QStringLiteral("^Software\\\\Lumoria\\\\UserData\\\\Collections\\\\Photos\\.lumoria\\.[0-9A-F]{8}$"));
    EXPECT_TRUE(form.match(key).hasMatch()) << key.toStdString();
    // The checksum is padded with zeros to eight digits, so a small one such as 1A2B would read
    // 00001A2B.
    EXPECT_TRUE(
        key.endsWith(QStringLiteral("%1")
                         .arg(StringCRC(QStringLiteral("/home/a/Photos.lumoria")), 8, 16, QLatin1Char('0'))
                         .toUpper()));
    // The path is not normalised: both spellings end in the same file name, and the checksum of
    // the differing text keeps the keys apart.
    EXPECT_NE(key, GetCollectionRegKey(QStringLiteral("/home/a/photos/../Photos.lumoria")));
    EXPECT_NE(GetCollectionRegKey(QStringLiteral("/home/A/Photos.lumoria")), key) << "paths keep their case";
    // A "\" in a Linux name adds no key level.
    EXPECT_TRUE(GetCollectionRegKey(QStringLiteral("/p/a\\b%.lumoria"))
                    .contains(QStringLiteral("\\a%5Cb%25.lumoria.")));
    // The percent sign is escaped as well, so a name that really contains "%5C" cannot end up
    // equal to one with an escaped backslash.
    EXPECT_EQ(EscapeKeyName(QStringLiteral("%\\x")), QStringLiteral("%25%5Cx"));
}

TEST_F(Settings, DeleteValuesKeepsTheSectionAndItsSubKeys) {
    AppSettings().WriteString(Section, QStringLiteral("A"), QStringLiteral("1"));
    AppSettings().WriteString(Section + QStringLiteral("\\Sub"), QStringLiteral("B"), QStringLiteral("2"));
    // Removes value A but leaves the sub-key with its value B, whereas DeleteKey below removes the
    // section itself.
    AppSettings().DeleteValues(Section);
    EXPECT_TRUE(AppSettings().ReadValues(Section).isEmpty());
    EXPECT_EQ(AppSettings().ReadKeys(Section), QStringList{QStringLiteral("Sub")});
    EXPECT_EQ(AppSettings().ReadString(Section + QStringLiteral("\\Sub"), QStringLiteral("B")),
              QStringLiteral("2"));

    AppSettings().DeleteKey(Section);
    EXPECT_FALSE(TRegistryStore::UserRoot()->KeyExists(SectionKey));
}

TEST_F(Settings, RootValuesAndTheCurrentCollection) {
    AppSettings().WriteRootBool(QStringLiteral("Install"), QStringLiteral("Done"), true);
    EXPECT_TRUE(AppSettings().ReadRootBool(QStringLiteral("Install"), QStringLiteral("Done"), false));
    // Root values lie directly under Software\Lumoria, without the UserData level that the other
    // sections have.
    EXPECT_EQ(TRegistryStore::UserRoot()->ReadString(QStringLiteral("Software\\Lumoria\\Install"),
                                                     QStringLiteral("Done")),
              QStringLiteral("True"));
    AppSettings().GetRootRegistry(false)->WriteString(QStringLiteral("DBDefaultName"),
                                                      QStringLiteral("/a/b.lumoria"));
    EXPECT_EQ(AppSettings().GetDataBase(), QStringLiteral("/a/b.lumoria"));
}

TEST_F(Settings, ClearCacheReadsTheExifOptionsAgain) {
    // This first read finds nothing stored, gives the default true and fills the cache that the
    // next steps rely on.
    EXPECT_TRUE(AppSettings().Exif().SaveInfoToExif());
    // Writing straight to the store leaves the cached options untouched, so the change shows only
    // after ClearCache.
    TRegistryStore::UserRoot()->WriteString(QStringLiteral("Software\\Lumoria\\UserData\\EXIF"),
                                            QStringLiteral("SaveInfoToExif"), QStringLiteral("False"));
    EXPECT_TRUE(AppSettings().Exif().SaveInfoToExif()) << "kept until the cache is cleared";
    AppSettings().ClearCache();
    EXPECT_FALSE(AppSettings().Exif().SaveInfoToExif());

    // The setter writes through to the store at once; no separate save is needed.
    AppSettings().Exif().SetReadInfoFromExif(false);
    EXPECT_EQ(AppSettings().ReadString(QStringLiteral("EXIF"), QStringLiteral("ReadInfoFromExif")),
              QStringLiteral("False"));
}

TEST_F(Settings, AppDataFolderIsStoredOnFirstUse) {
    // Must be set before the first call, because that call stores the folder it finds and later
    // calls return the stored text.
    qputenv("XDG_DATA_HOME", QFileInfo(Files.UserFile).path().toUtf8() + "/data");
    const QString folder = AppSettings().GetAppDataDirectoryFromSettings();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/data/Lumoria"))) << folder.toStdString();
    EXPECT_EQ(AppSettings().ReadString(QStringLiteral("Settings"), QStringLiteral("AppData")), folder);
    // A stored folder wins over the environment, which still names the first one here.
    AppSettings().WriteString(QStringLiteral("Settings"), QStringLiteral("AppData"),
                              QStringLiteral("/elsewhere"));
    EXPECT_EQ(AppSettings().GetAppDataDirectoryFromSettings(), QStringLiteral("/elsewhere"));
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(Settings, ClearingTheCacheWhileAnotherThreadReadsIsSafe) {
    AppSettings().WriteInteger(Section, QStringLiteral("Number"), 5);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        // The default of -1 differs from the stored 5, so a read that misses the value while the
        // cache is being cleared is counted as wrong.
        while (!stop.load())
            if (AppSettings().ReadInteger(Section, QStringLiteral("Number"), -1) != 5)
                ++wrong;
    });
    for (int i = 0; i < 2000; ++i)
        AppSettings().ClearCache();
    // The flag must be set before the join, as the reader loops until it sees it.
    stop.store(true);
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(Settings, IncrementsOfTwoProcessesAreNotLost) {
    QProcess first, second;
    // Both helpers get the same settings file and the same count, so they compete for one counter.
    const QStringList arguments{Files.UserFile, QStringLiteral("500")};
    first.start(QStringLiteral(SETTINGS_INCREMENT_HELPER), arguments);
    second.start(QStringLiteral(SETTINGS_INCREMENT_HELPER), arguments);
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);
    // 500 increments from each process must add up to 1000. If both read the same number and each
    // wrote it back plus one, the total would be lower.
    EXPECT_EQ(TRegistryStore::UserRoot()->ReadString(QStringLiteral("Software\\Lumoria\\UserData\\Counters"),
                                                     QStringLiteral("Runs")),
              QStringLiteral("1000"));
}

} // namespace
