/*
 * Follows the hover preview from its layout arithmetic, through a live TImHint window, to requests
 * that load a picture on a thread and then open the window. The HintWindow tests hand a finished
 * picture to Execute and step the window's timers by hand, so fades need no real time. The
 * HintRequests tests go through HintManager().CreateHintWindow and wait for the thread count to
 * fall back to its starting value. Open windows are shared state in HintManager().Hints(), so both
 * fixtures delete what is left there and flush deferred deletes before the next test.
 */
#include "FormsTestSupport.h"
#include "ScreenshotSupport.h"
#include "UnitHintCeator.h"
#include "UnitImHint.h"
#include "uBitmap.h"
#include "uCryptFileFormat.h"
#include "uDBIcons.h"
#include "uDBThreadManager.h"
#include "uFileAssociations.h"
#include "uGIFImage.h"
#include "uImageLoading.h"
#include "uJPEGImage.h"
#include "uOwnPictureReaders.h"
#include "uSessionPasswords.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A solid colour in a format without alpha, so pixel checks compare the colour alone.
QImage Picture(int width, int height, QColor color = QColor(40, 120, 200)) {
    QImage image(width, height, QImage::Format_BGR888);
    image.fill(color);
    return image;
}

std::unique_ptr<TJPEGImage> Jpeg(int width, int height) {
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->Assign(TBitmap(Picture(width, height)));
    return jpeg;
}

// One frame written by the GIF class, then the same frame again: a picture that animates.
QByteArray TwoFrameGif(int width, int height) {
    TGIFImage gif;
    gif.Assign(TBitmap(Picture(width, height, Qt::red)));
    const QByteArray one = gif.SaveToBytes();
    // A GIF starts with a 6-byte signature, then width and height in 2 bytes each, so byte 10 is
    // the packed field that describes the global colour table.
    const auto packed = static_cast<quint8>(one.at(10));
    // The fixed header takes 13 bytes. If the top bit is set, a colour table of 2^(n+1) entries of
    // 3 bytes follows, n being the low three bits: n = 7 gives 3 << 8 = 768 bytes and an offset of
    // 781.
    const int offset = 13 + ((packed & 0x80) != 0 ? 3 << ((packed & 7) + 1) : 0);
    // The frame is what lies between the colour table and the one-byte trailer at the end.
    const QByteArray frame = one.mid(offset, one.size() - offset - 1);
    // The trailer 0x3B ends a GIF, so it is dropped from the first copy and written once after the
    // second frame. Left in the middle, it would end the file after one frame.
    return one.left(one.size() - 1) + frame + char(0x3B);
}

std::unique_ptr<TGraphic> AnimatedGif(int width, int height) {
    auto gif = std::make_unique<TGIFImage>();
    EXPECT_TRUE(gif->LoadFromBytes(TwoFrameGif(width, height)));
    // Checked here so that a mistake in the byte splicing shows up as such and not as a failure of
    // the window.
    EXPECT_EQ(gif->Frames().size(), 2u);
    return gif;
}

std::unique_ptr<TMediaItem> Item(const QString& fileName) {
    auto item = std::make_unique<TMediaItem>();
    item->FileName = fileName;
    item->Name = fileName;
    item->FileSize = 123456;
    return item;
}

// Fires the timer's timeout at once, whether or not the timer is running. The signal is private to
// QTimer and cannot be emitted from outside, hence the call by name.
void Tick(const QObject* window, const QString& timerName) {
    auto* timer = window->findChild<QTimer*>(timerName);
    ASSERT_NE(timer, nullptr) << timerName.toStdString();
    QMetaObject::invokeMethod(timer, "timeout");
}

// Bounded to 10 ticks, so a fade that gets stuck fails a later check instead of hanging the test.
void FadeIn(TImHint& hint) {
    for (int i = 0; i < 10 && hint.Alpha() < 255; ++i)
        Tick(&hint, TImHint::TimerShowName);
}

// The hint made for the test; released windows are gone once deferred deletes ran.
TImHint* OpenHint(TDBForm* owner, std::unique_ptr<TGraphic> picture, std::unique_ptr<TMediaItem> item,
                  const QPoint& point = {200, 200}, THintCheckFunction check = {}) {
    TImHint* hint = CreateForm<TImHint>();
    // Both sizes are read before the call, because the order in which arguments are evaluated is
    // unspecified and the picture is moved in the same call.
    const int width = picture->Width();
    const int height = picture->Height();
    // Execute takes the height before the width. When it returns false the window is already on
    // its way to deletion, so the pointer must not be handed on.
    if (!hint->Execute(owner, std::move(picture), std::move(check), point, std::move(item), height, width))
        return nullptr;
    return hint;
}

// Objects released with deleteLater stay alive until their DeferredDelete event is delivered.
// Without this call the QPointer checks after a close would still see the window.
void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The margin is 12 pixels in total: 88 + 12 = 100 just reaches the minimum, and 89 + 12 = 101 is
// the first width above it.
TEST(HintLayout, ClientWidthIsThePictureAndItsMarginAtLeast100) {
    const struct {
        int Picture;
        int Expected;
    } cases[] = {{60, 100}, {88, 100}, {89, 101}, {300, 312}, {400, 412}};
    for (const auto& c : cases)
        EXPECT_EQ(HintClientWidth(c.Picture), c.Expected) << c.Picture;
    // The last argument counts twice: 300 + 28 + 2 x 13 + 30 = 384.
    EXPECT_EQ(HintClientHeight(300, 28, 13), 300 + 28 + 26 + 30);
}

// The window goes 10 pixels right of and below the cursor. On an axis where it would pass the
// screen edge, it goes to the cursor minus its own size minus 20 instead.
TEST(HintLayout, OpensBesideTheCursorAndTurnsAwayFromTheScreenEdges) {
    const QRect screen(0, 0, 1024, 768);
    // Worked for height 250: cursor y 508 gives 518 and ends at 768, which fits. Cursor y 509
    // would end at 769, so the top becomes 509 - 250 - 20 = 239. A height of 600 turns 300 into
    // -320, which is moved to 100 when a monitor is given and kept when the monitor rectangle is
    // empty.
    const struct {
        const char* Name;
        QPoint Cursor;
        QSize Size;
        QRect Monitor;
        QPoint Expected;
    } cases[] = {
        {"BelowRight", {100, 100}, {312, 250}, screen, {110, 110}},
        {"NearBottomRightGoesAboveLeft", {1000, 740}, {312, 250}, screen, {668, 470}},
        {"JustFitsBelow", {100, 508}, {312, 250}, screen, {110, 518}},
        {"OneTooManyGoesAbove", {100, 509}, {312, 250}, screen, {110, 239}},
        {"AboveTheMonitorMovesInside", {100, 300}, {312, 600}, screen, {110, 100}},
        {"NoOwnerKeepsIt", {100, 300}, {312, 600}, QRect(), {110, -320}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HintWindowPosition(c.Cursor, c.Size, screen, c.Monitor), c.Expected) << c.Name;
}

TEST(HintLayout, AnimatedPicturesTurnedSidewaysSwapTheirSides) {
    // Quarter turns, 1 and 3, swap the sides of an animated picture, and the extra bit 8 makes no
    // difference. The half turn 2 leaves them alone.
    EXPECT_EQ(HintPictureSize(30, 10, true, 1), QSize(10, 30));
    EXPECT_EQ(HintPictureSize(30, 10, true, 3 | 8), QSize(10, 30));
    EXPECT_EQ(HintPictureSize(30, 10, true, 2), QSize(30, 10));
    // A still picture keeps its sides even with rotation 1. It is shrunk to a longest side of 400,
    // so 800 x 600 halves, while a smaller picture such as 120 x 90 is not enlarged.
    EXPECT_EQ(HintPictureSize(800, 600, false, 1), QSize(400, 300));
    EXPECT_EQ(HintPictureSize(120, 90, false, 0), QSize(120, 90));
}

// The first mark sits 22 pixels from the right edge and 18 from the bottom, and the next ones
// follow in steps of 20 to the left: for 200 x 150 that is x 178, 158, 138, 118 at y 132. Below 80
// x 60 there are no marks at all.
TEST(HintLayout, MarksRunFromTheRightEdgeLeftwards) {
    TMediaItem none;
    TMediaItem all;
    all.Access = 1;
    all.Rotation = 1 | 8;
    // A negative rating stands for stars in tens, so -20 picks the two-star icon and draws it
    // grey.
    all.Rating = -20;
    all.Encrypted = true;
    TMediaItem rated;
    rated.Rating = 3;
    // With an ID set, the same kind of rotation flag is drawn in colour. The item above keeps its
    // default ID and gets the grey icon.
    rated.ID = 7;
    rated.Rotation = 3 | 8;
    const struct {
        const char* Name;
        int Width, Height;
        const TMediaItem* Item;
        std::vector<THintMark> Expected;
    } cases[] = {
        {"Plain", 200, 150, &none, {}},
        {"TooNarrow", 79, 60, &all, {}},
        {"TooLow", 80, 59, &all, {}},
        {"Everything",
         200,
         150,
         &all,
         {{DB_IC_PRIVATE, 178, 132, false},
          {DB_IC_ROTATE_90, 158, 132, true},
          {DB_IC_TRATING_2, 138, 132, true},
          {DB_IC_KEY, 118, 132, false}}},
        {"StoredRotationIsNotGrey",
         80,
         60,
         &rated,
         {{DB_IC_ROTATE_270, 58, 42, false}, {DB_IC_TRATING_3, 38, 42, false}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HintMarks(c.Width, c.Height, *c.Item), c.Expected) << c.Name;
}

TEST(HintLayout, TitleIsTheCommentElseTheFileName) {
    // Item sets Name to the whole path as well, so the expected title shows that the folder part
    // is cut off.
    auto item = Item(QStringLiteral("/photos/2024/beach.jpg"));
    EXPECT_EQ(HintTitle(*item), QStringLiteral("beach.jpg"));
    item->Comment = QStringLiteral("At the beach");
    EXPECT_EQ(HintTitle(*item), QStringLiteral("At the beach"));
    // For the in-memory file name there is no useful path to show, so the title comes from Name.
    auto stored = Item(InMemoryImageFileName);
    stored->Name = QStringLiteral("Holiday");
    EXPECT_EQ(HintTitle(*stored), QStringLiteral("Holiday"));
    auto unnamed = Item(QStringLiteral("/photos/x.png"));
    unnamed->Name.clear();
    EXPECT_EQ(HintTitle(*unnamed), QStringLiteral("x.png"));
}

// Opens preview windows directly, without a loading thread. The icons are loaded once for the
// suite, because drawing the marks needs them.
class HintWindow : public testing::Test {
protected:
    static void SetUpTestSuite() { Icons().LoadIcons(); }
    void SetUp() override { Owner = MakeForm<TTestForm>(); }
    void TearDown() override {
        // CloseHints starts a fade and leaves the windows listed, so they are deleted by hand
        // afterwards. This happens in TearDown because Owner, a member of the fixture, must
        // outlive them.
        HintManager().CloseHints();
        for (TImHint* hint : HintManager().Hints())
            delete hint;
        FlushDeletes();
    }
    TFormPtr<TTestForm> Owner;
};

TEST_F(HintWindow, RatingReadFromTheFileDrawsGreyStars) {
    TMediaItem item;
    item.Rating = -30;
    QImage bitmap = Picture(200, 150, Qt::white);
    TImHint::DrawHintAttributes(bitmap, 200, 150, item);
    // The first mark's 16 x 16 square, at the same offsets of 22 and 18 as in the layout test.
    const QRect star(200 - 22, 150 - 18, 16, 16);
    int coloured = 0;
    int grey = 0;
    for (int y = star.top(); y <= star.bottom(); ++y)
        for (int x = star.left(); x <= star.right(); ++x) {
            const QColor pixel = bitmap.pixelColor(x, y);
            if (pixel == Qt::white)
                continue;
            // Equal red, green and blue means grey. The conditional yields one of the two counters
            // itself, and that one is incremented.
            ++(pixel.red() == pixel.green() && pixel.green() == pixel.blue() ? grey : coloured);
        }
    EXPECT_GT(grey, 0);
    EXPECT_EQ(coloured, 0);

    QImage small = Picture(79, 60, Qt::white);
    // QImage shares its pixels until one copy is written to, so this copy keeps the untouched
    // picture.
    const QImage before = small;
    item.Rating = 4;
    TImHint::DrawHintAttributes(small, 79, 60, item);
    EXPECT_EQ(small, before) << "no marks below 80 x 60";
}

TEST_F(HintWindow, OpensSizedToThePictureAndFadesIn) {
    auto item = Item(QStringLiteral("/photos/beach.jpg"));
    item->Comment = QStringLiteral("A long afternoon at the beach, with the whole family and the dog");
    item->Rating = 4;
    item->Access = 1;
    item->Encrypted = true;
    item->Rotation = 1 | 8;
    // The window frees itself when it closes, so the tests hold it in a QPointer, which turns null
    // at that moment, and not in an owning pointer.
    QPointer<TImHint> hint =
        OpenHint(Owner.get(), std::make_unique<TBitmap>(Picture(300, 200)), std::move(item));
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible());
    // 300 + 12. The long comment must wrap or be cut and may not widen the window.
    EXPECT_EQ(hint->width(), 312);
    EXPECT_EQ(hint->Alpha(), 0);
    EXPECT_FALSE(hint->IsClosing());
    EXPECT_TRUE(hint->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(hint->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(hint->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(HintManager().Hints(), std::vector<TImHint*>{hint.data()});
    EXPECT_EQ(HintManager().HintAtPoint(hint->pos() + QPoint(5, 5)), hint.data());
    // HintAtPoint takes global coordinates, and one pixel above and left of the window is already
    // outside.
    EXPECT_EQ(HintManager().HintAtPoint(hint->pos() - QPoint(1, 1)), nullptr);
    FadeIn(*hint);
    EXPECT_EQ(hint->Alpha(), 255);
    SaveScreenshot(*hint, QStringLiteral("hover-preview"));
}

TEST_F(HintWindow, NearTheBottomRightCornerOpensAboveAndLeft) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Five pixels from the last pixel of the real screen, so there is no room to the right or
    // below whatever the screen's size.
    const QPoint corner = screen.bottomRight() - QPoint(5, 5);
    QPointer<TImHint> hint = OpenHint(Owner.get(), std::make_unique<TBitmap>(Picture(100, 80)),
                                      Item(QStringLiteral("/a.jpg")), corner);
    ASSERT_TRUE(hint);
    EXPECT_LT(hint->x() + hint->width(), corner.x());
    EXPECT_LT(hint->y() + hint->height(), corner.y());
}

TEST_F(HintWindow, AnimatedGifTurnedSidewaysSwapsWidthAndHeight) {
    auto item = Item(QStringLiteral("/a.gif"));
    item->Rotation = 1;
    QPointer<TImHint> hint = OpenHint(Owner.get(), AnimatedGif(30, 10), std::move(item));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->ShownBitmap().size(), QSize(10, 30));
    // The turned picture is 10 wide, and 10 + 12 = 22 is below the minimum of 100.
    EXPECT_EQ(hint->width(), 100);
    EXPECT_NE(dynamic_cast<const TGIFImage*>(hint->Picture()), nullptr);
    // Without the viewer's frame stepper the first frame stays.
    EXPECT_FALSE(hint->findChild<QTimer*>(TImHint::ImageFrameTimerName)->isActive());
    // Row 15 exists only in the turned bitmap, since the unturned frame is 10 rows high.
    EXPECT_EQ(hint->ShownBitmap().pixelColor(5, 15), QColor(Qt::red));
}

TEST_F(HintWindow, InstalledFrameStepperDrivesTheAnimation) {
    int calls = 0;
    SetAnimateNextFrame(
        [&](TGraphic&, QImage& frame, int& index, const std::function<void()>& ready, QTimer& timer, TColor) {
            ++calls;
            frame.fill(index % 2 == 0 ? Qt::green : Qt::blue);
            ++index;
            timer.setInterval(70);
            ready();
        });
    QPointer<TImHint> hint = OpenHint(Owner.get(), AnimatedGif(30, 10), Item(QStringLiteral("/a.gif")));
    // Removed before the first assertion can leave the test, because the lambda refers to the
    // local counter and other tests rely on no stepper being installed.
    SetAnimateNextFrame({});
    ASSERT_TRUE(hint);
    EXPECT_EQ(calls, 1);
    // Blue means the first call arrived with an odd index, so stepping starts after frame 0.
    EXPECT_EQ(hint->ShownBitmap().pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_TRUE(hint->findChild<QTimer*>(TImHint::ImageFrameTimerName)->isActive());
}

TEST_F(HintWindow, DeclinedWindowIsGoneAtOnce) {
    TImHint* hint = CreateForm<TImHint>();
    QPointer<TImHint> guard(hint);
    // The window is listed from its construction on, before Execute has accepted it.
    EXPECT_EQ(HintManager().Hints().size(), 1u);
    const bool shown = hint->Execute(
        Owner.get(), std::make_unique<TBitmap>(Picture(50, 50)), [](const TMediaItem&) { return false; },
        {10, 10}, Item(QStringLiteral("/a.jpg")), 50, 50);
    EXPECT_FALSE(shown);
    // A refused window leaves the list during Execute, while the object itself goes with the
    // deferred deletes.
    EXPECT_TRUE(HintManager().Hints().empty());
    FlushDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(HintWindow, GoneOwnerDeclinesToo) {
    TImHint* hint = CreateForm<TImHint>();
    QPointer<TImHint> guard(hint);
    auto owner = MakeForm<TTestForm>();
    TDBForm* gone = owner.get();
    owner.reset();
    // The owner pointer no longer refers to a live form, so Execute has to recognise that without
    // using it. The check function is empty, which leaves the missing owner as the one reason to
    // decline.
    EXPECT_FALSE(hint->Execute(gone, std::make_unique<TBitmap>(Picture(50, 50)), {}, {10, 10},
                               Item(QStringLiteral("/a.jpg")), 50, 50));
    FlushDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(HintWindow, CloseWaitsForTheFadeOut) {
    QPointer<TImHint> hint =
        OpenHint(Owner.get(), std::make_unique<TBitmap>(Picture(100, 80)), Item(QStringLiteral("/a.jpg")));
    ASSERT_TRUE(hint);
    FadeIn(*hint);
    HintManager().CloseHints();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->IsClosing());
    EXPECT_EQ(HintManager().Hints().size(), 1u) << "listed until the fade ends";
    int steps = 0;
    // The QPointer is tested on each pass because a tick may end the window, and the limit of 20
    // stops a fade that makes no progress.
    while (hint && hint->isVisible() && steps < 20) {
        const int before = hint->Alpha();
        Tick(hint, TImHint::TimerHideName);
        ++steps;
        // The last tick hides the window, so there is no lower alpha to compare after it.
        if (hint && hint->isVisible()) {
            EXPECT_LT(hint->Alpha(), before);
        }
    }
    // The alpha runs 255, 215, 175, 135, 95, 55, 15, and the seventh step finishes the fade.
    EXPECT_EQ(steps, 7) << "255 down by 40 a step";
    EXPECT_TRUE(HintManager().Hints().empty());
    FlushDeletes();
    EXPECT_TRUE(hint.isNull());
}

TEST_F(HintWindow, EscapeInAnotherWindowClosesItAtOnce) {
    QPointer<TImHint> hint =
        OpenHint(Owner.get(), std::make_unique<TBitmap>(Picture(100, 80)), Item(QStringLiteral("/a.jpg")));
    ASSERT_TRUE(hint);
    FadeIn(*hint);
    Owner->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the owner form, so the preview has to watch events of other windows. Unlike
    // CloseHints, this path skips the fade: the window is hidden and unlisted before sendEvent
    // returns.
    QApplication::sendEvent(Owner.get(), &escape);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_TRUE(HintManager().Hints().empty());
    FlushDeletes();
    EXPECT_TRUE(hint.isNull());
}

TEST_F(HintWindow, MouseLeavingTheWindowFadesItOut) {
    QPointer<TImHint> hint =
        OpenHint(Owner.get(), std::make_unique<TBitmap>(Picture(100, 80)), Item(QStringLiteral("/a.jpg")));
    ASSERT_TRUE(hint);
    FadeIn(*hint);
    // A Leave event alone does not close the window. It compares the real cursor position with its
    // own area, so the cursor has to be placed before each event.
    QCursor::setPos(hint->geometry().center());
    QEvent leaveInside(QEvent::Leave);
    QApplication::sendEvent(hint, &leaveInside);
    EXPECT_FALSE(hint->IsClosing()) << "the cursor is still over it";

    QCursor::setPos(hint->geometry().bottomRight() + QPoint(50, 50));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(hint, &leave);
    EXPECT_TRUE(hint->IsClosing());
    EXPECT_TRUE(hint->findChild<QTimer*>(TImHint::TimerHideName)->isActive());
}

TEST_F(HintWindow, CheckTimerFadesOutOnceTheMouseWasOverItAndLeft) {
    QPointer<TImHint> hint =
        OpenHint(Owner.get(), std::make_unique<TBitmap>(Picture(100, 80)), Item(QStringLiteral("/a.jpg")));
    ASSERT_TRUE(hint);
    FadeIn(*hint);
    QCursor::setPos(hint->geometry().bottomRight() + QPoint(50, 50));
    Tick(hint, TImHint::TimerHintCheckName);
    EXPECT_FALSE(hint->IsClosing()) << "the mouse never was over it";

    // The synthetic move tells the window that the mouse was over it but does not move the real
    // cursor, which stays outside. The next check therefore finds that the mouse has left.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), hint->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(hint, &move);
    Tick(hint, TImHint::TimerHintCheckName);
    EXPECT_TRUE(hint->IsClosing());
}

TEST_F(HintWindow, ClickFadesItOut) {
    QPointer<TImHint> hint =
        OpenHint(Owner.get(), std::make_unique<TBitmap>(Picture(100, 80)), Item(QStringLiteral("/a.jpg")));
    ASSERT_TRUE(hint);
    FadeIn(*hint);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), hint->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The buttons argument holds the state after the event, so it is empty on release.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), hint->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(hint, &press);
    QApplication::sendEvent(hint, &release);
    EXPECT_TRUE(hint->IsClosing());
    EXPECT_TRUE(hint->isVisible()) << "fading";
}

TEST_F(HintWindow, StoredThumbnailPreviewTakesTheFocus) {
    auto item = Item(InMemoryImageFileName);
    QPointer<TImHint> hint =
        OpenHint(Owner.get(), std::make_unique<TBitmap>(Picture(100, 80)), std::move(item));
    ASSERT_TRUE(hint);
    EXPECT_FALSE(hint->testAttribute(Qt::WA_ShowWithoutActivating));
}

// Copies what it needs during Execute, so the test reads nothing from the collection after the
// call.
class RecordingMenu : public IHintItemMenu {
public:
    void Execute(TMediaItemCollection& items, const QPoint&) override {
        Count = items.Count();
        FileName = items.Count() > 0 ? items.Items(0).FileName : QString();
        Selected = items.Count() > 0 && items.Items(0).Selected;
    }
    // Starts at -1 to tell a menu that was not asked from one that got an empty collection.
    int Count = -1;
    QString FileName;
    bool Selected = false;
};

TEST_F(HintWindow, RightClickAsksTheItemMenuThenFadesOut) {
    QPointer<TImHint> hint =
        OpenHint(Owner.get(), std::make_unique<TBitmap>(Picture(100, 80)), Item(QStringLiteral("/a.jpg")));
    ASSERT_TRUE(hint);
    FadeIn(*hint);
    QContextMenuEvent noMenu(QContextMenuEvent::Mouse, {5, 5}, hint->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(hint, &noMenu);
    EXPECT_FALSE(hint->IsClosing()) << "no menu installed: nothing happens";

    auto menu = std::make_shared<RecordingMenu>();
    SetHintItemMenu(menu);
    QContextMenuEvent withMenu(QContextMenuEvent::Mouse, {5, 5}, hint->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(hint, &withMenu);
    // The menu is global too, so it is taken out again before the checks. The test's own shared
    // pointer keeps the recorder readable.
    SetHintItemMenu(nullptr);
    EXPECT_EQ(menu->Count, 1);
    EXPECT_EQ(menu->FileName, QStringLiteral("/a.jpg"));
    EXPECT_TRUE(menu->Selected);
    EXPECT_TRUE(hint->IsClosing());
}

// Requests: the thread, the checks and the window it opens.
class HintRequests : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterBasicPictureFormats();
        RegisterOwnPictureFormats();
    }
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        Owner = MakeForm<TTestForm>();
        // A password left in the session by another test could open the encrypted picture without
        // being added here.
        SessionPasswords().ClearSession();
        // The starting count is the baseline, since threads that have nothing to do with the
        // request may already be running.
        Threads = DBThreadManager().ThreadCount();
    }
    void TearDown() override {
        // The thread is awaited first. Otherwise it could open a window after the list was
        // cleaned, or still use the owner and the folder.
        EXPECT_TRUE(ProcessEventsUntil([this] { return DBThreadManager().ThreadCount() == Threads; }));
        for (TImHint* hint : HintManager().Hints())
            delete hint;
        FlushDeletes();
        SessionPasswords().ClearSession();
    }
    QString Path(const QString& name) const { return Folder.filePath(name); }
    QString WriteJpeg(const QString& name, int width, int height) {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Jpeg(width, height)->SaveToBytes());
        return file.fileName();
    }
    // Requests the preview and waits until the thread has ended.
    void Request(std::unique_ptr<TMediaItem> item, THintCheckFunction check) {
        HintManager().CreateHintWindow(Owner.get(), std::move(item), std::move(check), {100, 100});
        // The wait also keeps the caller's local counters alive for as long as the check function
        // can be called from the thread.
        ASSERT_TRUE(ProcessEventsUntil([this] { return DBThreadManager().ThreadCount() == Threads; }));
    }
    // Null both for no window and for more than one, so a test that expects one preview also
    // notices a second.
    TImHint* OnlyHint() {
        const std::vector<TImHint*> hints = HintManager().Hints();
        return hints.size() == 1 ? hints.front() : nullptr;
    }

    QTemporaryDir Folder;
    TFormPtr<TTestForm> Owner;
    int Threads = 0;
};

TEST_F(HintRequests, LargePictureOpensShrunkWithItsFullSize) {
    const TGUID before = HintManager().RequestGUID();
    // Atomic because the request runs on its own thread, which may call the check as well.
    std::atomic<int> checks = 0;
    Request(Item(WriteJpeg(QStringLiteral("big.jpg"), 1000, 500)), [&](const TMediaItem&) {
        ++checks;
        return true;
    });
    EXPECT_FALSE(IsEqualGUIDs(before, HintManager().RequestGUID()));
    TImHint* hint = OnlyHint();
    ASSERT_NE(hint, nullptr);
    // The longer side is limited to 400, and 1000 x 500 at a factor of 0.4 gives 400 x 200.
    EXPECT_EQ(hint->ShownBitmap().size(), QSize(400, 200));
    EXPECT_GT(hint->Item()->FileSize, 0);
    EXPECT_GE(checks.load(), 7);
}

TEST_F(HintRequests, NoLongerWantedDuringTheLoadOpensNoWindow) {
    // The mouse leaves while the picture loads: the check after the load says no.
    std::atomic<int> checks = 0;
    // The first call answers yes and the second no. A count of exactly two shows that nothing is
    // asked again after a refusal.
    Request(Item(WriteJpeg(QStringLiteral("big.jpg"), 1000, 500)),
            [&](const TMediaItem&) { return ++checks < 2; });
    EXPECT_EQ(checks.load(), 2);
    EXPECT_TRUE(HintManager().Hints().empty());
}

TEST_F(HintRequests, GoneOwnerOpensNoWindow) {
    std::atomic<int> checks = 0;
    TDBForm* owner = Owner.get();
    HintManager().CreateHintWindow(owner, Item(WriteJpeg(QStringLiteral("a.jpg"), 50, 50)),
                                   [&](const TMediaItem&) { return ++checks > 0; }, {100, 100});
    // The owner goes right after the request, before the event loop has run. The check keeps
    // saying yes, so the missing owner alone must stop the window.
    Owner.reset();
    ASSERT_TRUE(ProcessEventsUntil([this] { return DBThreadManager().ThreadCount() == Threads; }));
    EXPECT_TRUE(HintManager().Hints().empty());
}

TEST_F(HintRequests, StoredThumbnailShowsAtItsOwnSizeWithoutAnyFile) {
    auto item = Item(InMemoryImageFileName);
    item->Name = QStringLiteral("Stored");
    // The picture travels inside the item, and at 120 x 90 it is shown without scaling.
    item->Image = Jpeg(120, 90);
    item->FileSize = 5000;
    Request(std::move(item), [](const TMediaItem&) { return true; });
    TImHint* hint = OnlyHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->ShownBitmap().size(), QSize(120, 90));
    EXPECT_FALSE(hint->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(HintRequests, MissingFileOpensNothingAndAsksNothing) {
    std::atomic<int> checks = 0;
    Request(Item(Path(QStringLiteral("gone.jpg"))), [&](const TMediaItem&) { return ++checks > 0; });
    // The missing file ends the request before the check is called for the first time.
    EXPECT_EQ(checks.load(), 0);
    EXPECT_TRUE(HintManager().Hints().empty());
}

// Counts how often a password is asked for. Its answer is wrong on purpose, so a prompt could not
// make the picture open by accident.
class RecordingPasswordRequest : public IRequestImagePassword {
public:
    QString ForImage(const QString&) override {
        ++Asked;
        return QStringLiteral("wrong");
    }
    std::atomic<int> Asked = 0;
};

TEST_F(HintRequests, EncryptedPictureShowsOnlyWithASessionPasswordAndAsksNothing) {
    const QString password = QStringLiteral("hint secret");
    const QString plain = WriteJpeg(QStringLiteral("plain.jpg"), 60, 40);
    const QString secret = Path(QStringLiteral("secret.jpg"));
    {
        // The inner scope closes both files, so the encrypted data is fully written before the
        // request reads it.
        QFile in(plain);
        QFile out(secret);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(EncryptStreamV3(in, out, password));
    }
    auto request = std::make_shared<RecordingPasswordRequest>();
    const auto previous = SetImagePasswordRequest(request);

    Request(Item(secret), [](const TMediaItem&) { return true; });
    EXPECT_TRUE(HintManager().Hints().empty());

    SessionPasswords().AddForSession(password);
    Request(Item(secret), [](const TMediaItem&) { return true; });
    // The earlier handler is put back before the assertions, which may leave the test early.
    SetImagePasswordRequest(previous);
    TImHint* hint = OnlyHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->ShownBitmap().size(), QSize(60, 40));
    // Covers both requests: the one that failed without a password and the one that succeeded with
    // it.
    EXPECT_EQ(request->Asked.load(), 0);
}

TEST_F(HintRequests, AnimatedGifReachesTheWindowUnconverted) {
    const QString path = Path(QStringLiteral("anim.gif"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TwoFrameGif(30, 20));
    }
    Request(Item(path), [](const TMediaItem&) { return true; });
    TImHint* hint = OnlyHint();
    ASSERT_NE(hint, nullptr);
    // The window needs the GIF object itself with both frames. A picture converted to a bitmap
    // would have lost the animation.
    const auto* gif = dynamic_cast<const TGIFImage*>(hint->Picture());
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->Frames().size(), 2u);
}

} // namespace
