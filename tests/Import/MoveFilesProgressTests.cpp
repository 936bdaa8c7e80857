/*
 * Drives the progress window for moving files through its interface and reads the outcome from the
 * widgets. The fixture adds four rows, rebuilds and shows the window, then looks up the form
 * behind the interface. Tests make their changes on FView, call Refresh or Rebuild to bring them
 * to the screen, and check FForm. Release ends the window's life, but the deletion is deferred and
 * has to be delivered by hand.
 */
#include "../Support/ScreenshotSupport.h"
#include "../Support/SettingsTestSupport.h"
#include "ImportTestSupport.h"
#include "uFormManager.h"
#include "uFormMoveFilesProgress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

using namespace ImportTest;

namespace {

class MoveFilesProgress : public testing::Test {
protected:
    void SetUp() override {
        FView = CreateMoveFilesProgressWindow();
        // The first argument is the row's key: it addresses the row later and forms the label
        // name, as in Value_Mode. The last one makes the value bold, here for "To".
        FView->AddRow(QStringLiteral("Mode"), QStringLiteral("Import mode"), QStringLiteral("Move"), false);
        FView->AddRow(QStringLiteral("Name"), QStringLiteral("Name"), QStringLiteral("IMG_0001.JPG"), false);
        FView->AddRow(QStringLiteral("To"), QStringLiteral("To"), QStringLiteral("/pictures"), true);
        FView->AddRow(QStringLiteral("Speed"), QStringLiteral("Speed"), QStringLiteral("1 MB/s"), false);
        FView->SetTitle(QStringLiteral("Importing 3 items"));
        FView->Rebuild();
        FView->Show();
        FForm = Form();
        ASSERT_NE(FForm, nullptr);
    }
    void TearDown() override {
        // Release has to bear a second call, since one test releases the window itself before this
        // runs.
        FView->Release();
        // No event loop runs between tests, so the deferred deletion is delivered here. Otherwise
        // Form() could find the old window in the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Takes the first form of this type among the top-level widgets, which is why no earlier one
    // may be left over.
    static TFormMoveFilesProgress* Form() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TFormMoveFilesProgress*>(widget))
                return form;
        return nullptr;
    }
    int Bar() const { return FForm->findChild<QProgressBar*>(MoveProgressBarName)->value(); }
    // Lists the visible value labels as key=text. Cutting the six characters of "Value_" turns the
    // label Value_Mode with the text "Move" into "Mode=Move". Hidden rows drop out, and so would
    // every row if the window were not shown.
    QStringList Values() const {
        QStringList values;
        for (QLabel* label : FForm->findChildren<QLabel*>())
            if (label->objectName().startsWith(QStringLiteral("Value_")) && label->isVisible())
                values.append(label->objectName().mid(6) + u'=' + label->text());
        return values;
    }

    TScopedSettingsFiles FSettings;
    const TNoLanguage FNoLanguage;
    std::shared_ptr<IMoveFilesProgress> FView;
    TFormMoveFilesProgress* FForm = nullptr;
};

TEST_F(MoveFilesProgress, BarFollowsPositionOverTotal) {
    // The bar runs from 0 to 65535 and shows position * 65535 / total, rounded: 500 of 1000 is
    // 32767.5 and gives 32768. A total of 0 gives 0 without a division. The row with 2^40 bytes
    // needs 64-bit arithmetic, as its product is near 2^55.
    const struct {
        const char* Name;
        qint64 Total;
        qint64 Position;
        int Bar;
    } cases[] = {
        {"nothing to copy yet", 0, 0, 0},
        {"no total, some position", 0, 500, 0},
        {"half", 1000, 500, 32768},
        {"all", 1000, 1000, 65535},
        {"beyond the total", 1000, 4000, 65535},
        {"large files", qint64(1) << 40, qint64(1) << 39, 32768},
    };
    for (const auto& c : cases) {
        FView->SetTotal(c.Total);
        FView->SetPosition(c.Position);
        FView->Refresh();
        EXPECT_EQ(Bar(), c.Bar) << c.Name;
        // With a total of 0 and a position of 500 the kept position must be 0 as well, not just
        // the bar.
        EXPECT_LE(FForm->ProgressPosition(), std::max<qint64>(c.Total, 0))
            << c.Name << ": the position is clipped";
    }
}

TEST_F(MoveFilesProgress, RowsShowInTwoColumnsAndHiddenOnesTakeNoLine) {
    EXPECT_EQ(Values(), (QStringList{"Mode=Move", "Name=IMG_0001.JPG", "To=/pictures", "Speed=1 MB/s"}));
    EXPECT_EQ(FForm->findChild<QLabel*>(MoveProgressTitleName)->text(), QStringLiteral("Importing 3 items"));
    EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Importing 3 items"));
    EXPECT_TRUE(FForm->findChild<QLabel*>(QStringLiteral("Value_To"))->font().bold());
    EXPECT_FALSE(FForm->findChild<QLabel*>(QStringLiteral("Value_Mode"))->font().bold());
    // Taken before rows are hidden, to show below that the window shrinks.
    const int tall = FForm->height();
    SaveScreenshot(*FForm, QStringLiteral("import-progress"));

    FView->SetRowVisible(QStringLiteral("Name"), false);
    FView->SetRowVisible(QStringLiteral("Speed"), false);
    FView->Rebuild();
    EXPECT_EQ(Values(), (QStringList{"Mode=Move", "To=/pictures"}));
    EXPECT_LT(FForm->height(), tall);
    // Equal limits mean the height is fixed to what the visible rows need.
    EXPECT_EQ(FForm->minimumHeight(), FForm->maximumHeight());
    const auto* mode = FForm->findChild<QLabel*>(QStringLiteral("Value_Mode"));
    const auto* to = FForm->findChild<QLabel*>(QStringLiteral("Value_To"));
    EXPECT_EQ(mode->x(), to->x()) << "one value column";
    EXPECT_GT(to->y(), mode->y());
}

TEST_F(MoveFilesProgress, RowNamesIgnoreCase) {
    // GetItem adds an item when the name is new and otherwise returns the existing one. "speed"
    // finds "Speed", so the count stays 1; a new name makes it 2, and that item starts out
    // visible.
    TProgressOptions options;
    TProgressOption& speed = options.GetItem(QStringLiteral("Speed")).SetDisplayName(QStringLiteral("Speed"));
    EXPECT_EQ(&options.GetItem(QStringLiteral("speed")), &speed);
    EXPECT_EQ(options.Count(), 1);
    TProgressOption& other = options.GetItem(QStringLiteral("Items remaining"));
    EXPECT_NE(&other, &speed);
    EXPECT_TRUE(other.IsVisible);
    EXPECT_EQ(options.Count(), 2);
}

TEST_F(MoveFilesProgress, CancelAndCloseOnlyAskTheWorker) {
    EXPECT_FALSE(FView->Cancelled());
    EXPECT_TRUE(FormManager() == nullptr || FormManager()->MainForms().contains(FForm));
    // Closing is a request: it sets the flag that the worker polls, and the window stays until
    // Release.
    FForm->close();
    EXPECT_TRUE(FView->Cancelled());
    EXPECT_TRUE(FForm->isVisible()) << "the worker frees the window";
    // Once cancelling has been asked for, the button is disabled.
    EXPECT_FALSE(FForm->findChild<QPushButton*>(MoveProgressCancelName)->isEnabled());
}

TEST_F(MoveFilesProgress, AReleasedWindowIsGoneAndCallsAfterwardsDoNothing) {
    // The QPointer turns null when the form is destroyed. FForm dangles from then on, so the rest
    // of the test goes through FView.
    QPointer<TFormMoveFilesProgress> form(FForm);
    FView->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    FView->SetTitle(QStringLiteral("later"));
    FView->Refresh();
    // A released window counts as cancelled, so a worker that still asks is told to stop.
    EXPECT_TRUE(FView->Cancelled());
}

} // namespace
