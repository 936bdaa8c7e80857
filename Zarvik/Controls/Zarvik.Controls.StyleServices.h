#pragma once
// The active visual style: a Qt style sheet whose name and colours by role are one rule for the
// probe class TStyleInfo:
//
//   TStyleInfo { qproperty-StyleName: "Dark"; qproperty-scPanel: #2d2d30; qproperty-clHighlight: … }
//
// The style definition is immutable and swapped whole, so any thread may read the colours; only
// the GUI thread activates a style. Without a style every role answers its system colour.

#include "uColor.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QImage;
class QWidget;

namespace Zarvik {

// Colours of the style by element.
enum class TStyleColor {
    scComboBox,
    scEdit,
    scEditDisabled,
    scGenericGradientBase,
    scGenericGradientEnd,
    scListBox,
    scListView,
    scPanel,
    scWindow,
};
constexpr int StyleColorCount = 9;

// Text colours of the style by element and state.
enum class TStyleFont {
    sfButtonTextFocused,
    sfCheckBoxTextHot,
    sfCheckBoxTextNormal,
    sfComboBoxItemDisabled,
    sfComboBoxItemNormal,
    sfEditBoxTextDisabled,
    sfEditBoxTextNormal,
    sfListItemTextHot,
    sfListItemTextNormal,
    sfListItemTextSelected,
    sfPanelTextNormal,
    sfPopupMenuItemTextNormal,
    sfTreeItemTextNormal,
    sfWindowTextNormal,
};
constexpr int StyleFontCount = 14;

// The panel element's colours.
enum class TPanelColor { Fill, EdgeHighlight, EdgeShadow };
constexpr int PanelColorCount = 3;

// The names the sheet gives the roles ("scPanel", "sfWindowTextNormal", "clHighlight", "PanelFill").
QString StyleColorName(TStyleColor role);
QString StyleFontName(TStyleFont role);
QString PanelColorName(TPanelColor role);
// "clWindow" and the other system colours by index; empty for an index without a name.
QString SystemColorName(TColor systemColor);
// The system colour a role falls back to.
TColor StyleColorFallback(TStyleColor role);
TColor StyleFontFallback(TStyleFont role);

QColor ToQColor(TColor color); // system colours resolved first
TColor ToTColor(const QColor& color);

struct TStyleDefinition {
    QString Name; // never empty in a valid style
    QString Sheet;
    std::array<std::optional<TColor>, StyleColorCount> Colors;
    std::array<std::optional<TColor>, StyleFontCount> Fonts;
    std::array<std::optional<TColor>, PanelColorCount> Panel;
    std::map<TColor, TColor> SystemColors; // by the high-bit system colour
};

// GUI thread, with a widget application: the style the sheet defines, read by Qt's own parser
// through a hidden probe; nothing when the sheet names no style (also for text that is no sheet).
std::optional<TStyleDefinition> ParseStyleSheet(const QString& sheet);

class TStyleServices : public QObject {
    Q_OBJECT
public:
    // Any thread.
    bool Enabled() const;
    std::shared_ptr<const TStyleDefinition> ActiveStyle() const;
    TColor GetStyleColor(TStyleColor role) const;
    TColor GetStyleFontColor(TStyleFont role) const;
    // The style's colour for a system colour; the system colour itself (unresolved) otherwise.
    TColor GetSystemColor(TColor systemColor) const;
    // clNone where the style defines none, and without a style.
    TColor GetPanelColor(TPanelColor role) const;

    // GUI thread: the style becomes the active one; with a widget application its sheet becomes
    // the application's, over Fusion, with a palette from its roles. Emits StyleChanged.
    void SetActiveStyle(std::shared_ptr<const TStyleDefinition> style);
    // GUI thread: no style; the application's own style, palette and no sheet again.
    void SetSystemLook();

    // GUI thread: what lies under the widget, drawn into `image` (the widget's size): its parent,
    // then the parent's children before it that overlap it.
    void DrawParentBackground(QWidget& widget, QImage& image) const;

signals:
    void StyleChanged();

private:
    void ApplyToApplication(const TStyleDefinition* style);

    mutable std::mutex FLock;
    std::shared_ptr<const TStyleDefinition> FStyle;
    QString FSystemStyleName; // the application's own style, remembered at the first activation
};

// The program's style services, made on first use.
TStyleServices& StyleServices();

} // namespace Zarvik
