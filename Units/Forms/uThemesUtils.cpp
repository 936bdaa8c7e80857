/*
 * Answers which colour a part of the user interface should have. Each getter pairs a role of the
 * active style with a fallback colour, and one of three helpers picks the style's colour while
 * styles are enabled, else the fallback. Nothing is cached: the check and the lookup are repeated
 * at every call.
 */
#include "uThemesUtils.h"

#include "Zarvik.Controls.StyleServices.h"

using Zarvik::StyleServices;
using Zarvik::TStyleColor;
using Zarvik::TStyleFont;

namespace {

TColor StyleOr(TStyleColor role, TColor system) {
    return StyleServices().Enabled() ? StyleServices().GetStyleColor(role) : system;
}

TColor FontOr(TStyleFont role, TColor system) {
    return StyleServices().Enabled() ? StyleServices().GetStyleFontColor(role) : system;
}

// The first colour is a key that the style translates into its own; the second is returned
// untranslated when styles are off. The two need not be equal.
TColor SystemOr(TColor styleSystem, TColor system) {
    return StyleServices().Enabled() ? StyleServices().GetSystemColor(styleSystem) : system;
}

} // namespace

TColor TDatabaseTheme::GetEditColor() const {
    return StyleOr(TStyleColor::scEdit, clWindow);
}

TColor TDatabaseTheme::GetGradientFromColor() const {
    return StyleOr(TStyleColor::scGenericGradientBase, clGradientActiveCaption);
}

TColor TDatabaseTheme::GetGradientToColor() const {
    return StyleOr(TStyleColor::scGenericGradientEnd, clGradientInactiveCaption);
}

TColor TDatabaseTheme::GetGradientTextColor() const {
    return FontOr(TStyleFont::sfWindowTextNormal, clWindowText);
}

TColor TDatabaseTheme::GetHighlightColor() const {
    return SystemOr(clHighlight, clHighlight);
}

TColor TDatabaseTheme::GetHighlightTextColor() const {
    return SystemOr(clHighlightText, clHighlightText);
}

TColor TDatabaseTheme::GetListColor() const {
    return StyleOr(TStyleColor::scListBox, clWindow);
}

TColor TDatabaseTheme::GetListFontColor() const {
    return FontOr(TStyleFont::sfListItemTextNormal, clWindowText);
}

// Drawn over GetListSelectedColor, so the two fallbacks form the system's highlight pair; change
// them together to keep selected text readable.
TColor TDatabaseTheme::GetListSelectedFontColor() const {
    return FontOr(TStyleFont::sfListItemTextSelected, clHighlightText);
}

TColor TDatabaseTheme::GetListSelectedColor() const {
    return SystemOr(clHighlight, clHighlight);
}

TColor TDatabaseTheme::GetListViewColor() const {
    return StyleOr(TStyleColor::scListView, clWindow);
}

TColor TDatabaseTheme::GetListViewFontColor() const {
    return FontOr(TStyleFont::sfListItemTextNormal, clWindowText);
}

// Shares the style role of GetWindowColor, so the two differ only with styles off.
TColor TDatabaseTheme::GetMenuColor() const {
    return StyleOr(TStyleColor::scWindow, clMenu);
}

TColor TDatabaseTheme::GetPanelColor() const {
    return StyleOr(TStyleColor::scPanel, clBtnFace);
}

TColor TDatabaseTheme::GetPanelFontColor() const {
    return FontOr(TStyleFont::sfPanelTextNormal, clWindowText);
}

TColor TDatabaseTheme::GetWindowColor() const {
    return StyleOr(TStyleColor::scWindow, clWindow);
}

TColor TDatabaseTheme::GetWindowTextColor() const {
    return FontOr(TStyleFont::sfWindowTextNormal, clWindowText);
}

// The one getter here whose key and fallback differ: with styles off it gives plain white,
// whatever window colour the desktop uses, unlike GetWindowColor.
TColor TDatabaseTheme::GetSystemWindowColor() const {
    return SystemOr(clWindow, clWhite);
}

// Built on the first call, which C++ makes thread-safe, so it can be used even while other static
// objects are being initialised.
const TDatabaseTheme& Theme() {
    static const TDatabaseTheme theme;
    return theme;
}
