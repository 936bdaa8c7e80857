/*
 * Drives the uninstaller's windows and its start routine in process, with a recording service
 * answering the message boxes so that nothing waits for a user. A test sets up the service and any
 * hook or probe first, then builds the window or starts the uninstaller, and finally reads the
 * requests the service kept. Hooks and probes are process-wide, so the tests put the earlier value
 * back before their next fatal assertion. Screenshots are saved along the way at the states worth
 * seeing.
 */
#include "FormsTestSupport.h"
#include "ScreenshotSupport.h"
#include "uFormBusyApplications.h"
#include "uFrmMain.h"
#include "uFrmProgress.h"
#include "uInstallManifest.h"
#include "uInstallScope.h"
#include "uUninstallProgram.h"
#include "uVersionUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A missing child is reported by name and the null is still returned, because gtest's fatal
// assertions work only in functions returning void.
template <class T> T* Find(QWidget& window, const QString& name) {
    T* widget = window.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

TEST(UninstallPage, UninstallEnabledOnlyWhileTicked) {
    auto service = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    // In place before the window is made, since building the window can itself raise a box, as the
    // semaphore test below shows.
    TMessageBoxServiceScope scope(service);
    const auto window = MakeForm<TFrmMain>();
    auto* yes = Find<QCheckBox>(*window, UninstallPageControls::YesUninstall);
    auto* install = Find<QPushButton>(*window, MainWindowControls::Install);
    auto* next = Find<QPushButton>(*window, MainWindowControls::Next);
    auto* settings = Find<QCheckBox>(*window, UninstallPageControls::AllUserSettings);
    auto* collections = Find<QCheckBox>(*window, UninstallPageControls::AllCollections);
    EXPECT_FALSE(yes->isChecked());
    EXPECT_FALSE(install->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    // The wizard has this one page: no Next to press, and its texts name the version it belongs to.
    EXPECT_FALSE(next->isVisibleTo(window.get()));
    const QString version = QStringLiteral("Lumoria ") + GetProgramVersionString();
    EXPECT_EQ(window->windowTitle(), version + QStringLiteral(" Uninstall"));
    auto* welcome = Find<QLabel>(*window, MainWindowControls::Welcome);
    EXPECT_TRUE(welcome->text().contains(version)) << welcome->text().toStdString();
    // The settings tick is preset but locked until the user agrees to uninstall, while deleting
    // collections has to be chosen.
    EXPECT_TRUE(settings->isChecked());
    EXPECT_FALSE(settings->isEnabled());
    EXPECT_FALSE(collections->isChecked());
    EXPECT_FALSE(collections->isEnabled());
    // The test never sets this flag; making the window is enough for it to read true.
    EXPECT_TRUE(InstallScope().UninstallMode);
    SaveScreenshot(*window, QStringLiteral("UninstallMainWindow"));

    // click() acts like a user's press and emits clicked, which setChecked would not do.
    yes->click();
    EXPECT_TRUE(install->isEnabled());
    EXPECT_TRUE(settings->isEnabled());
    EXPECT_TRUE(collections->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    SaveScreenshot(*window, QStringLiteral("UninstallPageTicked"));

    // The same press again withdraws the consent, so all three controls must lock again and not
    // stay as the first click left them.
    yes->click();
    EXPECT_FALSE(install->isEnabled());
    EXPECT_FALSE(settings->isEnabled());
    EXPECT_FALSE(collections->isEnabled());
}

TEST(UninstallPage, CollectionsQuestionOnEveryClick) {
    struct TCase {
        const char* Name;
        int Answer;
        bool CheckedAfterTicking;
    } cases[] = {
        {"Yes keeps the tick", ID_YES, true}, {"No unticks", ID_NO, false}, {"no box", ID_NONE, false}};
    for (const TCase& c : cases) {
        // A fresh recorder for each case keeps the count of two requests below from including an
        // earlier case.
        auto service = std::make_shared<TRecordingMessageBoxService>(c.Answer);
        TMessageBoxServiceScope scope(service);
        const auto window = MakeForm<TFrmMain>();
        // The collections box is disabled until this tick, and click() on a disabled button does
        // nothing.
        Find<QCheckBox>(*window, UninstallPageControls::YesUninstall)->click();
        auto* collections = Find<QCheckBox>(*window, UninstallPageControls::AllCollections);
        collections->click();
        EXPECT_EQ(collections->isChecked(), c.CheckedAfterTicking) << c.Name;
        collections->click(); // unticking asks again
        // Both paths end unticked after two questions. With Yes the second click removes the tick
        // and the answer does not bring it back; with No the box was already empty, so the click
        // ticks it and the answer takes the tick away again.
        EXPECT_FALSE(collections->isChecked()) << c.Name;
        const auto requests = service->Requests();
        ASSERT_EQ(requests.size(), 2u) << c.Name;
        for (const TMessageBoxRequest& request : requests) {
            EXPECT_EQ(request.Content, DeleteCollectionsQuestion);
            EXPECT_EQ(request.Title, QStringLiteral("Warning"));
            EXPECT_EQ(request.Icon, TD_ICON_WARNING);
            EXPECT_EQ(request.Buttons, TD_BUTTON_YES | TD_BUTTON_NO);
        }
    }
}

TEST(UninstallPage, ProgramStartedWarningOnceWhenTheSemaphoreIsHeld) {
    auto service = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(service);
    // Plays the running program: it holds the semaphore from before the window is built until the
    // test ends.
    TSingleInstanceSemaphore running;
    ASSERT_EQ(
        running.Create(PrivateRuntimeFolder(), QStringLiteral("{E1446065-CB87-440D-9315-6FA356F921B5}")),
        TSingleInstanceSemaphore::TResult::Created);
    const auto window = MakeForm<TFrmMain>();
    // Read straight after construction, with no click in between, so the warning has to come from
    // opening the window.
    const auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Content, ProgramStartedWarning);
    EXPECT_EQ(requests[0].Buttons, TD_BUTTON_OK);
}

TEST(ProgressWindow, LevelTurnsThePictureGrey) {
    const auto window = MakeForm<TFrmProgress>();
    EXPECT_EQ(window->Level(), 0);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    // At this level the grey has passed x = 60 but not x = 440, so the two pixels sampled on row
    // 65 lie on either side of its edge.
    window->SetProgress(128);
    // The picture may follow the level with a delay, so events are processed until the left pixel
    // has equal red, green and blue, which is what grey means here.
    EXPECT_TRUE(ProcessEventsUntil([&] {
        const QImage picture = window->Picture();
        const QRgb left = picture.pixel(60, 65);
        return qRed(left) == qGreen(left) && qGreen(left) == qBlue(left);
    }));
    const QRgb right = window->Picture().pixel(440, 65);
    EXPECT_FALSE(qRed(right) == qGreen(right) && qGreen(right) == qBlue(right));
    SaveScreenshot(*window, QStringLiteral("UninstallProgress128"));
}

TEST(BusyApplications, ListsByDescriptionOrFileNameAndAnswers) {
    QTemporaryDir folder;
    const QString plain = folder.filePath(QStringLiteral("plain-tool"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A script carries no description of its own, so the text falls back to the file name. A path
    // that does not exist gives its last part in the same way.
    file.write("#!/bin/sh\n");
    file.close();
    EXPECT_EQ(BusyApplicationText(plain), QStringLiteral("plain-tool"));
    EXPECT_EQ(BusyApplicationText(folder.filePath(QStringLiteral("missing"))), QStringLiteral("missing"));

    for (const QString& button : {BusyApplicationsControls::Retry, BusyApplicationsControls::Cancel}) {
        bool shown = false;
        // The hook gets the form while Execute is running, which is the test's one chance to
        // inspect the list and press a button.
        const TBusyApplicationsHook previous = SetBusyApplicationsHook([&](TFormBusyApplications& form) {
            auto* list = Find<QListWidget>(form, BusyApplicationsControls::Applications);
            EXPECT_EQ(list->count(), 2);
            EXPECT_EQ(list->item(0)->text(), QStringLiteral("plain-tool"));
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Close applications"));
            if (!shown)
                SaveScreenshot(form, QStringLiteral("UninstallBusyApplications"));
            shown = true;
            // The click is queued so that it arrives from the event loop after the hook has
            // returned. With the form as context, the timer is dropped if the form goes first.
            QTimer::singleShot(0, &form, [&form, button] { Find<QPushButton>(form, button)->click(); });
        });
        const bool retry =
            TFormBusyApplications::Execute({plain, folder.filePath(QStringLiteral("other program"))});
        // The hook refers to locals of this round, so it must not outlive it.
        SetBusyApplicationsHook(previous);
        EXPECT_TRUE(shown);
        EXPECT_EQ(retry, button == BusyApplicationsControls::Retry);
    }
}

TEST(UninstallStart, OutsideAnInstallItSaysSoAndOpensNothing) {
    // Yes is the answer on offer, so a question asked here by mistake would be accepted and would
    // let the uninstaller go on.
    auto service = std::make_shared<TRecordingMessageBoxService>(ID_YES);
    TMessageBoxServiceScope scope(service);
    const TProgramPathProbe previous =
        SetProgramPathProbe([] { return QStringLiteral("/nowhere/build/UnInstall"); });
    EXPECT_EQ(RunUninstallWindow(), 1);
    // Put back before the first ASSERT, which would leave the test early and keep the false path
    // for later tests.
    SetProgramPathProbe(previous);
    const auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Icon, TD_ICON_ERROR);
    EXPECT_TRUE(requests[0].Content.contains(QStringLiteral("/nowhere/build/UnInstall")));
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
}

TEST(UninstallStart, AnsweringNoToTheQuestionEndsAtOnce) {
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("libexec/lumoria/UnInstall"));
    // Just the folders and the manifest are created; the program file itself never exists, and its
    // path from the probe is enough to reach the question.
    QDir().mkpath(QFileInfo(program).path());
    QDir().mkpath(root.filePath(QStringLiteral("share/lumoria")));
    QFile manifest(root.filePath(QStringLiteral("share/lumoria/install.manifest")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    // The manifest names the uninstaller's own path, one path to a line.
    manifest.write(program.toUtf8() + '\n');
    manifest.close();
    auto service = std::make_shared<TRecordingMessageBoxService>(ID_NO);
    TMessageBoxServiceScope scope(service);
    const TProgramPathProbe previous = SetProgramPathProbe([program] { return program; });
    // A refusal is a normal end and gives 0, unlike the 1 returned outside an install.
    EXPECT_EQ(RunUninstallWindow(), 0);
    SetProgramPathProbe(previous);
    const auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Content,
              QStringLiteral("Do you really want to delete Lumoria %1?").arg(GetProgramVersionString()));
    EXPECT_EQ(requests[0].Title, QStringLiteral("Warning"));
    EXPECT_EQ(requests[0].Buttons, TD_BUTTON_YES | TD_BUTTON_NO);
    EXPECT_EQ(requests[0].Icon, TD_ICON_WARNING);
}

} // namespace
