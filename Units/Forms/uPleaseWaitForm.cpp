/*
 * Paints a frameless window from a picture built in memory, in the order panel, ring, text, and
 * hands it to the window as a layered bitmap. FormCreate fixes the size and font that the drawing
 * relies on and prepares the timer without starting it. Each tick then runs Redraw, which draws a
 * fresh picture.
 */
#include "uPleaseWaitForm.h"

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.StyleServices.h"
#include "uBitmapUtils.h"
#include "uSplashWindow.h"
#include "uThemesUtils.h"

#include <QTimer>

namespace {

const QString FontName = QStringLiteral("Tahoma");
constexpr int FontPixelHeight = 33;
constexpr int PanelRadius = 8;
constexpr int TextGap = 5;

} // namespace

void TPleaseWaitForm::FormCreate() {
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setFixedSize(ClientWidth, ClientHeight);
    SetPosition(TPosition::poScreenCenter);
    QFont font(FontName);
    font.setPixelSize(FontPixelHeight);
    setFont(font);
    FTmrRedraw = new QTimer(this);
    FTmrRedraw->setInterval(RedrawIntervalMs);
    connect(FTmrRedraw, &QTimer::timeout, this, &TPleaseWaitForm::Redraw);
}

QImage TPleaseWaitForm::DrawPicture() {
    QImage bitmap(width(), height(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the rounded panel leaves the corners uncovered, so
    // they must be cleared first.
    FillTransparentColor(bitmap, 0, 0);
    DrawRoundRectTransparent(bitmap, bitmap.rect(), Theme().GetGradientFromColor(),
                             Theme().GetGradientToColor(), Theme().GetHighlightColor(), PanelRadius,
                             PanelOpacity);
    Zarvik::DrawLoadingSignLayered(SignRect.left(), SignRect.top(),
                                   Zarvik::LayeredSignInnerRadius(SignRect.height()), SignRect.height(),
                                   bitmap, Zarvik::LayeredSignColor, FAngle, Zarvik::LayeredSignAlpha);
    // The ring works premultiplied; the text routine takes straight alpha and would drop it.
    bitmap.convertTo(QImage::Format_ARGB32);
    TFont textFont;
    textFont.Font = font();
    if (Zarvik::StyleServices().Enabled())
        textFont.Color = Theme().GetGradientTextColor();
    // QRect::right() is the last column inside, here 8 + 49 - 1 = 56, hence the + 1. The text
    // starts at 57 + 5 = 62 and gets 484 - 62 = 422 pixels of width and 66 - 8 = 58 of height.
    const QRect textRect(SignRect.right() + 1 + TextGap, SignRect.top(),
                         width() - (SignRect.right() + 1 + TextGap), height() - SignRect.top());
    DrawText32Bit(bitmap, MessageText(), textFont, textRect, DT_WORDBREAK | DT_NOPREFIX);
    return bitmap;
}

void TPleaseWaitForm::Redraw() {
    const QImage picture = DrawPicture();
    // The picture is drawn in straight alpha for the text and converted to premultiplied only
    // here. The last argument is true for the first redraw alone, as FLayered stays set
    // afterwards.
    RenderToLayeredWindow(this, picture.convertToFormat(QImage::Format_ARGB32_Premultiplied), WindowOpacity,
                          !FLayered);
    FLayered = true;
}
