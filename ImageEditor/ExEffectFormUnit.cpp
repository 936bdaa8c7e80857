/*
 * Runs one effect with settings in a modal dialog and hands the picture it makes to the effects
 * tool. ExecuteEffect gives the effect a 24-bit copy of the source and blocks until the dialog
 * closes; meanwhile results come in through EffectDone, which updates the after view, the
 * properties text and, if ticked, the editor's preview. Ok passes the shown picture to the tool,
 * Cancel just ends the preview, and a replay closes by itself on its first result. The two views
 * scroll together through a callback, with FSyncing to stop the echo.
 */
#include "ExEffectFormUnit.h"

#include "EffectsToolUnit.h"
#include "uEditorManager.h"
#include "uEditorTypes.h"
#include "uMath.h"
#include "uPixelFormat.h"
#include "uSysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// TScrollingImage ----------------------------------------------------------------------------------

TScrollingImage::TScrollingImage(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::StyledPanel);
}

void TScrollingImage::SetPicture(const QImage& picture) {
    FPicture = picture;
    UpdateScrollBars();
    viewport()->update();
}

void TScrollingImage::SetZoom(double percent) {
    FZoom = percent;
    UpdateScrollBars();
    viewport()->update();
}

QPoint TScrollingImage::ScrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// Each bar clamps its value to the range set by UpdateScrollBars. The bars move one after the
// other, so OnPositionChange can fire twice for one call.
void TScrollingImage::SetScrollPosition(const QPoint& position) {
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

void TScrollingImage::UpdateScrollBars() {
    // Rounded up so that a partly covered last pixel can still be reached: 101 picture pixels at
    // 50% count as 51. In a view 40 wide the bar then runs from 0 to 11; a picture that fits gives
    // 0 to 0.
    const QSize shown(static_cast<int>(std::ceil(FPicture.width() * FZoom / 100)),
                      static_cast<int>(std::ceil(FPicture.height() * FZoom / 100)));
    const QSize area = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, shown.width() - area.width()));
    verticalScrollBar()->setRange(0, std::max(0, shown.height() - area.height()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setPageStep(area.height());
}

void TScrollingImage::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TScrollingImage::scrollContentsBy(int dx, int dy) {
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    viewport()->update();
    if (OnPositionChange)
        OnPositionChange();
}

void TScrollingImage::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    if (FPicture.isNull())
        return;
    const double scale = FZoom / 100;
    // The shift comes before the scaling, so bar values count screen pixels: at 200% a value of 50
    // hides the first 25 picture pixels.
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    painter.scale(scale, scale);
    painter.drawImage(0, 0, FPicture);
}

// TExEffectForm ------------------------------------------------------------------------------------

TExEffectForm::TExEffectForm(TImageEditorForm* editor) : FEditor(editor) {
    setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    SetPosition(TPosition::poScreenCenter);
    BuildControls();
}

TExEffectForm::~TExEffectForm() {
    // The filter goes first, so no event reaches a half-destroyed dialog. The effect is freed
    // while its controls still exist, as child widgets go only in the base destructor; a worker
    // still running then drops its result.
    qApp->removeEventFilter(this);
    FEffect.reset();
    if (FEditor && EditorsManager().IsEditor(FEditor)) {
        if (QProgressBar* bar = FEditor->ProgressBar())
            bar->setValue(0);
        FEditor->SetStatusText(QString());
    }
}

void TExEffectForm::BuildControls() {
    setFixedSize(422, 340);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    bottom->setGeometry(0, 340 - 41, 422, 41);
    auto* buttons = new QWidget(bottom);
    buttons->setObjectName(QStringLiteral("ButtonPanel"));
    buttons->setGeometry(422 - 177, 0, 177, 41);
    FBtnCancel = new QPushButton(L(QStringLiteral("Cancel")), buttons);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    FBtnCancel->setGeometry(6, 8, 75, 25);
    FBtnOk = new QPushButton(L(QStringLiteral("Ok")), buttons);
    FBtnOk->setObjectName(QStringLiteral("BtnOk"));
    FBtnOk->setGeometry(94, 8, 75, 25);
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(FBtnOk, &QPushButton::clicked, this, [this] { OkClick(); });

    auto* main = new QWidget(this);
    main->setObjectName(QStringLiteral("ExEffectPanel"));
    main->setGeometry(0, 0, 422, 340 - 41);
    FOriginalImage = new TScrollingImage(main);
    FOriginalImage->setObjectName(QStringLiteral("OriginalImage"));
    FOriginalImage->setGeometry(8, 8, 129, 129);
    FNewImage = new TScrollingImage(main);
    FNewImage->setObjectName(QStringLiteral("NewImage"));
    FNewImage->setGeometry(8, 168, 129, 129);
    FOriginalImage->OnPositionChange = [this] { CopyPosition(FOriginalImage, FNewImage); };
    FNewImage->OnPositionChange = [this] { CopyPosition(FNewImage, FOriginalImage); };
    FSpeedButton1 = new QToolButton(main);
    FSpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    FSpeedButton1->setText(QStringLiteral("+"));
    FSpeedButton1->setGeometry(8, 141, 17, 17);
    FSpeedButton2 = new QToolButton(main);
    FSpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    FSpeedButton2->setText(QStringLiteral("-"));
    FSpeedButton2->setGeometry(32, 141, 17, 17);
    connect(FSpeedButton1, &QToolButton::clicked, this, [this] { ZoomIn(); });
    connect(FSpeedButton2, &QToolButton::clicked, this, [this] { ZoomOut(); });
    FLabel1 = new QLabel(QStringLiteral("100%"), main);
    FLabel1->setObjectName(QStringLiteral("Label1"));
    FLabel1->setGeometry(58, 146, 60, 13);
    FEffectPanel = new QGroupBox(QStringLiteral("Effect Name"), main);
    FEffectPanel->setObjectName(QStringLiteral("EffectPanel"));
    FEffectPanel->setGeometry(146, 6, 270, 233);
    FCbPreview = new QCheckBox(L(QStringLiteral("Preview")), main);
    FCbPreview->setObjectName(QStringLiteral("CbPreview"));
    FCbPreview->setGeometry(146, 244, 268, 17);
    FCbPreview->setChecked(true);
    connect(FCbPreview, &QCheckBox::clicked, this, [this] { PreviewClick(); });
    FCbTransparent = new QCheckBox(L(QStringLiteral("Transparency")), main);
    FCbTransparent->setObjectName(QStringLiteral("CbTransparent"));
    FCbTransparent->setGeometry(146, 262, 268, 17);
    connect(FCbTransparent, &QCheckBox::toggled, this, [this] { UpdateTransparency(); });
    FTbTransparent = new QSlider(Qt::Horizontal, main);
    FTbTransparent->setObjectName(QStringLiteral("TbTransparent"));
    FTbTransparent->setGeometry(144, 279, 273, 17);
    FTbTransparent->setRange(2, 20);
    FTbTransparent->setValue(2);
    connect(FTbTransparent, &QSlider::valueChanged, this, [this] { UpdateTransparency(); });
    setWindowTitle(L(QStringLiteral("Effects")));

    FTimer1 = new QTimer(this);
    // Polls the Ctrl key ten times a second; ExecuteEffect runs the timer only while the dialog is
    // up.
    FTimer1->setInterval(100);
    connect(FTimer1, &QTimer::timeout, this, [this] { TimerTick(); });
    // Installed on the application, so events of other windows pass through too; eventFilter must
    // check that a widget belongs to this one.
    qApp->installEventFilter(this);
}

// A higher slider position is more transparent: 10 gives 127.5, rounded to 128, so 127; 20 gives
// 0, an invisible window.
int TExEffectForm::AlphaOf(int position) {
    return 255 - RoundToInt(position * 255 / 20.0);
}

// Steps multiply, so 100 goes to 120 and then 144. A step cut off by the clamp can't be undone
// exactly: 1500 goes to 1600, and back to about 1333.
double TExEffectForm::ZoomStep(double zoom, bool in) {
    return std::clamp(in ? zoom * 1.2 : zoom / 1.2, 1.0, 1600.0);
}

// On return, properties holds the text of the last result even after Cancel, so the caller must go
// by the return value. Escape in a replay still returns true, though the panel may have received
// no result.
bool TExEffectForm::ExecuteEffect(TEffectsToolPanelClass* panel, const QImage& source,
                                  TExEffectsClass effectClass, QString& properties) {
    FProperties = properties;
    FReplay = !properties.isEmpty();
    if (FReplay)
        for (QWidget* control : std::initializer_list<QWidget*>{
                 FSpeedButton1, FSpeedButton2, FEffectPanel, FCbPreview, FCbTransparent, FBtnCancel, FBtnOk})
            control->setEnabled(false);
    FPanel = panel;
    FEffect = effectClass();
    // Set before Execute, since Deliver drops a result while OnDone is empty.
    FEffect->OnDone = [this](const QImage& result) { EffectDone(result); };
    FEffect->SetEditor(FEditor);
    QImage picture = source.copy();
    SetPixelFormat(picture, TPixelFormat::pf24bit);
    if (FReplay) {
        // A replay passes false for start, as the recorded settings only come with the
        // SetProperties call after it. Both views stay empty until the dialog closes.
        FEffect->Execute(picture, FEffectPanel, false);
        FEffect->SetProperties(properties);
    } else {
        FEffect->Execute(picture, FEffectPanel, true);
        // The after view starts with the unchanged picture, which is what Ok hands over if no
        // result has come yet.
        FOriginalImage->SetPicture(picture);
        FNewImage->SetPicture(picture);
    }
    FTimer1->start();
    // Whole and centred on the editor's screen, wherever the window system would drop it.
    if (const QScreen* screen = FEditor ? FEditor->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QRect(QPoint(), frameGeometry().size()).center());
    ShowModal();
    // Stopped at once: a tick with FPeeking set and Ctrl released would show the closed dialog
    // again.
    FTimer1->stop();
    properties = FProperties;
    return FReplay || ModalResult() == mrOk;
}

void TExEffectForm::EffectDone(const QImage& result) {
    if (result.isNull()) {
        // The routine failed: nothing to show; a replayed step ends unchanged.
        if (FEditor && EditorsManager().IsEditor(FEditor))
            FEditor->SetStatusText(QString());
        if (FReplay)
            close();
        return;
    }
    if (FReplay) {
        if (FPanel)
            FPanel->SetEffectResult(result);
        FProperties = FEffect->GetProperties();
        close();
        return;
    }
    // The preview's work has ended: the status bar no longer says it works.
    if (FEditor && EditorsManager().IsEditor(FEditor)) {
        FEditor->SetStatusText(QString());
        if (QProgressBar* bar = FEditor->ProgressBar())
            bar->setValue(0);
    }
    // SetPicture can move the scroll position when the size differs, so it is saved and put back,
    // and the user's place survives each new result.
    const QPoint position = FNewImage->ScrollPosition();
    FNewImage->SetPicture(result);
    FNewImage->SetScrollPosition(position);
    // Read here and not in OkClick, so the text belongs to the picture on show and not to settings
    // changed since.
    FProperties = FEffect->GetProperties();
    if (FCbPreview->isChecked() && FPanel)
        FPanel->ShowTempImage(result);
}

void TExEffectForm::OkClick() {
    QImage copy = FNewImage->Picture().copy();
    SetPixelFormat(copy, TPixelFormat::pf24bit);
    if (FPanel) {
        // The preview ends first: the tool shows the handed-over result as its own preview, which
        // a later EndTempImage would drop.
        FPanel->EndTempImage();
        FPanel->SetEffectResult(copy);
    }
    SetModalResult(mrOk);
    close();
}

// Leaves the modal result alone, so ExecuteEffect returns false unless it is a replay. Escape
// comes here as well.
void TExEffectForm::CancelClick() {
    if (FPanel)
        FPanel->EndTempImage();
    close();
}

void TExEffectForm::PreviewClick() {
    if (!FPanel)
        return;
    if (FCbPreview->isChecked()) {
        QImage copy = FNewImage->Picture().copy();
        SetPixelFormat(copy, TPixelFormat::pf24bit);
        FPanel->ShowTempImage(copy);
    } else {
        FPanel->EndTempImage();
    }
}

void TExEffectForm::SetZoom(double zoom) {
    // Held for both calls: refitting the first view's bars can move its position, which would
    // otherwise be copied to the second while that still has the old zoom.
    FSyncing = true;
    FOriginalImage->SetZoom(zoom);
    FNewImage->SetZoom(zoom);
    FSyncing = false;
    FLabel1->setText(QString::number(RoundToInt(zoom)) + QLatin1Char('%'));
}

void TExEffectForm::ZoomIn() {
    SetZoom(ZoomStep(FOriginalImage->Zoom(), true));
}

void TExEffectForm::ZoomOut() {
    SetZoom(ZoomStep(FOriginalImage->Zoom(), false));
}

// Without the guard, the change of the horizontal bar would send a half-set position back to the
// source view before the vertical bar has moved.
void TExEffectForm::CopyPosition(TScrollingImage* from, TScrollingImage* to) {
    if (FSyncing)
        return;
    FSyncing = true;
    to->SetScrollPosition(from->ScrollPosition());
    FSyncing = false;
}

// The slider counts only while the box is ticked; position 2 gives 229, an opacity of about 0.9.
void TExEffectForm::UpdateTransparency() {
    // Window opacity needs a compositor; without one it changes nothing.
    setWindowOpacity(FCbTransparent->isChecked() ? AlphaOf(FTbTransparent->value()) / 255.0 : 1.0);
}

// Hides the dialog while Ctrl is held in it and brings it back on release. FPeeking marks a hiding
// done here, so a dialog hidden for another reason isn't shown again.
void TExEffectForm::TimerTick() {
    if (IsCtrlKeyDown() && isActiveWindow() && isVisible()) {
        FPeeking = true;
        hide();
    } else if (FPeeking && !IsCtrlKeyDown()) {
        FPeeking = false;
        show();
        activateWindow();
    }
}

bool TExEffectForm::eventFilter(QObject* watched, QEvent* event) {
    // Key preview: Escape anywhere in the dialog cancels, also while its controls are disabled.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            CancelClick();
            return true;
        }
    }
    // Returning true keeps the wheel from the widget under the mouse, so it zooms and doesn't
    // scroll a view or move a slider.
    if (event->type() == QEvent::Wheel && isActiveWindow()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            if (static_cast<QWheelEvent*>(event)->angleDelta().y() < 0)
                ZoomIn();
            else
                ZoomOut();
            return true;
        }
    }
    return TDBForm::eventFilter(watched, event);
}
