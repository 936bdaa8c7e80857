/*
 * Lets the user choose a thumbnail edge length with a slider or radio buttons and hands the chosen
 * size to the callback given to Execute. FormCreate builds the widgets and must have run before
 * Execute, which sets the starting values, places the window and shows it. Slider and buttons
 * mirror each other: a change in one sets the other, and FChangeInProgress keeps that echo from
 * counting as a new choice. Lost focus, Escape and the close link all end in Release, which acts
 * once.
 */
#include "UnitBigImagesSize.h"

#include "Zarvik.Controls.WebLink.h"
#include "uDBIcons.h"
#include "uForeground.h"
#include "uFormatEx.h"
#include "uMath.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

constexpr QSize ClientSize{158, 176};
constexpr int SliderWidth = 45;
constexpr int GroupTop = 3;
constexpr int GroupHeight = 146;
constexpr int ActivateDelayMs = 200;
constexpr int CloseIconIndex = 4;
const QString ItemSizeText = QStringLiteral("%dx%d pixels");
// These captions run parallel to ThumbnailPresets: button n shows PresetTexts[n - 1] and yields
// ThumbnailPresets[n - 1], so both lists must keep the same order.
const std::array<QString, 6> PresetTexts{QStringLiteral("300x300"), QStringLiteral("250x250"),
                                         QStringLiteral("200x200"), QStringLiteral("150x150"),
                                         QStringLiteral("100x100"), QStringLiteral("85x85")};

} // namespace

// Position 28 gives 300 and 49 gives 90; position 50 would give 80, which the lower bound turns
// into 85.
int ThumbnailSizeOfPosition(int position) {
    return std::max(ThumbnailSizeMin, 580 - 10 * position);
}

// The division drops the last digit: 85 gives 50, which maps back to 85, but 155 gives 43, which
// stands for 150. Nothing is clamped here: 600 gives -2, and the slider's own range then holds it
// at 1.
int PositionOfThumbnailSize(int size) {
    return 58 - size / 10;
}

// Item numbers are one above the array index because 0 is the slider's own size: 200 sits at index
// 2 and gives 3, while 210 is not found and gives 0.
int ThumbnailItemOfSize(int size) {
    const auto it = std::find(ThumbnailPresets.begin(), ThumbnailPresets.end(), size);
    return it == ThumbnailPresets.end() ? 0 : static_cast<int>(it - ThumbnailPresets.begin()) + 1;
}

TThumbnailWindowPlacement ThumbnailWindowPlacement(const QPoint& cursor, int sliderHeight, int position,
                                                   int screenTop, int frameHeight, int captionHeight) {
    const QPoint p(cursor.x() - 12, cursor.y());
    // The thumb's centre is taken to travel from 10 pixels below the slider's top to 10 above its
    // bottom. Height 176 and position 28 give 156 * 28 / 50 = 87.36, so 87; a cursor at y = 500
    // then needs a top of 500 - 87 - 10 = 403.
    const int thumb = RoundToInt(double(sliderHeight - 20) * position / ThumbnailSliderMax);
    const int top = p.y() - thumb - 10;
    TThumbnailWindowPlacement placement;
    // With the cursor at y = 50 the same thumb would need a top of -47. On a screen starting at 0
    // the window stays at 0 and the cursor goes to client point (10, 97) instead.
    if (top < screenTop) {
        placement.TopLeft = QPoint(p.x(), screenTop);
        placement.MoveCursor = true;
        placement.CursorClientPoint = QPoint(10, thumb + 10);
    } else {
        placement.TopLeft = QPoint(p.x(), top - frameHeight - captionHeight / 2);
    }
    return placement;
}

// Plain pointers that are null until FormCreate fills them; the widgets belong to the form through
// Qt's parent links, not to this struct.
struct TBigImagesSizeForm::TWidgets {
    QSlider* TrbImageSize = nullptr;
    QGroupBox* RgPictureSize = nullptr;
    QButtonGroup* Buttons = nullptr;
    std::array<QRadioButton*, ItemCount> Items{};
    Zarvik::TWebLink* LnkClose = nullptr;
    QTimer* TimerActivate = nullptr;
};

TBigImagesSizeForm::TBigImagesSizeForm() : W(std::make_unique<TWidgets>()) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
}

TBigImagesSizeForm::~TBigImagesSizeForm() = default;

void TBigImagesSizeForm::FormCreate() {
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);
    setFixedSize(ClientSize);

    W->TrbImageSize = new QSlider(Qt::Vertical, this);
    W->TrbImageSize->setObjectName(SliderName);
    W->TrbImageSize->setRange(ThumbnailSliderMin, ThumbnailSliderMax);
    // Position 1 (the largest size) stands at the top.
    W->TrbImageSize->setInvertedAppearance(true);
    // Page Up and an upward wheel turn then lower the position, which matches the flipped scale.
    W->TrbImageSize->setInvertedControls(true);
    W->TrbImageSize->setGeometry(0, 0, SliderWidth, ClientSize.height());
    W->TrbImageSize->installEventFilter(this);
    connect(W->TrbImageSize, &QSlider::valueChanged, this, [this] { TrbImageSizeChange(); });

    W->RgPictureSize = new QGroupBox(this);
    W->RgPictureSize->setObjectName(GroupName);
    W->RgPictureSize->setGeometry(SliderWidth, GroupTop, ClientSize.width() - SliderWidth - 2, GroupHeight);
    auto* layout = new QVBoxLayout(W->RgPictureSize);
    layout->setContentsMargins(2, 2, 0, 2);
    layout->setSpacing(0);
    W->Buttons = new QButtonGroup(this);
    for (int item = 0; item < ItemCount; ++item) {
        auto* button = new QRadioButton(item == 0 ? QString() : PresetTexts[item - 1], W->RgPictureSize);
        button->setObjectName(QStringLiteral("RgPictureSizeItem%1").arg(item));
        W->Buttons->addButton(button, item);
        layout->addWidget(button);
        W->Items[item] = button;
    }
    // idClicked comes from clicks, not from setChecked, so SelectItem can move the mark without
    // reporting a size.
    connect(W->Buttons, &QButtonGroup::idClicked, this, [this](int item) { RgPictureSizeClick(item); });

    W->LnkClose = new Zarvik::TWebLink(this);
    W->LnkClose->setObjectName(CloseLinkName);
    W->LnkClose->SetImageList(&Icons().ImageList());
    W->LnkClose->SetImageIndex(CloseIconIndex);
    connect(W->LnkClose, &Zarvik::TWebLink::OnClick, this, [this] { Release(); });

    W->TimerActivate = new QTimer(this);
    W->TimerActivate->setObjectName(TimerActivateName);
    W->TimerActivate->setSingleShot(true);
    W->TimerActivate->setInterval(ActivateDelayMs);
    // The delay counts from the building of the form, not from its showing; until it ends
    // FormDeactivate does nothing.
    connect(W->TimerActivate, &QTimer::timeout, this, [this] { FActivated = true; });
    W->TimerActivate->start();

    // The texts come first because the group's width and the link's place are both worked out from
    // them.
    LoadLanguage();
    FitGroupToTexts();
    W->LnkClose->RefreshBuffer(true);
    const int linkWidth = W->LnkClose->width();
    W->LnkClose->move(ClientSize.width() - SliderWidth - linkWidth - 5,
                      ClientSize.height() - W->LnkClose->height() - 5);
}

void TBigImagesSizeForm::LoadLanguage() {
    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Thumbnails size")));
    W->RgPictureSize->setTitle(L(QStringLiteral("Size")) + QStringLiteral(":"));
    W->LnkClose->SetText(L(QStringLiteral("Close")));
    SetItem0Text(FSize);
    EndTranslate();
}

void TBigImagesSizeForm::SetItem0Text(int size) {
    W->Items[0]->setText(FormatIntegers(L(ItemSizeText), {size, size}));
}

// Measures with the slider's largest size, 570, in item 0 so that later sizes fit too, then puts
// the current size back.
void TBigImagesSizeForm::FitGroupToTexts() {
    // The window's width was made for a narrower font than most desktops have: the sizes then take
    // room from the slider's right half, where the slider draws nothing, rather than lose their ends.
    SetItem0Text(ThumbnailSizeOfPosition(ThumbnailSliderMin));
    const int designed = ClientSize.width() - SliderWidth - 2;
    const int widest = ClientSize.width() - SliderWidth / 2 - 2;
    // The width stays between 111 and 134, which puts the group's left edge between x = 45 and x =
    // 22.
    const int width = std::clamp(W->RgPictureSize->sizeHint().width(), designed, widest);
    W->RgPictureSize->setGeometry(ClientSize.width() - 2 - width, GroupTop, width, GroupHeight);
    W->RgPictureSize->raise();
    SetItem0Text(FSize);
}

void TBigImagesSizeForm::SelectItem(int item) {
    if (item >= 0 && item < ItemCount)
        W->Items[item]->setChecked(true);
}

int TBigImagesSizeForm::SelectedItem() const {
    return W->Buttons->checkedId();
}

QString TBigImagesSizeForm::ItemText(int item) const {
    return item >= 0 && item < ItemCount ? W->Items[item]->text() : QString();
}

int TBigImagesSizeForm::SliderPosition() const {
    return W->TrbImageSize->value();
}

void TBigImagesSizeForm::Execute(QWidget* owner, int currentSize, TChangeCallback callback) {
    const QPoint cursor = QCursor::pos();
    // Setting the slider and the buttons below must not run TrbImageSizeChange, which would select
    // item 0 and replace FSize with the slider's rounded size.
    FChangeInProgress = true;
    FSize = currentSize;
    W->TrbImageSize->setValue(PositionOfThumbnailSize(currentSize));

    // Frame and caption heights from the window's frame margins (none before the window manager
    // framed it, none offscreen).
    winId();
    const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const int frameHeight = margins.bottom();
    const int captionHeight = std::max(0, margins.top() - margins.bottom());
    const QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int screenTop = screen ? screen->geometry().top() : 0;
    const TThumbnailWindowPlacement placement = ThumbnailWindowPlacement(
        cursor, W->TrbImageSize->height(), W->TrbImageSize->value(), screenTop, frameHeight, captionHeight);
    move(placement.TopLeft);

    SelectItem(ThumbnailItemOfSize(currentSize));
    FChangeInProgress = false;
    SetItem0Text(currentSize);
    FCallback = std::move(callback);
    FOwner = owner;
    show();
    // Only X11 lets a program move the cursor.
    if (placement.MoveCursor && QGuiApplication::platformName() == QStringLiteral("xcb"))
        QCursor::setPos(mapToGlobal(placement.CursorClientPoint));
}

void TBigImagesSizeForm::showEvent(QShowEvent* event) {
    TDBForm::showEvent(event);
    ForceForegroundWindow(this);
    W->TrbImageSize->setFocus();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    // The slider has not seen the press itself, so it must grab the mouse to receive the moves and
    // the release that follow.
    if (buttons.testFlag(Qt::LeftButton) && !buttons.testFlag(Qt::MiddleButton)) {
        // The press that opened the window goes on as a drag of the thumb until it is released.
        FDraggingThumb = true;
        W->TrbImageSize->grabMouse();
    }
}

bool TBigImagesSizeForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == W->TrbImageSize && FDraggingThumb) {
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const int span = std::max(1, W->TrbImageSize->height() - 20);
            // The same 10 pixel margin as in ThumbnailWindowPlacement: at height 176, y runs from
            // 0 (position 1) to 156 (position 50). setValue then reports the size through
            // TrbImageSizeChange.
            const int y = std::clamp(RoundToInt(mouse->position().y()) - 10, 0, span);
            W->TrbImageSize->setValue(
                QStyle::sliderValueFromPosition(ThumbnailSliderMin, ThumbnailSliderMax, y, span, false));
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            FDraggingThumb = false;
            W->TrbImageSize->releaseMouse();
            return true;
        }
    }
    return TDBForm::eventFilter(watched, event);
}

// A moved slider means a free size, so the mark goes to item 0 even if the size equals a preset.
// The flag stays up during the callback, so a slider change made from inside it is ignored.
void TBigImagesSizeForm::TrbImageSizeChange() {
    if (FChangeInProgress)
        return;
    W->Items[0]->setUpdatesEnabled(false);
    FChangeInProgress = true;
    SelectItem(0);
    FSize = ThumbnailSizeOfPosition(W->TrbImageSize->value());
    SetItem0Text(FSize);
    if (FCallback)
        FCallback(this, FSize, FSize);
    W->Items[0]->setUpdatesEnabled(true);
    FChangeInProgress = false;
}

void TBigImagesSizeForm::RgPictureSizeClick(int item) {
    if (FChangeInProgress || !FCallback)
        return;
    // Item 3 gives 200 and moves the slider to 38. Without the flag around setValue,
    // TrbImageSizeChange would run and take the mark from the preset back to item 0.
    FSize = item == 0 ? ThumbnailSizeOfPosition(W->TrbImageSize->value()) : ThumbnailPresets[item - 1];
    FCallback(this, FSize, FSize);
    FChangeInProgress = true;
    W->TrbImageSize->setValue(PositionOfThumbnailSize(FSize));
    FChangeInProgress = false;
}

bool TBigImagesSizeForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate)
        FormDeactivate();
    return TDBForm::event(event);
}

void TBigImagesSizeForm::FormDeactivate() {
    // The activation changes of the opening must not close the window.
    if (FActivated)
        Release();
}

// Escape takes the same path as lost focus, so it is swallowed without effect until FActivated is
// set.
void TBigImagesSizeForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        FormDeactivate();
        return;
    }
    TDBForm::keyPressEvent(event);
}

// hide can deactivate the window and lead back here, which FReleased stops. Deletion waits for the
// event loop because the caller may be one of the form's own event handlers, still running.
void TBigImagesSizeForm::Release() {
    if (FReleased)
        return;
    FReleased = true;
    if (FDraggingThumb) {
        FDraggingThumb = false;
        W->TrbImageSize->releaseMouse();
    }
    hide();
    deleteLater();
}
