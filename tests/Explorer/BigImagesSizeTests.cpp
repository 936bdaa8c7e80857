/*
 * Checks the popup that picks a thumbnail size with a slider and preset radio buttons. The first
 * two tests call the mapping and placement functions alone, with no window. The others use the
 * BigImagesSizeForm fixture, which opens the form and records in Reports each size its callback
 * delivers. A released form is deleted later through the event queue, so the fixture watches it
 * with a QPointer and tests flush deferred deletes before they look at that.
 */
#include "ScreenshotSupport.h"
#include "UnitBigImagesSize.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The rows fit (50 - position) * 10 + 80, so 28 gives 300, except that position 50 gives 85
// instead of 80. Back from a size the remainder is cut: 215 leads to 37, whose own size is 210, so
// a round trip may change the size. In the last table the six presets have their own item, while
// 215 and 570 fall to item 0.
TEST(ThumbnailSizeMapping, SliderPositionsAndSizes) {
    const struct {
        int Position;
        int Size;
    } positions[] = {{1, 570}, {28, 300}, {37, 210}, {49, 90}, {50, 85}};
    for (const auto& c : positions)
        EXPECT_EQ(ThumbnailSizeOfPosition(c.Position), c.Size) << c.Position;
    const struct {
        int Size;
        int Position;
    } sizes[] = {{570, 1}, {300, 28}, {215, 37}, {85, 50}, {100, 48}};
    for (const auto& c : sizes)
        EXPECT_EQ(PositionOfThumbnailSize(c.Size), c.Position) << c.Size;
    const struct {
        int Size;
        int Item;
    } items[] = {{300, 1}, {250, 2}, {200, 3}, {150, 4}, {100, 5}, {85, 6}, {215, 0}, {570, 0}};
    for (const auto& c : items)
        EXPECT_EQ(ThumbnailItemOfSize(c.Size), c.Item) << c.Size;
}

TEST(ThumbnailSizeMapping, OpensWithTheThumbUnderTheCursorAndSticksToTheScreenTop) {
    // Slider 176 high at position 28: the thumb is Round(156 * 28 / 50) = 87 pixels down.
    const TThumbnailWindowPlacement middle = ThumbnailWindowPlacement({500, 400}, 176, 28, 0, 4, 20);
    // The 111 pixels above the cursor are 87 for the thumb, 10 fixed ones and 14 that come from
    // the arguments 4 and 20; the last check passes 0 for both and keeps just the 10.
    EXPECT_EQ(middle.TopLeft, QPoint(488, 400 - 87 - 10 - 4 - 10));
    EXPECT_FALSE(middle.MoveCursor);

    const TThumbnailWindowPlacement top = ThumbnailWindowPlacement({500, 30}, 176, 28, 0, 4, 20);
    // Unclamped, the top would be 30 - 111 = -81. Held at 0, the thumb no longer lies under the
    // cursor, so the cursor has to move to it, at 87 + 10 = 97 in the window.
    EXPECT_EQ(top.TopLeft, QPoint(488, 0));
    EXPECT_TRUE(top.MoveCursor);
    EXPECT_EQ(top.CursorClientPoint, QPoint(10, 97));

    const TThumbnailWindowPlacement secondScreen = ThumbnailWindowPlacement({1500, 130}, 176, 28, 100, 0, 0);
    EXPECT_EQ(secondScreen.TopLeft, QPoint(1488, 100));
    // Ties round to even: 156 * 25 / 50 = 78 exactly, 157 * 25 / 50 = 78.5 gives 78.
    EXPECT_EQ(ThumbnailWindowPlacement({0, 1000}, 177, 25, 0, 0, 0).TopLeft.y(), 1000 - 78 - 10);
}

class BigImagesSizeForm : public testing::Test {
protected:
    void SetUp() override {
        FForm = CreateForm<TBigImagesSizeForm>();
        FGuard = FForm;
    }
    // A released form is already gone after FlushDeletes; the guard is then null, and deleting
    // null does nothing. FForm would still hold the old address.
    void TearDown() override { delete FGuard.data(); }
    void Execute(int size) {
        FForm->Execute(nullptr, size, [this](QObject* sender, int width, int height) {
            EXPECT_EQ(sender, FForm);
            EXPECT_EQ(width, height);
            Reports.push_back(width);
        });
    }
    QSlider* Slider() { return FForm->findChild<QSlider*>(TBigImagesSizeForm::SliderName); }
    QRadioButton* Item(int item) {
        return FForm->findChild<QRadioButton*>(QStringLiteral("RgPictureSizeItem%1").arg(item));
    }
    void Deactivate() {
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(FForm, &deactivate);
    }
    // A deferred delete is only a posted event, and the tests start no event loop themselves, so
    // it has to be delivered by hand.
    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TBigImagesSizeForm* FForm = nullptr;
    QPointer<TBigImagesSizeForm> FGuard;
    std::vector<int> Reports;
};

TEST_F(BigImagesSizeForm, ExecuteSelectsThePresetOrTheSlidersItem) {
    Execute(300);
    EXPECT_EQ(FForm->SelectedItem(), 1);
    EXPECT_EQ(FForm->ItemText(1), QStringLiteral("300x300"));
    EXPECT_EQ(FForm->SliderPosition(), 28);
    EXPECT_TRUE(Reports.empty());
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(FForm->size(), QSize(158, 176));
    EXPECT_TRUE(FForm->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Thumbnails size"));
    SaveScreenshot(*FForm, QStringLiteral("thumbnail-size"));

    Execute(215);
    EXPECT_EQ(FForm->SelectedItem(), 0);
    EXPECT_EQ(FForm->ItemText(0), QStringLiteral("215x215 pixels"));
    EXPECT_EQ(FForm->SliderPosition(), 37);
    EXPECT_TRUE(Reports.empty());
}

TEST_F(BigImagesSizeForm, PresetClickReportsOnceAndMovesTheSlider) {
    Execute(300);
    Item(3)->click();
    // The single entry shows that moving the slider to 38, which also means 200, does not report a
    // second time.
    EXPECT_EQ(Reports, std::vector<int>{200});
    EXPECT_EQ(FForm->SliderPosition(), 38);
    EXPECT_EQ(FForm->SelectedItem(), 3);

    Item(6)->click();
    EXPECT_EQ(Reports, (std::vector<int>{200, 85}));
    EXPECT_EQ(FForm->SliderPosition(), 50);
}

TEST_F(BigImagesSizeForm, SliderMovesReportEachSize) {
    Execute(300);
    Slider()->setValue(1);
    Slider()->setValue(50);
    EXPECT_EQ(Reports, (std::vector<int>{570, 85}));
    // 85 is also preset 6, yet a size set by the slider selects item 0.
    EXPECT_EQ(FForm->SelectedItem(), 0);
    EXPECT_EQ(FForm->ItemText(0), QStringLiteral("85x85 pixels"));
    Item(0)->click();
    EXPECT_EQ(Reports, (std::vector<int>{570, 85, 85})) << "item 0 reports the slider's size";
}

TEST_F(BigImagesSizeForm, DeactivationClosesOnlyAfterTheFirst200Ms) {
    Execute(200);
    Deactivate();
    EXPECT_FALSE(FForm->IsReleased());
    EXPECT_TRUE(FForm->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(FForm, &escape);
    EXPECT_FALSE(FForm->IsReleased()) << "Escape runs the same deactivation";

    // Raises the timeout by hand, so the test does not have to wait for the 200 ms to pass.
    QMetaObject::invokeMethod(FForm->findChild<QTimer*>(TBigImagesSizeForm::TimerActivateName), "timeout");
    Deactivate();
    EXPECT_TRUE(FForm->IsReleased());
    EXPECT_FALSE(FForm->isVisible());
    FlushDeletes();
    EXPECT_TRUE(FGuard.isNull());
}

TEST_F(BigImagesSizeForm, CloseLinkReleasesAtOnce) {
    Execute(200);
    QWidget* link = FForm->findChild<QWidget*>(TBigImagesSizeForm::CloseLinkName);
    ASSERT_NE(link, nullptr);
    EXPECT_GT(link->width(), 0);
    QMetaObject::invokeMethod(link, "OnClick", Q_ARG(QObject*, link));
    // The activation timer has not been fired here, so the link does not wait for it as
    // deactivation does.
    EXPECT_TRUE(FForm->IsReleased());
    FlushDeletes();
    EXPECT_TRUE(FGuard.isNull());
}

TEST_F(BigImagesSizeForm, NearTheScreenTopItSticksToTheTop) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(screen.left() + 300, screen.top() + 5);
    if (QCursor::pos() != QPoint(screen.left() + 300, screen.top() + 5))
        GTEST_SKIP() << "this platform does not move the cursor";
    Execute(300);
    EXPECT_EQ(FForm->y(), screen.top());
    EXPECT_EQ(FForm->x(), screen.left() + 288);
}

} // namespace
