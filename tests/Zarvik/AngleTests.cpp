/*
 * Checks the dial control's arithmetic, mouse handling and drawing. AngleFromMouse is called
 * directly with offsets from the centre, while the other tests drive a TAngle by mouse events or
 * SetAngle and then look at its angle, its change signal or the pixels of its buffer. Angles are
 * in degrees, with 0 pointing up and growing clockwise.
 */
#include "ControlTestSupport.h"
#include "ScreenshotSupport.h"
#include "Zarvik.Controls.Angle.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Zarvik;

namespace {

TEST(Angle, FromTheMouse) {
    struct TCase {
        const char* Name;
        // Offset from the centre in screen direction, so a positive Dy lies below it.
        int Dx, Dy;
        int Expected;
    };
    // The upper left quarter gives negative angles while level left gives 270, so results run from
    // just above -90 up to 270. Values go to the nearest degree: (-1, -100) is about -0.57 and
    // gives -1, and (1, 2) is 180 - 26.565 = 153.435 and gives 153.
    const TCase cases[] = {
        {"level left", -30, 0, 270},
        {"level right", 30, 0, 90},
        {"the centre", 0, 0, 90},
        {"straight below", 0, 40, 180},
        {"straight above", 0, -40, 0},
        {"lower right", 40, 40, 135},
        {"lower left", -40, 40, 225},
        {"upper right", 40, -40, 45},
        {"upper left", -40, -40, -45},
        {"upper left, nearly up", -1, -100, -1},
        {"upper left, nearly level", -100, -1, -89},
        {"ties round to even: atan 0.5 rad", 1, 2, 153}, // 26.565 degrees
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AngleFromMouse(c.Dx, c.Dy), c.Expected);
    }
}

TEST(Angle, EachDragStepFiresOnChangeOnceAlsoUnchanged) {
    TAngle angle;
    angle.resize(100, 100);
    std::vector<double> changes;
    // The angle is read inside the handler, so the control has to store the new value before it
    // signals.
    QObject::connect(&angle, &TAngle::OnChange,
                     [&](QObject* sender) { changes.push_back(static_cast<TAngle*>(sender)->Angle()); });
    Press(angle, QPoint(50, 10)); // straight above
    Drag(angle, QPoint(50, 5));   // still above: unchanged
    Drag(angle, QPoint(90, 50));  // level right
    Drag(angle, QPoint(200, 50)); // outside the dial, still held
    Release(angle, QPoint(200, 50));
    Drag(angle, QPoint(50, 90)); // released: no more steps
    EXPECT_EQ(changes, (std::vector<double>{0, 0, 90, 90}));
    EXPECT_EQ(angle.Angle(), 90);
}

TEST(Angle, OnlyTheLeftButtonTurnsTheArrow) {
    TAngle angle;
    angle.resize(100, 100);
    int changes = 0;
    QObject::connect(&angle, &TAngle::OnChange, [&] { ++changes; });
    // With the left button this point would turn the arrow to 90, so an angle of 0 shows the press
    // was ignored.
    SendMouse(angle, QEvent::MouseButtonPress, QPoint(90, 50), Qt::RightButton);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(angle.Angle(), 0);
}

TEST(Angle, TheArrowPointsAtTheAngle) {
    TAngle angle;
    angle.SetColor(0x404040);
    // An odd size gives the dial a true middle pixel at (50, 50); the sample points lie 30 pixels
    // from it.
    angle.resize(101, 101);
    const TColor window = ColorToRGB(clWindow), text = ColorToRGB(clWindowText);
    struct TCase {
        double Angle;
        QPoint OnArrow, OffArrow;
    };
    // Each off point is a quarter turn away, where another row's arrow runs, so an arrow turned
    // the wrong way fails both checks.
    const TCase cases[] = {
        {0, QPoint(50, 20), QPoint(80, 50)},
        {90, QPoint(80, 50), QPoint(50, 20)},
        {180, QPoint(50, 80), QPoint(20, 50)},
        {270, QPoint(20, 50), QPoint(50, 80)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Angle);
        angle.SetAngle(c.Angle);
        EXPECT_EQ(Pixel24(angle.Buffer(), c.OnArrow.x(), c.OnArrow.y()), text);
        EXPECT_EQ(Pixel24(angle.Buffer(), c.OffArrow.x(), c.OffArrow.y()), window);
        EXPECT_EQ(Pixel24(angle.Buffer(), 0, 0), TColor(0x404040)) << "outside the dial";
    }
}

TEST(Angle, WhileLoadingAResizeDoesNotRedraw) {
    TAngle angle;
    angle.resize(50, 50);
    // Qt holds back the resize event of a hidden widget until it is shown, so the dial is shown
    // first to get each later resize at once.
    angle.show();
    angle.SetLoading(true);
    angle.resize(80, 80);
    EXPECT_EQ(angle.Buffer().size(), QSize(50, 50));
    angle.SetLoading(false);
    angle.resize(90, 90);
    EXPECT_EQ(angle.Buffer().size(), QSize(90, 90));
}

TEST(Angle, Screenshot) {
    TAngle angle;
    angle.resize(120, 120);
    angle.SetAngle(90);
    SaveScreenshot(angle, QStringLiteral("Angle-90"));
}

} // namespace
