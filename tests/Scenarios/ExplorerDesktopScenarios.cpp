// The explorer on a real display whose window manager frames the windows and whose pointer grabs as a
// person's does: where the window opens, the thumbnail-size window.
#include "CollectionSupport.h"
#include "ExplorerWindowSupport.h"
#include "ScenarioSupport.h"

#include "ExplorerUnit.h"
#include "UnitBigImagesSize.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QToolButton>
#include <QWindow>

using namespace Scenario;

namespace {

class ExplorerDesktopScenario : public TDesktopScenario {};

QString Text(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString Output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The window's inside on the display, as the display server tells it; empty when there is no such window.
QRect WindowOnTheDisplay(const QString& id) {
    const QString info = Output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const auto value = [&](const QString& name) {
        const QRegularExpressionMatch match =
            QRegularExpression(name + QStringLiteral(":\\s*(-?\\d+)")).match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    if (!info.contains(QStringLiteral("IsViewable")))
        return {};
    return QRect(value(QStringLiteral("Absolute upper-left X")),
                 value(QStringLiteral("Absolute upper-left Y")), value(QStringLiteral("Width")),
                 value(QStringLiteral("Height")));
}

// The program's inside on the display once the window manager framed it and it stopped moving.
QRect SettledInside(QWidget& window) {
    WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    QRect inside;
    for (int still = 0; still < 5;) {
        Pause(200);
        const QRect now = WindowOnTheDisplay(QString::number(window.winId()));
        still = now == inside ? still + 1 : 0;
        inside = now;
    }
    return inside;
}

TEST_F(ExplorerDesktopScenario, TheWindowOpensAgainWhereItWasLeft) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "this scenario needs xdotool and xwininfo (scripts/setup installs them)";
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    QRect first;
    QString programFolder;
    const int code = RunProgram([&] {
        programFolder = QCoreApplication::applicationDirPath();
        TExplorer explorer = WaitForExplorer();
        first = SettledInside(explorer.Form());
        ASSERT_GT(explorer.Form().frameGeometry().height(), explorer.Form().height())
            << "the window manager gave the window no frame";
    });
    ASSERT_EQ(code, 0);
    ASSERT_FALSE(first.isEmpty());

    // Started again as the user starts it, then closed from its frame. The scenario's own program has
    // ended: the waits here are plain ones.
    const auto sleep = [] { QThread::msleep(200); };
    for (int start = 2; start <= 3; ++start) {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        // The libraries' own leaks at the end are the scenario program's business, not this start's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        program.setProcessEnvironment(environment);
        program.start(programFolder + QStringLiteral("/Lumoria"));
        ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
        QString window;
        for (int tries = 0; window.isEmpty() && tries < 600 && program.state() == QProcess::Running;
             ++tries) {
            sleep();
            const QStringList ids =
                Output(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(program.processId()), QStringLiteral("--name"), QStringLiteral(".")})
                    .split(u'\n', Qt::SkipEmptyParts);
            for (const QString& id : ids)
                if (WindowOnTheDisplay(id).size() == first.size())
                    window = id;
        }
        QRect again;
        if (!window.isEmpty()) {
            for (int still = 0; still < 5;) {
                sleep();
                const QRect now = WindowOnTheDisplay(window);
                still = now == again ? still + 1 : 0;
                again = now;
            }
            Output(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                               window, QStringLiteral("key"), QStringLiteral("alt+F4")});
        }
        const bool ended = program.waitForFinished(60000);
        if (!ended) {
            program.kill();
            program.waitForFinished(10000);
        }
        ASSERT_FALSE(window.isEmpty()) << "start " << start << " showed no window";
        ASSERT_TRUE(ended) << "start " << start << " did not end when its window closed";
        EXPECT_EQ(Text(again), Text(first)) << "start " << start << " put the window elsewhere";
    }
}

// A click of the display's own pointer at a point of the screen.
void ClickOnTheDisplay(QPoint global) {
    Output(QStringLiteral("xdotool"),
           {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
            QStringLiteral("click"), QStringLiteral("1")});
}

TEST_F(ExplorerDesktopScenario, TheFirstClickOnASizeOfTheThumbnailSizeWindowTakesIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "this scenario needs xdotool (scripts/setup installs it)";
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    MakePhotos(folder, 3);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ASSERT_TRUE(WaitFor([&] { return explorer.Form().isActiveWindow(); }));
        ASSERT_EQ(explorer.Form().ItemSize(), 200);
        // The arrow at the zoom button's right side opens the window.
        auto* zoom = qobject_cast<QToolButton*>(explorer.Button(QStringLiteral("TbZoomIn")));
        ASSERT_TRUE(zoom);
        ClickOnTheDisplay(zoom->mapToGlobal(QPoint(zoom->width() - 4, zoom->height() / 2)));
        QWidget* sizes = WaitForWindow(QStringLiteral("TBigImagesSizeForm"), 10000);
        ASSERT_TRUE(sizes) << "the zoom button's arrow opened no thumbnail-size window";
        ASSERT_TRUE(WaitFor([&] { return sizes->isActiveWindow(); }, 5000));
        Pause(500);
        // The label of "150x150", not its circle.
        QWidget* preset = Child(sizes, QStringLiteral("RgPictureSizeItem4"));
        ASSERT_TRUE(preset);
        ClickOnTheDisplay(preset->mapToGlobal(QPoint(preset->sizeHint().width() - 12, preset->height() / 2)));
        EXPECT_TRUE(WaitFor([&] { return explorer.Form().ItemSize() == 150; }, 5000))
            << "the first click on \"150x150\" left the thumbnails at " << explorer.Form().ItemSize();
    });
    EXPECT_EQ(code, 0);
}

// A maximised window lets its right panel grow with it; a window opened after it closed still shows a
// list of a good part of its width, not a sliver beside the panel.
TEST_F(ExplorerDesktopScenario, AWindowOpenedAfterAMaximisedOneShowsAListOfAGoodWidth) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 3);
    const int code = RunProgram([&] {
        TExplorer first = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        first.Open(HomePath(QStringLiteral("Pictures")));
        TExplorerForm* secondForm = nullptr;
        OpenSecondWindow(first, QStringLiteral("Trip"), secondForm);
        ASSERT_NE(secondForm, nullptr);
        first.Form().showMaximized();
        ASSERT_TRUE(WaitFor([&] { return first.Form().isMaximized() && first.Form().width() > 1400; }, 10000))
            << "the window is " << first.Form().width() << " px wide";
        Pause(1000);
        const int wideRight = first.Form().Frame().PnRight->width();
        QPointer<TExplorerForm> closing(&first.Form());
        closing->close();
        ASSERT_TRUE(WaitFor([&] { return closing.isNull() || !closing->isVisible(); }));

        TExplorer second(secondForm);
        second.Open(HomePath(QStringLiteral("Pictures")));
        ASSERT_TRUE(WaitFor([&] { return second.Shows(QStringLiteral("Trip")); }));
        TExplorerForm* thirdForm = nullptr;
        OpenSecondWindow(second, QStringLiteral("Trip"), thirdForm);
        ASSERT_NE(thirdForm, nullptr);
        SettledInside(*thirdForm);
        const int list = thirdForm->Frame().PnListView->width();
        const int right = thirdForm->Frame().PnRight->width();
        EXPECT_GE(list * 3, list + right - 3)
            << "the new window's list is " << list << " px beside a panel of " << right
            << " px (the maximised window's panel: " << wideRight << " px)";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
