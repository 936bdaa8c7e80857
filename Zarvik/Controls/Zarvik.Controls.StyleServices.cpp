/*
 * Parses style sheets into style definitions, answers colour queries from the active one and puts
 * it on the whole application. Parsing polishes a hidden probe widget with the sheet and copies
 * its properties into a definition. The service keeps the active definition behind a lock as a
 * shared pointer; a query takes a copy of that pointer and goes from the role's own colour to its
 * system fallback. Activating a style stores it first, then sets Qt style, palette and sheet, and
 * emits StyleChanged last, so receivers already read the new colours.
 */
#include "Zarvik.Controls.StyleServices.h"

#include "Zarvik.Controls.StyleInfo.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace Zarvik {

namespace {

// Combines the system-colour marker with an index, the reverse of what SystemColorName takes
// apart.
constexpr TColor SystemColor(int index) {
    return clSystemColor | TColor(index);
}

// The numbers are positions in SystemColorNames below: 7, 17 and 18 hold these same names.
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);

// By system colour index; the unused index 25 has no name.
const std::array<const char*, 31> SystemColorNames = {"clScrollBar",
                                                      "clBackground",
                                                      "clActiveCaption",
                                                      "clInactiveCaption",
                                                      "clMenu",
                                                      "clWindow",
                                                      "clWindowFrame",
                                                      "clMenuText",
                                                      "clWindowText",
                                                      "clCaptionText",
                                                      "clActiveBorder",
                                                      "clInactiveBorder",
                                                      "clAppWorkSpace",
                                                      "clHighlight",
                                                      "clHighlightText",
                                                      "clBtnFace",
                                                      "clBtnShadow",
                                                      "clGrayText",
                                                      "clBtnText",
                                                      "clInactiveCaptionText",
                                                      "clBtnHighlight",
                                                      "cl3DDkShadow",
                                                      "cl3DLight",
                                                      "clInfoText",
                                                      "clInfoBk",
                                                      "",
                                                      "clHotLight",
                                                      "clGradientActiveCaption",
                                                      "clGradientInactiveCaption",
                                                      "clMenuHighlight",
                                                      "clMenuBar"};

// Name doubles as the probe's property name. Fallback is a system colour code, not a final colour,
// so the active style can still replace it.
struct TColorRole {
    const char* Name;
    TColor Fallback;
};

// Indexed by the numeric value of TStyleColor, as is the Colors array of a definition, so the
// entries must keep the enumeration's order.
const std::array<TColorRole, StyleColorCount> ColorRoles = {{
    {"scComboBox", clWindow},
    {"scEdit", clWindow},
    {"scEditDisabled", clBtnFace},
    {"scGenericGradientBase", clGradientActiveCaption},
    {"scGenericGradientEnd", clGradientInactiveCaption},
    {"scListBox", clWindow},
    {"scListView", clWindow},
    {"scPanel", clBtnFace},
    {"scWindow", clWindow},
}};

// Same rule as above, for TStyleFont and the Fonts array.
const std::array<TColorRole, StyleFontCount> FontRoles = {{
    {"sfButtonTextFocused", clBtnText},
    {"sfCheckBoxTextHot", clWindowText},
    {"sfCheckBoxTextNormal", clWindowText},
    {"sfComboBoxItemDisabled", clGrayText},
    {"sfComboBoxItemNormal", clWindowText},
    {"sfEditBoxTextDisabled", clGrayText},
    {"sfEditBoxTextNormal", clWindowText},
    {"sfListItemTextHot", clWindowText},
    {"sfListItemTextNormal", clWindowText},
    {"sfListItemTextSelected", clHighlightText},
    {"sfPanelTextNormal", clWindowText},
    {"sfPopupMenuItemTextNormal", clMenuText},
    {"sfTreeItemTextNormal", clWindowText},
    {"sfWindowTextNormal", clWindowText},
}};

const std::array<const char*, PanelColorCount> PanelNames = {"PanelFill", "PanelEdgeHighlight",
                                                             "PanelEdgeShadow"};

// Without the validity check a colour the sheet never set would be read as black, since the
// components of an invalid QColor are 0.
std::optional<TColor> ProbeColor(const QWidget& probe, const char* name) {
    const QColor color = probe.property(name).value<QColor>();
    if (!color.isValid())
        return std::nullopt;
    return ToTColor(color);
}

// Reads the colours through the service, so the style must already be stored and FLock must be
// free when this runs.
QPalette PaletteOf(const TStyleServices& services) {
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, TColor color) {
        palette.setColor(role, ToQColor(color));
    };
    set(QPalette::Window, services.GetStyleColor(TStyleColor::scWindow));
    set(QPalette::WindowText, services.GetStyleFontColor(TStyleFont::sfWindowTextNormal));
    set(QPalette::Base, services.GetStyleColor(TStyleColor::scEdit));
    set(QPalette::AlternateBase, services.GetStyleColor(TStyleColor::scListView));
    set(QPalette::Text, services.GetStyleFontColor(TStyleFont::sfEditBoxTextNormal));
    set(QPalette::Button, services.GetStyleColor(TStyleColor::scPanel));
    set(QPalette::ButtonText, services.GetStyleFontColor(TStyleFont::sfPanelTextNormal));
    set(QPalette::Highlight, services.GetSystemColor(clHighlight));
    set(QPalette::HighlightedText, services.GetSystemColor(clHighlightText));
    set(QPalette::ToolTipBase, services.GetStyleColor(TStyleColor::scPanel));
    set(QPalette::ToolTipText, services.GetStyleFontColor(TStyleFont::sfPanelTextNormal));
    // setColor without a group writes the active, inactive and disabled groups at once, so the
    // disabled colours have to come after the general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Base,
                     ToQColor(services.GetStyleColor(TStyleColor::scEditDisabled)));
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     ToQColor(services.GetStyleFontColor(TStyleFont::sfEditBoxTextDisabled)));
    palette.setColor(QPalette::Disabled, QPalette::WindowText,
                     ToQColor(services.GetStyleFontColor(TStyleFont::sfEditBoxTextDisabled)));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                     ToQColor(services.GetStyleFontColor(TStyleFont::sfEditBoxTextDisabled)));
    return palette;
}

// The application's copy of a sheet names no probe: the probe of a later parse would otherwise take
// the active style's name and roles for those its own sheet lacks.
QString ApplicationSheet(const QString& sheet) {
    // The word boundaries limit the change to the exact class name: "TStyleInfo" is replaced,
    // "TStyleInfoBar" would stay.
    static const QRegularExpression probeSelector(QStringLiteral("\\bTStyleInfo\\b"));
    return QString(sheet).replace(probeSelector, QStringLiteral("TStyleInfoOfTheApplication"));
}

} // namespace

// at() throws std::out_of_range for a role value beyond the table.
QString StyleColorName(TStyleColor role) {
    return QLatin1String(ColorRoles.at(std::size_t(role)).Name);
}

QString StyleFontName(TStyleFont role) {
    return QLatin1String(FontRoles.at(std::size_t(role)).Name);
}

QString PanelColorName(TPanelColor role) {
    return QLatin1String(PanelNames.at(std::size_t(role)));
}

// Index 17 gives "clGrayText" and the unused 25 an empty name. A colour without the system marker,
// or an index from 31 up, gives a null string.
QString SystemColorName(TColor systemColor) {
    const TColor index = systemColor & 0xFFu;
    if ((systemColor & 0xFFFFFF00u) != clSystemColor || index >= SystemColorNames.size())
        return QString();
    return QLatin1String(SystemColorNames[index]);
}

TColor StyleColorFallback(TStyleColor role) {
    return ColorRoles.at(std::size_t(role)).Fallback;
}

TColor StyleFontFallback(TStyleFont role) {
    return FontRoles.at(std::size_t(role)).Fallback;
}

// clNone and clDefault stand for no concrete colour and become an invalid QColor, which callers
// can test with isValid().
QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    if (rgb == clNone || rgb == clDefault)
        return QColor();
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Red sits in the lowest byte: QColor(255, 128, 0) becomes 0x0080FF. toRgb first converts colours
// given in another model such as HSV; alpha is dropped.
TColor ToTColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return TColor(rgb.red()) | (TColor(rgb.green()) << 8) | (TColor(rgb.blue()) << 16);
}

// Needs a QApplication, since no widget can be made without one, and has to run on the GUI thread
// for the same reason. Returns nothing when there is no application or the sheet names no style.
std::optional<TStyleDefinition> ParseStyleSheet(const QString& sheet) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    TStyleInfo probe;
    probe.setStyleSheet(sheet);
    // Qt applies "qproperty-" declarations when a widget is polished, which normally happens on
    // showing it. The probe is never shown, so polishing is forced before the fields are read.
    probe.ensurePolished();
    if (probe.StyleName.trimmed().isEmpty())
        return std::nullopt;
    TStyleDefinition style;
    style.Name = probe.StyleName.trimmed();
    style.Sheet = sheet;
    for (std::size_t i = 0; i < ColorRoles.size(); ++i)
        style.Colors[i] = ProbeColor(probe, ColorRoles[i].Name);
    for (std::size_t i = 0; i < FontRoles.size(); ++i)
        style.Fonts[i] = ProbeColor(probe, FontRoles[i].Name);
    for (std::size_t i = 0; i < PanelNames.size(); ++i)
        style.Panel[i] = ProbeColor(probe, PanelNames[i]);
    // Only colours the sheet sets enter the map; the nameless index 25 is skipped. Keys are full
    // system colour codes, so GetSystemColor can look up its argument unchanged.
    for (std::size_t i = 0; i < SystemColorNames.size(); ++i)
        if (*SystemColorNames[i] != 0)
            if (const auto color = ProbeColor(probe, SystemColorNames[i]))
                style.SystemColors[SystemColor(int(i))] = *color;
    return style;
}

bool TStyleServices::Enabled() const {
    return ActiveStyle() != nullptr;
}

// Returns a copy of the pointer, so the definition stays alive for the caller after the lock is
// released, even if another style is set meanwhile.
std::shared_ptr<const TStyleDefinition> TStyleServices::ActiveStyle() const {
    std::lock_guard guard(FLock);
    return FStyle;
}

// If a sheet sets clWindow but not scEdit, scEdit yields the sheet's clWindow. With neither set,
// the result is the code clWindow itself.
TColor TStyleServices::GetStyleColor(TStyleColor role) const {
    const auto style = ActiveStyle();
    if (style)
        if (const auto& color = style->Colors.at(std::size_t(role)))
            return *color;
    return GetSystemColor(StyleColorFallback(role));
}

TColor TStyleServices::GetStyleFontColor(TStyleFont role) const {
    const auto style = ActiveStyle();
    if (style)
        if (const auto& color = style->Fonts.at(std::size_t(role)))
            return *color;
    return GetSystemColor(StyleFontFallback(role));
}

// A colour that is not in the map comes back unchanged, so the result may still be a system colour
// code that has to be resolved, as ToQColor does.
TColor TStyleServices::GetSystemColor(TColor systemColor) const {
    const auto style = ActiveStyle();
    if (style) {
        const auto found = style->SystemColors.find(systemColor);
        if (found != style->SystemColors.end())
            return found->second;
    }
    return systemColor;
}

// A missing panel colour yields clNone, so the caller can tell that the style has none.
TColor TStyleServices::GetPanelColor(TPanelColor role) const {
    const auto style = ActiveStyle();
    if (style)
        if (const auto& color = style->Panel.at(std::size_t(role)))
            return *color;
    return clNone;
}

// The lock covers just the assignment: applying the style reads colours through ActiveStyle, which
// takes FLock itself. The parameter keeps the definition alive during the apply. A null style has
// the same effect as SetSystemLook.
void TStyleServices::SetActiveStyle(std::shared_ptr<const TStyleDefinition> style) {
    {
        std::lock_guard guard(FLock);
        FStyle = style;
    }
    ApplyToApplication(style.get());
    emit StyleChanged();
}

void TStyleServices::SetSystemLook() {
    {
        std::lock_guard guard(FLock);
        FStyle.reset();
    }
    ApplyToApplication(nullptr);
    emit StyleChanged();
}

// Without a QApplication nothing is applied, but the stored style still answers colour queries.
void TStyleServices::ApplyToApplication(const TStyleDefinition* style) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    if (style) {
        // Recorded only on the way out of the system look. Going from one style to another keeps
        // the first name; otherwise "Fusion" would be saved as the system's style.
        if (FSystemStyleName.isEmpty())
            FSystemStyleName = QApplication::style()->name();
        // The sheets are written for Fusion: it draws every part through the palette.
        QApplication::setStyle(QStringLiteral("Fusion"));
        // Switching the Qt style can reset the palette, so the palette is set afterwards.
        QApplication::setPalette(PaletteOf(*this));
        application->setStyleSheet(ApplicationSheet(style->Sheet));
    } else if (!FSystemStyleName.isEmpty()) {
        application->setStyleSheet(QString());
        QApplication::setStyle(FSystemStyleName);
        QApplication::setPalette(QApplication::style()->standardPalette());
        // An empty name means the system look is in place: a second return to it changes nothing
        // here, and the next style records the name afresh.
        FSystemStyleName.clear();
    }
}

// Paints into the image what lies beneath the widget: the parent's background, then the siblings
// stacked below. The image's origin stands for the widget's top-left corner. Without a parent or
// with a null image it stays as it was.
void TStyleServices::DrawParentBackground(QWidget& widget, QImage& image) const {
    QWidget* const parent = widget.parentWidget();
    if (!parent || image.isNull())
        return;
    // Rendering a parent that was never shown sends its children's pending resizes first; a control that
    // repaints its background on resize would come back here for ever. Its first drawing keeps the fill.
    static QSet<const QWidget*> drawing;
    if (drawing.contains(&widget))
        return;
    drawing.insert(&widget);
    const auto done = qScopeGuard([&widget] { drawing.remove(&widget); });
    const QRect area = widget.geometry();
    // The pending resizes may make the control redraw, and replace `image`, while the parent renders:
    // the drawing goes to a picture of our own, handed back when the control still has that size.
    QImage drawn = image.copy();
    // Locals are destroyed in reverse order: the painter below ends first, then this guard copies
    // the finished picture, and last the widget leaves the set. Moving the painter above this line
    // would copy a picture still being painted on.
    const auto handBack = qScopeGuard([&image, &drawn] {
        if (drawn.size() == image.size())
            image = drawn;
    });
    QPainter painter(&drawn);
    // DrawChildren is left out so that the widget itself, a child of this parent, is not drawn
    // into its own background.
    parent->render(&painter, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    // Qt keeps child widgets in stacking order, lowest first, so stopping at the widget leaves out
    // the siblings above it.
    for (QObject* child : parent->children()) {
        if (child == &widget)
            break;
        auto* sibling = qobject_cast<QWidget*>(child);
        // isVisibleTo also holds for a sibling whose parent has not been shown yet, where
        // isVisible would be false.
        if (!sibling || sibling->isWindow() || !sibling->isVisibleTo(parent))
            continue;
        const QRect overlap = sibling->geometry() & area;
        if (overlap.isEmpty())
            continue;
        // With the widget at (10, 20) sized 100x50 and a sibling at (60, 0) sized 100x40, the
        // overlap is 50x20 at (60, 20). It is drawn at (50, 0) in the picture, from (0, 20) in the
        // sibling's own coordinates.
        sibling->render(&painter, overlap.topLeft() - area.topLeft(),
                        QRegion(overlap.translated(-sibling->pos())),
                        QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
}

TStyleServices& StyleServices() {
    static TStyleServices services;
    // A worker may be the first to ask; the signal's object belongs to the GUI thread all the same.
    [[maybe_unused]] static const bool onGuiThread = [] {
        // A QObject belongs to the thread that creates it, and queued signals are delivered by
        // that thread's event loop. This runs once, so without an application at the first call
        // the object stays where it was made.
        QCoreApplication* const application = QCoreApplication::instance();
        if (application && services.thread() != application->thread())
            services.moveToThread(application->thread());
        return true;
    }();
    return services;
}

} // namespace Zarvik
