#pragma once
// The hover preview: a frameless, see-through window beside the cursor with the picture, marks for
// rating, rotation, privacy and encryption, the title, file size and pixel size. It fades in when
// shown and fades out when the mouse leaves it, the program loses the focus or the requester no
// longer wants it; Escape anywhere closes it at once. The picture can be dragged out as a file.
// Made by the request thread (UnitHintCeator) and listed in HintManager while it lives. GUI thread
// only; the pure routines below are for any thread.

#include "uBitmapUtils.h"
#include "uColor.h"
#include "uDBForm.h"
#include "uGraphic.h"
#include "uHintLayout.h"
#include "uMediaItem.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

// Whether the requester still wants the preview of the item; always called on the GUI thread. The
// requester's own data lives in the closure.
using THintCheckFunction = std::function<bool(const TMediaItem& item)>;

// The program's item menu, asked for the preview's context menu: the item menu installs itself at
// start-up; until then a right-click shows nothing. GUI thread, blocking while the menu is open.
class IHintItemMenu {
public:
    virtual ~IHintItemMenu() = default;
    virtual void Execute(TMediaItemCollection& items, const QPoint& screenPoint) = 0;
};
void SetHintItemMenu(std::shared_ptr<IHintItemMenu> menu);
std::shared_ptr<IHintItemMenu> HintItemMenu();

// Replaces the viewer's frame stepper of an animated picture (installed by the viewer): draws the next
// frame into `frame` over the background, moves frameIndex on, sets the timer to the frame's delay and
// calls frameReady. Until installed an animated picture shows its first frame, still.
using TAnimateNextFrame =
    std::function<void(TGraphic& picture, QImage& frame, int& frameIndex,
                       const std::function<void()>& frameReady, QTimer& timer, TColor background)>;
void SetAnimateNextFrame(TAnimateNextFrame animate);
const TAnimateNextFrame& AnimateNextFrameHook();

class TImHint : public TDBForm {
    Q_OBJECT
public:
    // Object names the tests share.
    static inline const QString TimerShowName = QStringLiteral("TimerShow");
    static inline const QString TimerHideName = QStringLiteral("TimerHide");
    static inline const QString TimerHintCheckName = QStringLiteral("TimerHintCheck");
    static inline const QString ImageFrameTimerName = QStringLiteral("ImageFrameTimer");

    TImHint();
    ~TImHint() override;
    QString GetFormID() const override { return QStringLiteral("Hint"); }

    // Shows the preview at the screen point, fading in. False, and the window released at once,
    // when the owner has gone or the check says no. The item is freed in every case; the picture
    // is the window's from now on either way.
    bool Execute(TDBForm* owner, std::unique_ptr<TGraphic> picture, THintCheckFunction check,
                 const QPoint& screenPoint, std::unique_ptr<TMediaItem> item, int fullHeight, int fullWidth);

    // Draws the marks of the item into a 24-bit bitmap of width x height.
    static void DrawHintAttributes(QImage& bitmap, int width, int height, const TMediaItem& item);
    // Paints the whole window with the current alpha.
    void DrawHint();

    // What the window shows, for the tests.
    int Alpha() const { return FAlpha; }
    bool IsClosing() const { return FClosing; }
    const TGraphic* Picture() const { return FPicture.get(); }
    const QImage& ShownBitmap() const { return FShownBitmap; }
    const QImage& CanvasBitmap() const { return FCanvas; }
    const TMediaItem* Item() const { return FItem.get(); }

protected:
    void FormCreate() override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void TimerShowTimer();
    void TimerHideTimer();
    void TimerHintCheckTimer();
    void ImageFrameTimerTimer();
    void ApplicationStateChanged(Qt::ApplicationState state);
    // Fading out, then closing.
    void StartFadeOut();
    // Hidden and released now, without the fade.
    void CloseNow();
    void Release();
    void StartDrag();
    bool CursorOutside() const;

    QPointer<TDBForm> FOwner;
    THintCheckFunction FCheck;
    std::unique_ptr<TMediaItem> FItem;
    std::unique_ptr<TGraphic> FPicture;
    QImage FFrameBuffer;
    QImage FShownBitmap;
    QImage FCanvas;
    int FFrameIndex = -1;
    int FFullWidth = 0;
    int FFullHeight = 0;
    int FAlpha = 0;
    bool FClosing = true;
    bool FFadeFinished = false;
    bool FMouseMovedOverWindow = false;
    bool FDragAllowed = false;
    bool FReleased = false;
    bool FPopupActive = false;
    QPoint FPressPoint;
    bool FPressed = false;
    QTimer* FTimerShow = nullptr;
    QTimer* FTimerHide = nullptr;
    QTimer* FTimerHintCheck = nullptr;
    QTimer* FImageFrameTimer = nullptr;
};
