/*
 * Fills the rows of a list and finds or makes the controls that its editors put on a panel. The
 * Ensure functions share one pattern: look the control up by Tag, return it unchanged when it is
 * there, else build and tag a new child. Callers can therefore run them each time an item opens
 * without doubling controls.
 */
#include "uLinkEditorTypes.h"

#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"

#include <QLabel>

#include <algorithm>

namespace {

std::shared_ptr<IChangeIconDialog>& CurrentChangeIconDialog() {
    static std::shared_ptr<IChangeIconDialog> dialog;
    return dialog;
}

} // namespace

std::shared_ptr<IChangeIconDialog> SetChangeIconDialog(std::shared_ptr<IChangeIconDialog> dialog) {
    // The swap leaves the previous dialog in the parameter, so the caller gets it back and can
    // reinstall it later.
    std::swap(CurrentChangeIconDialog(), dialog);
    return dialog;
}

std::shared_ptr<IChangeIconDialog> ChangeIconDialog() {
    return CurrentChangeIconDialog();
}

void CentreVertically(QWidget& widget, const QWidget& other) {
    // A widget 16 high beside one at y 40 that is 26 high moves to 40 + (26 - 16) / 2 = 45.
    widget.move(widget.x(), other.y() + (other.height() - widget.height()) / 2);
}

void FillRowElements(const TListElements& elements, const QString& text, const QString& info,
                     const std::function<void(Zarvik::TWebLink&)>& dressLink) {
    const auto link = elements.find(TListElementType::leWebLink);
    if (link != elements.end())
        if (auto* webLink = dynamic_cast<Zarvik::TWebLink*>(link->second)) {
            webLink->SetText(text);
            if (dressLink)
                dressLink(*webLink);
        }
    // The text is shortened to the label's width at this moment, so the label must have its final
    // width before the row is filled.
    const auto label = elements.find(TListElementType::leInfoLabel);
    if (label != elements.end())
        if (auto* infoLabel = dynamic_cast<QLabel*>(label->second))
            infoLabel->setText(
                infoLabel->fontMetrics().elidedText(info, Qt::ElideMiddle, std::max(infoLabel->width(), 1)));
}

Zarvik::TWatermarkedEdit* EnsureApplyingEdit(QWidget* panel, int tag, int left, int top, int width,
                                             const std::function<void()>& onEnter) {
    auto* edit = FindChildByTag<Zarvik::TWatermarkedEdit>(panel, tag);
    if (edit)
        return edit;
    edit = new Zarvik::TWatermarkedEdit(panel);
    edit->setProperty(TagProperty, tag);
    edit->setGeometry(left, top, width, edit->sizeHint().height());
    // The callback is copied into the connection, which ends with the edit; whatever it captures
    // must live as long.
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [onEnter] {
        if (onEnter)
            onEnter();
    });
    return edit;
}

Zarvik::TWebLink* EnsureNavigateLink(QWidget* panel, int tag, const QString& text, int left,
                                     const QWidget& centreOn, const std::function<void()>& onClick) {
    auto* link = FindChildByTag<Zarvik::TWebLink>(panel, tag);
    if (link)
        return link;
    link = new Zarvik::TWebLink(panel);
    link->setProperty(TagProperty, tag);
    link->SetText(text);
    link->LoadFromResource(QStringLiteral("NAVIGATE"));
    link->ForceRefresh();
    // The width read here is the one the link has with its text and icon set. The y of 0 is
    // provisional: CentreVertically replaces it and needs the height fixed first.
    link->setGeometry(left, 0, link->width(), 26);
    link->ForceRefresh();
    CentreVertically(*link, centreOn);
    QObject::connect(link, &Zarvik::TWebLink::OnClick, link, [onClick] {
        if (onClick)
            onClick();
    });
    return link;
}

Zarvik::TWebLink* EnsureIconLink(QWidget* panel, int tag, int size, const QWidget& centreOn,
                                 const std::function<void(Zarvik::TWebLink&)>& made) {
    auto* link = FindChildByTag<Zarvik::TWebLink>(panel, tag);
    if (link)
        return link;
    link = new Zarvik::TWebLink(panel);
    link->setProperty(TagProperty, tag);
    link->SetIconWidth(size);
    link->SetIconHeight(size);
    link->setGeometry(8, 0, size, size);
    CentreVertically(*link, centreOn);
    // A link found by Tag returned earlier, so its click is not connected twice.
    if (made)
        made(*link);
    return link;
}

QLabel* EnsurePathLabel(QWidget* panel, int tag) {
    auto* label = FindChildByTag<QLabel>(panel, tag);
    if (!label) {
        label = new QLabel(panel);
        label->setProperty(TagProperty, tag);
        label->move(35, 35);
    }
    return label;
}
