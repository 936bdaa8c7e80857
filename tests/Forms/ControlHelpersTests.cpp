/*
 * Checks the widget helper functions by building real Qt widgets, calling a helper and reading the
 * result back from the widget or from painted pixels. Each test builds its own widgets, so a
 * QApplication has to exist before a test body runs. Some state outlives a single call, though:
 * the active style, the set of open windows and the popup flag are seen by helpers that get no
 * argument for them. The menu test therefore puts the system look back at its end. The log line
 * test draws into an image, checks a few icon pixels and saves the picture.
 */
#include "uControlHelpers.h"
#include "uDBForm.h"
#include "uFormInterfaceBase.h"
#include "uImageListUtils.h"

#include "FormsTestSupport.h"
#include "ScreenshotSupport.h"

#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.ZvProgress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>
#include <QApplication>

using Zarvik::StyleServices;
using Zarvik::TStyleDefinition;
using Zarvik::TZvProgress;

namespace {

TEST(ControlHelpersTest, SetComboBoxValue) {
    QComboBox box;
    SetComboBoxValue(&box, QStringLiteral("anything")); // an empty list: nothing happens
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(GetComboBoxValue(&box), QString());
    // Two entries differ only in case, so that index 2 below proves a case-sensitive match;
    // ignoring case would stop at index 1.
    box.addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("two")});
    SetComboBoxValue(&box, QStringLiteral("two"));
    EXPECT_EQ(box.currentIndex(), 2);
    SetComboBoxValue(&box, QStringLiteral("Three"));
    // A value that is not in the list selects the first entry instead of keeping the old choice,
    // which was index 2.
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(GetComboBoxValue(&box), QStringLiteral("One"));
    // With entries present but none selected, the value read is an empty string, the same as for
    // an empty list.
    box.setCurrentIndex(-1);
    EXPECT_EQ(GetComboBoxValue(&box), QString());
}

TEST(ControlHelpersTest, MenuMarks) {
    QMenuBar bar;
    QMenu* main = bar.addMenu(QStringLiteral("View"));
    QAction* large = main->addAction(QStringLiteral("Large"));
    QMenu popup;
    QAction* first = popup.addAction(QStringLiteral("First"));
    QAction* second = popup.addAction(QStringLiteral("Second"));
    first->setCheckable(true);
    first->setChecked(true);

    // Without a style every menu uses the bold mark.
    SetMenuItemExclusive(second, true);
    EXPECT_TRUE(second->font().bold());
    // The bold mark replaces the check mark here, so the action must stay unchecked.
    EXPECT_FALSE(second->isChecked());

    TStyleDefinition style;
    style.Name = QStringLiteral("Test");
    // The style is set in the shared services object, so it affects the menu helpers from here
    // until SetSystemLook below.
    StyleServices().SetActiveStyle(std::make_shared<TStyleDefinition>(style));
    EXPECT_TRUE(IsStyledPopupMenuItem(second));
    // The same style is active for both menus; what differs is that this item belongs to a menu
    // opened from a menu bar.
    EXPECT_FALSE(IsStyledPopupMenuItem(large));
    SetMenuItemExclusive(second, true);
    EXPECT_TRUE(second->isChecked());
    // Marking one entry clears the others in its menu: first was checked at the start of the test.
    EXPECT_FALSE(first->isChecked());
    SetMenuItemExclusive(second, false);
    EXPECT_FALSE(second->isChecked());
    // Beside an icon the style draws no tick: the chosen entry is bold as well, and only it.
    QPixmap star(16, 16);
    star.fill(Qt::yellow);
    first->setIcon(QIcon(star));
    second->setIcon(QIcon(star));
    SetMenuItemExclusive(first, true);
    EXPECT_TRUE(first->isChecked() && first->font().bold());
    SetMenuItemExclusive(second, true);
    EXPECT_TRUE(second->isChecked() && second->font().bold());
    // Both marks must move together, so either one left on first fails this check.
    EXPECT_FALSE(first->isChecked() || first->font().bold());
    // A main menu's items take the bold mark even under a style.
    SetMenuItemExclusive(large, true);
    EXPECT_TRUE(large->font().bold());
    EXPECT_FALSE(large->isChecked());
    SetMenuItemExclusive(large, false);
    EXPECT_FALSE(large->font().bold());
    // The style would otherwise stay active for later tests in the same process. EXPECT checks do
    // not leave the test when they fail, so this line is reached after a failed one too.
    StyleServices().SetSystemLook();
}

TEST(ControlHelpersTest, TheProgressBarSitsOverItsPanel) {
    QStatusBar status;
    status.resize(600, 24);
    auto* first = new QLabel(QStringLiteral("a"));
    auto* second = new QLabel(QStringLiteral("b"));
    auto* third = new QLabel(QStringLiteral("c"));
    // The status bar becomes the parent of the labels and deletes them with itself.
    status.addWidget(first);
    status.addWidget(second);
    status.addWidget(third);
    first->setFixedWidth(100);
    second->setFixedWidth(150);
    third->setFixedWidth(200);
    QProgressBar* bar = CreateProgressBarInStatusBar(&status, 2);
    EXPECT_EQ(bar->parent(), &status);
    // The left edge is the widths of the panels before it plus one pixel for each: 100 + 150 + 2 =
    // 252. The width is the panel's 200 less 4, and the height is the bar's 24 less the top offset
    // of 2.
    EXPECT_EQ(bar->geometry(), QRect(252, 2, 196, 22));
    // The status bar itself is never shown, so isVisible would be false here; isHidden tells
    // whether the progress bar was left explicitly hidden.
    EXPECT_FALSE(bar->isHidden());
    // A second bar does not count the first as a panel.
    EXPECT_EQ(CreateProgressBarInStatusBar(&status, 1)->geometry().left(), 101);
}

TEST(ControlHelpersTest, SizesFollowTheText) {
    QCheckBox box;
    // With no caption this measures the fixed part of the width, which the next check adds to the
    // text width and the extra 7 pixels.
    AdjustCheckBoxWidth(&box, 0);
    const int empty = box.width();
    box.setText(QStringLiteral("A caption"));
    AdjustCheckBoxWidth(&box, 7);
    EXPECT_EQ(box.width(), empty + QFontMetrics(box.font()).horizontalAdvance(box.text()) + 7);

    QPushButton button(QStringLiteral("Go"));
    AdjustButtonWidth(&button);
    EXPECT_EQ(button.width(), QFontMetrics(button.font()).horizontalAdvance(QStringLiteral("Go")) + 10);
    AdjustButtonHeight(&button);
    EXPECT_EQ(button.height(), QFontMetrics(button.font()).height() + 10);

    QCommandLinkButton link(QStringLiteral("Open"), QStringLiteral("A note that explains the choice"));
    // The width matters because the note wraps within it; the height of 10 is too small on
    // purpose, so the helper has to change it.
    link.resize(300, 10);
    AdjustButtonHeight(&link);
    const int oneLine = link.height();
    // Six copies of the note need more lines at the same width of 300, so the height must grow.
    link.setDescription(link.description().repeated(6));
    AdjustButtonHeight(&link);
    EXPECT_GT(link.height(), oneLine);
    EXPECT_GT(oneLine, 30);
}

TEST(ControlHelpersTest, GeometryHelpers) {
    QWidget form;
    form.resize(400, 300);
    auto* panel = new QWidget(&form);
    panel->setGeometry(10, 20, 200, 200);
    auto* box = new QScrollArea(panel);
    box->setGeometry(20, 30, 100, 80);
    // The offsets of both levels add up: 10 + 20 = 30 across and 20 + 30 = 50 down.
    EXPECT_EQ(GetControlRectInForm(box), QRect(30, 50, 100, 80));
    // These two results are in the coordinates of the direct parent, not the form: 20 + 100 + 5 =
    // 125, and 30 + 80 + 5 = 115 below.
    EXPECT_EQ(ControlAfterRight(box, 5), 125);
    EXPECT_EQ(ControlAfterBottom(box, 5), 115);
    EXPECT_EQ(GetScrollBoxScreenRect(box).topLeft(), panel->mapToGlobal(QPoint(20, 30)));
    // The bottom is 30 + 80 = 110, one past the last pixel row; QRect::bottom() would give 109.
    EXPECT_EQ(GetControlBottomLeftOnScreen(box), panel->mapToGlobal(QPoint(20, 110)));
    EXPECT_EQ(GetOwnerForm(box), &form);
    // The viewport is a child of the scroll area, which lies inside the panel, so the search has
    // to go through all levels below the form.
    EXPECT_TRUE(HasChildWithHandle(&form, box->viewport()));
    EXPECT_FALSE(HasChildWithHandle(panel, &form));
}

TEST(ControlHelpersTest, ListAndTimerShortcuts) {
    QListWidget list;
    list.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    list.setSelectionMode(QAbstractItemView::MultiSelection);
    EXPECT_EQ(GetListBoxFirstSelected(&list), -1);
    // Row 2 is selected before row 1, so the expected 1 shows that the lowest row counts and not
    // the earliest selection.
    list.item(2)->setSelected(true);
    list.item(1)->setSelected(true);
    EXPECT_EQ(GetListBoxFirstSelected(&list), 1);

    QTimer timer;
    timer.setInterval(500);
    // An interval of 0 means keep the present one: the timer starts with its 500 ms. A positive
    // value, such as 70 below, replaces it.
    RestartTimer(&timer, 0);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 500);
    RestartTimer(&timer, 70);
    EXPECT_EQ(timer.interval(), 70);
}

// A test window that can name a current image. FileName starts empty, which stands for a window
// with no image at the moment.
class TImageForm : public TTestForm, public ICurrentImageSource {
public:
    QString FileName;
    QString GetCurrentImageFileName() override { return FileName; }
};

TEST(ControlHelpersTest, TheCurrentImageComesFromTheFirstWindowThatHasOne) {
    auto none = MakeForm<TTestForm>();
    auto empty = MakeForm<TImageForm>();
    // One window lacks the interface and the other returns an empty name; neither yields an image.
    // Both stay open below, so the search must pass over them to reach the third.
    EXPECT_EQ(GetCurrentImageFileName(), QString());
    auto shown = MakeForm<TImageForm>();
    shown->FileName = QStringLiteral("/photos/a.jpg");
    EXPECT_EQ(GetCurrentImageFileName(), QStringLiteral("/photos/a.jpg"));
}

TEST(ControlHelpersTest, ThePopupFlagIsSetOnlyWhileTheMenuShows) {
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    bool seen = false;
    // PopupMenuEx returns only after the menu closes, so the check is queued first and runs in the
    // menu's own event loop. Without the close call the test would hang there.
    QTimer::singleShot(0, &menu, [&] {
        seen = IsPopupMenuActive();
        menu.close();
    });
    PopupMenuEx(&menu, 10, 10);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(IsPopupMenuActive());
}

TEST(ControlHelpersTest, LogLinesOfEveryKind) {
    QListWidget list;
    list.setFont(QApplication::font());
    const QStringList texts = {QStringLiteral("Copying files"), QStringLiteral("Done: 12 files"),
                               QStringLiteral("The disk could not be read"), QStringLiteral("A file was skipped"),
                               QStringLiteral("Details of the step"), QStringLiteral("Finished"),
                               QStringLiteral("hidden text")};
    list.addItems(texts);
    // The kinds, texts and infos are parallel lists indexed by row, so a new row needs an entry in
    // each.
    const QList<int> kinds = {0, LOG_LINE_INFO, LOG_LINE_ERROR, LOG_LINE_WARNING, LOG_LINE_PLAIN_INFO, LOG_LINE_DONE,
                              LOG_LINE_PROGRESS};
    const QStringList infos = {QString(), QStringLiteral("Info"), QString(), QString(), QStringLiteral("Step"),
                               QStringLiteral("All done"), QStringLiteral("Working")};
    TSIImageList icons(16, 16);
    // Each icon is one solid opaque colour, so a single pixel tells which index was drawn: red is
    // 1, dark green 4 and cyan 6.
    const QColor colours[] = {Qt::blue, Qt::red, Qt::yellow, Qt::gray, Qt::darkGreen, Qt::green, Qt::cyan};
    for (const QColor& colour : colours) {
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(colour);
        icons.Add(icon);
    }
    TZvProgress progress;
    progress.SetMaxValue(100);
    progress.SetPosition(40);
    // A row holds two text lines and 4 spare pixels: a font height of 15 gives 34, and seven rows
    // make an image 238 high.
    const int lineHeight = 2 * QFontMetrics(list.font()).height() + 4;
    QImage canvas(420, lineHeight * int(texts.size()), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read and the image is saved.
        QPainter painter(&canvas);
        for (int i = 0; i < texts.size(); ++i)
            DrawLogListItem(&list, painter, i, QRect(0, i * lineHeight, 420, lineHeight), i == 3, kinds, icons, true,
                            &progress, infos);
    }
    // Line 0 starts with icon 4; an error line with icon 1 below its caption band.
    EXPECT_EQ(QColor(canvas.pixel(3, 3)), QColor(Qt::darkGreen));
    EXPECT_EQ(QColor(canvas.pixel(3, 2 * lineHeight + 3)), QColor(Qt::red));
    // A progress line's own text is not written: only its bold info and icon 6.
    EXPECT_EQ(QColor(canvas.pixel(3, 6 * lineHeight + QFontMetrics(list.font()).height() + 3)), QColor(Qt::cyan));
    SaveScreenshot(canvas, QStringLiteral("LogListLines"));
}

} // namespace
