#pragma once
// A plain-text memo that shows a greyed hint (the watermark) while it is empty and not focused:
// centred and word-wrapped over the viewport, in the mix of the background and text colours.
// GUI thread only.

#include "uColor.h"

#include <QPlainTextEdit>

namespace Zarvik {

class TWatermarkedMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TWatermarkedMemo(QWidget* parent = nullptr);

    QString WatermarkText() const { return FWatermarkText; }
    void SetWatermarkText(const QString& value);
    // The memo's own colours, used while no style is active.
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value);

    // Whether the next paint shows the watermark.
    bool ShowsWatermark() const;
    TColor WatermarkColorNow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ApplyOwnColors();

    QString FWatermarkText;
    TColor FColor = clWindow;
    TColor FFontColor = clWindowText;
    bool FEmpty = true; // refreshed on every change and when the focus leaves
};

} // namespace Zarvik
