/*
 * Tests the options window and the table of settings behind it. The table tests call the functions
 * directly: stored text is turned into the value a control shows, and a shown value back into
 * stored text. The OptionsTest cases open the form, switch to a page, act on controls found by
 * name, press Ok and read the settings again. A page loads its values when it is first shown and
 * Ok stores only loaded pages, so a test has to switch to a page before it uses its controls. Work
 * that ends later, such as icons, associations and clearing the cache, is awaited with
 * ProcessEventsUntil.
 */
#include "Options.h"
#include "OptionsSettings.h"
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"
#include "WaitSupport.h"
#include "uDirectoryWatcher.h"
#include "uFileAssociations.h"
#include "uMediaAssociations.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uSpecialFolders.h"
#include "uUserSecrets.h"

#include "Zarvik.Controls.WebLink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Options = QStringLiteral("Options");

QString Read(const QString& key, const QString& section = Options) {
    return AppSettings().ReadString(section, key, QStringLiteral("<none>"));
}

// A program file in the folder, executable.
QString WriteProgram(const QTemporaryDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    QFile program(path);
    EXPECT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // Adds the owner's right to execute to those the file already has, since a player has to be an
    // executable file.
    program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Holds one form and its settings for each test. Open creates the form, PressOk ends it, and
// TearDown removes one that is still open.
class OptionsTest : public testing::Test {
protected:
    void TearDown() override {
        // After Ok the form has freed itself and the pointer is null, so only tests that leave it
        // open need this.
        if (Form)
            delete Form.data();
        // Portable mode outlives the form, so it is switched off here for the tests that follow.
        SetFolderView(false);
        // The players page watches the desktop-entry folders; its watch threads end on their own.
        EXPECT_TRUE(ProcessEventsUntil([] { return ActiveWatchThreads() == 0; }));
    }
    TOptionsForm* Open() {
        Form = CreateForm<TOptionsForm>();
        return Form;
    }
    // Searches by object name and class together: an existing control of another class counts as
    // missing. The failure message names what was sought.
    template <class T> T* Control(const QString& name) {
        T* control = Form->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name.toStdString();
        return control;
    }
    // "Ok" closes and frees the window.
    void PressOk() {
        Form->OkButtonClick();
        // The form is freed by a deferred delete, which would otherwise wait for the event loop.
        // Delivering it at once lets the check below see the form gone.
        if (Form)
            QCoreApplication::sendPostedEvents(Form, QEvent::DeferredDelete);
        EXPECT_TRUE(Form.isNull());
    }

    // Constructed before a test body runs, so values written there are in place when Open reads
    // them.
    TScopedSettingsFiles Settings;
    // Becomes null by itself when the form is deleted, so TearDown does not delete it twice.
    QPointer<TOptionsForm> Form;
};

TEST(OptionsSettingsTable, StoredValuesAreShownWithinTheirRanges) {
    TScopedSettingsFiles settings;
    // A null Stored means that the key is absent and the default is shown. Text that is no number
    // gives the default too: "junk" shows 25. A number out of range goes to the nearer end: for
    // TrackBar1 "0" shows 1 and "500" shows 100.
    const struct {
        const char* Control;
        const char* Stored;
        // CbDetectionSize does not clamp to the nearer end: 9 shows 1, not 5, and only an absent
        // key gives 3. CbSkipRawFiles is shown inverted, so a stored "true" leaves it unticked.
        // CbRedCyanStereo is ticked by any text that is not empty.
        QVariant Shown;
    } cases[] = {
        {"TrackBar1", nullptr, 25},
        {"TrackBar1", "0", 1},
        {"TrackBar1", "500", 100},
        {"TrackBar1", "junk", 25},
        {"TrackBar2", "-7", 1},
        {"TrackBar4", "1", 5},
        {"TrackBar4", "4", 5},
        {"TrackBar4", "77", 77},
        {"SedBackupDays", "101", 100},
        {"SedMinWidth", "0", 1},
        {"CbDetectionSize", "9", 1},
        {"CbDetectionSize", "0", 1},
        {"CbDetectionSize", "5", 5},
        {"CbDetectionSize", nullptr, 3},
        {"CbSkipRawFiles", "true", false},
        {"CbSkipRawFiles", nullptr, true},
        {"CbRedCyanStereo", "RedCyan", true},
        {"CbRedCyanStereo", "x", true},
        {"CbRedCyanStereo", "", false},
        {"CbDisplayICCProfile", nullptr, QStringLiteral("sRGB IEC61966-2.1")},
        {"CbExplorerShowHidden", nullptr, false},
        {"CbExplorerShowFolders", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Control) + " " + (c.Stored ? c.Stored : "(none)"));
        const TOptionSetting& setting = OptionSetting(QString::fromLatin1(c.Control));
        // Clears what the row before wrote, so a row without a stored value really finds none.
        AppSettings().DeleteValues(setting.Section);
        if (c.Stored)
            AppSettings().WriteString(setting.Section, setting.Key, QString::fromLatin1(c.Stored));
        EXPECT_EQ(ReadOptionValue(setting), c.Shown);
    }
}

TEST(OptionsSettingsTable, ShownValuesAreStoredInTheirForm) {
    TScopedSettingsFiles settings;
    // The inverted box is written inverted again, and the stereo box stores a word or nothing. The
    // profile list passes its index and its text: index 0 is stored as "-", a later one as its
    // text.
    const struct {
        const char* Control;
        QVariant Shown;
        const char* Stored;
    } cases[] = {
        {"TrackBar1", 100, "100"},
        {"CbDetectionSize", 1, "1"},
        {"CbSkipRawFiles", true, "false"},
        {"CbSkipRawFiles", false, "true"},
        {"CbRedCyanStereo", true, "RedCyan"},
        {"CbRedCyanStereo", false, ""},
        {"CbDisplayICCProfile", QStringList{"0", "Don't use ICC profile"}, "-"},
        {"CbDisplayICCProfile", QStringList{"2", "Adobe RGB"}, "Adobe RGB"},
        {"WedSkipExtensions", QStringLiteral("*.tmp;*.bak"), "*.tmp;*.bak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Control);
        const TOptionSetting& setting = OptionSetting(QString::fromLatin1(c.Control));
        // A value that no row expects, so a write that does nothing is noticed, even where the
        // result is empty.
        AppSettings().WriteString(setting.Section, setting.Key, QStringLiteral("before"));
        WriteOptionValue(setting, c.Shown);
        // Case is ignored, so the spelling of the stored truth values does not matter.
        EXPECT_EQ(AppSettings().ReadString(setting.Section, setting.Key).toLower(),
                  QString::fromUtf8(c.Stored).toLower());
    }
    // Both the "-" for no profile and a name that is not in the list select the first entry.
    EXPECT_EQ(IccProfileIndex({"none", "sRGB", "Adobe RGB"}, QStringLiteral("-")), 0);
    EXPECT_EQ(IccProfileIndex({"none", "sRGB", "Adobe RGB"}, QStringLiteral("Missing")), 0);
    EXPECT_EQ(IccProfileIndex({"none", "sRGB", "Adobe RGB"}, QStringLiteral("Adobe RGB")), 2);
}

TEST(OptionsSettingsTable, FaceSizesAndExtensions) {
    // The function passed in returns each text unchanged, so the items can be compared
    // untranslated. The five items stand for the stored sizes 1 to 5, so the stored value is the
    // index plus one.
    EXPECT_EQ(FaceDetectionSizeItems([](const QString& text) { return text; }),
              QStringList({"0.3Mpx (Best perfomance)", "0.6Mpx", "0.9Mpx", "1.3Mpx", "2Mpx"}));
    // An accepted extension gets its dot and capitals. It later becomes the last part of a
    // settings section name, where a backslash separates levels, so separators and control
    // characters are refused.
    const struct {
        const char* Typed;
        std::optional<QString> Stored;
    } cases[] = {
        {"avi", QStringLiteral(".AVI")},
        {".mkv", QStringLiteral(".MKV")},
        {"", std::nullopt},
        {"a\\b", std::nullopt},
        {"a/b", std::nullopt},
        {"a\tb", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        EXPECT_EQ(NormalizeMediaExtension(QString::fromLatin1(c.Typed)), c.Stored);
    }
}

TEST(OptionsSettingsTable, StylesAreListedAndTheStoredOneSelected) {
    QTemporaryDir program;
    QTemporaryDir builtIn; // the styles compiled in, shadowed by the program folder's files of their name
    QTemporaryDir user;
    // The style files stay empty, as only their names and folders matter here. The text file must
    // not be listed.
    for (const QString& path : {program.filePath("B.qss"), program.filePath("A.qss"),
                                program.filePath("note.txt"), builtIn.filePath("A.qss"),
                                builtIn.filePath("C.qss"), user.filePath("Mine.qss")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Folders listed earlier win. Of the five style files the built-in A.qss is shadowed by the
    // program's, which leaves four; the standard style in front makes five. The empty folder name
    // in the middle adds nothing.
    const auto styles =
        ListStyles(QStringLiteral("Standard"), {program.path(), QString(), builtIn.path()}, user.path());
    QStringList paths;
    for (const TStyleEntry& style : styles)
        paths << style.Path;
    // The standard style comes first with a single blank as its path. Then follow the folders in
    // the order given, each sorted by name, and the user's folder last.
    EXPECT_EQ(paths.join(u'|'), QStringList({" ", program.filePath("A.qss"), program.filePath("B.qss"),
                                             builtIn.filePath("C.qss"), user.filePath("Mine.qss")})
                                    .join(u'|'));
    ASSERT_EQ(styles.size(), 5u);
    EXPECT_EQ(styles[1].Name, QStringLiteral("A.qss"));
    // A stored style matches by file name in any case or by its full path, as below. The blank and
    // a name that no longer exists both select the standard style.
    EXPECT_EQ(SelectedStyleIndex(styles, QStringLiteral("mine.QSS")), 4);
    EXPECT_EQ(SelectedStyleIndex(styles, QStringLiteral("a.qss")), 1);
    EXPECT_EQ(SelectedStyleIndex(styles, program.filePath("B.qss")), 2);
    EXPECT_EQ(SelectedStyleIndex(styles, QStringLiteral(" ")), 0);
    EXPECT_EQ(SelectedStyleIndex(styles, QStringLiteral("Gone.qss")), 0);
}

TEST_F(OptionsTest, APageNeverShownKeepsEvenInvalidValues) {
    // None of the three values could be shown as it stands, so loading their pages and storing
    // them again would change them.
    AppSettings().WriteString(Options, QStringLiteral("SlideShow_SlideSteps"), QStringLiteral("500"));
    AppSettings().WriteString(Options, QStringLiteral("FaceDetectionSize"), QStringLiteral("9"));
    AppSettings().WriteString(Options, QStringLiteral("Explorer_ShowFolders"), QStringLiteral("maybe"));
    Open();
    // Opening the form loads the first page only.
    EXPECT_TRUE(Form->PageLoaded(OpStyle));
    EXPECT_FALSE(Form->PageLoaded(OpView));
    PressOk();
    // Ok must pass over pages that were not loaded; otherwise this 500 would come back as 100.
    EXPECT_EQ(Read(QStringLiteral("SlideShow_SlideSteps")), QStringLiteral("500"));
    EXPECT_EQ(Read(QStringLiteral("FaceDetectionSize")), QStringLiteral("9"));
    EXPECT_EQ(Read(QStringLiteral("Explorer_ShowFolders")), QStringLiteral("maybe"));
}

TEST_F(OptionsTest, TheViewerPageShowsAndStoresClampedValues) {
    AppSettings().WriteString(Options, QStringLiteral("SlideShow_SlideSteps"), QStringLiteral("0"));
    AppSettings().WriteString(Options, QStringLiteral("SlideShow_SlideDelay"), QStringLiteral("500"));
    AppSettings().WriteString(Options, QStringLiteral("FullScreen_SlideDelay"), QStringLiteral("1"));
    AppSettings().WriteString(Options, QStringLiteral("FaceDetectionSize"), QStringLiteral("9"));
    AppSettings().WriteString(Options, QStringLiteral("DisplayICCProfileName"),
                              QStringLiteral("No such profile"));
    Open();
    // The switch loads the page, and the stored values are brought into range at that moment.
    Control<QTabWidget>(OptionsNames::Pages)->setCurrentIndex(OpView);
    EXPECT_EQ(Control<QSlider>(QStringLiteral("TrackBar1"))->value(), 1);
    EXPECT_EQ(Control<QSlider>(QStringLiteral("TrackBar2"))->value(), 100);
    EXPECT_EQ(Control<QSlider>(QStringLiteral("TrackBar4"))->value(), 5);
    // The stored 9 is out of range and falls back to size 1, the first entry, so the index is 0.
    EXPECT_EQ(Control<QComboBox>(QStringLiteral("CbDetectionSize"))->currentIndex(), 0);
    EXPECT_EQ(Control<QComboBox>(QStringLiteral("CbDisplayICCProfile"))->currentText(),
              QStringLiteral("Don't use ICC profile"));
    PressOk();
    // Ok stores what a loaded page shows, so the corrected values replace the stored ones although
    // no control was touched.
    EXPECT_EQ(Read(QStringLiteral("SlideShow_SlideSteps")), QStringLiteral("1"));
    EXPECT_EQ(Read(QStringLiteral("SlideShow_SlideDelay")), QStringLiteral("100"));
    EXPECT_EQ(Read(QStringLiteral("FullScreen_SlideDelay")), QStringLiteral("5"));
    EXPECT_EQ(Read(QStringLiteral("FaceDetectionSize")), QStringLiteral("1"));
    EXPECT_EQ(Read(QStringLiteral("DisplayICCProfileName")), QStringLiteral("-"));
}

TEST_F(OptionsTest, AClearProxyPasswordIsStoredProtected) {
    // The password is stored in the clear here: the page has to read such a value as well as a
    // sealed one.
    AppSettings().WriteString(Options, QStringLiteral("ProxyPassword"), QStringLiteral("clear proxy secret"));
    AppSettings().WriteBool(Options, QStringLiteral("UseProxyServer"), false);
    Open();
    Control<QTabWidget>(OptionsNames::Pages)->setCurrentIndex(OpSecurity);
    auto* password = Control<QLineEdit>(QStringLiteral("EdProxyPassword"));
    EXPECT_EQ(password->text(), QStringLiteral("clear proxy secret"));
    // The field can be edited only while the proxy box is ticked, but it shows its text either
    // way.
    EXPECT_FALSE(password->isEnabled());
    Control<QCheckBox>(QStringLiteral("CbUseProxyServer"))->setChecked(true);
    EXPECT_TRUE(password->isEnabled());
    PressOk();
    // The text was not edited. Storing the page is enough to seal it.
    EXPECT_TRUE(IsSealedUserSecretText(Read(QStringLiteral("ProxyPassword"))));
    EXPECT_EQ(ReadUserSecret(Options, QStringLiteral("ProxyPassword")), QStringLiteral("clear proxy secret"));
    // Reads the settings file itself, since the check above sees only one key and the clear text
    // must not remain elsewhere in the file.
    QFile file(Settings.UserFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("clear proxy secret"));
}

TEST_F(OptionsTest, TypedExtensionsAreAddedOnceAndUnsafeOnesRefused) {
    AppSettings().DeleteKey(MediaAssociationsSection);
    Open();
    Control<QTabWidget>(OptionsNames::Pages)->setCurrentIndex(OpPrograms);
    auto* players = Control<QListWidget>(OptionsNames::Players);
    EXPECT_EQ(players->count(), 0);
    EXPECT_FALSE(Control<QWidget>(OptionsNames::RemovePlayer)->isEnabled());
    // "avi" and ".AVI" become the same extension and "a\b" is refused, so the four calls leave two
    // entries.
    Form->AddExtensionByName(QStringLiteral("avi"));
    Form->AddExtensionByName(QStringLiteral(".AVI"));
    Form->AddExtensionByName(QStringLiteral("a\\b"));
    Form->AddExtensionByName(QStringLiteral("mkv"));
    ASSERT_EQ(players->count(), 2);
    EXPECT_EQ(players->item(0)->text(), QStringLiteral(".AVI"));
    // The extension added last is selected. Row 1 is .MKV, and that is the one removed below.
    EXPECT_EQ(players->currentRow(), 1);
    EXPECT_TRUE(Control<QRadioButton>(OptionsNames::DefaultPlayer)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(OptionsNames::KMPlayer)->isHidden());
    Form->RemoveSelectedExtension();
    PressOk();
    // The removal reaches the settings only through Ok, which leaves .AVI alone.
    EXPECT_EQ(AppSettings().ReadKeys(MediaAssociationsSection), QStringList{".AVI"});
}

TEST_F(OptionsTest, PortableModeHidesWhatAPortableCopyCannotChange) {
    // Set before Open, because the form decides while it is being built what to show.
    SetFolderView(true);
    Open();
    auto* pages = Control<QTabWidget>(OptionsNames::Pages);
    // The style page, normally the first to open, is hidden. The form starts on the explorer page,
    // which therefore has to be loaded already.
    EXPECT_EQ(pages->currentIndex(), OpExplorer);
    EXPECT_FALSE(pages->isTabVisible(OpStyle));
    EXPECT_FALSE(pages->isTabVisible(OpAssociations));
    for (const QString& hidden : {OptionsNames::ProxyGroup, OptionsNames::SmallFiles, OptionsNames::SyncGroup,
                                  QStringLiteral("CbCheckLinksOnUpdate")})
        EXPECT_TRUE(Control<QWidget>(hidden)->isHidden()) << hidden.toStdString();
    EXPECT_FALSE(Control<QWidget>(QStringLiteral("CbCheckLinksOnUpdate"))->isEnabled());
    EXPECT_TRUE(Form->PageLoaded(OpExplorer));
}

TEST_F(OptionsTest, ApplyingAStyleRestartsTheProgramWithoutTheInstanceCheck) {
    QStringList started;
    // Puts a recorder in place of the real start, so no second program runs. It refers to the
    // local list, so the saved starter has to be put back before the test ends.
    const TProgramStarter saved = SetOptionsProgramStarter(
        [&started](const QString& program, const QStringList& arguments, const QString&) {
            started << program << arguments;
            return true;
        });
    Open();
    // Row 0 is the standard style, whose path is a single blank.
    Control<QListWidget>(OptionsNames::Styles)->setCurrentRow(0);
    Form->ApplyStyle(true);
    // Restored before the first ASSERT, which would leave the test at once on failure.
    SetOptionsProgramStarter(saved);
    // Program and arguments go into one flat list: size 2 means one start with a single argument.
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[1], QStringLiteral("/NoPrevVersion"));
    EXPECT_EQ(AppSettings().ReadString(QStringLiteral("Style"), QStringLiteral("FileName")),
              QStringLiteral(" "));
}

TEST_F(OptionsTest, SetWritesTheAssociationsAndReloadsTheirStates) {
    // Installs directly in this process, in place of the installer the form would otherwise use.
    // It is global, so the last line of the test clears it.
    SetGraphicFileAssociationsInstaller([](const QString& programFile, const QString& list) {
        TFileAssociations::Instance().InstallGraphicFileAssociationsFromParams(programFile, list);
    });
    Open();
    auto* pages = Control<QTabWidget>(OptionsNames::Pages);
    pages->setCurrentIndex(OpAssociations);
    auto* list = Control<QListWidget>(OptionsNames::Extensions);
    ASSERT_GT(list->count(), 0);
    // The extension is taken from the item's data, which is what the form works with, and not from
    // the visible text.
    const QString extension = list->item(0)->data(Qt::UserRole).toString();
    // Every tick is cleared first, so the result does not depend on the associations found at the
    // start.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
    list->item(0)->setCheckState(Qt::Checked);
    Form->InstallExtensions();
    // InstallExtensions returns while the work is still going on. Until it ends the button is
    // disabled, so a second run cannot begin.
    EXPECT_TRUE(Form->InstallingExtensions());
    EXPECT_FALSE(Control<QWidget>(OptionsNames::InstallExtensions)->isEnabled());
    EXPECT_TRUE(ProcessEventsUntil([&] { return !Form->InstallingExtensions(); }));
    // Asks the associations themselves and not the list, so this checks what was written; the next
    // check covers the reloaded list.
    EXPECT_EQ(TFileAssociations::GetCurrentAssociationState(extension), 3);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_TRUE(Control<QWidget>(OptionsNames::InstallExtensions)->isEnabled());
    SetGraphicFileAssociationsInstaller(nullptr);
}

TEST_F(OptionsTest, ScreenshotsOfThePages) {
    Open();
    // A fixed size makes the pictures comparable from run to run.
    Form->resize(640, 520);
    auto* pages = Control<QTabWidget>(OptionsNames::Pages);
    // Indexed by page number, so the names must follow the order of the pages, and a new page
    // needs its name here.
    const char* names[] = {"styles", "associations", "explorer", "viewer", "security", "global", "programs"};
    for (int page = 0; page < OpCount; ++page) {
        pages->setCurrentIndex(page);
        EXPECT_TRUE(Form->PageLoaded(page));
        SaveScreenshot(*Form, QStringLiteral("options-") + QString::fromLatin1(names[page]));
    }
}

} // namespace

namespace {

TEST_F(OptionsTest, ClearingTheFaceCacheEmptiesItsFolderOnAWorker) {
    const QString folder = GetAppDataDirectory() + QStringLiteral("/CVCache/Face/");
    // A nested folder, because clearing must reach files below the top level too.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("deep")));
    for (const QString& name :
         {QStringLiteral("a.xml"), QStringLiteral("deep/b"), QStringLiteral("deep/c.dat")}) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Open();
    Control<QTabWidget>(OptionsNames::Pages)->setCurrentIndex(OpView);
    Form->ClearFaceDetectionCache();
    // The call returns before the files are gone: the button is already disabled and the sign is
    // shown while the worker runs.
    EXPECT_FALSE(Control<QWidget>(OptionsNames::ClearFaceCache)->isEnabled());
    auto* sign = Control<QWidget>(OptionsNames::FaceCacheSign);
    EXPECT_FALSE(sign->isHidden());
    // The sign disappears when the worker has finished; only then may the files be checked.
    EXPECT_TRUE(ProcessEventsUntil([&] { return sign->isHidden(); }));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("a.xml")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("deep/c.dat")));
    // The cache is empty now, so the button stays disabled and does not come back as it does after
    // installing associations.
    EXPECT_FALSE(Control<QWidget>(OptionsNames::ClearFaceCache)->isEnabled());
}

TEST_F(OptionsTest, TheShippedPlayerMissingLeavesTheDefaultProgram) {
    AppSettings().DeleteKey(MediaAssociationsSection);
    // The key is in lower case, while the list shows ".MP4". ":internal" stands for the shipped
    // player in place of a path.
    AppSettings().WriteString(MediaAssociationsSection + QStringLiteral("\\.mp4"), QString(),
                              QStringLiteral(":internal"));
    AppSettings().WriteString(MediaAssociationsSection + QStringLiteral("\\.AVI"), QString(),
                              QStringLiteral("/opt/test/player"));
    const auto loaded = LoadMediaAssociations(QString());
    ASSERT_EQ(loaded.size(), 2u);
    Open();
    Control<QTabWidget>(OptionsNames::Pages)->setCurrentIndex(OpPrograms);
    auto* players = Control<QListWidget>(OptionsNames::Players);
    ASSERT_EQ(players->count(), 2);
    EXPECT_EQ(players->currentRow(), 0);
    for (int row = 0; row < 2; ++row) {
        players->setCurrentRow(row);
        // The row is recognised by its text, so the loop does not depend on the order of the two
        // entries.
        const bool internal = players->item(row)->text() == QStringLiteral(".MP4");
        // The shipped player is not found here, so its row shows an empty path and the default
        // choice. The other row keeps its stored path and the choice "other", although no such
        // program exists.
        EXPECT_EQ(Control<QLineEdit>(OptionsNames::PlayerPath)->text(),
                  internal ? QString() : QStringLiteral("/opt/test/player"));
        EXPECT_EQ(Control<QRadioButton>(OptionsNames::DefaultPlayer)->isChecked(), internal);
        EXPECT_EQ(Control<QRadioButton>(OptionsNames::OtherPlayer)->isChecked(), !internal);
    }
    // Editing the program shows "Save changes" while it differs from the stored one.
    players->setCurrentItem(players->findItems(QStringLiteral(".AVI"), Qt::MatchExactly).value(0));
    auto* path = Control<QLineEdit>(OptionsNames::PlayerPath);
    path->setText(QStringLiteral("/opt/player"));
    EXPECT_FALSE(Control<QWidget>(OptionsNames::SavePlayer)->isHidden());
    // The typed text is compared with the stored one. Returning to the old path hides the link
    // again, even though the box was edited.
    path->setText(QStringLiteral("/opt/test/player"));
    EXPECT_TRUE(Control<QWidget>(OptionsNames::SavePlayer)->isHidden());
}

TEST_F(OptionsTest, APlayerShowsItsDesktopEntrysIcon) {
    // A program, a desktop entry starting it and the entry's icon, in this process's own XDG folders.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString player = WriteProgram(folder, QStringLiteral("test-player"));
    const QString iconFile = folder.filePath(QStringLiteral("player.png"));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(QColor(200, 10, 30));
    ASSERT_TRUE(picture.save(iconFile));
    // Desktop entries of a user are looked up in "applications" below XDG_DATA_HOME, so the entry
    // has to be placed exactly there.
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/lumoria-test-player.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Test player\nExec=\"%1\" %f\nIcon=%2\n")
            .arg(player, iconFile)
            .toUtf8());
    entry.close();
    // Runs on each way out, a failed ASSERT included. The entry would otherwise outlive the
    // temporary folder and name a program that is gone.
    const auto cleanup = qScopeGuard([&] { entry.remove(); });

    AppSettings().DeleteKey(MediaAssociationsSection);
    AppSettings().WriteString(MediaAssociationsSection + QStringLiteral("\\.MKV"), QString(), player);
    // A player without an entry, for comparison: its icon must stay plain while the other one
    // changes.
    AppSettings().WriteString(MediaAssociationsSection + QStringLiteral("\\.MP3"), QString(),
                              QStringLiteral("/nonexistent/player"));
    Open();
    Control<QTabWidget>(OptionsNames::Pages)->setCurrentIndex(OpPrograms);
    auto* players = Control<QListWidget>(OptionsNames::Players);
    ASSERT_EQ(players->count(), 2);
    // Rows are found by their text each time, so the order of the list does not matter.
    const auto row = [&](const QString& extension) {
        return players->row(players->findItems(extension, Qt::MatchExactly).value(0));
    };
    // Takes the middle pixel of the 16 x 16 icon, which is enough because the test picture has a
    // single colour.
    const auto shown = [&](int index) {
        return players->item(index)->icon().pixmap(16, 16).toImage().pixelColor(8, 8);
    };
    const QColor plain = shown(row(QStringLiteral(".MP3")));
    // The icon is found in the background, so the row starts without it and the test has to wait.
    EXPECT_TRUE(
        ProcessEventsUntil([&] { return shown(row(QStringLiteral(".MKV"))) == QColor(200, 10, 30); }));
    EXPECT_EQ(shown(row(QStringLiteral(".MP3"))), plain);

    // "Save changes" takes the new program's icon at once.
    players->setCurrentRow(row(QStringLiteral(".MP3")));
    Control<QLineEdit>(OptionsNames::PlayerPath)->setText(player);
    // Emits the link's own signal, which does what a click would do, without mouse events.
    emit Control<Zarvik::TWebLink>(OptionsNames::SavePlayer)->OnClick(nullptr);
    // Checked without waiting: the icon has to be there as soon as the link's handler returns.
    EXPECT_EQ(shown(row(QStringLiteral(".MP3"))), QColor(200, 10, 30));
}

} // namespace

namespace {

TEST_F(OptionsTest, FoundPlayersAreOfferedMatchedAndGivenToAddedExtensions) {
    // "vlc" on a PATH of our own, and a desktop entry opening plain text with another program.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString vlc = WriteProgram(folder, QStringLiteral("vlc"));
    const QString textPlayer = WriteProgram(folder, QStringLiteral("text-player"));
    const QString iconFile = folder.filePath(QStringLiteral("text.png"));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(QColor(20, 160, 40));
    ASSERT_TRUE(picture.save(iconFile));
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/lumoria-test-text.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The MIME type ties text files to this program. It is what makes the extension .TXT lead to
    // text-player below.
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Text\nExec=\"%1\" %f\nIcon=%2\n"
                               "MimeType=text/plain;\n")
                    .arg(textPlayer, iconFile)
                    .toUtf8());
    entry.close();
    const QByteArray path = qgetenv("PATH");
    // The test's folder becomes the whole PATH, so players installed on the machine cannot be
    // found and change the result.
    qputenv("PATH", folder.path().toUtf8());
    // PATH belongs to the whole process and the entry would affect later tests, so both are undone
    // however the test ends.
    const auto cleanup = qScopeGuard([&] {
        qputenv("PATH", path);
        entry.remove();
    });

    AppSettings().DeleteKey(MediaAssociationsSection);
    // The stored path matches the found player ignoring case.
    AppSettings().WriteString(MediaAssociationsSection + QStringLiteral("\\.AVI"), QString(), vlc.toUpper());
    Open();
    Control<QTabWidget>(OptionsNames::Pages)->setCurrentIndex(OpPrograms);
    auto* players = Control<QListWidget>(OptionsNames::Players);
    auto* box = Control<QLineEdit>(OptionsNames::PlayerPath);
    const auto choice = [&](const QString& name) { return Control<QRadioButton>(name); };
    // A known player can be chosen because its program was found on the PATH; one that was not
    // found is hidden, as the next check shows.
    EXPECT_TRUE(choice(OptionsNames::VlcPlayer)->isEnabled());
    EXPECT_TRUE(choice(OptionsNames::InternalPlayer)->isHidden());
    ASSERT_EQ(players->count(), 1);
    EXPECT_TRUE(choice(OptionsNames::VlcPlayer)->isChecked());
    // The path comes from the chosen player, so there is nothing to type. The box is for the
    // choice "other".
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(choice(OptionsNames::DefaultPlayer)->isEnabled()) << "nothing opens .avi files here";

    // "Select file": the desktop's program for the file's type, with its icon at once.
    Form->AddExtensionOfFile(folder.filePath(QStringLiteral("notes.txt")));
    ASSERT_EQ(players->count(), 2);
    EXPECT_EQ(players->currentItem()->text(), QStringLiteral(".TXT"));
    EXPECT_EQ(box->text(), textPlayer);
    // text-player is not one of the named players, so it is shown as "other" with its path in the
    // box.
    EXPECT_TRUE(choice(OptionsNames::OtherPlayer)->isChecked());
    // Enabled for this row, unlike for .AVI, because the desktop now has a program for the type.
    // The state follows the selected extension.
    EXPECT_TRUE(choice(OptionsNames::DefaultPlayer)->isEnabled());
    EXPECT_EQ(players->currentItem()->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(20, 160, 40));

    // A typed video extension gets the shipped player, missing here: the default program.
    Form->AddExtensionByName(QStringLiteral("mkv"));
    ASSERT_EQ(players->count(), 3);
    EXPECT_EQ(players->currentItem()->text(), QStringLiteral(".MKV"));
    EXPECT_EQ(box->text(), QString());
    EXPECT_TRUE(choice(OptionsNames::DefaultPlayer)->isChecked());

    // Choosing VLC puts its path in the box, to be saved.
    choice(OptionsNames::VlcPlayer)->click();
    EXPECT_EQ(box->text(), vlc);
    // The choice only fills the box; the link appears because the path differs from the stored
    // one, and nothing is kept until it is clicked.
    EXPECT_FALSE(Control<QWidget>(OptionsNames::SavePlayer)->isHidden());
    emit Control<Zarvik::TWebLink>(OptionsNames::SavePlayer)->OnClick(nullptr);
    // .MKV was added last, so it is at the back. It takes the path as it was found, in its real
    // spelling.
    EXPECT_EQ(Form->MediaAssociations().back().Player, vlc);
}

} // namespace
