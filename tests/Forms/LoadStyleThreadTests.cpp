/*
 * Runs the style loader on files in a temporary directory and checks which style is active
 * afterwards. The fixture gives the loader its own data directory and program path, starts it,
 * waits for its thread to finish and reads back the active style's name. Tests for the normal copy
 * choose the style through the settings, those for the portable copy through a store appended to
 * the program file. The active style is shared by the whole process, so each round and each test
 * ends by going back to the system look. The remaining tests check how a style name becomes a file
 * name.
 */
#include "FormsTestSupport.h"
#include "LogTestSupport.h"
#include "SettingsTestSupport.h"
#include "StyleTestSupport.h"
#include "uAppendedStore.h"
#include "uDBThreadManager.h"
#include "uLoadStyleThread.h"
#include "uSettings.h"
#include "uSpecialFolders.h"
#include "uThemesUtils.h"
#include "uVistaFuncs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Zarvik;

namespace {

// Builds a small sheet that carries a name and one colour. The name inside is independent of the
// file name, which lets a test tell which of two files called LumoriaDark.qss was loaded.
QByteArray NamedSheet(const char* name) {
    return QByteArray("TStyleInfo { qproperty-StyleName: \"") + name + "\"; qproperty-scPanel: #102030; }";
}

// Creates the missing parent folders first. A failed mkpath needs no check of its own because the
// open then fails, and a short write also answers false. An existing file is replaced.
bool WriteFile(const QString& fileName, const QByteArray& data) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

class LoadStyleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // The trailing slash is needed because paths below it are made by plain concatenation, as
        // in FDataDirectory + "Styles/".
        FDataDirectory = FDir.filePath(QStringLiteral("share")) + u'/';
        FProgram = FDir.filePath(QStringLiteral("Lumoria"));
    }
    // Runs after a failed ASSERT too, so a style left active by a broken round does not reach the
    // next test.
    void TearDown() override { StyleServices().SetSystemLook(); }

    // Starts the loader as the start-up does, waits for it like the first window and answers the
    // name of the style then active (empty for the system look).
    QString Load(bool portable) {
        // A new loader for each call, so no round sees the finished thread of an earlier one.
        TLoad load(HangTimeoutMs);
        InstallStyleLoader(load, {portable, FProgram, FDataDirectory});
        load.StartStyleThread();
        const TGUID id = load.StyleThreadID();
        load.RequaredStyle();
        // RequaredStyle has returned by now, but the thread may still be listed by the manager.
        // Waiting until it is gone keeps it from running on into the next round, and the events it
        // may need are served meanwhile.
        EXPECT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(id); }));
        const auto style = StyleServices().ActiveStyle();
        return style ? style->Name : QString();
    }

    QTemporaryDir FDir;
    QString FDataDirectory;
    QString FProgram;
    TScopedSettingsFiles FSettings;
};

TEST_F(LoadStyleTest, TheNamedStyleLoadsAndAnythingElseKeepsTheSystemLookWithoutAMessage) {
    const QString absolute = FDir.filePath(QStringLiteral("elsewhere/Absolute.qss"));
    struct TCase {
        const char* Name;
        // The optional keeps two cases apart: no stored value means the default style, whereas a
        // stored empty name means the system look.
        std::optional<QString> Setting; // nothing: the default
        std::vector<std::pair<QString, QByteArray>> StylesFolder;
        QString Expected;
        QString Logged;
    };
    // Each refused case fails for one reason only. The big file, for instance, is a valid sheet
    // followed by MaxStyleFileSize spaces, so it exceeds the limit by exactly the length of the
    // sheet and nothing but its size can be the cause.
    const TCase cases[] = {
        {"an empty name",
         QString(),
         {{QStringLiteral("LumoriaDark.qss"), NamedSheet("Folder")}},
         QString(),
         QString()},
        {"the default is built in", std::nullopt, {}, QStringLiteral("LumoriaDark"), QString()},
        {"the Styles folder comes before the built-in one",
         std::nullopt,
         {{QStringLiteral("LumoriaDark.qss"), NamedSheet("Folder")}},
         QStringLiteral("Folder"),
         QString()},
        {"a relative name",
         QStringLiteral("Mine.qss"),
         {{QStringLiteral("Mine.qss"), NamedSheet("Mine")}},
         QStringLiteral("Mine"),
         QString()},
        {"an absolute name", absolute, {}, QStringLiteral("Absolute"), QString()},
        {"a missing file",
         QStringLiteral("Missing.qss"),
         {},
         QString(),
         QStringLiteral("Style file not found")},
        {"garbage",
         QStringLiteral("Bad.qss"),
         {{QStringLiteral("Bad.qss"), QByteArray("\x01\x02}}}{{ ;; \xff")}},
         QString(),
         QStringLiteral("Not a valid style")},
        {"a sheet without a name",
         QStringLiteral("Nameless.qss"),
         {{QStringLiteral("Nameless.qss"), QByteArray("TStyleInfo { qproperty-scPanel: #102030; }")}},
         QString(),
         QStringLiteral("Not a valid style")},
        {"a file over 1 MiB",
         QStringLiteral("Big.qss"),
         {{QStringLiteral("Big.qss"), NamedSheet("Big") + QByteArray(MaxStyleFileSize, ' ')}},
         QString(),
         QStringLiteral("Style file too big")},
    };
    // Written once, because it lies outside FDataDirectory and survives the clearing at the start
    // of each round.
    ASSERT_TRUE(WriteFile(absolute, NamedSheet("Absolute")));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removes the style files of the previous round, which could otherwise be found in place
        // of the built-in ones.
        QDir(FDataDirectory).removeRecursively();
        for (const auto& [name, data] : c.StylesFolder)
            ASSERT_TRUE(WriteFile(FDataDirectory + QStringLiteral("Styles/") + name, data));
        if (c.Setting)
            AppSettings().WriteString(StyleSection, StyleFileNameKey, *c.Setting);
        else
            AppSettings().DeleteValues(StyleSection);
        // Set up before the load so that a message box raised by a failing loader is recorded
        // instead of shown; the list must stay empty even for the refused files.
        const auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
        TMessageBoxServiceScope boxScope(boxes);
        TLogCapture log;

        EXPECT_EQ(Load(false), c.Expected);
        // An empty expected name stands for the system look, so both flags must be false exactly
        // then.
        EXPECT_EQ(StyleServices().Enabled(), !c.Expected.isEmpty());
        EXPECT_EQ(IsCustomStyleActive(), !c.Expected.isEmpty());
        if (c.Expected.isEmpty()) {
            EXPECT_EQ(Theme().GetSystemWindowColor(), clWhite);
        }
        if (!c.Logged.isEmpty()) {
            EXPECT_TRUE(log.Text().contains(c.Logged)) << log.Text().toStdString();
        }
        EXPECT_TRUE(boxes->Requests().empty());
        // Without this, a round whose style is refused would still find the style of the round
        // before and report its name.
        StyleServices().SetSystemLook();
    }
}

TEST_F(LoadStyleTest, APortableCopyReadsItsOwnStoreOnly) {
    // The settings name a good style the portable copy must not read.
    ASSERT_TRUE(WriteFile(FDataDirectory + QStringLiteral("Styles/Mine.qss"), NamedSheet("Mine")));
    // The setting stays in place for all three rounds. If the portable copy read it, the name
    // "Mine" would turn up, which no case expects.
    AppSettings().WriteString(StyleSection, StyleFileNameKey, QStringLiteral("Mine.qss"));
    struct TCase {
        const char* Name;
        std::vector<TStoreResource> Store;
        QString Expected;
    };
    // The second case uses the right name under the wrong resource type, so type and name must
    // both match.
    const TCase cases[] = {
        {"the store's style",
         {{PortableStyleType, PortableStyleName, 0, NamedSheet("FromStore")}},
         QStringLiteral("FromStore")},
        {"raw data of that name is no style",
         {{StoreTypeRCData, PortableStyleName, 0, NamedSheet("Raw")}},
         QString()},
        {"no store", {}, QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The content of the program does not matter, only its length: the store is built for the
        // offset at which it will be appended. Without a store the file ends after these bytes.
        const QByteArray program("pretend program");
        QByteArray file = program;
        if (!c.Store.empty())
            file += BuildAppendedStore(program.size(), c.Store);
        ASSERT_TRUE(WriteFile(FProgram, file));
        EXPECT_EQ(Load(true), c.Expected);
        StyleServices().SetSystemLook();
    }
}

// Checks the lookup order by file names alone. A relative name found in the Styles folder gives
// that path, any other relative name gives the resource path, and an absolute name comes back
// unchanged.
TEST(StyleFileNames, RelativeNamesLookInTheStylesFolderThenAmongTheBuiltInOnes) {
    QTemporaryDir dir;
    const QString data = dir.path() + u'/';
    ASSERT_TRUE(WriteFile(data + QStringLiteral("Styles/Here.qss"), "x"));
    EXPECT_EQ(ResolveStyleFileName(QStringLiteral("Here.qss"), data),
              data + QStringLiteral("Styles/Here.qss"));
    EXPECT_EQ(ResolveStyleFileName(QStringLiteral("Gone.qss"), data), QStringLiteral(":/Styles/Gone.qss"));
    // Here.qss does exist in the folder, but without a data directory the folder is not consulted.
    EXPECT_EQ(ResolveStyleFileName(QStringLiteral("Here.qss"), QString()),
              QStringLiteral(":/Styles/Here.qss"));
    EXPECT_EQ(ResolveStyleFileName(QStringLiteral("/abs/Style.qss"), data), QStringLiteral("/abs/Style.qss"));
}

} // namespace

namespace {

TEST_F(LoadStyleTest, TheCurrentStyleFileFollowsTheSetting) {
    // With no stored value the default name must go through the same resolution as a stored one.
    AppSettings().DeleteValues(StyleSection);
    EXPECT_EQ(CurrentStyleFileName(), ResolveStyleFileName(DefaultStyleFileName, GetProgramDataDirectory()));
    AppSettings().WriteString(StyleSection, StyleFileNameKey, QStringLiteral("/abs/Own.qss"));
    EXPECT_EQ(CurrentStyleFileName(), QStringLiteral("/abs/Own.qss"));
    // An empty name must stay empty. Resolved like a relative name, it would turn into the path of
    // a folder.
    AppSettings().WriteString(StyleSection, StyleFileNameKey, QString());
    EXPECT_EQ(CurrentStyleFileName(), QString()) << "the system look";
}

} // namespace
