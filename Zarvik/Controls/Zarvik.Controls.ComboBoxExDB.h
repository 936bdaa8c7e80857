#pragma once
// The program's combo box with 32 x 32 item pictures from a TSIImageList: a drop-down sized to its
// items, a greyed start text while the edit part is empty and unfocused, a placeholder text for
// items without a caption, an optional clickable default icon in the edit part, and an Enter event.
// Items carry their picture index and indent in ImageIndexRole and IndentRole. Frame and button are
// the style sheet's; the list items are drawn by the combo's own delegate. GUI thread only.

#include "uColor.h"

#include <QComboBox>
#include <QEvent>
#include <QImage>

class QPainter;
class QLineEdit;
class TSIImageList;

namespace Zarvik {

// Height of the drop-down: n × 32 + controlHeight + 2 with n = min(items, dropDownCount), at least 1.
int DropDownHeight(int itemCount, int dropDownCount, int controlHeight);
// The picture drawn for `item` (its own picture `itemPicture`): in the edit part with showEditIndex
// set, showEditIndex when below imageCount, else lastItemIndex; otherwise the item's own picture.
// With showEditIndex −1 the item becomes lastItemIndex.
int EditPictureIndex(bool editPart, int item, int itemPicture, int showEditIndex, int imageCount,
                     int& lastItemIndex);

class TComboBoxExDB : public QComboBox {
    Q_OBJECT
public:
    static constexpr int ItemHeight = 32;
    static constexpr int ImageIndexRole = Qt::UserRole + 1;
    static constexpr int IndentRole = Qt::UserRole + 2;

    explicit TComboBoxExDB(QWidget* parent = nullptr);

    // Appends an item with a picture index (−1: none) and an indent.
    void AddItem(const QString& caption, int imageIndex = -1, int indent = 0);
    TSIImageList* Images() const { return FImages; }
    void SetImages(TSIImageList* value);

    bool ShowDropDownMenu() const { return FShowDropDownMenu; }
    void SetShowDropDownMenu(bool value) { FShowDropDownMenu = value; }
    int LastItemIndex() const { return FLastItemIndex; }
    void SetLastItemIndex(int value) { FLastItemIndex = value; }
    int ShowEditIndex() const { return FShowEditIndex; }
    void SetShowEditIndex(int value);
    QString StartText() const { return FStartText; }
    void SetStartText(const QString& value);
    QString NullText() const { return FNullText; }
    void SetNullText(const QString& value) { FNullText = value; }
    QImage DefaultIcon() const { return FDefaultIcon; }
    // A null icon is ignored.
    void SetDefaultIcon(const QImage& value);
    bool HideItemIcons() const { return FHideItemIcons; }
    void SetHideItemIcons(bool value) { FHideItemIcons = value; }
    bool CanClickIcon() const { return FCanClickIcon; }
    void SetCanClickIcon(bool value);
    // The list and edit backgrounds and the text colour.
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value);

    QAbstractItemView* ListHandle() const { return view(); }
    QLineEdit* EditHandle() const { return lineEdit(); }
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int value);

    // The list's drawing of `item` into rect (also used by the delegate).
    void DrawListItem(QPainter& painter, const QRect& rect, int item, bool selected);
    // The edit part's picture as drawn now, and where; null when none.
    QImage EditPicture(QPoint* at = nullptr);
    bool IconHovered() const { return FIconHovered; }
    bool IconPressed() const { return FIconPressed; }
    // The start text shows in the edit part now.
    bool ShowsStartText() const;

    void showPopup() override;

signals:
    void IconClick(QObject* sender);
    void OnEnterDown(QObject* sender);
    // Lets the owner draw extra marks on a list item; top and left of the item's text rectangle.
    void OnGetAdditionalImage(QObject* sender, int index, QPainter* painter, int& top, int& left);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class TEditPictureView;

    void TextChanged();
    void UpdateStartText();
    void UpdateEditPicture();
    void AttachLineEdit();
    QRect IconRect() const;
    // Mouse handling of the clickable icon at a point of the combo; true when the event is taken.
    bool IconMouse(QEvent::Type type, Qt::MouseButton button, QPoint at);
    void SetIconState(bool hovered, bool pressed);
    QImage PictureOf(int picture) const;

    TSIImageList* FImages = nullptr;
    bool FShowDropDownMenu = true;
    int FLastItemIndex = 0;
    int FShowEditIndex = -1;
    QString FStartText;
    QString FNullText;
    QImage FDefaultIcon;
    bool FHideItemIcons = false;
    bool FCanClickIcon = false;
    TColor FColor = clWindow;
    TColor FFontColor = clWindowText;
    QString FText; // refreshed on every change of the text and of the selection
    bool FIconHovered = false;
    bool FIconPressed = false;
    QLineEdit* FWatchedEdit = nullptr;
    TEditPictureView* FEditPictureView = nullptr;
};

} // namespace Zarvik
