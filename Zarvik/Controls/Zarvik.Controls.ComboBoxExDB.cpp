/*
 * Extends a combo box with pictures in the list and the edit part, a clickable icon, and a hint
 * text for when it is empty and unfocused. List rows go through the delegate to DrawListItem,
 * while EditPicture composes the edit part's picture for a child widget laid on top. Setters, text
 * changes and icon states lead to UpdateStartText and UpdateEditPicture, which recompute from the
 * stored fields. Mouse events of the combo box and of its line edit meet in IconMouse.
 * FLastItemIndex is shared by both drawing paths and stands in for a missing item.
 */
#include "Zarvik.Controls.ComboBoxExDB.h"

#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Graphics.LayeredBitmap.h"
#include "uImageListUtils.h"
#include "uPixelFormat.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace Zarvik {

namespace {

constexpr int IconOffset = 3;        // the default icon's place in the edit part
constexpr int ListPictureOffset = 3; // a list item's picture from its left
constexpr int TextAfterPicture = 16; // a list item's text from its picture's right
constexpr int HiddenIconIndent = 5;  // a list item without pictures, on each side
constexpr int StyledIndent = 5;      // the style's item drawing: left margin and gap
constexpr int IndentStep = 10;
constexpr uint8_t FadedIcon = 127;

class TComboBoxExDBDelegate : public QStyledItemDelegate {
public:
    explicit TComboBoxExDBDelegate(TComboBoxExDB* combo) : QStyledItemDelegate(combo), FCombo(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Qt's own drawing is enough only when there is neither an image list nor a style; either
        // one needs DrawListItem.
        if (!FCombo->Images() && !StyleServices().Enabled()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        FCombo->DrawListItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize hint = QStyledItemDelegate::sizeHint(option, index);
        // Rows are at least ItemHeight tall, the height DropDownHeight counts with; a larger font
        // can still make them taller.
        return {hint.width(), std::max(hint.height(), TComboBoxExDB::ItemHeight)};
    }

private:
    TComboBoxExDB* FCombo;
};

bool IsEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QColor SystemQColor(TColor color) {
    return ToQColor(StyleServices().GetSystemColor(color));
}

} // namespace

// Shows the edit part's picture above whatever the edit part draws; the mouse goes through it.
class TComboBoxExDB::TEditPictureView : public QWidget {
public:
    explicit TEditPictureView(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void SetPicture(const QImage& picture, QPoint at) {
        FPicture = picture;
        // The combo box's paintEvent reads this hidden state to decide whether the label must
        // leave room.
        setVisible(!picture.isNull());
        if (picture.isNull())
            return;
        setGeometry(QRect(at, picture.size()));
        // A line edit created later is stacked above this view, so the view is brought to the
        // front with each picture.
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, FPicture);
    }

private:
    QImage FPicture;
};

int DropDownHeight(int itemCount, int dropDownCount, int controlHeight) {
    // An empty list still gets the height of one row. With 20 items, a limit of 8 and a control 24
    // pixels high, the result is 8 rows plus 26 pixels.
    const int shown = std::max(1, std::min(itemCount, dropDownCount));
    return shown * TComboBoxExDB::ItemHeight + controlHeight + 2;
}

int EditPictureIndex(bool editPart, int item, int itemPicture, int showEditIndex, int imageCount,
                     int& lastItemIndex) {
    // A fixed index wins in the edit part. With 5 images, 3 gives picture 3, while 7 is out of
    // range and gives lastItemIndex. List rows always get the item's own picture.
    if (editPart && showEditIndex != -1)
        return showEditIndex < imageCount ? showEditIndex : lastItemIndex;
    // Callers replace an item of -1 by lastItemIndex before the call, so storing it here does not
    // lose the remembered row.
    if (showEditIndex == -1)
        lastItemIndex = item;
    return itemPicture;
}

TComboBoxExDB::TComboBoxExDB(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new TComboBoxExDBDelegate(this));
    setMouseTracking(true);
    // Filtering its own events lets the combo box take Enter before QComboBox handles it, and
    // notice a newly created line edit.
    installEventFilter(this);
    FEditPictureView = new TEditPictureView(this);
    FEditPictureView->hide();
    connect(this, &QComboBox::currentTextChanged, this, &TComboBoxExDB::TextChanged);
    connect(this, &QComboBox::editTextChanged, this, &TComboBoxExDB::TextChanged);
    // Moving between two items with the same caption need not change the text, yet their pictures
    // may differ, so the index is watched too. TextChanged may run more than once per change,
    // which is harmless because it recomputes from the current state.
    connect(this, &QComboBox::currentIndexChanged, this, &TComboBoxExDB::TextChanged);
    // The edit picture is composed over the style's edit colour, so it has to be built again for
    // another style.
    connect(&StyleServices(), &TStyleServices::StyleChanged, this, [this] {
        UpdateStartText();
        UpdateEditPicture();
    });
    UpdateStartText();
}

void TComboBoxExDB::AddItem(const QString& caption, int imageIndex, int indent) {
    addItem(caption);
    setItemData(count() - 1, imageIndex, ImageIndexRole);
    setItemData(count() - 1, indent, IndentRole);
    // The first item can become current inside addItem, before its roles are stored, and an unset
    // role reads as picture 0. This call puts the right picture in place.
    UpdateEditPicture();
}

void TComboBoxExDB::SetImages(TSIImageList* value) {
    FImages = value;
    UpdateEditPicture();
}

void TComboBoxExDB::SetShowEditIndex(int value) {
    FShowEditIndex = value;
    UpdateEditPicture();
}

void TComboBoxExDB::SetStartText(const QString& value) {
    FStartText = value;
    UpdateStartText();
}

void TComboBoxExDB::SetDefaultIcon(const QImage& value) {
    // A null image is ignored and the current icon stays.
    if (value.isNull())
        return;
    FDefaultIcon = value;
    UpdateEditPicture();
}

void TComboBoxExDB::SetCanClickIcon(bool value) {
    FCanClickIcon = value;
    UpdateEditPicture();
}

void TComboBoxExDB::SetColor(TColor value) {
    FColor = value;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, ToQColor(value));
    setPalette(palette);
    UpdateStartText();
}

void TComboBoxExDB::SetFontColor(TColor value) {
    FFontColor = value;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, ToQColor(value));
    // Styles draw the label of a non-editable combo box with ButtonText and the line edit's text
    // with Text, so both roles are set.
    palette.setColor(QPalette::ButtonText, ToQColor(value));
    setPalette(palette);
    UpdateStartText();
}

void TComboBoxExDB::SetItemIndex(int value) {
    setCurrentIndex(value);
    // setCurrentIndex sends no signal when the index stays the same, so the text, hint and picture
    // are brought up to date directly.
    TextChanged();
}

void TComboBoxExDB::TextChanged() {
    FText = currentText();
    UpdateStartText();
    UpdateEditPicture();
}

bool TComboBoxExDB::ShowsStartText() const {
    // In an editable box only the text counts. In a fixed list a selected item with an empty
    // caption is still a choice, so the hint stays off.
    return !FStartText.isEmpty() && !hasFocus() && FText.isEmpty() && (isEditable() || currentIndex() < 0);
}

void TComboBoxExDB::UpdateStartText() {
    AttachLineEdit();
    const QString shown = !hasFocus() && FText.isEmpty() ? FStartText : QString();
    QWidget* const target = lineEdit() ? static_cast<QWidget*>(lineEdit()) : this;
    // The hint has one home at a time: the line edit when there is one, else the combo box, whose
    // paintEvent draws it. The combo box's own copy is cleared so that it is not drawn as well.
    if (lineEdit()) {
        lineEdit()->setPlaceholderText(shown);
        setPlaceholderText(QString());
    } else {
        setPlaceholderText(shown);
    }
    const QColor color = ToQColor(WatermarkColor(WatermarkBaseColors(true, FColor, FFontColor), false));
    QPalette palette = target->palette();
    // Setting a palette sends change events, and this runs on each text and focus change, so an
    // equal colour is left alone.
    if (palette.color(QPalette::PlaceholderText) != color) {
        palette.setColor(QPalette::PlaceholderText, color);
        target->setPalette(palette);
    }
    update();
}

QImage TComboBoxExDB::PictureOf(int picture) const {
    return FImages ? FImages->Image(picture) : QImage();
}

// Composes the edit part's picture over an opaque background and writes its position to `at`, if
// given. The image list comes first; the default icon is used when the list is absent or yields no
// picture. A null result means there is nothing to show, and `at` is then untouched.
QImage TComboBoxExDB::EditPicture(QPoint* at) {
    const TColor background =
        StyleServices().Enabled() ? StyleServices().GetStyleColor(TStyleColor::scEdit) : clWindow;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect editRect =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (FImages) {
        int item = currentIndex();
        // With nothing selected, the picture of the remembered item is used.
        if (item == -1)
            item = FLastItemIndex;
        // The remembered index may lie beyond a list that has since shrunk, hence the range check;
        // -1 means no picture.
        const int itemPicture = item >= 0 && item < count() ? itemData(item, ImageIndexRole).toInt() : -1;
        const QImage picture = PictureOf(
            EditPictureIndex(true, item, itemPicture, FShowEditIndex, FImages->Count(), FLastItemIndex));
        if (!picture.isNull()) {
            QImage buffer(picture.size(), QImage::Format_RGB32);
            buffer.fill(ToQColor(background));
            QPainter(&buffer).drawImage(0, 0, picture);
            if (at)
                *at = editRect.topLeft();
            return buffer;
        }
    }
    if (FDefaultIcon.isNull())
        return {};
    TLayeredBitmap image;
    image.LoadFromHIcon(FDefaultIcon, 0, 0, 0);
    QImage buffer = NewBitmap(TPixelFormat::pf24bit, image.Width(), image.Height());
    buffer.fill(ToQColor(background));
    // A clickable icon is drawn at about half strength (127 of 255) until the mouse is over it;
    // one that cannot be clicked is always opaque.
    const uint8_t transparency = !FCanClickIcon || FIconHovered ? 255 : FadedIcon;
    image.DoDrawTransparent(0, 0, transparency, buffer);
    if (FCanClickIcon && FIconPressed && FIconHovered) {
        QPainter painter(&buffer);
        QPen pen(ToQColor(clWindowText), 1, Qt::DotLine);
        painter.setPen(pen);
        // A one-pixel outline covers one pixel more than the size given, so a 16-pixel icon needs
        // 15 to keep the frame on columns 0 to 15.
        painter.drawRect(0, 0, buffer.width() - 1, buffer.height() - 1);
    }
    if (at)
        *at = QPoint(IconOffset, IconOffset);
    return buffer;
}

void TComboBoxExDB::UpdateEditPicture() {
    QPoint at;
    const QImage picture = EditPicture(&at);
    FEditPictureView->SetPicture(picture, at);
    if (QLineEdit* const edit = lineEdit()) {
        const int right = picture.isNull() ? 0 : at.x() + picture.width() + 2;
        // Converts the picture's right edge from combo box to line edit coordinates. A 16-pixel
        // picture at x = 3 ends at 21 with the gap of 2; a line edit starting at x = 2 then needs
        // a margin of 19. An edit that already starts beyond the picture gets 0.
        const int margin = std::max(0, right - edit->x());
        if (edit->textMargins().left() != margin)
            edit->setTextMargins(margin, 0, 0, 0);
    }
    update();
}

void TComboBoxExDB::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        // The style takes the label's colour from ButtonText, so the hint's colour is swapped into
        // this option alone and the widget's palette stays as it is.
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    // The label leaves room for the picture the view above it shows.
    if (!FEditPictureView->isHidden()) {
        QPixmap room(FEditPictureView->size());
        room.fill(Qt::transparent);
        option.currentIcon = QIcon(room);
        option.iconSize = room.size();
    }
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TComboBoxExDB::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    UpdateEditPicture();
}

void TComboBoxExDB::DrawListItem(QPainter& painter, const QRect& rect, int item, bool selected) {
    if (item == -1)
        item = FLastItemIndex;
    const bool pastLast = item < 0 || item >= count();
    // An index outside the list, even after the fallback to the remembered row, is drawn with the
    // control's object name and no picture.
    const QString caption = pastLast ? objectName() : itemText(item);
    const int itemPicture = pastLast ? -1 : itemData(item, ImageIndexRole).toInt();
    const int imageWidth = FImages ? FImages->Width() : 0;
    painter.save();
    if (StyleServices().Enabled()) {
        const TStyleServices& services = StyleServices();
        painter.fillRect(rect, selected ? SystemQColor(clHighlight)
                                        : ToQColor(services.GetStyleColor(TStyleColor::scComboBox)));
        painter.setPen(selected ? SystemQColor(clHighlightText)
                                : ToQColor(services.GetStyleFontColor(TStyleFont::sfComboBoxItemNormal)));
        const int indent = pastLast ? 0 : itemData(item, IndentRole).toInt();
        // An indent of 2 starts the row 2 * 10 + 5 = 25 pixels from the left; an indent of 0 or
        // less starts it at 5.
        int x = rect.left() + (indent > 0 ? indent * IndentStep + StyledIndent : StyledIndent);
        if (!FHideItemIcons && FImages) {
            const QImage picture = PictureOf(itemPicture);
            if (!picture.isNull())
                painter.drawImage(x, rect.top() + (rect.height() - picture.height()) / 2, picture);
            // The image width is skipped even if this item has no picture, which keeps the
            // captions of one indent level aligned.
            x += imageWidth + StyledIndent;
        }
        // QRect::right() is the last column inside the rectangle, so the width up to it needs the
        // extra 1.
        painter.drawText(QRect(x, rect.top(), rect.right() - x + 1, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
        painter.restore();
        return;
    }
    const QColor fill = ToQColor(selected ? clHighlight : FColor);
    const QColor text = ToQColor(selected ? clHighlightText : FFontColor);
    painter.fillRect(rect, fill);
    painter.setPen(text);
    if (FHideItemIcons) {
        painter.drawText(
            rect.adjusted(HiddenIconIndent, HiddenIconIndent, -HiddenIconIndent, -HiddenIconIndent),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
        painter.restore();
        return;
    }
    QRect textRect = rect;
    // For a list row this returns the item's own picture. The call also records the row in
    // FLastItemIndex while FShowEditIndex is -1, so it does more than choose an index.
    const int picture = EditPictureIndex(false, item, itemPicture, FShowEditIndex,
                                         FImages ? FImages->Count() : 0, FLastItemIndex);
    if (FImages) {
        const QImage image = PictureOf(picture);
        if (!image.isNull())
            painter.drawImage(rect.left() + ListPictureOffset, rect.top(), image);
        textRect.translate(0, 1);
        // Room is kept whether or not a picture was drawn: with 16-pixel images the text starts 32
        // pixels from the row's left.
        textRect.setLeft(textRect.left() + imageWidth + TextAfterPicture);
    }
    if (caption.isEmpty()) {
        painter.setPen(ToQColor(MixColors(FFontColor, FColor)));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FNullText);
    } else {
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    }
    painter.restore();
    // Listeners draw after the painter's state is restored, so the row's pen is no longer set. The
    // returns above for a style and for hidden icons skip this signal.
    if (!pastLast) {
        int top = textRect.top(), left = textRect.left();
        emit OnGetAdditionalImage(this, item, &painter, top, left);
    }
}

void TComboBoxExDB::showPopup() {
    QComboBox::showPopup();
    if (!FShowDropDownMenu)
        return;
    QWidget* const popup = view()->window();
    // The resize follows the base call, which sizes the popup itself. The check against window()
    // keeps the program's own window from being resized if the view does not sit in a separate
    // one.
    if (popup && popup != window())
        popup->resize(width(), DropDownHeight(count(), maxVisibleItems(), height()));
}

void TComboBoxExDB::AttachLineEdit() {
    // A line edit can appear, change or go when the box's editability changes, so this is called
    // repeatedly and installs the filter just once per line edit.
    if (lineEdit() == FWatchedEdit)
        return;
    FWatchedEdit = lineEdit();
    if (FWatchedEdit) {
        FWatchedEdit->installEventFilter(this);
        // Without tracking, moves arrive only while a button is down, and hovering over the icon
        // would go unnoticed.
        FWatchedEdit->setMouseTracking(true);
        FEditPictureView->raise();
    }
}

QRect TComboBoxExDB::IconRect() const {
    // In combo box coordinates. Without a default icon the rectangle is empty and contains no
    // point, so the icon cannot be hit.
    return FDefaultIcon.isNull() ? QRect() : QRect(QPoint(IconOffset, IconOffset), FDefaultIcon.size());
}

void TComboBoxExDB::SetIconState(bool hovered, bool pressed) {
    // Mouse moves arrive in quick succession; the picture is composed again only when a state
    // really changes.
    if (FIconHovered == hovered && FIconPressed == pressed)
        return;
    FIconHovered = hovered;
    FIconPressed = pressed;
    UpdateEditPicture();
}

// Returns true when the icon has used up the event, and the caller must then keep it from the
// normal handling.
bool TComboBoxExDB::IconMouse(QEvent::Type type, Qt::MouseButton button, QPoint at) {
    if (!FCanClickIcon)
        return false;
    const bool over = IconRect().contains(at);
    switch (type) {
    case QEvent::MouseMove:
        // The pressed state is kept during a move: dragging off the icon removes its frame, and
        // coming back with the button still down shows it again.
        SetIconState(over, FIconPressed);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (button != Qt::LeftButton || !over)
            return false;
        SetIconState(true, true);
        // The icon is a button: the press does not open the list.
        return true;
    case QEvent::MouseButtonRelease: {
        if (button != Qt::LeftButton)
            return false;
        // Read before SetIconState clears it. A release outside the icon after a press on it is
        // still consumed, because the normal handling never saw that press.
        const bool wasPressed = FIconPressed;
        SetIconState(over, false);
        if (over)
            emit IconClick(this);
        return over || wasPressed;
    }
    default:
        return false;
    }
}

bool TComboBoxExDB::eventFilter(QObject* watched, QEvent* event) {
    if (watched != this && watched != FWatchedEdit)
        return QComboBox::eventFilter(watched, event);
    if (watched == this)
        AttachLineEdit();
    if (IsEnter(event)) {
        emit OnEnterDown(this);
        // Enter stops here, so neither the line edit nor QComboBox acts on it.
        return true;
    }
    if (watched == FWatchedEdit) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // IconRect is in combo box coordinates, so the line edit's position is mapped first. A
            // true result keeps a click on the icon from moving the text cursor.
            return IconMouse(event->type(), mouse->button(),
                             FWatchedEdit->mapTo(this, mouse->position().toPoint()));
        }
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TComboBoxExDB::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    // UpdateStartText asks hasFocus(), which already has its new value when the focus event
    // arrives; the hint therefore goes here and can return in focusOutEvent.
    UpdateStartText();
}

void TComboBoxExDB::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    UpdateStartText();
}

void TComboBoxExDB::mouseMoveEvent(QMouseEvent* event) {
    // A move is never consumed by the icon, so the base handler runs in every case.
    IconMouse(QEvent::MouseMove, Qt::NoButton, event->position().toPoint());
    QComboBox::mouseMoveEvent(event);
}

void TComboBoxExDB::mousePressEvent(QMouseEvent* event) {
    if (!IconMouse(QEvent::MouseButtonPress, event->button(), event->position().toPoint()))
        QComboBox::mousePressEvent(event);
}

void TComboBoxExDB::mouseReleaseEvent(QMouseEvent* event) {
    if (!IconMouse(QEvent::MouseButtonRelease, event->button(), event->position().toPoint()))
        QComboBox::mouseReleaseEvent(event);
}

void TComboBoxExDB::leaveEvent(QEvent* event) {
    // No move event follows once the pointer has left, so the icon would otherwise stay drawn as
    // hovered.
    SetIconState(false, false);
    QComboBox::leaveEvent(event);
}

} // namespace Zarvik
