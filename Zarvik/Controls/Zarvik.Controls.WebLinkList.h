#pragma once
// A scroll area that flows links and info labels into lines, left to right, breaking a line where
// the next element would pass the right edge or after an element added with the new-line flag.
// The layout itself is a pure routine. Under a style the list does not fill its background, so its
// parent shows through; under the system look it fills with Color. GUI thread only.

#include "uColor.h"

#include <QRect>
#include <QScrollArea>

#include <vector>

namespace Zarvik {

class TWebLink;

// One element as the layout sees it.
struct TWebLinkListElement {
    QSize Size;
    bool NewLineAfter = false; // the next element starts a new line
    bool IsLabel = false;      // an info label: no VerticalIncrement below its line
};

struct TWebLinkListLayoutParams {
    int AvailableWidth = 0;
    int PaddingLeft = 0;
    int PaddingTop = 0;
    int HorizontalIncrement = 0; // after every element
    int VerticalIncrement = 0;   // below every line not ended by a label
    bool HorCenter = false;
};

// The elements' rectangles by two passes: the first records where each line ends (PaddingLeft and
// the trailing increment included), the second places, centring lines on those ends when asked.
// The first element never breaks; a line is as high as the element that ends it.
std::vector<QRect> LayoutWebLinkList(const std::vector<TWebLinkListElement>& elements,
                                     const TWebLinkListLayoutParams& params);

class TWebLinkList : public QScrollArea {
    Q_OBJECT
    Q_PROPERTY(uint Color READ Color WRITE SetColor)
public:
    explicit TWebLinkList(QWidget* parent = nullptr);

    // Setting any of the five numbers lays the list out again.
    int VerticalIncrement() const { return FParams.VerticalIncrement; }
    void SetVerticalIncrement(int value);
    int HorizontalIncrement() const { return FParams.HorizontalIncrement; }
    void SetHorizontalIncrement(int value);
    int LineHeight() const { return FLineHeight; } // kept only: the layout does not read it
    void SetLineHeight(int value);
    int PaddingTop() const { return FParams.PaddingTop; }
    void SetPaddingTop(int value);
    int PaddingLeft() const { return FParams.PaddingLeft; }
    void SetPaddingLeft(int value);
    bool HorCenter() const { return FParams.HorCenter; }
    void SetHorCenter(bool value) { FParams.HorCenter = value; }
    QString TagEx() const { return FTagEx; }
    void SetTagEx(const QString& value) { FTagEx = value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor value);

    // The list takes the control over; call ReallignList after adding.
    void AddControl(QWidget* control, bool newLine);
    TWebLink* AddLink(bool newLine);
    // Frees every element (after the current event, so a link may clear the list it sits in).
    void Clear();
    const std::vector<QWidget*>& Elements() const { return FElements; }
    void ReallignList();
    // The height becomes the smaller of maxHeight and the content's height.
    void AutoHeight(int maxHeight);
    // The widget is the list (or its viewport) or one of its elements.
    bool HasHandle(const QWidget* widget) const;
    // For owners' wheel handlers: scrolls by the application's wheel lines when the widget under
    // the cursor is the list's, and sets handled.
    void PerformMouseWheel(int wheelDelta, bool& handled);
    void PerformMouseWheel(int wheelDelta, bool& handled, const QWidget* underCursor);

    // The width lines may fill: the scroll bar's is left out while it shows.
    int AvailableWidth() const;

    // A wheel that reaches the list moves it by this many pixels, forward = up.
    static constexpr int WheelStep = 2;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void ApplyLook();
    void SetAndRealign(int& field, int value);

    QWidget* FContent;
    std::vector<QWidget*> FElements;
    std::vector<QWidget*> FLineBreaks;
    TWebLinkListLayoutParams FParams;
    int FLineHeight = 0;
    QString FTagEx;
    TColor FColor = clBtnFace;
    bool FLayingOut = false;
};

} // namespace Zarvik
