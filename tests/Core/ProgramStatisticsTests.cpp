/*
 * Checks the usage counters and the total up time against settings files and a data folder made
 * for the test. A feature's routine raises a counter in the Stat section, which is stored on a
 * background thread in the order of the calls. Up time is first added to a setting, and
 * FlushUpTime moves it into uptime.dat; the total is the sum of both. Some tests lock or block
 * these files to show what is logged, what waits and what is kept.
 */
#include "FileTestSupport.h"
#include "SettingsTestSupport.h"
#include "uLogger.h"
#include "uProgramStatistics.h"
#include "uRegistryStore.h"
#include "uVersionUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString StatSection = QStringLiteral("Stat");
const QString OptionsSection = QStringLiteral("Options");
const QString UpTimeName = QStringLiteral("UpTime");

// Settings and the data folder in a temporary folder of their own.
class UsageStatistics : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FData.isValid());
        ASSERT_TRUE(QDir().mkpath(UpTimeFolder()));
    }
    QString UpTimeFolder() const { return FData.filePath(QStringLiteral("Lumoria")); }
    QString UpTimeFile() const { return UpTimeFolder() + QStringLiteral("/uptime.dat"); }
    // The default of -1 tells a setting that was never written from one that was flushed to 0.
    qint32 UpTimeSetting() { return AppSettings().ReadInteger(OptionsSection, UpTimeName, -1); }

    TScopedSettingsFiles FSettings;
    QTemporaryDir FData;
    // Members are initialised in the order of their declaration, so FData has to stand before this
    // one, which takes its path.
    TScopedEnvironment FDataHome{"XDG_DATA_HOME", FData.path().toUtf8()};
};

TEST(StatCountClass, IsTheRoundedLogarithmOfTheCountPlusOne) {
    // The logarithm is to base 2. A count of 4 gives log2(5) = 2.32 and so 2, while 5 gives
    // log2(6) = 2.58 and so 3; 1000 gives 9.97 and so 10. Zero and negative counts give 0.
    const struct {
        qint64 Count;
        int Expected;
    } cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 3}, {7, 3}, {1000, 10}, {0, 0}, {-4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(StatCountClass(c.Count), c.Expected) << c.Count;
}

TEST_F(UsageStatistics, EachFeatureCountsItsOwnCode) {
    const struct {
        const char* Code;
        void (*Count)();
    } cases[] = {
        {"ACT", TProgramStatInfo::EditorActionsUsed},
        {"CDE", TProgramStatInfo::CDExportUsed},
        {"CDM", TProgramStatInfo::CDMappingUsed},
        {"CC", TProgramStatInfo::CompactCollectionUsed},
        {"C", TProgramStatInfo::ConverterUsed},
        {"DB", TProgramStatInfo::CollectionCreatedUsed},
        {"DF", TProgramStatInfo::DecryptFileUsed},
        {"DI", TProgramStatInfo::DecryptImageUsed},
        {"DST", TProgramStatInfo::StenoExtractUsed},
        {"DC", TProgramStatInfo::DuplicatesUsed},
        {"E", TProgramStatInfo::EditorUsed},
        {"EF", TProgramStatInfo::EncryptFileUsed},
        {"EI", TProgramStatInfo::EncryptImageUsed},
        {"F", TProgramStatInfo::PersonMarksUsed},
        {"FS", TProgramStatInfo::ShareLinkUsed},
        {"GR", TProgramStatInfo::GeoLocationViewUsed},
        {"GW", TProgramStatInfo::GeoLocationEditUsed},
        {"SH", TProgramStatInfo::ShareUsed},
        {"ST", TProgramStatInfo::StenoUsed},
        {"WI", TProgramStatInfo::WatermarkImageUsed},
        {"GO", TProgramStatInfo::GroupsUsed},
        {"DD", TProgramStatInfo::StereoImageUsed},
        {"I", TProgramStatInfo::ImportUsed},
        {"RM", TProgramStatInfo::RenamerUsed},
        {"OW", TProgramStatInfo::OpenWithUsed},
        {"PO", TProgramStatInfo::PersonCreatedUsed},
        {"PV", TProgramStatInfo::PortableCopyUsed},
        {"P", TProgramStatInfo::PrintUsed},
        {"S", TProgramStatInfo::CommandLineUsed},
        {"D", TProgramStatInfo::CommandLineExplorerUsed},
        {"V", TProgramStatInfo::CommandLineViewerUsed},
        {"PRO", TProgramStatInfo::PropertiesUsed},
        {"PRL", TProgramStatInfo::PropertyLinksUsed},
        {"QL", TProgramStatInfo::FolderLinksUsed},
        {"SD", TProgramStatInfo::SearchCollectionUsed},
        {"SF", TProgramStatInfo::SearchFilesUsed},
        {"SI", TProgramStatInfo::SearchImagesUsed},
        {"SHE", TProgramStatInfo::ShelfUsed},
        {"STY", TProgramStatInfo::StyleUsed},
        {"WT", TProgramStatInfo::WatermarkTextUsed},
    };
    QStringList expected;
    for (const auto& c : cases) {
        c.Count();
        expected << QString::fromLatin1(c.Code);
    }
    // One value per routine, in calling order: no two routines share a code.
    EXPECT_EQ(AppSettings().ReadValues(StatSection), expected);
    // These reads do not wait for background writes first, so they rely on a read taking in the
    // counts made before it.
    for (const auto& c : cases)
        EXPECT_EQ(AppSettings().ReadInteger(StatSection, QString::fromLatin1(c.Code), 0), 1) << c.Code;

    ProgramStatistics().SearchCollectionUsed();
    EXPECT_EQ(AppSettings().ReadInteger(StatSection, QStringLiteral("SD"), 0), 2);
}

TEST_F(UsageStatistics, ToStringListsCountedFeaturesInTheOrderTheyWereFirstWritten) {
    EXPECT_EQ(TProgramStatInfo::ToString(), QString());

    AppSettings().WriteString(StatSection, QStringLiteral("ACT"), QStringLiteral("4"));
    AppSettings().WriteString(StatSection, QStringLiteral("Zero"), QStringLiteral("0"));
    AppSettings().WriteString(StatSection, QStringLiteral("SD"), QStringLiteral("30"));
    AppSettings().WriteString(StatSection, QStringLiteral("Junk"), QStringLiteral("many"));
    AppSettings().WriteString(StatSection, QStringLiteral("Minus"), QStringLiteral("-3"));
    AppSettings().WriteString(StatSection, QStringLiteral("P"), QStringLiteral("1"));
    // Counting again keeps a counter where it was first written.
    TProgramStatInfo::EditorActionsUsed();

    // ACT is 4 + 1 = 5, class 3; SD is 30, class 5, from log2(31) = 4.95; P is 1, class 1. Zero,
    // Junk and Minus have no positive count and are left out.
    EXPECT_EQ(TProgramStatInfo::ToString(), QStringLiteral("ACT3SD5P1"));
}

TEST_F(UsageStatistics, CountingThatCannotBeStoredIsLoggedAndGoesNoFurther) {
    // A folder where the settings file should be: the settings cannot be written.
    ASSERT_TRUE(QDir().mkpath(FSettings.UserFile));
    QStringList logged;
    // The sink writes to a local list, so the old sink must be back before the test returns.
    const TEventLogSink saved = SetEventLogSink([&](const QString& text) { logged << text; });

    EXPECT_NO_THROW(TProgramStatInfo::PrintUsed());
    EXPECT_NO_THROW(AddUpTime(10));
    // The count's failure is logged on the settings' own thread.
    AppSettings().WaitForBackgroundWrites();

    SetEventLogSink(saved);
    EXPECT_EQ(AppSettings().ReadInteger(StatSection, QStringLiteral("P"), 0), 0);
    EXPECT_GE(logged.size(), 2);
}

// Holds the settings file's inter-process write lock, as another process writing would.
class TSettingsWriteLock {
public:
    // A flock lock belongs to the open file description, so this handle also shuts out code in the
    // same process that opens the lock file on its own. The call blocks until the lock is free. If
    // opening or locking fails, FHandle is -1 and Held is false.
    explicit TSettingsWriteLock(const QString& settingsFile)
        : FHandle(::open(QFile::encodeName(settingsFile + RegistryLockSuffix).constData(),
                         O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (FHandle >= 0 && ::flock(FHandle, LOCK_EX) != 0)
            Release();
    }
    ~TSettingsWriteLock() { Release(); }
    bool Held() const { return FHandle >= 0; }
    // Closing the handle drops the lock. Setting FHandle to -1 lets a second call do nothing, as
    // when the destructor runs after an early Release.
    void Release() {
        if (FHandle >= 0)
            ::close(FHandle);
        FHandle = -1;
    }

private:
    int FHandle;
};

TEST_F(UsageStatistics, CountingDoesNotWaitForTheSettingsFileAndStoresOnTheFilesInUseWhenCounted) {
    // Opening the lock file creates the file but not its folder, so the folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(FSettings.UserFile).absolutePath()));
    TSettingsWriteLock lock(FSettings.UserFile);
    ASSERT_TRUE(lock.Held());
    std::atomic<bool> counted{false};
    // Counting on a thread of its own lets the test notice a blocked count: the loop below gives
    // up after about 10 seconds, 1000 waits of 10 ms, and releases the lock later on.
    std::thread counting([&] {
        TProgramStatInfo::EditorActionsUsed();
        TProgramStatInfo::EditorUsed();
        counted = true;
    });
    // A count that waited for the file would still be waiting when the lock goes.
    for (int i = 0; i < 1000 && !counted; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken before the lock is released, because after that even a count that had waited would
    // finish and set the flag.
    const bool countedWhileLocked = counted;
    // The roots move before the counts can be stored: they still go to the first file.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString otherFile = other.filePath(QStringLiteral("user.reg"));
    TRegistryStore::SetRootFiles(otherFile, FSettings.MachineFile);
    AppSettings().ClearCache();
    lock.Release();
    counting.join();
    EXPECT_TRUE(countedWhileLocked);

    // The pending counts have to be stored before otherFile is looked for; checked earlier, its
    // absence would prove nothing. The roots then go back to the first file and the cache is
    // emptied, so that the values come from that file.
    AppSettings().WaitForBackgroundWrites();
    EXPECT_FALSE(QFileInfo::exists(otherFile));
    TRegistryStore::SetRootFiles(FSettings.UserFile, FSettings.MachineFile);
    AppSettings().ClearCache();
    EXPECT_EQ(AppSettings().ReadValues(StatSection),
              (QStringList{QStringLiteral("ACT"), QStringLiteral("E")}));
    EXPECT_EQ(AppSettings().ReadInteger(StatSection, QStringLiteral("ACT"), 0), 1);
    EXPECT_EQ(AppSettings().ReadInteger(StatSection, QStringLiteral("E"), 0), 1);
}

TEST_F(UsageStatistics, ALaterWriteOfTheSectionWaitsForTheCountsBeforeIt) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(FSettings.UserFile).absolutePath()));
    TSettingsWriteLock lock(FSettings.UserFile);
    ASSERT_TRUE(lock.Held());
    TProgramStatInfo::EditorUsed();
    // Blocked behind the count, which is blocked behind the lock: stored in the order made.
    std::thread writing(
        [] { AppSettings().WriteString(StatSection, QStringLiteral("E"), QStringLiteral("7")); });
    // Gives the writing thread time to reach the settings while the lock is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lock.Release();
    writing.join();
    // Had the write gone first, the count would have raised its 7 to 8.
    EXPECT_EQ(AppSettings().ReadInteger(StatSection, QStringLiteral("E"), 0), 7);
}

TEST_F(UsageStatistics, TotalUpTimeAddsTheSettingAndTheFile) {
    const QByteArray bom("\xEF\xBB\xBF");
    // A part that is not a plain non-negative number counts as 0 and does not spoil the other
    // part. A byte-order mark and a line end are accepted. The long file has 102 bytes and is
    // ignored, though its text would trim to 25. The large one shows that the sum may pass 32
    // bits: 9000000000 + 40.
    const struct {
        const char* Name;
        const char* Setting; // nullptr: none
        // No value means no file at all; an empty array means a file of zero bytes.
        std::optional<QByteArray> File;
        qint64 Expected;
    } cases[] = {
        {"nothing yet", nullptr, std::nullopt, 0},
        {"setting only", "40", std::nullopt, 40},
        {"file only", nullptr, QByteArray("25"), 25},
        {"both", "40", QByteArray("25\n"), 65},
        {"file with byte-order mark", "40", bom + "25\r\n", 65},
        {"garbage file", "40", QByteArray("a while"), 40},
        {"number with a tail", "40", QByteArray("25 minutes"), 40},
        {"negative file", "40", QByteArray("-25"), 40},
        {"empty file", "40", QByteArray(), 40},
        {"file beyond 64 bits", "40", QByteArray("99999999999999999999"), 40},
        {"long file", "40", QByteArray("25") + QByteArray(100, ' '), 40},
        {"non-numeric setting", "soon", QByteArray("25"), 25},
        {"negative setting", "-10", QByteArray("25"), 25},
        {"large file", "40", QByteArray("9000000000"), 9000000040},
    };
    for (const auto& c : cases) {
        AppSettings().DeleteValues(OptionsSection);
        QFile::remove(UpTimeFile());
        if (c.Setting)
            AppSettings().WriteString(OptionsSection, UpTimeName, QString::fromLatin1(c.Setting));
        if (c.File) {
            ASSERT_TRUE(WriteFile(UpTimeFile(), *c.File)) << c.Name;
        }
        EXPECT_EQ(GetTotalUpTime(), c.Expected) << c.Name;
    }
}

TEST_F(UsageStatistics, AddUpTimeAddsToTheSettingWithinItsRange) {
    AddUpTime(10);
    AddUpTime(10);
    EXPECT_EQ(UpTimeSetting(), 20);

    // Five below the limit plus 10 would pass 2147483647; the sum stops there and does not wrap
    // round to a negative number.
    AppSettings().WriteInteger(OptionsSection, UpTimeName, std::numeric_limits<qint32>::max() - 5);
    AddUpTime(10);
    EXPECT_EQ(UpTimeSetting(), std::numeric_limits<qint32>::max());
}

TEST_F(UsageStatistics, FlushMovesTheSettingIntoTheFile) {
    ASSERT_TRUE(WriteFile(UpTimeFile(), "\xEF\xBB\xBF"
                                        "12"));
    AddUpTime(30);

    FlushUpTime();
    // The old 12 and the new 30 make 42, written back without the byte-order mark. The setting
    // stays present as 0, since a missing one would read as -1.
    EXPECT_EQ(ReadFile(UpTimeFile()), QByteArray("42"));
    EXPECT_EQ(UpTimeSetting(), 0);
    EXPECT_EQ(GetTotalUpTime(), 42);

    FlushUpTime();
    EXPECT_EQ(ReadFile(UpTimeFile()), QByteArray("42"));
    EXPECT_EQ(UpTimeSetting(), 0);

    AddUpTime(5);
    FlushUpTime();
    EXPECT_EQ(ReadFile(UpTimeFile()), QByteArray("47"));
    // Nothing else is in the folder, so the flushes leave no temporary file behind.
    EXPECT_EQ(Entries(UpTimeFolder()), QStringList{QStringLiteral("uptime.dat")});
}

TEST_F(UsageStatistics, FlushReplacesAGarbageFileAndMakesAMissingOne) {
    AddUpTime(30);
    FlushUpTime();
    EXPECT_EQ(ReadFile(UpTimeFile()), QByteArray("30"));

    // Garbage counts as 0, so the file ends up with just the new 8; the earlier 30 went when the
    // text overwrote it.
    ASSERT_TRUE(WriteFile(UpTimeFile(), "a while"));
    AddUpTime(8);
    FlushUpTime();
    EXPECT_EQ(ReadFile(UpTimeFile()), QByteArray("8"));
}

TEST_F(UsageStatistics, AFlushThatCannotWriteLeavesTheSettingAlone) {
    // A folder under the file's name makes the write fail. The setting must then keep its 30:
    // cleared before the file has the sum, that time would be lost.
    ASSERT_TRUE(QDir().mkpath(UpTimeFile()));
    AddUpTime(30);
    QStringList logged;
    const TEventLogSink saved = SetEventLogSink([&](const QString& text) { logged << text; });

    FlushUpTime();

    SetEventLogSink(saved);
    EXPECT_EQ(UpTimeSetting(), 30);
    EXPECT_TRUE(QFileInfo(UpTimeFile()).isDir());
    EXPECT_EQ(logged.size(), 1);
}

// Sets the process's file-creation mask for the length of a test.
class TScopedUmask {
public:
    // umask sets the new mask and returns the old one, which the destructor puts back. The mask
    // belongs to the whole process, and a copy of the object would restore it a second time, hence
    // no copying.
    explicit TScopedUmask(mode_t mask) : FSaved(::umask(mask)) {}
    ~TScopedUmask() { ::umask(FSaved); }
    TScopedUmask(const TScopedUmask&) = delete;
    TScopedUmask& operator=(const TScopedUmask&) = delete;

private:
    mode_t FSaved;
};

mode_t ModeOf(const QString& path) {
    struct stat info {};
    // A failed stat gives 07777, which matches neither 0700 nor 0600, so a missing path fails the
    // checks. The mask strips the file type bits from st_mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

// A fresh home: no data folder yet, and a mask that takes nothing away, so any mode the program does
// not set itself shows.
TEST(DataFolder, IsTheUsersAloneOnAFreshHome) {
    // Does not use the UsageStatistics fixture, whose SetUp makes the data folder; here the
    // program has to make it.
    TScopedSettingsFiles settings;
    QTemporaryDir home;
    const QString dataHome = home.filePath(QStringLiteral("share"));
    TScopedEnvironment data("XDG_DATA_HOME", dataHome.toUtf8());
    TScopedUmask mask(0);

    AddUpTime(30);
    FlushUpTime();

    const QString folder = dataHome + QStringLiteral("/Lumoria");
    EXPECT_EQ(ModeOf(dataHome), 0700) << "a missing parent as well";
    EXPECT_EQ(ModeOf(folder), 0700);
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(files, QStringList{QStringLiteral("uptime.dat")});
    for (const QString& file : files)
        EXPECT_EQ(ModeOf(folder + u'/' + file), 0600) << file.toStdString();

    // A file an older version left open to others is the user's alone after the next write.
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/uptime.dat"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadOther | QFileDevice::ReadGroup));
    AddUpTime(5);
    FlushUpTime();
    EXPECT_EQ(ModeOf(folder + QStringLiteral("/uptime.dat")), 0600);
    EXPECT_EQ(GetTotalUpTime(), 35);
}

TEST_F(UsageStatistics, SiteQueryCarriesVersionAndTotalUpTime) {
    AddUpTime(40);
    ASSERT_TRUE(WriteFile(UpTimeFile(), "2"));
    // The total is 40 from the setting and 2 from the file, which has not been flushed into.
    EXPECT_EQ(GetSiteQueryParams(),
              QStringLiteral("?v=") + GetProgramVersionString() + QStringLiteral("&ut=42"));
}

} // namespace
