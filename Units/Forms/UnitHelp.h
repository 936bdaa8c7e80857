#pragma once
// The help balloon: a frameless stay-on-top tool window with a caption, a text and a close button,
// shaped as a rounded box with a pointer towards a point on the screen. It closes on Escape, on the
// close button and when it loses the activation, and then frees itself. Its placement, pointer and
// shape are plain routines below it. GUI thread only.

#include "uDBForm.h"

#include <QImage>
#include <QLine>
#include <QPolygon>
#include <QRegion>

class QLabel;
class QMenu;
class QTimer;
class TZvMemo;
namespace Zarvik {
class TImButton;
}

inline constexpr int HelpBoxWidth = 220;
inline constexpr int HelpBoxMargin = 50; // the room around the box for the pointer
inline constexpr int HelpWindowWidth = HelpBoxWidth + 2 * HelpBoxMargin;
inline constexpr int HelpCloseSize = 21;

// The window's top-left: below and right of the anchor, above or left of it where it would pass the
// bottom or right edge of the anchor's screen.
QPoint HelpPopupTopLeft(QPoint anchor, QSize window, const QRect& screen);

struct THelpTriangle {
    QPolygon Points; // two on the box's edge, then the tip at the window corner nearest the anchor
    QLine Base;      // drawn in the fill colour to open the box's outline there
};
THelpTriangle HelpPopupTriangle(QPoint windowTopLeft, QPoint anchor, QSize window, int boxHeight);

// Box height for a text of that many lines.
int HelpPopupBoxHeight(int lineCount, int fontHeight);
// The balloon picture: white around, the box and pointer in the fill colour outlined in black.
QImage DrawHelpPopupPicture(QSize window, int boxHeight, const THelpTriangle& triangle, QColor fill);
// The shape: every run of non-white pixels of a picture line is one rectangle, one pixel higher
// than its line (the picture is painted at (0, -1)).
QRegion HelpPopupRegion(const QImage& picture);

namespace HelpPopupNames {
inline const QString Caption = QStringLiteral("Label1");
inline const QString Text = QStringLiteral("MemText");
inline const QString Close = QStringLiteral("ImbClose");
inline const QString CopyMenu = QStringLiteral("PmCopy");
inline const QString Copy = QStringLiteral("Copy1");
} // namespace HelpPopupNames

class THelpPopup : public TDBForm {
    Q_OBJECT
public:
    THelpPopup();
    QString GetFormID() const override { return QStringLiteral("Help"); }

    void SetCaption(const QString& caption);
    // Sets the text, places the window at the point and shows it.
    void ShowAt(const QString& text, QPoint point);
    void SetText(const QString& text);
    void SetPosition(QPoint point);
    QPoint Anchor() const { return FAnchor; }
    int BoxHeight() const { return FBoxHeight; }
    const QImage& Picture() const { return FPicture; }
    void CopyText();

protected:
    void FormCreate() override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ReCreateRGN();
    void LayoutControls();

    QPoint FAnchor;
    QString FText;
    int FBoxHeight = 0;
    QImage FPicture;
    QLabel* FLabel1 = nullptr;
    TZvMemo* FMemText = nullptr;
    Zarvik::TImButton* FImbClose = nullptr;
    QMenu* FPmCopy = nullptr;
    QTimer* FDestroyTimer = nullptr;
};

// Shows a balloon with the caption and text pointing at the centre of the control, or at the screen
// point when there is no control. The balloon frees itself; the pointer is for tests.
THelpPopup* DoHelpHint(const QString& caption, const QString& text, QPoint point, QWidget* control);
