/*
 * Turns an edit's own colours, its enabled state and the current style into one style sheet set on
 * that edit. Construction, SetOwnColors, an EnabledChange event and StyleChanged each lead to
 * Choose, which derives FChosen from FOwn and then the sheet from FChosen. The hook is a child of
 * the edit, so it goes when the edit does.
 */
#include "uEditStyleHookColor.h"

#include "Zarvik.Controls.StyleServices.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace Zarvik {

namespace {

QString ColorName(TColor color) {
    return ToQColor(color).name(QColor::HexRgb);
}

} // namespace

bool IsSystemEditColor(TColor color) {
    return color == clWhite || color == clWindow || color == clBtnFace;
}

TEditColors ChooseEditColors(bool enabled, TEditColors own, TEditColors styleNormal,
                             TEditColors styleDisabled) {
    if (!enabled)
        return styleDisabled;
    // Only the background decides: a custom text colour on a system background gives way to the
    // style's text colour.
    return IsSystemEditColor(own.Background) ? styleNormal : own;
}

TEditStyleHookColor* TEditStyleHookColor::Attach(QWidget* edit, TEditColors own) {
    if (!qobject_cast<QLineEdit*>(edit) && !qobject_cast<QPlainTextEdit*>(edit))
        return nullptr;
    return new TEditStyleHookColor(edit, own);
}

TEditStyleHookColor::TEditStyleHookColor(QWidget* edit, TEditColors own)
    : QObject(edit), FEdit(edit), FOwn(own) {
    edit->installEventFilter(this);
    connect(&StyleServices(), &TStyleServices::StyleChanged, this, &TEditStyleHookColor::Choose);
    Choose();
}

void TEditStyleHookColor::SetOwnColors(TEditColors own) {
    FOwn = own;
    Choose();
}

bool TEditStyleHookColor::eventFilter(QObject* watched, QEvent* event) {
    // Left unhandled: the edit processes the change too.
    if (watched == FEdit && event->type() == QEvent::EnabledChange)
        Choose();
    return false;
}

void TEditStyleHookColor::Choose() {
    const TStyleServices& services = StyleServices();
    QString sheet;
    if (services.Enabled()) {
        FChosen = ChooseEditColors(FEdit->isEnabled(), FOwn,
                                   {services.GetStyleColor(TStyleColor::scEdit),
                                    services.GetStyleFontColor(TStyleFont::sfEditBoxTextNormal)},
                                   {services.GetStyleColor(TStyleColor::scEditDisabled),
                                    services.GetStyleFontColor(TStyleFont::sfEditBoxTextDisabled)});
    } else {
        // With no style, a system background resets FChosen to the defaults, dropping a custom
        // text colour too, and the sheet stays empty.
        FChosen = IsSystemEditColor(FOwn.Background) ? TEditColors{} : FOwn;
    }
    if (services.Enabled() || !IsSystemEditColor(FOwn.Background)) {
        const char* type = qobject_cast<QLineEdit*>(FEdit) ? "QLineEdit" : "QPlainTextEdit";
        sheet = QStringLiteral("%1 { background-color: %2; color: %3; }")
                    .arg(QLatin1String(type), ColorName(FChosen.Background), ColorName(FChosen.Text));
    }
    // Setting a sheet makes Qt restyle the widget, so an unchanged one is skipped. An empty sheet
    // clears one set earlier.
    if (FEdit->styleSheet() != sheet)
        FEdit->setStyleSheet(sheet);
}

} // namespace Zarvik
