/*
 * Flows child widgets into lines inside a scroll area. Elements are kept in the order they were
 * added, and a second list of pointers marks those that end a line. ReallignList is the centre: it
 * re-renders the links, hands every element's size to the pure LayoutWebLinkList, then applies the
 * rectangles and sizes the content widget, which sets the scroll range. Resizes and the setters
 * that go through SetAndRealign call it on their own, while adding or clearing elements leaves it
 * to the caller. Colours take a separate path through ApplyLook, which also runs whenever the
 * style changes.
 */
#include "Zarvik.Controls.WebLinkList.h"

#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WebLink.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

namespace Zarvik {

std::vector<QRect> LayoutWebLinkList(const std::vector<TWebLinkListElement>& elements,
                                     const TWebLinkListLayoutParams& params) {
    std::vector<int> lineEnds;
    std::vector<QRect> rects(elements.size());
    for (const bool measuring : {true, false}) {
        int x = params.PaddingLeft;
        int y = params.PaddingTop;
        std::size_t line = 0;
        const TWebLinkListElement* previous = nullptr;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const TWebLinkListElement& element = elements[i];
            const int width = element.Size.width();
            // The trailing increment counts towards the width, so an element that would fit
            // without it still moves to the next line.
            if (previous &&
                (x + width + params.HorizontalIncrement > params.AvailableWidth || previous->NewLineAfter)) {
                if (measuring)
                    lineEnds.push_back(x);
                x = params.PaddingLeft;
                y += previous->Size.height() + (previous->IsLabel ? 0 : params.VerticalIncrement);
                ++line;
            }
            if (!measuring) {
                // Half the available width less half the line's end: for the line ending at 90 of
                // 100 the offset is 50 − 45 = 5.
                const int offset = params.HorCenter ? params.AvailableWidth / 2 - lineEnds[line] / 2 : 0;
                rects[i] = QRect(QPoint(x + offset, y), element.Size);
            }
            x += width + params.HorizontalIncrement;
            previous = &element;
        }
        // The last line has no break after it, so its end is recorded here; without it the placing
        // pass would read past lineEnds when centring.
        if (measuring)
            lineEnds.push_back(x);
    }
    return rects;
}

TWebLinkList::TWebLinkList(QWidget* parent) : QScrollArea(parent), FContent(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setWidget(FContent);
    viewport()->setBackgroundRole(QPalette::Window);
    // Must follow setWidget, which turns the content's background filling on; ApplyLook then
    // decides it by the style.
    ApplyLook();
    connect(&StyleServices(), &TStyleServices::StyleChanged, this, &TWebLinkList::ApplyLook);
}

void TWebLinkList::SetAndRealign(int& field, int value) {
    field = value;
    ReallignList();
}

void TWebLinkList::SetVerticalIncrement(int value) {
    SetAndRealign(FParams.VerticalIncrement, value);
}

void TWebLinkList::SetHorizontalIncrement(int value) {
    SetAndRealign(FParams.HorizontalIncrement, value);
}

void TWebLinkList::SetLineHeight(int value) {
    SetAndRealign(FLineHeight, value);
}

void TWebLinkList::SetPaddingTop(int value) {
    SetAndRealign(FParams.PaddingTop, value);
}

void TWebLinkList::SetPaddingLeft(int value) {
    SetAndRealign(FParams.PaddingLeft, value);
}

void TWebLinkList::SetColor(TColor value) {
    FColor = value;
    ApplyLook();
}

void TWebLinkList::ApplyLook() {
    // Under a style the parent shows through, and an element that shows what lies under it gets
    // the style's window colour; without one the list fills with Color.
    const bool fill = !StyleServices().Enabled();
    for (QWidget* widget : {viewport(), FContent}) {
        if (fill) {
            QPalette own = palette();
            own.setColor(QPalette::Window, ToQColor(FColor));
            widget->setPalette(own);
        } else {
            widget->setPalette(QPalette());
        }
        widget->setAutoFillBackground(fill);
    }
}

// setParent hides a widget, hence the show. The size is not read here, only in ReallignList, so
// the control may still change until then.
void TWebLinkList::AddControl(QWidget* control, bool newLine) {
    control->setParent(FContent);
    control->show();
    FElements.push_back(control);
    if (newLine)
        FLineBreaks.push_back(control);
}

TWebLink* TWebLinkList::AddLink(bool newLine) {
    auto* link = new TWebLink(FContent);
    link->SetParentColor(true);
    AddControl(link, newLine);
    return link;
}

// Hiding takes the elements off the screen at once, while deletion waits for the event loop. Both
// lists are emptied together, so no later layout touches a dying widget. The content keeps its
// size until the next ReallignList.
void TWebLinkList::Clear() {
    for (QWidget* element : FElements) {
        element->hide();
        element->deleteLater();
    }
    FElements.clear();
    FLineBreaks.clear();
}

int TWebLinkList::AvailableWidth() const {
    int width = viewport()->width();
    if (!isVisible()) {
        // Not laid out by Qt yet: the client width less the bar's while it shows.
        width = this->width() - 2 * frameWidth();
        if (verticalScrollBar()->isVisibleTo(this))
            width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    }
    return width;
}

void TWebLinkList::ReallignList() {
    // Resizing the content can show or hide a scroll bar, which resizes the list's viewport and
    // leads back here through resizeEvent. The nested call returns, and the running pass keeps the
    // width it started with.
    if (FLayingOut)
        return;
    FLayingOut = true;
    // Clears the flag and turns updates back on however the function is left, so an exception
    // cannot leave the list frozen.
    struct TRestore {
        TWebLinkList* List;
        ~TRestore() {
            List->FLayingOut = false;
            List->FContent->setUpdatesEnabled(true);
        }
    } restore{this};
    FContent->setUpdatesEnabled(false);
    // Each layout scrolls the list back to its top.
    verticalScrollBar()->setValue(0);

    TWebLinkListLayoutParams params = FParams;
    params.AvailableWidth = AvailableWidth();
    std::vector<TWebLinkListElement> elements;
    elements.reserve(FElements.size());
    for (QWidget* element : FElements) {
        // A link's size depends on its rendering, and only a forced refresh measures one that has
        // not been painted yet. It has to come before size() is read below.
        if (auto* link = qobject_cast<TWebLink*>(element))
            link->RefreshBuffer(true);
        const bool newLine = std::find(FLineBreaks.begin(), FLineBreaks.end(), element) != FLineBreaks.end();
        elements.push_back({element->size(), newLine, qobject_cast<QLabel*>(element) != nullptr});
    }
    const std::vector<QRect> rects = LayoutWebLinkList(elements, params);
    // A default QRect is null, with right and bottom at −1: uniting it with the first rectangle
    // gives that rectangle, and an empty list ends as a 0 by 0 content.
    QRect bounds;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        FElements[i]->setGeometry(rects[i]);
        bounds |= rects[i];
    }
    // The scroll range follows the placed elements.
    FContent->resize(std::max(bounds.right() + 1, 0), std::max(bounds.bottom() + 1, 0));
}

// Uses the content height of the last ReallignList, so lay out first. Content 120 high with
// maxHeight 80 gives 80, plus the frame on both sides.
void TWebLinkList::AutoHeight(int maxHeight) {
    const int range = FContent->height();
    resize(width(), std::min(maxHeight, range) + 2 * frameWidth());
}

bool TWebLinkList::HasHandle(const QWidget* widget) const {
    if (!widget)
        return false;
    if (widget == this || widget == viewport() || widget == FContent)
        return true;
    // Only the elements themselves are compared; a child widget inside an element does not count.
    return std::find(FElements.begin(), FElements.end(), widget) != FElements.end();
}

void TWebLinkList::PerformMouseWheel(int wheelDelta, bool& handled) {
    PerformMouseWheel(wheelDelta, handled, QApplication::widgetAt(QCursor::pos()));
}

void TWebLinkList::PerformMouseWheel(int wheelDelta, bool& handled, const QWidget* underCursor) {
    // handled stays as the caller set it, so the owner can offer the wheel to something else.
    if (!HasHandle(underCursor))
        return;
    handled = true;
    // Only the sign of the delta matters, not its size, and zero counts as up.
    const auto action =
        wheelDelta < 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub;
    for (int i = 0; i < QApplication::wheelScrollLines(); ++i)
        verticalScrollBar()->triggerAction(action);
}

void TWebLinkList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    ReallignList();
}

void TWebLinkList::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    // Each element takes the list's state, which overwrites one it was given on its own.
    if (event->type() == QEvent::EnabledChange)
        for (QWidget* element : FElements)
            element->setEnabled(isEnabled());
}

void TWebLinkList::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (delta > 0 ? -WheelStep : WheelStep));
    // Accepted even at the end of the range, so the wheel does not pass on to the parent and
    // scroll that instead.
    event->accept();
}

} // namespace Zarvik
