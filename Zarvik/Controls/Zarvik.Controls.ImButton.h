#pragma once
// A picture button: one picture per state (normal, hovered, pressed, disabled), an optional
// caption right of the picture (optionally with a soft glow behind the letters), and a cross-fade
// between the frames of two states driven by a timer. It draws over a copy of what lies behind
// it (a mask bitmap or image label it sits on, else its colour), so it can look transparent over
// a picture; it can fade itself in and out and render into an owner's bitmap instead of its own
// window. OnClick fires on a release inside after a press, unless Ctrl is held. GUI thread only.

#include "uColor.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;

namespace Zarvik {

enum class TZvImageButtonView {
    ZvIm_Left,
    ZvIm_Right,
    ZvIm_Home_Standart,
    ZvIm_None,
    ZvIm_Minimize,
    ZvIm_Maximize,
    ZvIm_Normalize,
    ZvIm_Close,
    ZvIm_Help
};
enum class TZvImageState { ImSt_Normal, ImSt_Enter, ImSt_Click, ImSt_Disabled };

// A set of states.
class TZvImageAnimate {
public:
    constexpr TZvImageAnimate() = default;
    static constexpr TZvImageAnimate All() { return TZvImageAnimate(0x0F); }
    constexpr bool Contains(TZvImageState state) const { return FBits & Bit(state); }
    constexpr TZvImageAnimate& Include(TZvImageState state) {
        FBits = uint8_t(FBits | Bit(state));
        return *this;
    }
    constexpr bool Empty() const { return FBits == 0; }

private:
    constexpr explicit TZvImageAnimate(uint8_t bits) : FBits(bits) {}
    static constexpr uint8_t Bit(TZvImageState state) { return uint8_t(1u << int(state)); }
    uint8_t FBits = 0;
};

// May change or replace a frame before it is shown.
using TXFilter = std::function<void(QImage& image)>;

// The raw-data pictures of a built-in view: prefix + "NORMAL", "ENTER", "CLICK", "DISABLED".
struct TZvImageViewPictures {
    QString Prefix; // empty for ZvIm_None
    QSize Size;
    bool HasDisabled = true;
};
TZvImageViewPictures ZvImageViewPictures(TZvImageButtonView view);

// Text with a glow of `size` pixels in `glowColor` behind it, top-left at (x, y) of a
// Format_BGR888 bitmap; the text itself is written at (x + size, y) in `font` and `textColor`.
void DrawGlowText(QImage& bitmap, int x, int y, const QString& text, int size, TColor glowColor,
                  const QFont& font, TColor textColor);

class TImButton : public QWidget {
    Q_OBJECT
public:
    explicit TImButton(QWidget* parent = nullptr);

    QImage ImageNormal() const { return FPictures[0]; }
    void SetImageNormal(const QImage& value);
    QImage ImageEnter() const { return FPictures[1]; }
    void SetImageEnter(const QImage& value);
    QImage ImageClick() const { return FPictures[2]; }
    void SetImageClick(const QImage& value);
    QImage ImageDisabled() const { return FPictures[3]; }
    void SetImageDisabled(const QImage& value);
    TZvImageButtonView View() const { return FView; }
    // A built-in view loads its pictures (a missing one is left empty); ZvIm_None keeps them.
    void SetView(TZvImageButtonView value);
    // The button's own enabled flag: disabled shows the disabled picture and ignores the mouse.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    QFont FontNormal() const { return FFontNormal; }
    void SetFontNormal(const QFont& font, TColor color = 0);
    QFont FontEnter() const { return FFontEnter; }
    void SetFontEnter(const QFont& font, TColor color = 0);
    int PixelsBetweenPictureAndText() const { return FPixelsBetween; }
    // Below 0 or from 100 up it becomes 3.
    void SetPixelsBetweenPictureAndText(int value);
    int FadeDelay() const { return FFadeDelay; }
    void SetFadeDelay(int value);
    int FadeSteps() const { return FFadeSteps; }
    void SetFadeSteps(int value) { FFadeSteps = value; }
    TColor Defaultcolor() const { return FDefaultcolor; }
    void SetDefaultcolor(TColor value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value) { FColor = value; }
    TZvImageAnimate Animations() const { return FAnimations; }
    void SetAnimations(TZvImageAnimate value) { FAnimations = value; }
    bool AnimatedShow() const { return FAnimatedShow; }
    void SetAnimatedShow(bool value) { FAnimatedShow = value; }
    bool Autosetimage() const { return FAutosetimage; }
    void SetAutosetimage(bool value) { FAutosetimage = value; }
    bool Usecoolfont() const { return FUsecoolfont; }
    void SetUsecoolfont(bool value) { FUsecoolfont = value; }
    TColor Coolcolor() const { return FCoolcolor; }
    void SetCoolcolor(TColor value) { FCoolcolor = value; }
    int CoolColorSize() const { return FCoolColorSize; }
    void SetCoolColorSize(int value) { FCoolColorSize = value; }
    // An image label whose pixmap (in parent coordinates) supplies the background.
    QLabel* MaskImage() const;
    void SetMaskImage(QLabel* value);
    // A bitmap in parent coordinates that supplies the background; wins over MaskImage.
    const QImage& MaskBitmap() const { return FMaskBitmap; }
    void SetMaskBitmap(const QImage& value) { FMaskBitmap = value; }
    void SetFilter(TXFilter value) { FFilter = std::move(value); }
    bool VirtualDraw() const { return FVirtualDraw; }
    void SetVirtualDraw(bool value) { FVirtualDraw = value; }

    void SetNewPicture(const QImage& bitmap);
    void SetNewPictureWithoutFade(const QImage& bitmap);
    void Animatedshownow();
    void Animatedhide();
    void Show();
    void Setallanmations() { FAnimations = TZvImageAnimate::All(); }
    void Refresh() { ShowState(FState); }
    void RefreshBackGround(int x, int y, QImage& bitmap);

    TZvImageState State() const { return FState; }
    // What is on screen, and whether a fade runs.
    const QImage& CurrentFrame() const { return FCurrent; }
    bool Fading() const { return FTimer.isActive(); }

public slots:
    // One step of the cross-fade.
    void FadeTick();

signals:
    void OnClick(QObject* owner);
    void OnMouseEnter(QObject* sender);
    void OnMouseLeave(QObject* sender);
    void OnMouseDown(QObject* sender);
    void OnMouseUp(QObject* sender);
    void OnBeginShow(QObject* sender);
    void OnBeginHide(QObject* sender);
    void OnEndFadeOnShow(QObject* sender);
    void OnEndFadeOnHide(QObject* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowState(TZvImageState state);
    QImage ComposeFrame(TZvImageState state, bool fillWithoutSource);
    // The background copy from the mask; false when there is no mask to take it from.
    bool RefreshBackgroundCopy();
    void UpdateButtonSize();
    void SetPicture(int index, const QImage& value);
    void LockedParentUpdate(const std::function<void()>& action);

    QImage FPictures[4];
    TZvImageButtonView FView = TZvImageButtonView::ZvIm_Right;
    bool FEnabled = true;
    bool FTransparent = false;
    bool FShowCaption = false;
    QString FCaption;
    QFont FFontNormal;
    TColor FFontNormalColor = 0;
    QFont FFontEnter;
    TColor FFontEnterColor = 0;
    int FPixelsBetween = 10;
    int FFadeDelay = 10;
    int FFadeSteps = 20;
    TColor FDefaultcolor = clBtnFace;
    TColor FColor = clBtnFace;
    TZvImageAnimate FAnimations = TZvImageAnimate::All();
    bool FAnimatedShow = false;
    bool FAutosetimage = true;
    bool FUsecoolfont = false;
    TColor FCoolcolor = 0;
    int FCoolColorSize = 3;
    QPointer<QLabel> FMaskImage;
    QImage FMaskBitmap;
    TXFilter FFilter;
    bool FVirtualDraw = false;

    QWidget* FOwner;
    TZvImageState FState = TZvImageState::ImSt_Normal;
    bool FPressedThenLeft = false;
    bool FHovered = false;
    QTimer FTimer;
    int FStep = 0;
    QImage FOld;
    QImage FNew;
    QImage FCurrent;
    QImage FBackground;
    bool FShowing = false;
    bool FHiding = false;
    bool FCreating = true;
};

} // namespace Zarvik
