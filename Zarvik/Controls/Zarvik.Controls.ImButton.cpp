/*
 * Keeps a state and a picture for each state, and turns a change into a new frame for the widget.
 * Mouse events and many setters end in ShowState, which has ComposeFrame stack background copy,
 * caption and picture, then hands the frame to SetNewPicture for a fade or to
 * SetNewPictureWithoutFade. During a fade FadeTick mixes FOld and FNew into FCurrent, and
 * paintEvent only draws FCurrent. Hiding is a fade to the bare background, during which FHiding
 * blocks ShowState. Frames are composed at the widget's current size, so UpdateButtonSize has to
 * run before ShowState.
 */
#include "Zarvik.Controls.ImButton.h"

#include "Zarvik.Controls.Base.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Graphics.Types.h"
#include "uPixelFormat.h"
#include "uResources.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Zarvik {

namespace {

// In the order of TZvImageState, since SetView stores the pictures by this index and ComposeFrame
// reads them by state.
const char* const StateSuffixes[4] = {"NORMAL", "ENTER", "CLICK", "DISABLED"};
constexpr int GlowSize = 3;
// The timer's interval until FadeDelay is set.
constexpr int InitialFadeIntervalMs = 55;

bool IsInside(const QRect& rect, const QImage& image) {
    return image.rect().contains(rect);
}

// The picture over the frame at (0, 0): by its alpha when it has one, else opaque, leaving out its
// bottom-left colour when `transparent`.
void DrawPicture(QImage& frame, const QImage& picture, bool transparent) {
    if (picture.isNull() || frame.isNull())
        return;
    if (picture.hasAlphaChannel()) {
        QPainter painter(&frame);
        painter.drawImage(0, 0, picture);
        return;
    }
    const QImage source = picture.convertToFormat(QImage::Format_BGR888);
    const TRGB key = reinterpret_cast<const TRGB*>(source.constScanLine(source.height() - 1))[0];
    const int rows = std::min(frame.height(), source.height());
    const int columns = std::min(frame.width(), source.width());
    for (int y = 0; y < rows; ++y) {
        const auto* in = reinterpret_cast<const TRGB*>(source.constScanLine(y));
        TRGB* out = ScanLine24(frame, y);
        for (int x = 0; x < columns; ++x)
            if (!transparent || in[x].b != key.b || in[x].g != key.g || in[x].r != key.r)
                out[x] = in[x];
    }
}

QImage Filled(int width, int height, TColor color) {
    QImage image = NewBitmap(TPixelFormat::pf24bit, width, height);
    if (!image.isNull())
        image.fill(ToQColor(color));
    return image;
}

} // namespace

TZvImageViewPictures ZvImageViewPictures(TZvImageButtonView view) {
    switch (view) {
    case TZvImageButtonView::ZvIm_Left:
        return {QStringLiteral("LEFT_"), QSize(24, 24), false};
    case TZvImageButtonView::ZvIm_Right:
        return {QStringLiteral("RIGHT_"), QSize(24, 24), true};
    case TZvImageButtonView::ZvIm_Home_Standart:
        return {QStringLiteral("NONE_"), QSize(32, 38), true};
    case TZvImageButtonView::ZvIm_None:
        return {};
    case TZvImageButtonView::ZvIm_Minimize:
        return {QStringLiteral("MINIMIZE_"), QSize(21, 21), true};
    case TZvImageButtonView::ZvIm_Maximize:
        return {QStringLiteral("MAXIMIZE_"), QSize(21, 21), true};
    case TZvImageButtonView::ZvIm_Normalize:
        return {QStringLiteral("NORMALIZE_"), QSize(21, 21), true};
    case TZvImageButtonView::ZvIm_Close:
        return {QStringLiteral("CLOSE_"), QSize(21, 21), true};
    case TZvImageButtonView::ZvIm_Help:
        return {QStringLiteral("HELP_"), QSize(21, 21), false};
    }
    return {};
}

void DrawGlowText(QImage& bitmap, int x, int y, const QString& text, int size, TColor glowColor,
                  const QFont& font, TColor textColor) {
    if (bitmap.format() != QImage::Format_BGR888)
        return;
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(text);
    const int textHeight = metrics.height();
    // 1. The letters in black on white.
    QImage work = Filled(textWidth + 2 * size, textHeight + 2 * size, clWhite);
    if (work.isNull())
        return;
    {
        QPainter painter(&work);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(size, metrics.ascent()), text);
    }
    // 2. The mask: white wherever the letters left a mark.
    QImage mask = Filled(textWidth + size, textHeight + size, 0);
    // A red value below 255 counts as a mark, so the grey edges of anti-aliased letters are in.
    for (int row = 0; row < mask.height(); ++row) {
        const TRGB* in = ScanLine24(work, row);
        TRGB* out = ScanLine24(mask, row);
        for (int column = 0; column < mask.width(); ++column)
            if (in[column].r < 255)
                out[column] = TRGB{255, 255, 255};
    }
    // 3. The glow spreads from the mask, one ring of pixels per pass.
    work.fill(Qt::black);
    for (int pass = 0; pass < size; ++pass) {
        for (int row = 1; row + 1 < mask.height(); ++row) {
            TRGB* out = ScanLine24(work, row);
            for (int column = 1; column + 1 < mask.width(); ++column) {
                int lit = 0;
                int sum[3] = {};
                for (int dy = -1; dy <= 1; ++dy) {
                    const TRGB* near = ScanLine24(mask, row + dy);
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx == 0 && dy == 0)
                            continue;
                        const TRGB& n = near[column + dx];
                        lit += n.r != 0;
                        sum[0] += n.b;
                        sum[1] += n.g;
                        sum[2] += n.r;
                    }
                }
                if (lit == 0)
                    continue;
                // More lit neighbours give a larger sum and a smaller divisor, so light rises
                // steeply towards the letters. One neighbour at 255 adds 255 / 9 = 28, three add
                // 765 / 7 = 109, and eight add 2040 / 2, capped at 255.
                auto grow = [&](uint8_t value, int total) {
                    return uint8_t(std::min(255, value + total / (10 - lit)));
                };
                out[column] = TRGB{grow(out[column].b, sum[0]), grow(out[column].g, sum[1]),
                                   grow(out[column].r, sum[2])};
            }
        }
        // The next pass must read this pass's result while writing work, so it needs its own
        // pixels. The copy also gives mask the full size of work, so later passes reach further
        // right and down than the first. Work is not cleared, and light adds up from pass to pass.
        mask = work.copy();
    }
    // 4. The glow blended onto the bitmap in the glow colour.
    const TColor glow = ColorToRGB(glowColor);
    for (int row = std::max(0, -y); row < work.height() && y + row < bitmap.height(); ++row) {
        const TRGB* in = ScanLine24(work, row);
        TRGB* out = ScanLine24(bitmap, y + row);
        for (int column = std::max(0, -x); column < work.width() && x + column < bitmap.width(); ++column) {
            auto blend = [](uint8_t colour, uint8_t g, uint8_t target) {
                return uint8_t(std::min(255.0, std::nearbyint(colour * g / 255.0) +
                                                   std::nearbyint((1 - g / 255.0) * target)));
            };
            TRGB& t = out[x + column];
            t = TRGB{blend(GetBValue(glow), in[column].b, t.b), blend(GetGValue(glow), in[column].g, t.g),
                     blend(GetRValue(glow), in[column].r, t.r)};
        }
    }
    // 5. The letters over their glow.
    QPainter painter(&bitmap);
    painter.setFont(font);
    painter.setPen(ToQColor(textColor));
    painter.drawText(QPoint(x + size, y + metrics.ascent()), text);
}

// FCreating holds back ShowState and repaints until the pictures are loaded and the size is set;
// the first frame is then composed directly, without a fade. A parent that is a label becomes the
// background source. FOwner stays the parent given here even if the button is moved to another one
// later, and OnClick passes it.
TImButton::TImButton(QWidget* parent) : QWidget(parent), FOwner(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    FFontNormal = font();
    FFontEnter = font();
    FMaskImage = qobject_cast<QLabel*>(parent);
    FTimer.setInterval(InitialFadeIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TImButton::FadeTick);
    SetView(TZvImageButtonView::ZvIm_Right);
    FCurrent = ComposeFrame(FState, true);
    FCreating = false;
}

void TImButton::SetPicture(int index, const QImage& value) {
    FPictures[index] = value;
    FView = TZvImageButtonView::ZvIm_None;
}

void TImButton::SetImageNormal(const QImage& value) {
    SetPicture(0, value);
    UpdateButtonSize();
    ShowState(FState);
}

// Only stored: an enter picture shows with the next frame composed for that state. The normal
// picture, by contrast, sets the button's size and is redrawn at once.
void TImButton::SetImageEnter(const QImage& value) {
    SetPicture(1, value);
}

void TImButton::SetImageClick(const QImage& value) {
    SetPicture(2, value);
}

void TImButton::SetImageDisabled(const QImage& value) {
    SetPicture(3, value);
    UpdateButtonSize();
    ShowState(FState);
}

void TImButton::SetView(TZvImageButtonView value) {
    FView = value;
    const TZvImageViewPictures pictures = ZvImageViewPictures(value);
    if (!pictures.Prefix.isEmpty())
        for (int i = 0; i < 4; ++i)
            FPictures[i] = TResourceUtils::LoadBitmap(pictures.Prefix + QLatin1String(StateSuffixes[i]));
    UpdateButtonSize();
    if (!FCreating)
        ShowState(FState);
}

// Changes the button's own flag, not the widget's, so mouse events still arrive and OnMouseEnter
// and its like are still sent. Enabling starts from the normal state even with the pointer over
// the button.
void TImButton::SetEnabled(bool value) {
    FEnabled = value;
    FState = value ? TZvImageState::ImSt_Normal : TZvImageState::ImSt_Disabled;
    ShowState(FState);
}

void TImButton::SetTransparent(bool value) {
    FTransparent = value;
    ShowState(FState);
}

void TImButton::SetShowCaption(bool value) {
    FShowCaption = value;
    UpdateButtonSize();
    ShowState(FState);
}

void TImButton::SetCaption(const QString& value) {
    FCaption = value;
    UpdateButtonSize();
    ShowState(FState);
}

void TImButton::SetFontNormal(const QFont& font, TColor color) {
    FFontNormal = font;
    FFontNormalColor = color;
    SetCaption(FCaption);
}

void TImButton::SetFontEnter(const QFont& font, TColor color) {
    FFontEnter = font;
    FFontEnterColor = color;
    SetCaption(FCaption);
}

void TImButton::SetPixelsBetweenPictureAndText(int value) {
    FPixelsBetween = value < 0 || value >= 100 ? 3 : value;
    ShowState(FState);
}

void TImButton::SetFadeDelay(int value) {
    FFadeDelay = value;
    FTimer.setInterval(value);
}

void TImButton::SetDefaultcolor(TColor value) {
    FDefaultcolor = value;
    ShowState(FState);
}

QLabel* TImButton::MaskImage() const {
    return FMaskImage;
}

void TImButton::SetMaskImage(QLabel* value) {
    FMaskImage = value;
    ShowState(FState);
}

// Only the normal picture counts for the height and the base width. A 24 pixel picture, a gap of
// 10 and a caption 40 wide give 74.
void TImButton::UpdateButtonSize() {
    const QImage& normal = FPictures[0];
    int width = normal.width();
    if (FShowCaption) {
        const QFontMetrics metrics(FHovered ? FFontEnter : FFontNormal);
        width += metrics.horizontalAdvance(FCaption) + FPixelsBetween;
    }
    // A button that grows takes the background under its new area first.
    if (width > this->width())
        RefreshBackgroundCopy();
    setFixedSize(width, normal.height());
}

// The area is in parent coordinates, as the source must be. The result tells whether a source
// exists, not whether pixels were taken: a button partly outside the source gets true and no new
// pixels.
bool TImButton::RefreshBackgroundCopy() {
    SetBitmapSize(FBackground, width(), height());
    QImage source = FMaskBitmap;
    if (source.isNull() && FMaskImage)
        source = FMaskImage->pixmap().toImage();
    if (source.isNull())
        return false;
    const QRect area = geometry();
    if (!FBackground.isNull() && IsInside(area, source)) {
        const QImage part = source.copy(area).convertToFormat(QImage::Format_BGR888);
        // Row by row, because QImage pads its rows to 4 bytes and only the first width * 3 bytes
        // are pixels.
        for (int y = 0; y < part.height(); ++y)
            std::copy_n(part.constScanLine(y), part.width() * 3, FBackground.scanLine(y));
    }
    return true;
}

// Stacks the frame from bottom to top: background copy, caption, state picture. fillWithoutSource
// covers the case of no mask: true paints FColor over the copy, false leaves the copy as it is, as
// RefreshBackGround wants.
QImage TImButton::ComposeFrame(TZvImageState state, bool fillWithoutSource) {
    QImage frame = Filled(width(), height(), FDefaultcolor);
    const QFont& font = FHovered ? FFontEnter : FFontNormal;
    const TColor fontColor = FHovered ? FFontEnterColor : FFontNormalColor;
    const QFontMetrics metrics(font);
    const int x = FPictures[0].width() + FPixelsBetween;
    const int y = std::max(0, height() / 2 - metrics.height() / 2);
    // The refresh stands first in the condition so that it runs for every frame, whatever
    // fillWithoutSource says.
    if (!RefreshBackgroundCopy() && fillWithoutSource && !FBackground.isNull())
        FBackground.fill(ToQColor(FColor));
    if (frame.isNull())
        return frame;
    if (!FBackground.isNull()) {
        for (int row = 0; row < std::min(frame.height(), FBackground.height()); ++row)
            std::copy_n(FBackground.constScanLine(row), std::min(frame.width(), FBackground.width()) * 3,
                        frame.scanLine(row));
    } else {
        frame.fill(ToQColor(FColor));
    }
    if (!FUsecoolfont) {
        // Drawn even without ShowCaption: it then lies outside the button and is not seen.
        QPainter painter(&frame);
        painter.setFont(font);
        painter.setPen(ToQColor(fontColor));
        painter.drawText(QPoint(x, y + metrics.ascent()), FCaption);
    } else if (FShowCaption) {
        // With a 24 pixel picture and the default gap of 10, x is 34; the glow starts at 34 - 6 =
        // 28 and the letters 3 further, at 31.
        DrawGlowText(frame, x - 2 * FCoolColorSize, y, FCaption, GlowSize, FCoolcolor, font, fontColor);
    }
    DrawPicture(frame, FPictures[int(state)], FTransparent);
    return frame;
}

// While FHiding is set no state change may replace the fade to the background, or the button would
// reappear before it is hidden.
void TImButton::ShowState(TZvImageState state) {
    if (FHiding)
        return;
    const QImage frame = ComposeFrame(state, true);
    if (FAnimations.Contains(state))
        SetNewPicture(frame);
    else
        SetNewPictureWithoutFade(frame);
}

// A fade that interrupts another starts from the mixed frame now on screen, so nothing jumps.
// FCurrent and FOld are brought to the size of FNew only after the filter, which may replace the
// picture with one of another size; FadeTick mixes bytes and needs equal layouts.
void TImButton::SetNewPicture(const QImage& bitmap) {
    FStep = 1;
    FOld = FCurrent;
    FNew = bitmap;
    if (FFilter)
        FFilter(FNew);
    FTimer.start();
    SetFormatAndSize(FCurrent, TPixelFormat::pf24bit, FNew.width(), FNew.height());
    SetFormatAndSize(FOld, TPixelFormat::pf24bit, FNew.width(), FNew.height());
}

void TImButton::FadeTick() {
    ++FStep;
    SetPixelFormat(FNew, TPixelFormat::pf24bit);
    // A step count below 2 would overshoot the new frame: the fade then ends on it at once.
    const int steps = std::max(FFadeSteps, 1);
    const int step = std::min(FStep, steps);
    const int rows = std::min({FNew.height(), FOld.height(), FCurrent.height()});
    const int bytes = 3 * std::min({FNew.width(), FOld.width(), FCurrent.width()});
    // Each step is mixed from FOld, not from the last result, so rounding errors do not add up.
    // From 200 to 100 in 20 steps, step 2 gives 200 - 10 = 190 and step 20 gives exactly 100.
    for (int y = 0; y < rows; ++y) {
        const uchar* oldRow = FOld.constScanLine(y);
        const uchar* newRow = FNew.constScanLine(y);
        uchar* out = FCurrent.scanLine(y);
        for (int i = 0; i < bytes; ++i)
            out[i] = uchar(oldRow[i] - int(std::nearbyint(double(oldRow[i] - newRow[i]) * step / steps)));
    }
    update();
    if (FStep < steps)
        return;
    FTimer.stop();
    FStep = 0;
    FOld = FNew;
    // The flag falls before the signal, so a slot that calls Show again keeps its new request.
    if (FShowing) {
        FShowing = false;
        emit OnEndFadeOnShow(this);
    }
    // FHiding stays set after the hide, so ShowState does nothing until Show or Animatedshownow
    // clears it.
    if (FHiding) {
        LockedParentUpdate([this] { hide(); });
        emit OnEndFadeOnHide(this);
    }
}

void TImButton::SetNewPictureWithoutFade(const QImage& bitmap) {
    FTimer.stop();
    FCurrent = bitmap;
    if (FFilter)
        FFilter(FCurrent);
    if (!FCreating && parentWidget() && !FVirtualDraw)
        update();
}

// Nested calls work because the inner one finds updates already off and leaves switching them on
// to the outer one, as when Animatedshownow calls Show. Updates the caller has turned off stay
// off.
void TImButton::LockedParentUpdate(const std::function<void()>& action) {
    QWidget* const parent = parentWidget();
    const bool locked = parent && parent->updatesEnabled();
    if (locked)
        parent->setUpdatesEnabled(false);
    action();
    if (locked)
        parent->setUpdatesEnabled(true);
}

void TImButton::Show() {
    emit OnBeginShow(this);
    FShowing = true;
    FHiding = false;
    LockedParentUpdate([this] { setVisible(true); });
}

void TImButton::Animatedshownow() {
    emit OnBeginShow(this);
    // Must be cleared before ShowState, which otherwise returns at once.
    FHiding = false;
    if (!RefreshBackgroundCopy() && !FBackground.isNull()) {
        // No mask: what the parent shows under the button (screen grabs fail on Wayland).
        FBackground.fill(Qt::black);
        DrawParentBackground(this, FBackground);
    }
    FCurrent = FBackground;
    ShowState(FState);
    update();
    LockedParentUpdate([this] { Show(); });
}

void TImButton::Animatedhide() {
    emit OnBeginHide(this);
    FHiding = true;
    SetNewPicture(FBackground);
}

void TImButton::RefreshBackGround(int x, int y, QImage& bitmap) {
    if (FHiding)
        return;
    QImage frame = ComposeFrame(FState, false);
    if (FFilter)
        FFilter(frame);
    if (FVirtualDraw) {
        QPainter painter(&bitmap);
        painter.drawImage(x, y, frame);
    } else {
        // The call only queues the painting, so the frame stored below is the one that gets drawn.
        update();
    }
    FTimer.stop();
    FCurrent = frame;
}

void TImButton::paintEvent(QPaintEvent*) {
    if (FVirtualDraw)
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, FCurrent);
}

void TImButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        ShowState(FState);
}

void TImButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    FHovered = true;
    emit OnMouseEnter(this);
    if (!FEnabled)
        return;
    // A button pressed, left and entered again looks pressed once more, so a release still counts
    // as a click.
    FState = FPressedThenLeft ? TZvImageState::ImSt_Click : TZvImageState::ImSt_Enter;
    ShowState(FState);
}

void TImButton::leaveEvent(QEvent* event) {
    FHovered = false;
    if (FEnabled) {
        // Must be read before FState is overwritten, since it is what enterEvent uses to restore
        // the pressed look.
        if (FState == TZvImageState::ImSt_Click)
            FPressedThenLeft = true;
        FState = TZvImageState::ImSt_Normal;
        ShowState(FState);
    }
    emit OnMouseLeave(this);
    QWidget::leaveEvent(event);
}

void TImButton::mousePressEvent(QMouseEvent* event) {
    emit OnMouseDown(this);
    if (event->button() == Qt::LeftButton && FEnabled) {
        FState = TZvImageState::ImSt_Click;
        ShowState(FState);
    }
}

void TImButton::mouseReleaseEvent(QMouseEvent* event) {
    emit OnMouseUp(this);
    if (!FEnabled)
        return;
    if (event->button() == Qt::LeftButton) {
        if (FState == TZvImageState::ImSt_Click) {
            // The state changes before the signal, so a slot that disables the button is not
            // overruled and the last line shows its result. Members are used after the signal, so
            // a slot must not delete the button directly.
            FState = TZvImageState::ImSt_Enter;
            if (!(event->modifiers() & Qt::ControlModifier))
                emit OnClick(FOwner);
        } else {
            FState = TZvImageState::ImSt_Normal;
            FHovered = false;
        }
        FPressedThenLeft = false;
    }
    ShowState(FState);
}

} // namespace Zarvik
