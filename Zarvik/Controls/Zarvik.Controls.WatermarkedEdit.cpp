/*
 * Keeps the placeholder text of a line edit in step with its colours and font. The free functions
 * choose a background and a text colour and mix them; UpdateColors writes the result into the
 * palette, and UpdateFont sets the weight by whether there is text. Setting a palette or font
 * raises change events that come back through changeEvent, so both methods stop when nothing would
 * differ.
 */
#include "Zarvik.Controls.WatermarkedEdit.h"

#include "Zarvik.Controls.StyleServices.h"

#include <QEvent>

namespace Zarvik {

TColor MixColors(TColor a, TColor b) {
    const TColor x = ColorToRGB(a), y = ColorToRGB(b);
    // The sum is taken in unsigned, so it cannot wrap at 8 bits, and halving rounds down: 255 and
    // 0 give 127.
    const auto mix = [](uint8_t p, uint8_t q) { return TColor((unsigned(p) + unsigned(q)) >> 1); };
    return mix(GetRValue(x), GetRValue(y)) | (mix(GetGValue(x), GetGValue(y)) << 8) |
           (mix(GetBValue(x), GetBValue(y)) << 16);
}

TEditColors WatermarkBaseColors(bool styleApplies, TColor color, TColor fontColor) {
    const TStyleServices& services = StyleServices();
    if (styleApplies && services.Enabled())
        return {services.GetStyleColor(TStyleColor::scEdit),
                services.GetStyleFontColor(TStyleFont::sfEditBoxTextNormal)};
    return {color, fontColor};
}

TColor WatermarkColor(TEditColors base, bool disabled) {
    // Black text on white gives 127 per channel; disabled, that is mixed with 255 again and
    // becomes 191, nearer to the background.
    const TColor watermark = MixColors(base.Background, base.Text);
    return disabled ? MixColors(base.Background, watermark) : watermark;
}

TWatermarkedEdit::TWatermarkedEdit(QWidget* parent) : QLineEdit(parent), FTextFont(font()) {
    FHook = TEditStyleHookColor::Attach(this, {FColor, FFontColor});
    connect(this, &QLineEdit::textChanged, this, &TWatermarkedEdit::UpdateFont);
    connect(&StyleServices(), &TStyleServices::StyleChanged, this, &TWatermarkedEdit::UpdateColors);
    UpdateColors();
}

void TWatermarkedEdit::SetWatermarkText(const QString& value) {
    FWatermarkText = value;
    setPlaceholderText(value);
}

void TWatermarkedEdit::SetColor(TColor value) {
    FColor = value;
    FHook->SetOwnColors({FColor, FFontColor});
    UpdateColors();
}

void TWatermarkedEdit::SetFontColor(TColor value) {
    FFontColor = value;
    FHook->SetOwnColors({FColor, FFontColor});
    UpdateColors();
}

TColor TWatermarkedEdit::WatermarkColorNow(bool disabled) const {
    return WatermarkColor(WatermarkBaseColors(FColor == clWindow, FColor, FFontColor), disabled);
}

void TWatermarkedEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // The font UpdateFont sets itself is not stored. Otherwise the normal weight shown while empty
    // would replace a bold FTextFont and stay after typing.
    if (event->type() == QEvent::FontChange && !FSettingFont) {
        FTextFont = font();
        UpdateFont();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The hook's sheet gives the placeholder the half-transparent text colour: ours go back on top.
        UpdateColors();
    }
}

void TWatermarkedEdit::UpdateColors() {
    QPalette palette = this->palette();
    const QColor normal = ToQColor(WatermarkColorNow(false));
    const QColor faint = ToQColor(WatermarkColorNow(true));
    // setPalette raises a PaletteChange, which changeEvent answers by calling this method again;
    // the comparison ends that loop on the second pass.
    if (palette.color(QPalette::Active, QPalette::PlaceholderText) == normal &&
        palette.color(QPalette::Inactive, QPalette::PlaceholderText) == normal &&
        palette.color(QPalette::Disabled, QPalette::PlaceholderText) == faint)
        return;
    palette.setColor(QPalette::Active, QPalette::PlaceholderText, normal);
    palette.setColor(QPalette::Inactive, QPalette::PlaceholderText, normal);
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, faint);
    setPalette(palette);
}

void TWatermarkedEdit::UpdateFont() {
    QFont shown = FTextFont;
    // Only the watermark is seen while empty, and it is drawn at normal weight.
    if (text().isEmpty())
        shown.setWeight(QFont::Normal);
    if (shown == font())
        return;
    FSettingFont = true;
    setFont(shown);
    FSettingFont = false;
}

} // namespace Zarvik
