#pragma once
// A line edit that shows a greyed hint (the watermark) while it is empty, focused or not. The
// watermark is the edit's placeholder text; its colour is the mix of the edit's background and text
// colours, fainter again while the edit is disabled, and it is drawn at normal weight. The edit
// keeps the style's edit colours through TEditStyleHookColor. GUI thread only.

#include "uColor.h"
#include "uEditStyleHookColor.h"

#include <QFont>
#include <QLineEdit>

namespace Zarvik {

// Per channel (a + b) shr 1 of the two colours, system colours resolved first.
TColor MixColors(TColor a, TColor b);
// The background and text colours a watermark is mixed from: the style's edit colours when a style
// is active and `styleApplies`, else the control's own.
TEditColors WatermarkBaseColors(bool styleApplies, TColor color, TColor fontColor);
// The watermark's colour: the mix of both, mixed once more with the background while disabled.
TColor WatermarkColor(TEditColors base, bool disabled);

class TWatermarkedEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TWatermarkedEdit(QWidget* parent = nullptr);

    QString WatermarkText() const { return FWatermarkText; }
    void SetWatermarkText(const QString& value);
    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
    // The edit's own colours; the style's replace them while a style is active and Color is clWindow.
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value);
    // The font set on the edit; while the edit is empty it shows at normal weight.
    QFont TextFont() const { return FTextFont; }

    // What the watermark is drawn in now (enabled, disabled).
    TColor WatermarkColorNow(bool disabled) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateColors();
    void UpdateFont();

    QString FWatermarkText;
    TColor FColor = clWindow;
    TColor FFontColor = clWindowText;
    QFont FTextFont;
    bool FSettingFont = false;
    TEditStyleHookColor* FHook = nullptr;
};

} // namespace Zarvik
