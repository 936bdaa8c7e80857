/*
 * Drives the import window through its form interface, checks the job built from the series it
 * found, and runs a whole import from a folder that plays the camera. The window tests write their
 * settings first, open a form on a temporary folder and process events until the scan is complete.
 * The job tests need neither a window nor files on disk: they fill a date collection by hand and
 * compare the operations made from it. The window fixtures replace process-wide services, so their
 * teardown waits for the worker threads to end before it puts those services back.
 */
#include "../Explorer/PlacesTestSupport.h"
#include "../Support/ScreenshotSupport.h"
#include "DirectoryCameraSupport.h"
#include "ImportTestSupport.h"
#include "WaitSupport.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.Init.h"
#include "uDBThreadManager.h"
#include "uExplorerManager.h"
#include "uExplorerProvidersInit.h"
#include "uFileAssociations.h"
#include "uFormImportImages.h"
#include "uFormImportPicturesSettings.h"
#include "uFormMoveFilesProgress.h"
#include "uImportFormRegistration.h"
#include "uImportModal.h"
#include "uImportSettingsKeys.h"
#include "uNeighbourServices.h"
#include "uSettings.h"
#include "uThreadImportPictures.h"
#include "uUpdaterStorage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QGroupBox>
#include <QPushButton>

#include <map>

using namespace ImportTest;
using Zarvik::TFileItem;

namespace {

// The windows of the program's registry, registered once for the test process.
void RegisterImportWindows() {
    // The initialiser of a local static runs once, so later suites that call this change nothing.
    // That also holds for the empty progress factory: it is set here once, and after that TearDown
    // is what clears a factory a test has installed.
    static const bool registered = [] {
        RegisterImportFormInterfaces();
        SetMoveFilesProgressFactory({});
        return true;
    }();
    (void)registered;
}

// The result is borrowed: the shared pointer still owns the form. The cast gives null for a null
// form or for another implementation of the interface, so tests that might meet this, or that
// outlive the window, put the result into a QPointer.
TFormImportImages* AsWindow(const std::shared_ptr<IImportForm>& form) {
    return dynamic_cast<TFormImportImages*>(form.get());
}

// Hands out explorers that write into one shared list, so a test sees in one place what was
// opened. Only SetPath leaves an entry; the other calls do nothing, which is why one opened folder
// gives exactly one line.
class TRecordedExplorers : public IExplorerManager {
public:
    class TExplorer : public IExplorerForm {
    public:
        explicit TExplorer(QStringList* calls) : FCalls(calls) {}
        void SetPath(const QString& path) override { FCalls->append(QStringLiteral("SetPath ") + path); }
        void LoadLastPath() override {}
        void NavigateToFile(const QString&) override {}
        void Show() override {}
        void RestoreFromMinimized() override {}

    private:
        // Points into the manager's Calls and owns nothing, so the manager has to outlive the
        // explorers it handed out.
        QStringList* FCalls;
    };
    std::shared_ptr<IExplorerForm> NewExplorer(bool) override { return std::make_shared<TExplorer>(&Calls); }
    QStringList Calls;
};

// The real progress window, with what the worker put into its rows recorded.
class TRecordedProgress : public IMoveFilesProgress {
public:
    // The map belongs to the fixture and has to outlive this object, which writes into it through
    // the bare pointer.
    explicit TRecordedProgress(std::map<QString, QString>* values) : FValues(values) {}
    // Records the value a row is created with, then passes the row on to the real window. Adding a
    // name again overwrites its entry.
    void AddRow(const QString& name, const QString& caption, const QString& value, bool bold) override {
        (*FValues)[name] = value;
        FWindow->AddRow(name, caption, value, bold);
    }
    // Passed on without being recorded, so the map keeps the value from AddRow even after the
    // worker has updated the row.
    void SetRowValue(const QString& name, const QString& value) override {
        FWindow->SetRowValue(name, value);
    }
    void SetRowVisible(const QString& name, bool visible) override { FWindow->SetRowVisible(name, visible); }
    void SetTitle(const QString& title) override { FWindow->SetTitle(title); }
    void SetMarquee(bool marquee) override { FWindow->SetMarquee(marquee); }
    void SetTotal(qint64 total) override { FWindow->SetTotal(total); }
    void SetPosition(qint64 position) override { FWindow->SetPosition(position); }
    void Rebuild() override { FWindow->Rebuild(); }
    void Refresh() override { FWindow->Refresh(); }
    void Show() override { FWindow->Show(); }
    bool Cancelled() const override { return FWindow->Cancelled(); }
    void Release() override { FWindow->Release(); }

private:
    std::map<QString, QString>* FValues;
    // Built by the member initialiser, so calling the factory already creates the real window,
    // before the first row is added.
    std::shared_ptr<IMoveFilesProgress> FWindow = CreateMoveFilesProgressWindow();
};

// Gives each test its own source and destination folder and a modal runner that never blocks.
// Derived fixtures call this SetUp first and rely on its TearDown to wait for the threads.
class ImportWindow : public TPlacesTest {
protected:
    static void SetUpTestSuite() {
        RegisterBasicPictureFormats();
        SetFileAssociations(TFileAssociations::SharedInstance());
        Zarvik::RegisterPathProviders();
        RegisterExplorerProviders();
        RegisterImportWindows();
    }
    static void TearDownTestSuite() { SetFileAssociations(nullptr); }
    void SetUp() override {
        TPlacesTest::SetUp();
        Source = Path(QStringLiteral("src"));
        Destination = Path(QStringLiteral("dst"));
        ASSERT_TRUE(QDir().mkpath(Source));
        ASSERT_TRUE(QDir().mkpath(Destination));
        AppSettings().WriteString(ImportSettingsSection, ImportDestinationKey, Destination);
        AppSettings().WriteBool(ImportSettingsSection, ImportOpenDestinationKey, false);
        // Every modal dialog is answered with Cancel unless a test sets another runner; without
        // this a dialog would wait for a user. The previous runner is kept, and TearDown puts it
        // back.
        FSavedModal = SetImportModalRun([](TDBForm&) { return TDBForm::mrCancel; });
    }
    void TearDown() override {
        // Closes the import windows a test left open. topLevelWidgets returns a list of its own,
        // so closing a window during the loop does not disturb the iteration.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TFormImportImages*>(widget))
                widget->close();
        // The threads must be gone before the runner and the factory are reset and before the base
        // class tears down, because a running worker could still use them.
        ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; });
        // Deletions requested with deleteLater are not carried out by plain event processing at
        // the level they were posted from, so they are sent explicitly. Otherwise closed windows
        // would live on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetImportModalRun(FSavedModal);
        SetMoveFilesProgressFactory({});
        TPlacesTest::TearDown();
    }
    // The name may contain folders, which are created first. The time is set after the writing,
    // since writing would replace it with the current one. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    void Picture(const QString& folder, const QString& name, const QDate& day,
                 const QByteArray& bytes = JpegBytes()) {
        const QString path = folder + u'/' + name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(WriteFile(path, bytes));
        ASSERT_TRUE(SetFileTime(path, QDateTime(day, QTime(10, 0))));
    }
    std::shared_ptr<IImportForm> Open(const QString& path) {
        std::shared_ptr<IImportForm> form = FormInterfaces().CreateNewForm<IImportForm>();
        form->FromFolder(path);
        return form;
    }
    // Processes events while it waits, so the scan can report to the window. The result has to be
    // asserted by the caller, as the checks that follow are pointless on an unfinished scan.
    static bool WaitForScan(TFormImportImages* window) {
        return ProcessEventsUntil([window] { return window->ScanComplete(); });
    }
    // Lists the days in the order of the collection, without sorting, so a comparison with the
    // result checks the order of the series too.
    static QStringList Days(TFormImportImages* window) {
        QStringList days;
        TSelectDateCollection& entries = window->Boxes().Collection();
        for (int i = 0; i < entries.Count(); ++i)
            days.append(
                QDateTimeFromDateTime(entries.GetItemByIndex(i)->GetDate()).date().toString(Qt::ISODate));
        return days;
    }
    // Paths are relative to the folder and sorted, because QDirIterator promises no order. Empty
    // folders do not show up, so an emptied camera gives an empty list even if its folders remain.
    QStringList Files(const QString& folder) const {
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(folder).relativeFilePath(it.next()));
        files.sort();
        return files;
    }

    QString Source;
    QString Destination;
    TImportModalRun FSavedModal;
};

TEST_F(ImportWindow, TheSamePathTwiceShowsTheFirstWindow) {
    Picture(Source, QStringLiteral("a.jpg"), QDate(2012, 7, 5));
    auto first = Open(Source);
    QPointer<TFormImportImages> firstWindow(AsWindow(first));
    ASSERT_TRUE(firstWindow);
    auto second = Open(Source);
    QPointer<TFormImportImages> secondWindow(AsWindow(second));
    // The test drops its own reference and then lets pending deletions run; only after both can
    // the QPointer tell whether the second window is really gone.
    second.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(secondWindow.isNull()) << "the second request closes itself";
    ASSERT_TRUE(firstWindow);
    EXPECT_TRUE(firstWindow->isVisible());
    EXPECT_EQ(firstWindow->SourcePath(), Source);
    EXPECT_EQ(firstWindow->windowTitle(), QStringLiteral("Import pictures"));
}

TEST_F(ImportWindow, ThreeDaysGiveThreeSeriesAndOkOnceTheScanIsComplete) {
    AppSettings().WriteInteger(ImportSettingsSection, ImportModeKey, TFormImportImages::ExtendedMode);
    // Three pictures on each of three days make nine files but three series, so the count in the
    // title is one of series and not of pictures.
    for (const QDate& day : {QDate(2012, 7, 5), QDate(2012, 7, 6), QDate(2012, 8, 1)})
        for (int i = 0; i < 3; ++i)
            Picture(Source, QStringLiteral("%1_%2.jpg").arg(day.toString(Qt::ISODate)).arg(i), day);
    auto form = Open(Source);
    TFormImportImages* window = AsWindow(form);
    EXPECT_EQ(window->Mode(), TFormImportImages::ExtendedMode);
    // Checked straight after opening, before the test has processed any events, so the scan cannot
    // have been reported as complete yet.
    EXPECT_FALSE(window->OkButton()->isEnabled()) << "the scan runs";
    ASSERT_TRUE(WaitForScan(window));
    EXPECT_EQ(Days(window), (QStringList{"2012-07-05", "2012-07-06", "2012-08-01"}));
    EXPECT_EQ(window->SeriesGroup()->title(), QStringLiteral("Series of photos (3)"));
    EXPECT_TRUE(window->OkButton()->isEnabled());
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(window->Boxes().GetScrollBoxByItem(window->Boxes().Collection().GetItemByIndex(i)),
                  nullptr);
    SaveScreenshot(*window, QStringLiteral("import-window-extended"));

    // Entry 1 is 6 July 2012, the second of the three days, and its three files give the three
    // previews awaited next.
    window->Boxes().SelectEntry(1);
    EXPECT_TRUE(window->PicturesShown());
    ASSERT_TRUE(ProcessEventsUntil([window] { return window->PreviewCount() == 3; }));
    ASSERT_TRUE(ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; }));
    EXPECT_GE(window->height(), 670);
    SaveScreenshot(*window, QStringLiteral("import-window-extended-pictures"));
}

TEST_F(ImportWindow, AnEmptySourceKeepsOkDisabledInTheExtendedMode) {
    AppSettings().WriteInteger(ImportSettingsSection, ImportModeKey, TFormImportImages::ExtendedMode);
    auto form = Open(Source);
    TFormImportImages* window = AsWindow(form);
    ASSERT_TRUE(WaitForScan(window));
    EXPECT_EQ(window->Boxes().Collection().Count(), 0);
    EXPECT_FALSE(window->OkButton()->isEnabled());
    // With no series the title carries no number in brackets, unlike the "(3)" that three series
    // give.
    EXPECT_EQ(window->SeriesGroup()->title(), QStringLiteral("Series of photos"));
    EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("LbSeriesInfo"))->isVisibleTo(window));
}

TEST_F(ImportWindow, ANewSourceMidScanShowsOnlyItsSeries) {
    AppSettings().WriteInteger(ImportSettingsSection, ImportModeKey, TFormImportImages::ExtendedMode);
    const QString other = Path(QStringLiteral("other"));
    // Forty files in the folders d0 to d3, spread over the first twenty days of January 2011, two
    // per day. File 23, for example, is d3/a23.jpg with the date 4 January.
    for (int i = 0; i < 40; ++i)
        Picture(Source, QStringLiteral("d%1/a%2.jpg").arg(i % 4).arg(i), QDate(2011, 1, 1 + i % 20));
    Picture(other, QStringLiteral("b.jpg"), QDate(2013, 3, 3));
    auto form = Open(Source);
    TFormImportImages* window = AsWindow(form);
    // The source changes before any events are processed, so the first scan has not finished
    // reporting when the second one is asked for.
    window->SourceEditor()->SetPath(other);
    ASSERT_TRUE(WaitForScan(window));
    // The scan of the old source may still be running when the new one is complete. Waiting for
    // its thread as well means that a late result from it would show up in the list of days.
    ASSERT_TRUE(ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; }));
    EXPECT_EQ(Days(window), (QStringList{"2013-03-03"}));
}

TEST_F(ImportWindow, ConfirmedSettingsScanAgainCancelledDoNot) {
    Picture(Source, QStringLiteral("a.jpg"), QDate(2012, 7, 5));
    auto form = Open(Source);
    TFormImportImages* window = AsWindow(form);
    ASSERT_TRUE(WaitForScan(window));
    ASSERT_TRUE(ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; }));
    // The state identifier changes when a new scan starts, so comparing it tells whether the
    // settings dialog caused one.
    const TGUID before = window->GetStateID();
    // The box is ticked but the dialog ends with Cancel, so neither the stored setting nor the
    // state may change. The cast to a reference throws if some other dialog is run.
    SetImportModalRun([](TDBForm& dialog) {
        dynamic_cast<TFormImportPicturesSettings&>(dialog).OnlyImages()->setChecked(true);
        return TDBForm::mrCancel;
    });
    window->OpenSettings();
    EXPECT_EQ(window->GetStateID(), before);
    EXPECT_TRUE(window->ScanComplete());
    EXPECT_FALSE(AppSettings().ReadBool(ImportSettingsSection, ImportOnlyImagesKey, false));

    SetImportModalRun([](TDBForm& dialog) {
        auto& settings = dynamic_cast<TFormImportPicturesSettings&>(dialog);
        settings.OnlyImages()->setChecked(true);
        // Confirm stores the settings and sets the modal result, which is then returned just as a
        // real modal run would return it.
        settings.Confirm();
        return settings.ModalResult();
    });
    window->OpenSettings();
    EXPECT_NE(window->GetStateID(), before);
    EXPECT_TRUE(AppSettings().ReadBool(ImportSettingsSection, ImportOnlyImagesKey, false));
    ASSERT_TRUE(WaitForScan(window));
    EXPECT_EQ(Days(window), (QStringList{"2012-07-05"}));
}

TEST_F(ImportWindow, SimpleDatePickerOpensOnTheMostFrequentDay) {
    AppSettings().WriteInteger(ImportSettingsSection, ImportModeKey, TFormImportImages::SimpleMode);
    Picture(Source, QStringLiteral("a.jpg"), QDate(2012, 7, 5));
    for (int i = 0; i < 3; ++i)
        Picture(Source, QStringLiteral("b%1.jpg").arg(i), QDate(2012, 7, 9));
    auto form = Open(Source);
    TFormImportImages* window = AsWindow(form);
    EXPECT_TRUE(window->OkButton()->isEnabled()) << "the simple mode imports the whole source mid-scan";
    ASSERT_TRUE(WaitForScan(window));
    // 5 July has one picture and 9 July has three, so the picker shows the 9th although the 5th is
    // the earlier day.
    EXPECT_EQ(window->EditSimpleDate(), QDate(2012, 7, 9));
    SaveScreenshot(*window, QStringLiteral("import-window-simple"));
    window->ToggleShowPictures();
    // In the simple mode the previews cover the whole source: one picture of the 5th and three of
    // the 9th make four.
    ASSERT_TRUE(ProcessEventsUntil([window] { return window->PreviewCount() == 4; }));
    ASSERT_TRUE(ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; }));
    SaveScreenshot(*window, QStringLiteral("import-window-simple-pictures"));
    window->ToggleMode();
    // The default of -1 is there to make a missing key fail the comparison, so this proves that
    // the switch was stored.
    EXPECT_EQ(AppSettings().ReadInteger(ImportSettingsSection, ImportModeKey, -1),
              TFormImportImages::ExtendedMode);
    EXPECT_FALSE(window->PicturesShown());
}

// Builds jobs from a collection filled by hand; the paths under /src and /dst are names only. The
// four files make three series: index 0 holds a1 and a2, index 1 holds b, index 2 holds c.
class ImportJob : public testing::Test {
protected:
    void SetUp() override {
        const struct {
            const char* Name;
            QDate Day;
        } files[] = {{"a1.jpg", {2012, 7, 5}},
                     {"a2.jpg", {2012, 7, 5}},
                     {"b.jpg", {2012, 7, 6}},
                     {"c.jpg", {2012, 7, 7}}};
        for (const auto& f : files) {
            const TFileItem item(QStringLiteral("/src/") + QString::fromUtf8(f.Name),
                                 Zarvik::PATH_LOAD_NO_IMAGE, 0);
            FEntries.AddFile(item, 10, Day(f.Day.year(), f.Day.month(), f.Day.day()));
        }
        FEntries.GetItemByIndex(0)->Label = QStringLiteral("Sea");
        FEntries.GetItemByIndex(1)->Label = QStringLiteral("Hills");
        FEntries.GetItemByIndex(2)->Label = QStringLiteral("Home");
        FSettings.Pattern = QStringLiteral("YYYY.MM.DD (LABEL)");
    }
    // "source -> destination below /dst" of every operation.
    QStringList Operations(const TImportPicturesOptions& options) const {
        QStringList operations;
        TImportPicturesTask* task = options.GetTaskByIndex(0);
        for (int i = 0; i < task->OperationsCount(); ++i) {
            TFileOperationTask* operation = task->GetOperationByIndex(i);
            // Cuts the five characters "/dst/" off the target, so "/dst/2012.07.05 (Sea)/a1.jpg"
            // becomes "2012.07.05 (Sea)/a1.jpg". The bare root "/dst" has four characters and
            // leaves an empty text.
            operations.append(operation->Source()->GetPath() + QStringLiteral(" -> ") +
                              operation->Destination()->GetPath().mid(5));
        }
        return operations;
    }
    // Without a date each series keeps its own day, and without a label the simple mode writes
    // none. The call works on FEntries itself and can change it: the simple mode splits merged
    // groups.
    std::unique_ptr<TImportPicturesOptions>
    Build(int mode, bool scanComplete, const QString& label = QString(), TDateTime date = ImportNoDate) {
        return BuildImportOptions(mode, scanComplete, FEntries, label, date, FSettings, FSource,
                                  FDestination);
    }

    TScopedSettingsFiles FScopedSettings;
    TSelectDateCollection FEntries;
    TImportJobSettings FSettings;
    const TFileItem FSource{QStringLiteral("/src"), Zarvik::PATH_LOAD_NO_IMAGE, 0};
    const TFileItem FDestination{QStringLiteral("/dst"), Zarvik::PATH_LOAD_NO_IMAGE, 0};
};

TEST_F(ImportJob, ExcludedSeriesSkippedInExtendedModeImportedInSimpleMode) {
    FSettings.DeleteFiles = true;
    // Switches off 6 July, the series of b.jpg. The extended mode leaves that file out, while the
    // simple mode below still imports all four.
    FEntries.SetDisabled(1, true);
    const auto extended = Build(TFormImportImages::ExtendedMode, true);
    EXPECT_EQ(Operations(*extended),
              (QStringList{"/src/a1.jpg -> 2012.07.05 (Sea)/a1.jpg", "/src/a2.jpg -> 2012.07.05 (Sea)/a2.jpg",
                           "/src/c.jpg -> 2012.07.07 (Home)/c.jpg"}));
    EXPECT_EQ(extended->Pattern, FSettings.Pattern);
    EXPECT_TRUE(extended->DeleteFiles);
    EXPECT_EQ(extended->Source()->GetPath(), QStringLiteral("/src"));
    EXPECT_EQ(extended->Destination()->GetPath(), QStringLiteral("/dst"));

    const auto simple = Build(TFormImportImages::SimpleMode, true, QStringLiteral("Trip"));
    EXPECT_EQ(
        Operations(*simple),
        (QStringList{"/src/a1.jpg -> 2012.07.05 (Trip)/a1.jpg", "/src/a2.jpg -> 2012.07.05 (Trip)/a2.jpg",
                     "/src/b.jpg -> 2012.07.06 (Trip)/b.jpg", "/src/c.jpg -> 2012.07.07 (Trip)/c.jpg"}));
    // A given date replaces the day of every picture, and the empty label takes its brackets and
    // the space before them out of the folder name.
    const auto dated = Build(TFormImportImages::SimpleMode, true, QString(), Day(2020, 1, 2));
    EXPECT_EQ(Operations(*dated).first(), QStringLiteral("/src/a1.jpg -> 2020.01.02/a1.jpg"));
}

TEST_F(ImportJob, SimpleModeMidScanIsOneRootOperation) {
    const auto options = Build(TFormImportImages::SimpleMode, false, QStringLiteral("Trip"), Day(2020, 1, 2));
    // The series are not complete yet, so the whole source goes as one operation to the bare
    // destination. Label and date do not appear in its target.
    EXPECT_EQ(Operations(*options), (QStringList{"/src -> "}));
}

TEST_F(ImportJob, AGroupsSeriesTakeTheGroupsLabelAndDate) {
    ASSERT_TRUE(FEntries.MergeLeft(1)); // [Sea, Hills] labelled Hills, dated by the first day
    FEntries.GetItemByIndex(0)->Label = QStringLiteral("Away");
    const auto options = Build(TFormImportImages::ExtendedMode, true);
    EXPECT_EQ(
        Operations(*options),
        (QStringList{"/src/a1.jpg -> 2012.07.05 (Away)/a1.jpg", "/src/a2.jpg -> 2012.07.05 (Away)/a2.jpg",
                     "/src/b.jpg -> 2012.07.05 (Away)/b.jpg", "/src/c.jpg -> 2012.07.07 (Home)/c.jpg"}));
    // Operation 2 is b.jpg, the second series of the group. Its folder follows the new date of the
    // group although its own day is 6 July.
    FEntries.GetItemByIndex(0)->SetDate(Day(2012, 12, 24));
    EXPECT_EQ(Operations(*Build(TFormImportImages::ExtendedMode, true)).at(2),
              QStringLiteral("/src/b.jpg -> 2012.12.24 (Away)/b.jpg"));
    // The simple mode splits the group first: each series by its own day (an empty label leaves no "()").
    const auto simple = Build(TFormImportImages::SimpleMode, true);
    // Building in the simple mode has split the group in the collection itself, so the three days
    // are separate entries again.
    EXPECT_EQ(FEntries.Count(), 3);
    EXPECT_TRUE(Operations(*simple).contains(QStringLiteral("/src/b.jpg -> 2012.07.06/b.jpg")));
}

// Runs the real worker behind the real window. The camera is a temporary folder, and the storage
// and the explorer manager belong to the fixture and are only lent to the program.
class ImportEndToEnd : public ImportWindow {
protected:
    void SetUp() override {
        ImportWindow::SetUp();
        ASSERT_TRUE(FCamera.isValid());
        FStore = std::make_unique<TUpdaterStorage>(FContext, false);
        SetImportUpdaterStorage(FStore.get());
        SetExplorerManager(FExplorers);
        SetMoveFilesProgressFactory([this] { return std::make_shared<TRecordedProgress>(&FRows); });
        InstallDirectoryCamera(FCamera.path());
    }
    void TearDown() override {
        // Goes first because it waits for the worker threads; the camera, the explorers and the
        // storage may be taken away only after that. The storage is withdrawn from the program
        // before it is freed.
        ImportWindow::TearDown();
        RemoveDirectoryCamera(FCamera.path());
        SetExplorerManager(nullptr);
        SetImportUpdaterStorage(nullptr);
        FStore.reset();
    }
    QTemporaryDir FCamera;
    std::unique_ptr<TUpdaterStorage> FStore;
    std::shared_ptr<TRecordedExplorers> FExplorers = std::make_shared<TRecordedExplorers>();
    std::map<QString, QString> FRows;
};

TEST_F(ImportEndToEnd, CameraPicturesAreMovedIntoDatedFolders) {
    AppSettings().WriteBool(ImportSettingsSection, ImportOpenDestinationKey, true);
    AppSettings().WriteInteger(ImportSettingsSection, ImportModeKey, TFormImportImages::ExtendedMode);
    AppSettings().WriteBool(ImportSettingsSection, ImportDeleteFilesKey, true);
    FBoxes->Answers = {ID_YES}; // deleting the pictures from the card is asked first
    // Tag 306 is the EXIF date and time. It names the same day as the file time, so both pictures
    // belong to one series.
    const QByteArray dated = JpegWithExifTexts({{306, "2012:07:05 14:05:33"}});
    Picture(FCamera.path(), QStringLiteral("DCIM/100CAM/IMG_0001.JPG"), QDate(2012, 7, 5), dated);
    Picture(FCamera.path(), QStringLiteral("DCIM/100CAM/IMG_0002.JPG"), QDate(2012, 7, 5), dated);
    // The counter is compared with its earlier value, so the test does not depend on what was
    // counted before.
    const int usedBefore = AppSettings().ReadInteger(QStringLiteral("Stat"), QStringLiteral("I"), 0);

    std::shared_ptr<IImportForm> form = FormInterfaces().CreateNewForm<IImportForm>();
    form->FromDevice(DirectoryCameraModel);
    QPointer<TFormImportImages> window(AsWindow(form));
    ASSERT_TRUE(WaitForScan(window));
    EXPECT_EQ(Days(window), (QStringList{"2012-07-05"}));
    ASSERT_TRUE(window->OkButton()->isEnabled());
    window->OkButton()->click();
    // Gives up the test's reference, so that it does not keep the window alive while the import
    // runs on.
    form.reset();
    ASSERT_TRUE(ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; }));
    ProcessMessagesAndSync();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "Ok closes the window";

    const QStringList files = Files(Destination);
    ASSERT_EQ(files.size(), 2) << files.join(u' ').toStdString();
    for (const QString& file : files)
        EXPECT_TRUE(file.startsWith(QStringLiteral("2012/")) && file.contains(QStringLiteral("/12.07.05 = ")))
            << file.toStdString();
    EXPECT_EQ(Files(FCamera.path()), QStringList()) << "move mode empties the camera";
    EXPECT_EQ(FRows[QStringLiteral("Mode")], QStringLiteral("Move"));
    // Both pictures share one day and so one folder, and the explorer is expected to open on that
    // folder and not on the destination root.
    const QString common = Destination + u'/' + QFileInfo(files.first()).path();
    EXPECT_EQ(FExplorers->Calls, (QStringList{QStringLiteral("SetPath ") + common}));
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("Stat"), QStringLiteral("I"), 0), usedBefore + 1);
    EXPECT_EQ(AppSettings().ReadString(ImportSettingsSection, ImportSourceKey, QString()),
              QStringLiteral("Devices\\") + DirectoryCameraModel);
}

} // namespace
