#pragma once
// Small helpers over the widgets every window shares: fitting buttons and check boxes to their
// text, combo-box and list shortcuts, menu marks, a popup call that tells others a menu is open,
// geometry for placing and hit-testing widgets, tool-bar and status-bar helpers, the image file the
// windows show, and the owner-drawn line of an operation log. GUI thread only.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QListWidget;
class QMenu;
class QObject;
class QPainter;
class QProgressBar;
class QScrollArea;
class QStatusBar;
class QTimer;
class QToolBar;
class QWidget;
class TSIImageList;
namespace Zarvik {
class TZvProgress;
}

// True while PopupMenuEx shows a menu; the explorer and viewer hold back hints and previews then.
bool IsPopupMenuActive();
// Shows the menu at (x, y) on screen and waits for it to close.
void PopupMenuEx(QMenu* popupMenu, int x, int y);

void AdjustButtonHeight(QAbstractButton* button);
// Width = the caption's width in the button's font + 10.
void AdjustButtonWidth(QAbstractButton* button);
// Width = indicator + caption + 2 frame widths + extra.
void AdjustCheckBoxWidth(QCheckBox* checkBox, int extra);
// Sets the interval unless 0, then starts the interval anew.
void RestartTimer(QTimer* timer, int interval);

// The selected item's text; empty when none.
QString GetComboBoxValue(QComboBox* comboBox);
// Selects the first item equal to the text (case-sensitive), else the first item; nothing for an empty list.
void SetComboBoxValue(QComboBox* comboBox, const QString& text);
// The width the box's drop-down list needs to show its widest item whole, frame and scroll bar aside.
int ComboBoxItemsWidth(const QComboBox* comboBox);
// The drop-down list as wide as its widest item, however narrow the box: no item shows elided. Called
// once the items are in.
void FitComboBoxListToItems(QComboBox* comboBox);
// The first selected row, -1 when none.
int GetListBoxFirstSelected(QListWidget* listBox);

// True under a style when neither the item's menu nor the menu above it is a main menu.
bool IsStyledPopupMenuItem(QAction* menuItem);
// Marks the chosen item of a group: the check mark in styled popups (the others unchecked), else bold.
void SetMenuItemExclusive(QAction* menuItem, bool on);
void SetButtonEnabled(QAbstractButton* button, bool enabled);
// True when `handle` is the widget or one of its descendants.
bool HasChildWithHandle(QWidget* control, QWidget* handle);
int ControlAfterRight(QWidget* control, int gap);
int ControlAfterBottom(QWidget* control, int gap);
// The widget's rectangle in its window's coordinates.
QRect GetControlRectInForm(QWidget* control);
// The first window among the object's owners; nullptr when none.
QWidget* GetOwnerForm(QObject* control);
// The widget's bottom-left corner on screen: where a drop-down under it opens.
QPoint GetControlBottomLeftOnScreen(QWidget* control);
QRect GetScrollBoxScreenRect(QScrollArea* scrollBox);
// Bracket changes to many buttons: no repaints between.
void DetachToolBarButtons(QToolBar* toolBar);
void ReattachToolBarButtons(QToolBar* toolBar);
// A visible progress bar on the status bar over its widget number panelIndex.
QProgressBar* CreateProgressBarInStatusBar(QStatusBar* statusBar, int panelIndex);
// The active window; nullptr when none.
QWidget* GetActiveFormHandle();
// The first non-empty file name a window offering ICurrentImageSource gives; empty when none.
QString GetCurrentImageFileName();

// Kinds of log lines.
constexpr int LOG_LINE_INFO = 1, LOG_LINE_ERROR = 2, LOG_LINE_WARNING = 3, LOG_LINE_PLAIN_INFO = 4,
              LOG_LINE_DONE = 6, LOG_LINE_PROGRESS = 7;
// Paints line `index` of an operation log into `rect`: icons 0..6 of `icons` mark its kind, `infos`
// holds a secondary text per line; line 0 carries the progress bar while an operation runs.
void DrawLogListItem(QListWidget* listBox, QPainter& painter, int index, const QRect& rect, bool selected,
                     const QList<int>& kinds, const TSIImageList& icons, bool showProgress, Zarvik::TZvProgress* progress,
                     const QStringList& infos);
