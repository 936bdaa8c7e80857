#pragma once
// Styles for the tests of styled controls: the program's own dark style, a style whose every role
// has a colour of its own, and a scope that makes a style active for one test.

#include "Zarvik.Controls.StyleServices.h"

#include <QFile>

inline QString BuiltInDarkSheet() {
    QFile file(QStringLiteral(":/Styles/LumoriaDark.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Role i of the colours is 0x100000 + i, of the text colours 0x200000 + i, of the panel 0x400000 + i;
// system colour k is 0x300000 + k.
inline TColor DistinctColor(Zarvik::TStyleColor role) {
    return 0x100000u + TColor(role);
}
inline TColor DistinctColor(Zarvik::TStyleFont role) {
    return 0x200000u + TColor(role);
}
inline TColor DistinctColor(Zarvik::TPanelColor role) {
    return 0x400000u + TColor(role);
}
inline TColor DistinctSystemColor(TColor systemColor) {
    return 0x300000u + (systemColor & 0xFFu);
}

inline Zarvik::TStyleDefinition DistinctTestStyle() {
    Zarvik::TStyleDefinition style;
    style.Name = QStringLiteral("Distinct");
    for (int i = 0; i < Zarvik::StyleColorCount; ++i)
        style.Colors[i] = DistinctColor(Zarvik::TStyleColor(i));
    for (int i = 0; i < Zarvik::StyleFontCount; ++i)
        style.Fonts[i] = DistinctColor(Zarvik::TStyleFont(i));
    for (int i = 0; i < Zarvik::PanelColorCount; ++i)
        style.Panel[i] = DistinctColor(Zarvik::TPanelColor(i));
    for (TColor k = 0; k <= 30; ++k)
        style.SystemColors[clSystemColor | k] = DistinctSystemColor(clSystemColor | k);
    return style;
}

// The dark style, read through Qt's parser.
inline Zarvik::TStyleDefinition DarkTestStyle() {
    return Zarvik::ParseStyleSheet(BuiltInDarkSheet()).value_or(Zarvik::TStyleDefinition{});
}

class TActiveStyleScope {
public:
    explicit TActiveStyleScope(Zarvik::TStyleDefinition style) {
        Zarvik::StyleServices().SetActiveStyle(
            std::make_shared<const Zarvik::TStyleDefinition>(std::move(style)));
    }
    ~TActiveStyleScope() { Zarvik::StyleServices().SetSystemLook(); }
    TActiveStyleScope(const TActiveStyleScope&) = delete;
    TActiveStyleScope& operator=(const TActiveStyleScope&) = delete;
};
