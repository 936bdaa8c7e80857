/*
 * Gathers layout, menu, geometry and painting helpers for Qt widgets, to be called on the GUI
 * thread. The one state kept between calls is the popup flag, raised while PopupMenuEx runs its
 * menu. The menu functions build on one another: marking an entry first finds the menu that holds
 * it and whether that menu hangs directly from a menu bar, which decides between a tick and bold
 * text. The log row painter at the end moves a drawing position along as it goes, so the order of
 * its steps is the layout.
 */
#include "uControlHelpers.h"

#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.ZvProgress.h"
#include "uDBForm.h"
#include "uFormInterfaceBase.h"
#include "uImageListUtils.h"
#include "uThemesUtils.h"
#include "uTranslate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QFontMetrics>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QToolBar>

using Zarvik::StyleServices;
using Zarvik::ToQColor;
using Zarvik::TZvProgress;

namespace {

bool GPopupMenuActive = false;
// Marks the bars placed over panels, which are no panels themselves.
constexpr const char* ProgressBarMark = "LumoriaPanelProgressBar";

// The menu (or menu bar) the action sits in.
QWidget* ContainerOf(QAction* action) {
    // An action can also sit in tool bars or other widgets, which are passed over; the first menu
    // or menu bar wins, and nullptr means it is in neither.
    for (QObject* object : action->associatedObjects())
        if (auto* widget = qobject_cast<QWidget*>(object); widget && (qobject_cast<QMenu*>(widget) ||
                                                                      qobject_cast<QMenuBar*>(widget)))
            return widget;
    return nullptr;
}

QString LogCaption(const char* text) {
    return TranslateTextAnyScope(QString::fromLatin1(text)) + QStringLiteral(":");
}

} // namespace

bool IsPopupMenuActive() { return GPopupMenuActive; }

void PopupMenuEx(QMenu* popupMenu, int x, int y) {
    // exec blocks until the menu closes, so the flag must span the call; the destructor lowers it
    // on a null menu or an exception too.
    struct TGuard {
        TGuard() { GPopupMenuActive = true; }
        ~TGuard() { GPopupMenuActive = false; }
    } guard;
    if (popupMenu)
        popupMenu->exec(QPoint(x, y));
}

// Keeps the width and fits the height to the text. A command link is measured as a caption with a
// wrapped note below it, other buttons as one block of text plus 10 pixels.
void AdjustButtonHeight(QAbstractButton* button) {
    const QRect client = button->rect();
    if (auto* link = qobject_cast<QCommandLinkButton*>(button)) {
        QFont captionFont = button->font();
        captionFont.setBold(false);
        captionFont.setItalic(false);
        captionFont.setPointSize(12);
        QRect caption = QFontMetrics(captionFont)
                            .boundingRect(QRect(0, 0, qMax(0, client.width() - 55), 100000),
                                          Qt::TextSingleLine, button->text());
        // boundingRect may return a rectangle that does not start at 0,0, so it is brought to the
        // origin before the offset is applied.
        caption.moveTo(0, 0);
        const int hc = caption.height() + 2;
        caption.translate(40, 15);
        QFont noteFont = captionFont;
        noteFont.setPointSize(8);
        QRect note = QFontMetrics(noteFont).boundingRect(QRect(0, 0, qMax(0, client.width() - 40), 100000),
                                                         Qt::TextWordWrap, link->description());
        note.moveTo(0, 0);
        // The note starts below the caption: a caption 20 high gives hc 22 and a note top of 37.
        // With a note 13 high the union runs from 15 to 49, 35 rows, and the button becomes 65
        // high.
        note.translate(40, hc + 15);
        QRect both;
        if (!caption.isEmpty())
            both = caption;
        if (!note.isEmpty())
            both = both.isEmpty() ? note : both.united(note);
        button->resize(button->width(), both.height() + 30);
        return;
    }
    const auto* push = qobject_cast<QPushButton*>(button);
    // "WordWrap" is a dynamic property; a button on which it was never set yields false and is
    // measured as a single line.
    const bool wrap = push && push->property("WordWrap").toBool();
    const QRect measured = QFontMetrics(button->font())
                               .boundingRect(QRect(0, 0, client.width(), 100000),
                                             wrap ? Qt::TextWordWrap : Qt::TextSingleLine, button->text());
    button->resize(button->width(), measured.height() + 10);
}

void AdjustButtonWidth(QAbstractButton* button) {
    button->resize(QFontMetrics(button->font()).horizontalAdvance(button->text()) + 10, button->height());
}

void AdjustCheckBoxWidth(QCheckBox* checkBox, int extra) {
    QStyleOptionButton option;
    option.initFrom(checkBox);
    const int check = checkBox->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, checkBox);
    const int edge = checkBox->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, checkBox);
    const int caption = QFontMetrics(checkBox->font()).horizontalAdvance(checkBox->text());
    checkBox->resize(check + caption + 2 * edge + extra, checkBox->height());
}

// An interval of 0 means "keep the present one", so this function cannot set a zero interval. The
// countdown begins anew even when the timer was already running.
void RestartTimer(QTimer* timer, int interval) {
    if (interval != 0)
        timer->setInterval(interval);
    timer->stop();
    timer->start();
}

// Reads the selected item, not the edit text: with no selection the result is a null string.
QString GetComboBoxValue(QComboBox* comboBox) {
    return comboBox->currentIndex() < 0 ? QString() : comboBox->itemText(comboBox->currentIndex());
}

void SetComboBoxValue(QComboBox* comboBox, const QString& text) {
    if (comboBox->count() == 0)
        return;
    const int index = comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A text that is not in the list selects the first item, so a filled box never ends up without
    // a selection here.
    comboBox->setCurrentIndex(index < 0 ? 0 : index);
}

int ComboBoxItemsWidth(const QComboBox* comboBox) {
    // The list draws its items as menu items: the style tells how wide one must be for its text.
    const QAbstractItemView* list = comboBox->view();
    const QFontMetrics metrics(list->font());
    QStyleOptionMenuItem option;
    option.initFrom(list);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.font = list->font();
    option.fontMetrics = metrics;
    int widest = 0;
    for (int i = 0; i < comboBox->count(); ++i) {
        option.text = comboBox->itemText(i);
        const QSize text(metrics.horizontalAdvance(option.text), metrics.height());
        widest = std::max(
            widest, list->style()->sizeFromContents(QStyle::CT_MenuItem, &option, text, comboBox).width());
    }
    return widest;
}

// Widens the drop-down list, not the box itself, to its longest item. It reflects the items
// present now, so call it again after they change.
void FitComboBoxListToItems(QComboBox* comboBox) {
    QAbstractItemView* list = comboBox->view();
    // Polishing first lets the style set its font and metrics on the list before they are
    // measured.
    list->ensurePolished();
    // The vertical scroll bar takes room only when there are more items than fit. Items 120 wide,
    // a frame of 1 and a bar of 17 give 120 + 2 + 17 = 139.
    const int scrollBar = comboBox->count() > comboBox->maxVisibleItems()
                              ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list)
                              : 0;
    list->setMinimumWidth(ComboBoxItemsWidth(comboBox) + 2 * list->frameWidth() + scrollBar);
}

int GetListBoxFirstSelected(QListWidget* listBox) {
    for (int i = 0; i < listBox->count(); ++i)
        if (listBox->item(i)->isSelected())
            return i;
    return -1;
}

namespace {

void SetBoldMark(QAction* menuItem, bool on) {
    QFont font = menuItem->font();
    font.setBold(on);
    menuItem->setFont(font);
}

} // namespace

// True for an entry of a context menu or a deeper submenu; false for one in a menu bar, in a menu
// dropped straight from a bar, in no menu, or when styles are off.
bool IsStyledPopupMenuItem(QAction* menuItem) {
    if (!StyleServices().Enabled())
        return false;
    QWidget* menu = ContainerOf(menuItem);
    if (!menu || qobject_cast<QMenuBar*>(menu))
        return false;
    // The cast holds because ContainerOf returns just menus and menu bars, and bars were turned
    // away above. A context menu has no owner; the null then makes the result true.
    QWidget* owner = ContainerOf(static_cast<QMenu*>(menu)->menuAction());
    return !qobject_cast<QMenuBar*>(owner);
}

// Ticking a styled entry clears the tick and the bold mark of the other checkable entries in its
// menu, across separators as well. Unticking leaves the others alone, and so does the plain bold
// mark used for unstyled entries.
void SetMenuItemExclusive(QAction* menuItem, bool on) {
    if (IsStyledPopupMenuItem(menuItem)) {
        menuItem->setCheckable(true);
        menuItem->setChecked(on);
        if (on)
            for (QAction* other : ContainerOf(menuItem)->actions())
                if (other != menuItem && other->isCheckable()) {
                    other->setChecked(false);
                    SetBoldMark(other, false);
                }
        // The style draws no tick beside an entry's icon: the bold mark shows it there.
        SetBoldMark(menuItem, on && !menuItem->icon().isNull());
        return;
    }
    SetBoldMark(menuItem, on);
}

void SetButtonEnabled(QAbstractButton* button, bool enabled) { button->setEnabled(enabled); }

// Searches the whole tree below the control, itself included, by object parentage; a child that is
// a window of its own therefore counts too.
bool HasChildWithHandle(QWidget* control, QWidget* handle) {
    if (!control || !handle)
        return false;
    if (control == handle)
        return true;
    for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (HasChildWithHandle(child, handle))
            return true;
    return false;
}

int ControlAfterRight(QWidget* control, int gap) { return control->x() + control->width() + gap; }

int ControlAfterBottom(QWidget* control, int gap) { return control->y() + control->height() + gap; }

QRect GetControlRectInForm(QWidget* control) {
    QPoint origin;
    // Adds up positions until the window, whose own screen position is left out. A button at 5,6
    // in a panel at 10,20 gives 15,26; a window gives 0,0.
    for (QWidget* widget = control; widget && !widget->isWindow(); widget = widget->parentWidget())
        origin += widget->pos();
    return {origin, control->size()};
}

// Starts at the parent, so a window passed in yields the window that owns it, or nullptr.
// Following QObject parents lets it work for actions and timers as well.
QWidget* GetOwnerForm(QObject* control) {
    for (QObject* owner = control ? control->parent() : nullptr; owner; owner = owner->parent())
        if (auto* widget = qobject_cast<QWidget*>(owner); widget && widget->isWindow())
            return widget;
    return nullptr;
}

QPoint GetControlBottomLeftOnScreen(QWidget* control) {
    const QPoint bottomLeft(control->x(), control->y() + control->height());
    // A position is relative to the parent, so the parent does the mapping; without a parent it is
    // already in screen coordinates.
    return control->parentWidget() ? control->parentWidget()->mapToGlobal(bottomLeft) : bottomLeft;
}

QRect GetScrollBoxScreenRect(QScrollArea* scrollBox) {
    const QPoint topLeft = scrollBox->parentWidget() ? scrollBox->parentWidget()->mapToGlobal(scrollBox->pos())
                                                     : scrollBox->pos();
    return {topLeft, scrollBox->size()};
}

// The buttons stay in place; just the repainting is held back until ReattachToolBarButtons, which
// must follow or the bar stays frozen.
void DetachToolBarButtons(QToolBar* toolBar) { toolBar->setUpdatesEnabled(false); }

void ReattachToolBarButtons(QToolBar* toolBar) {
    toolBar->setUpdatesEnabled(true);
    toolBar->update();
}

QProgressBar* CreateProgressBarInStatusBar(QStatusBar* statusBar, int panelIndex) {
    QList<QWidget*> panels;
    // Size grips and bars made by earlier calls are left out, otherwise a second call would count
    // them as panels and shift the index.
    for (QWidget* child : statusBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QSizeGrip*>(child) && !child->property(ProgressBarMark).toBool())
            panels.append(child);
    int left = 0;
    // One pixel is allowed between panels: widths 100, 80 and 120 with index 2 give a left edge of
    // 182 and a bar 116 wide. An index outside the panels gives a bar of zero width.
    for (int i = 0; i < panelIndex && i < panels.size(); ++i)
        left += panels[i]->width() + 1;
    const int panelWidth = panelIndex >= 0 && panelIndex < panels.size() ? panels[panelIndex]->width() : 0;
    auto* bar = new QProgressBar(statusBar);
    bar->setProperty(ProgressBarMark, true);
    bar->setGeometry(left, 2, qMax(0, panelWidth - 4), qMax(0, statusBar->height() - 2));
    bar->setVisible(true);
    return bar;
}

QWidget* GetActiveFormHandle() { return QApplication::activeWindow(); }

QString GetCurrentImageFileName() {
    // The first form that offers a non-empty name wins; hidden windows are asked too, since the
    // list contains them.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* form = dynamic_cast<IDBForm*>(widget);
        if (!form)
            continue;
        if (auto* source = form->QueryInterface<ICurrentImageSource>()) {
            const QString fileName = source->GetCurrentImageFileName();
            if (!fileName.isEmpty())
                return fileName;
        }
    }
    return {};
}

void DrawLogListItem(QListWidget* listBox, QPainter& painter, int index, const QRect& rect, bool selected,
                     const QList<int>& kinds, const TSIImageList& icons, bool showProgress, TZvProgress* progress,
                     const QStringList& infos) {
    const TColor brush = selected ? Theme().GetListSelectedColor() : Theme().GetListColor();
    const TColor font = selected ? Theme().GetListSelectedFontColor() : Theme().GetListFontColor();
    painter.save();
    painter.setPen(ToQColor(brush));
    painter.fillRect(rect, ToQColor(brush));
    painter.setPen(ToQColor(font));
    // The row may lie beyond the end of the list, kinds or infos; each is checked by itself, so a
    // missing entry leaves that part blank or plain.
    QString text = listBox && index >= 0 && index < listBox->count() ? listBox->item(index)->text() : QString();
    const QString info = index >= 0 && index < infos.size() ? infos[index] : QString();
    const int kind = index >= 0 && index < kinds.size() ? kinds[index] : 0;

    QFont plain = listBox ? listBox->font() : painter.font();
    QFont bold = plain;
    bold.setBold(true);
    // One fixed text sets the line step, so captions advance by the same height whatever letters
    // they hold.
    const int h = QFontMetrics(plain).boundingRect(QStringLiteral("Iy")).height();
    int x = rect.left(), y = rect.top();
    const int right = rect.x() + rect.width();
    auto drawIcon = [&](int icon) {
        icons.Draw(icon, painter, x, y, true);
        x += 20;
    };
    // Takes the rest of the line from the current x and moves y below it. An icon drawn before the
    // band therefore shares its line, while one drawn after it lands on the next.
    auto openBand = [&]() {
        const QRect band(x, y, qMax(0, right - x), h);
        y += h;
        return band;
    };
    auto writeBold = [&](const QRect& band, const QString& caption) {
        painter.setFont(bold);
        painter.drawText(band, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
        painter.setFont(plain);
        return QFontMetrics(bold).horizontalAdvance(caption);
    };

    if (index == 0 && progress) {
        drawIcon(4);
        const QRect band = openBand();
        const int captionWidth = writeBold(band, LogCaption("Executing"));
        if (showProgress) {
            // The caller's progress object is changed, not copied: its text is cleared and its
            // size set before it is painted into the row.
            progress->SetText(QString());
            const int scroll = listBox && listBox->horizontalScrollBar() ? listBox->horizontalScrollBar()->maximum() : 0;
            progress->resize(qMax(0, rect.width() - captionWidth - scroll - 10), h);
            progress->DrawTo(painter, captionWidth + band.left() + 10, band.top());
        }
    }
    switch (kind) {
    case LOG_LINE_INFO:
    case LOG_LINE_DONE:
        if (!info.isEmpty())
            writeBold(openBand(), info);
        drawIcon(kind == LOG_LINE_INFO ? 0 : 5);
        break;
    case LOG_LINE_PROGRESS:
        writeBold(openBand(), info);
        drawIcon(6);
        // The bold line has already said everything for this kind, so the final text drawing must
        // find nothing.
        text.clear();
        break;
    case LOG_LINE_PLAIN_INFO:
        if (!info.isEmpty()) {
            x += 10;
            writeBold(openBand(), info);
        }
        icons.Draw(3, painter, x + 10, y, true);
        x += 30;
        break;
    case LOG_LINE_WARNING:
        // With the row at 0,0 and h 16, the icon stands at 0,0, the caption at 20,0 and the text
        // at 20,16, under the caption.
        drawIcon(2);
        writeBold(openBand(), LogCaption("Warning"));
        break;
    case LOG_LINE_ERROR:
        drawIcon(1);
        writeBold(openBand(), LogCaption("Error"));
        break;
    default:
        break;
    }
    painter.setFont(plain);
    // The text gets what is left right of x and below y; both sizes stop at zero when the captions
    // have used up the row.
    painter.drawText(QRect(x, y, qMax(0, right - x), qMax(0, rect.y() + rect.height() - y)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    painter.restore();
}
