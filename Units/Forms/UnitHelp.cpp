/*
 * Shows a help text in a bubble-shaped window whose triangle points at an anchor on the screen.
 * The bubble is drawn into a picture on white, and the non-white pixels become the window's mask.
 * The steps depend on each other: the controls must exist before a text is set, the text decides
 * the height, the size decides the side of the anchor, and the final position decides the
 * triangle. Closing the window in whatever way starts a short timer that deletes it.
 */
#include "UnitHelp.h"

#include "Zarvik.Controls.ImButton.h"
#include "Zarvik.Controls.StyleServices.h"
#include "ZvMemo.h"
#include "uThemesUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int CornerRadius = 5; // the 10 x 10 corners
constexpr int CaptionInset = 8;
constexpr int CloseInset = 4;
// Puts the text 10 pixels below the height of the close button. With the 15 added in
// HelpPopupBoxHeight, 5 pixels remain under the text.
constexpr int TextTop = HelpBoxMargin + HelpCloseSize + 10;
constexpr int TextInset = 6;

// Light versions of the close button's pictures, so that it shows on the highlight colour.
void LightenCloseButton(QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            image.setPixel(
                x, y, qRgba(qRed(pixel) / 2 + 128, qGreen(pixel) / 2 + 128, qBlue(pixel) / 2, qAlpha(pixel)));
        }
}

QColor ThemeColor(TColor color) {
    return Zarvik::ToQColor(ColorToRGB(color));
}

} // namespace

// Prefers the place below and right of the anchor, one pixel off, and flips each direction on its
// own when the window would cross that screen edge. For anchor (100, 700), a 300 x 200 window and
// a 1024 x 768 screen at the origin, 701 + 200 passes 768, so the top becomes 499 while the left
// stays 101.
QPoint HelpPopupTopLeft(QPoint anchor, QSize window, const QRect& screen) {
    int top = anchor.y() + 1;
    if (top + window.height() > screen.y() + screen.height())
        top = anchor.y() - window.height() - 1;
    int left = anchor.x() + 1;
    if (left + window.width() > screen.x() + screen.width())
        left = anchor.x() - window.width() - 1;
    return QPoint(left, top);
}

// Recovers from the positions which side of the anchor the window was put on. The tip goes to the
// window corner nearest the anchor and the 20 pixel base to the facing edge of the box. A 300 x
// 200 window at (101, 499) with anchor (100, 700) lies right and above, so its tip is (0, 199).
THelpTriangle HelpPopupTriangle(QPoint windowTopLeft, QPoint anchor, QSize window, int boxHeight) {
    const int w = HelpBoxWidth;
    const int h = boxHeight;
    const bool right = windowTopLeft.x() >= anchor.x();
    const bool below = windowTopLeft.y() >= anchor.y();
    QPoint first;
    QPoint second;
    QPoint tip;
    if (right && below) {
        first = QPoint(70, 50);
        second = QPoint(90, 50);
        tip = QPoint(0, 0);
    } else if (right) {
        first = QPoint(70, h + 49);
        second = QPoint(90, h + 49);
        tip = QPoint(0, window.height() - 1);
    } else if (!below) {
        first = QPoint(w + 30, h + 49);
        second = QPoint(w + 10, h + 49);
        tip = QPoint(window.width() - 1, window.height() - 1);
    } else {
        first = QPoint(w + 30, 50);
        second = QPoint(w + 10, 50);
        tip = QPoint(window.width() - 1, 0);
    }
    return THelpTriangle{QPolygon({first, second, tip}), QLine(first, second)};
}

// Counts one spare line. SetText gives the memo the same (lineCount + 1) * fontHeight, so the two
// must change together.
int HelpPopupBoxHeight(int lineCount, int fontHeight) {
    return (lineCount + 1) * fontHeight + HelpCloseSize + 15;
}

QImage DrawHelpPopupPicture(QSize window, int boxHeight, const THelpTriangle& triangle, QColor fill) {
    QImage picture(window, QImage::Format_RGB32);
    // White marks what lies outside the bubble: HelpPopupRegion cuts away every white pixel.
    // Antialiasing stays off, so the outline has no blended pixels.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRect(HelpBoxMargin, HelpBoxMargin, HelpBoxWidth, boxHeight), CornerRadius,
                            CornerRadius);
    painter.drawPolygon(triangle.Points);
    // Paints over the black border between box and triangle, so that both read as one shape.
    painter.setPen(fill);
    painter.drawLine(triangle.Base);
    painter.end();
    return picture;
}

// Collects each row's runs of non-white pixels as rectangles one pixel high. Row 0 is skipped and
// the others move up by one, which paintEvent matches by drawing the picture at -1. Colour from x
// 10 to 14 in row 8 gives QRect(10, 7, 5, 1).
QRegion HelpPopupRegion(const QImage& picture) {
    QRegion region;
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 1; y < picture.height(); ++y) {
        int x = 0;
        while (x < picture.width()) {
            // Setting the alpha bits on both sides of the comparison leaves only the colour to
            // decide.
            while (x < picture.width() && (picture.pixel(x, y) | 0xFF000000u) == white)
                ++x;
            const int start = x;
            while (x < picture.width() && (picture.pixel(x, y) | 0xFF000000u) != white)
                ++x;
            // A row that ends in white leaves an empty run here, which adds nothing.
            if (x > start)
                region += QRect(start, y - 1, x - start, 1);
        }
    }
    return region;
}

THelpPopup::THelpPopup() {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("HelpPopup"));
    // The height is provisional, since SetText replaces it; the width stays.
    resize(HelpWindowWidth, 250);
}

void THelpPopup::FormCreate() {
    const QColor fill = ThemeColor(Theme().GetHighlightColor());
    const QColor text = ThemeColor(Theme().GetHighlightTextColor());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, fill);
    colours.setColor(QPalette::Base, fill);
    colours.setColor(QPalette::Text, text);
    colours.setColor(QPalette::WindowText, text);
    setPalette(colours);

    FLabel1 = new QLabel(this);
    FLabel1->setObjectName(HelpPopupNames::Caption);
    QFont bold = FLabel1->font();
    bold.setBold(true);
    FLabel1->setFont(bold);
    FLabel1->setPalette(colours);

    FMemText = new TZvMemo(this);
    FMemText->setObjectName(HelpPopupNames::Text);
    FMemText->setFrameShape(QFrame::NoFrame);
    FMemText->setReadOnly(true);
    // Without wrapping, each text block is one visible line, which the height computed from
    // blockCount in SetText relies on.
    FMemText->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FMemText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FMemText->SetTransparentMouse(true);
    FMemText->setPalette(colours);
    // The memo never takes the keyboard, so Escape arrives at the window's own keyPressEvent.
    FMemText->setFocusPolicy(Qt::NoFocus);

    FImbClose = new Zarvik::TImButton(this);
    FImbClose->setObjectName(HelpPopupNames::Close);
    FImbClose->setFixedSize(HelpCloseSize, HelpCloseSize);
    FImbClose->SetFilter(LightenCloseButton);
    FImbClose->SetView(Zarvik::TZvImageButtonView::ZvIm_Close);
    FImbClose->SetColor(ColorToRGB(Theme().GetHighlightColor()));
    connect(FImbClose, &Zarvik::TImButton::OnClick, this, [this] { close(); });

    FPmCopy = new QMenu(this);
    FPmCopy->setObjectName(HelpPopupNames::CopyMenu);
    QAction* copy = FPmCopy->addAction(L(QStringLiteral("Copy")));
    copy->setObjectName(HelpPopupNames::Copy);
    connect(copy, &QAction::triggered, this, &THelpPopup::CopyText);

    // Deletes the window just after it has closed, not from inside its own closeEvent. While it
    // runs, it also marks that closing is under way.
    FDestroyTimer = new QTimer(this);
    FDestroyTimer->setInterval(1);
    FDestroyTimer->setSingleShot(true);
    connect(FDestroyTimer, &QTimer::timeout, this, &QObject::deleteLater);
}

void THelpPopup::SetCaption(const QString& caption) {
    FLabel1->setText(caption);
}

void THelpPopup::SetText(const QString& text) {
    // The text is kept as given, because CopyText puts this one on the clipboard, with its
    // original line ends.
    FText = text;
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FMemText->setPlainText(lines);
    const int lineCount = FMemText->document()->blockCount();
    const int fontHeight = QFontMetrics(FMemText->font()).height();
    FMemText->setFixedHeight((lineCount + 1) * fontHeight);
    FBoxHeight = HelpPopupBoxHeight(lineCount, fontHeight);
    // The new size must be in place before SetPosition, which reads it to choose the side of the
    // anchor.
    resize(width(), FBoxHeight + 2 * HelpBoxMargin);
    LayoutControls();
}

void THelpPopup::LayoutControls() {
    const int boxRight = HelpBoxMargin + HelpBoxWidth;
    FLabel1->setGeometry(HelpBoxMargin + CaptionInset, HelpBoxMargin + CloseInset,
                         HelpBoxWidth - 2 * CaptionInset - HelpCloseSize, HelpCloseSize);
    FImbClose->move(boxRight - HelpCloseSize - CloseInset, HelpBoxMargin + CloseInset);
    FMemText->setGeometry(HelpBoxMargin + TextInset, TextTop, HelpBoxWidth - 2 * TextInset,
                          FMemText->height());
}

void THelpPopup::SetPosition(QPoint point) {
    FAnchor = point;
    // Gives null for a point that lies on no screen. The primary screen then serves, and a fixed
    // 1024 x 768 area if there is none either.
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect edges = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    move(HelpPopupTopLeft(point, size(), edges));
    // Comes after the move, as the triangle is worked out from the window's actual position.
    ReCreateRGN();
}

void THelpPopup::ReCreateRGN() {
    const THelpTriangle triangle = HelpPopupTriangle(pos(), FAnchor, size(), FBoxHeight);
    FPicture = DrawHelpPopupPicture(size(), FBoxHeight, triangle, ThemeColor(Theme().GetHighlightColor()));
    setMask(HelpPopupRegion(FPicture));
}

void THelpPopup::ShowAt(const QString& text, QPoint point) {
    SetText(text);
    SetPosition(point);
    show();
    raise();
    activateWindow();
    update();
    FMemText->viewport()->update();
}

void THelpPopup::CopyText() {
    QGuiApplication::clipboard()->setText(FText);
}

bool THelpPopup::event(QEvent* event) {
    // The timer is null until FormCreate has made it, and active once closing has begun; the test
    // keeps a deactivation during closing from calling close again.
    if (event->type() == QEvent::WindowDeactivate && FDestroyTimer && !FDestroyTimer->isActive())
        close();
    return TDBForm::event(event);
}

void THelpPopup::closeEvent(QCloseEvent* event) {
    TDBForm::closeEvent(event);
    // A second close while the timer runs does not restart it.
    if (FDestroyTimer && !FDestroyTimer->isActive())
        FDestroyTimer->start();
}

void THelpPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TDBForm::keyPressEvent(event);
}

void THelpPopup::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, -1), FPicture);
}

void THelpPopup::contextMenuEvent(QContextMenuEvent* event) {
    FPmCopy->popup(event->globalPos());
}

// A control takes precedence over the point: the bubble then points at its centre. The returned
// window deletes itself after closing, so the caller must not use the pointer beyond that.
THelpPopup* DoHelpHint(const QString& caption, const QString& text, QPoint point, QWidget* control) {
    auto* popup = CreateForm<THelpPopup>();
    popup->SetCaption(caption);
    const QPoint anchor = control ? control->mapToGlobal(control->rect().center()) : point;
    popup->ShowAt(text, anchor);
    return popup;
}
