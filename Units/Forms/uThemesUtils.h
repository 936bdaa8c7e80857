#pragma once
// The colours the program draws its own controls in, by role: the active style's when one is
// enabled, the fixed system colour otherwise (unresolved: ColorToRGB gives its value). Any thread.

#include "uColor.h"

class TDatabaseTheme {
public:
    TColor GetEditColor() const;
    TColor GetGradientFromColor() const;
    TColor GetGradientToColor() const;
    TColor GetGradientTextColor() const;
    TColor GetHighlightColor() const;
    TColor GetHighlightTextColor() const;
    TColor GetListColor() const;
    TColor GetListFontColor() const;
    TColor GetListSelectedFontColor() const;
    TColor GetListSelectedColor() const;
    TColor GetListViewColor() const;
    TColor GetListViewFontColor() const;
    TColor GetMenuColor() const;
    TColor GetPanelColor() const;
    TColor GetPanelFontColor() const;
    TColor GetWindowColor() const;
    TColor GetWindowTextColor() const;
    // White without a style.
    TColor GetSystemWindowColor() const;
};

// The one theme, made on first use.
const TDatabaseTheme& Theme();
