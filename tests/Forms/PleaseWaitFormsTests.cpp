// The please-wait windows: the status window's percentages, its refusal to close before the task
// closes it and its part in the collection upgrade; the adding window on the updater's real store.

#include "../Database/RepositoryTestSupport.h"
#include "FormsTestSupport.h"
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"
#include "uDBManager.h"
#include "uDBScheme.h"
#include "uFormAddingImage.h"
#include "uFormBackgroundTaskStatus.h"
#include "uFormManager.h"
#include "uMediaItem.h"
#include "uMessageLoop.h"
#include "uRuntime.h"
#include "uSQLiteConnection.h"
#include "uSingleInstanceHandOver.h"
#include "uUpdaterStorage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The percentage rounds halves to the even neighbour: 1 of 8 is 12.5 and becomes 12, 3 of 8 is
// 37.5 and becomes 38. A total of zero or below gives 0 instead of a division.
TEST(TaskStatusText, ShowsTheRoundedPercentAtTheFirstPercentSign) {
    const struct {
        const char* Name;
        QString Template;
        qint64 Position;
        qint64 Total;
        QString Text;
    } cases[] = {
        {"Quarter", QStringLiteral("Upgrading: %"), 50, 200, QStringLiteral("Upgrading: 25%")},
        {"OneThirdDown", QStringLiteral("%"), 1, 3, QStringLiteral("33%")},
        {"TwoThirdsUp", QStringLiteral("%"), 2, 3, QStringLiteral("67%")},
        {"HalfToEvenDown", QStringLiteral("%"), 1, 8, QStringLiteral("12%")},
        {"HalfToEvenUp", QStringLiteral("%"), 3, 8, QStringLiteral("38%")},
        {"OnlyTheFirstSign", QStringLiteral("% of %"), 1, 2, QStringLiteral("50% of %")},
        {"NoSign", QStringLiteral("Upgrading"), 50, 200, QStringLiteral("Upgrading")},
        {"NothingToDo", QStringLiteral("Upgrading: %"), 0, 0, QStringLiteral("Upgrading: 0%")},
        {"NegativeTotal", QStringLiteral("%"), 5, -1, QStringLiteral("0%")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TaskStatusText(c.Template, TaskStatusPercent(c.Position, c.Total)), c.Text) << c.Name;
}

// SetText only stores the template. The label keeps its old text until SetProgress works out the
// percentage, so 50 of 200 turns the stored sign into 25%.
TEST(BackgroundTaskStatusForm, ShowsTheTemplateWithTheProgress) {
    const auto form = MakeForm<TFormBackgroundTaskStatus>();
    EXPECT_EQ(form->Text(), QStringLiteral("Please wait..."));
    EXPECT_TRUE(form->DisableMasking());
    form->SetText(QStringLiteral("Upgrading collection: %"));
    EXPECT_EQ(form->Text(), QStringLiteral("Please wait...")) << "a new template waits for the progress";
    form->SetProgress(50, 200);
    EXPECT_EQ(form->Text(), QStringLiteral("Upgrading collection: 25%"));
    EXPECT_EQ(form->size(), QSize(484, 66));
    SaveScreenshot(form->DrawPicture(), QStringLiteral("BackgroundTaskStatus25"));
}

TEST(BackgroundTaskStatusForm, RefusesToCloseUntilTheTaskClosesIt) {
    const auto form = MakeForm<TFormBackgroundTaskStatus>();
    int result = -1;
    bool refused = false;
    // Handed over before ShowModal, because that call returns only once the window has closed; the
    // step runs while the window is up.
    Inside([&] {
        QCloseEvent altF4;
        QApplication::sendEvent(form.get(), &altF4);
        // sendEvent delivers at once, so the verdict can be read on the next line. Both halves
        // matter: the event must be ignored and the window must still be on screen.
        refused = !altF4.isAccepted() && form->isVisible();
        // The task's own way out. Without it ShowModal would not come back, since the close event
        // before it is refused.
        form->CloseWindow();
    });
    result = form->ShowModal();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(result, TDBForm::mrCancel);
}

// In a child: the real status window, installed as at start-up, shows the upgrade's progress.
int RunUpgradeWithTheStatusWindow(const QString& fileName) {
    // Static, so the registry lives as long as the child does; the child ends through std::_Exit,
    // which runs no destructors of statics.
    static TFormInterfaces registry;
    RegisterBackgroundTaskStatusForm(registry);
    InstallCollectionUpgradeWindows(registry);
    // Questions put to the message box service get Yes for an answer, so none can leave the child
    // waiting for a user.
    SetMessageBoxService(std::make_shared<TRecordingMessageBoxService>(ID_YES));
    // The old layout gets one row, so the upgrade has a record to carry over; version 3 is
    // expected at the end.
    MakeVersion2Layout(fileName);
    Execute(
        fileName,
        {QStringLiteral(
            "INSERT INTO ImageTable (Name, FFileName, Comment, IsDate, DateToAdd, Owner, Rating, Thum, "
            "FileSize, "
            "KeyWords, Groups, StrTh, StrThCrc, Attr, Collection, Access, Width, Height, Colors, Include, "
            "Links, aTime, IsTime, FolderCRC, Rotated) VALUES ('a.jpg', '/p/a.jpg', 'c', 1, 41000, 'o', 3, "
            "x'FFD8', 10, 'k', 'g', x'4100', 5, 0, 'c', 0, 640, 480, 7, 1, ' ', 0.5, 1, 12, 0)")});
    // Holds each text once per run of equal samples, in the order shown.
    QStringList seen;
    QTimer watch;
    // A timer fires only while events are handled. Nothing between start and stop runs a loop
    // here, so the samples come from events that SelectDB lets through while it upgrades.
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The upgrade makes the window itself and hands out no pointer, so it is looked up among
        // the application's top-level widgets.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* status = qobject_cast<TFormBackgroundTaskStatus*>(widget);
                status && status->isVisible())
                if (seen.isEmpty() || seen.last() != status->Text())
                    seen.append(status->Text());
    });
    watch.start();
    // Each failure returns a number of its own, so the child's exit code tells which step went
    // wrong.
    if (!DBManagerInstance().SelectDB(nullptr, fileName))
        return 2;
    watch.stop();
    if (seen.isEmpty())
        return 3;
    // The text before any progress, "Please wait...", has no percent sign, so finding one proves
    // that progress reached the window.
    if (!std::any_of(seen.begin(), seen.end(), [](const QString& text) { return text.contains(u'%'); }))
        return 4;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TFormBackgroundTaskStatus*>(widget) && widget->isVisible())
            return 5;
    return TDBScheme::GetCollectionVersion(fileName) == 3 ? 0 : 6;
}

// Runs the case in a child of its own on a collection file in a new folder; passes when it returns 0.
void ExpectPassesInAChild(int (*run)(const QString& fileName), const QString& name) {
    // In the threadsafe style the child starts the test program anew and runs this test up to
    // EXPECT_EXIT, so it makes a folder of its own.
    QTemporaryDir folder;
    const QString file = folder.filePath(name);
    // The style is a flag for the whole test program; it is put back below so that later tests
    // keep theirs.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The return value of the case becomes the exit code. std::_Exit skips static destructors and
    // exit handlers, so these cannot alter the result.
    EXPECT_EXIT(std::_Exit(run(file)), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(BackgroundTaskStatusForm, ShowsTheProgressOfAnUpgradeAndIsClosedByIt) {
    ExpectPassesInAChild(RunUpgradeWithTheStatusWindow, QStringLiteral("Old.lumoria"));
}

// In a child: a close request (the uninstaller's) that arrives while a copy just started makes its
// collection behind the status window waits for the start, then ends the program's message loop.
int RunCloseWhileTheStartMakesTheCollection(const QString& fileName) {
    static TFormInterfaces registry;
    RegisterBackgroundTaskStatusForm(registry);
    InstallCollectionUpgradeWindows(registry);
    TScopedSettingsFiles settings;
    const auto manager = MakeForm<TFormManager>();
    bool asked = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TFormBackgroundTaskStatus*>(widget) && widget->isVisible() && !asked) {
                // Set before the call: should handling the request let events through, the next
                // tick must not send a second one.
                asked = true;
                HandleCopyData(HandOverCloseID, QString());
            }
    });
    watch.start();
    const bool created = TDBScheme::CreateCollection(fileName);
    watch.stop();
    // If the status window was never seen, no request was sent and the checks below would prove
    // nothing, so that counts as a failure too.
    if (!created || !asked)
        return 2;
    // The start went on to its end: the collection is whole, the program not yet closing.
    if (TDBScheme::GetCollectionVersion(fileName) != 3 || ApplicationClosing() || FormManager() == nullptr)
        return 3;
    // A lost end would wait for ever.
    std::thread([] {
        // std::_Exit ends the whole process from this detached thread, even while the main thread
        // is stuck in its loop. A run that ends in time leaves the process before the 20 seconds
        // are over.
        std::this_thread::sleep_for(std::chrono::seconds(20));
        std::_Exit(9);
    }).detach();
    // The request was made before this loop began, so the loop has to notice it and end with 0
    // without a further one.
    if (RunMessageLoop() != 0)
        return 4;
    return ApplicationClosing() && FormManager() == nullptr ? 0 : 5;
}

TEST(BackgroundTaskStatusForm, ACloseRequestWhileTheStartMakesTheCollectionEndsTheProgram) {
    ExpectPassesInAChild(RunCloseWhileTheStartMakesTheCollection, QStringLiteral("New.lumoria"));
}

// In a child, since the updater's store is the process's: each case adds one file.
int RunAddingCases(const QString& folder) {
    static TFormInterfaces registry;
    RegisterAddingImageForm(registry);
    const QString collection = folder + QStringLiteral("/Photos.lumoria");
    if (!TDBScheme::CreateCollection(collection) || !DBManagerInstance().SelectDB(nullptr, collection))
        return 1;
    // A file still being written stays queued, so only the events close the window.
    const QString held = folder + QStringLiteral("/Held.jpg");
    QFile writer(held);
    if (!writer.open(QIODevice::WriteOnly))
        return 2;
    writer.write("still being written");
    // Pushes the bytes out of Qt's buffer while the writer stays open; it is closed only when this
    // function returns.
    writer.flush();

    // Plays the updater's part: it raises a collection event with one changed field for the given
    // ID and file names.
    auto raise = [](int id, TChangedField field, const QString& fileName, const QString& newName) {
        TEventValues values;
        values.FileName = fileName;
        values.NewName = newName;
        CollectionEvents().DoIDEvent(nullptr, id, {field}, values);
    };
    // One round with a new window: the step runs during Execute, and the ID that Execute leaves in
    // the item is the result. -1 means that the registry gave another kind of form.
    auto add = [&](std::function<void(TFormAddingImage&)> step) {
        TMediaItem item;
        item.FileName = held;
        const auto form = CollectionAddItemForm(registry);
        auto* window = dynamic_cast<TFormAddingImage*>(form.get());
        if (!window)
            return -1;
        if (step)
            Inside([window, step] { step(*window); });
        form->Execute(item);
        return item.ID;
    };
    bool openAfterOtherCase = false;
    // The upper-case name with ID 41 must be ignored, as names are compared by exact case; the
    // right name with 42 closes the window and supplies the ID.
    if (add([&](TFormAddingImage& window) {
            raise(41, cfAdded, held.toUpper(), QString());
            openAfterOtherCase = window.isVisible();
            raise(42, cfAdded, held, QString());
        }) != 42)
        return 3;
    if (!openAfterOtherCase)
        return 4;
    // An add result can also match by its new name: here the file name is another one, and ID 7 is
    // still taken.
    if (add([&](TFormAddingImage&) { raise(7, cfAddResult, QStringLiteral("/old.jpg"), held); }) != 7)
        return 5;
    // A result with ID 0 closes the window as well and leaves the item without an ID.
    if (add([&](TFormAddingImage&) { raise(0, cfAddResult, held, QString()); }) != 0)
        return 6;
    // A file that is not there leaves the queue unadded: the check timer closes the window.
    TMediaItem missing;
    missing.FileName = folder + QStringLiteral("/Missing.jpg");
    const auto form = CollectionAddItemForm(registry);
    form->Execute(missing);
    if (missing.ID != 0 || !missing.Include)
        return 7;
    return 0;
}

TEST(AddingImageForm, ClosesWhenItsFileWasAddedOrLeftTheQueue) {
    QTemporaryDir folder;
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // canonicalFilePath resolves symbolic links in the temporary path. File names are matched by
    // exact text in these cases, so the spelling of the folder counts.
    EXPECT_EXIT(std::_Exit(RunAddingCases(QFileInfo(folder.path()).canonicalFilePath())),
                testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(AddingImageForm, LooksLikeAPleaseWaitWindow) {
    const auto form = MakeForm<TFormAddingImage>();
    EXPECT_TRUE(form->DisableMasking());
    // In milliseconds: a file that leaves the queue without an event is noticed at the next check,
    // about a second later at most.
    EXPECT_EQ(form->TmrCheck()->interval(), 1000);
    SaveScreenshot(form->DrawPicture(), QStringLiteral("AddingImage"));
}

} // namespace
