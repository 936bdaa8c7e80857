#pragma once
// The viewer window's keys, wheel and mouse. The key map is a pure table; TViewerInput applies it
// from an event filter on the application, to events of the viewer window and its children while
// neither full screen nor a slide show runs. Every key press there is consumed, so no control of
// the window sees keys. GUI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

#include <functional>

class QMouseEvent;
class QWidget;
class TViewer;

enum class TViewerCommand {
    None,
    Previous, // PreviousImageClick
    Next,     // NextImageClick
    Close,
    Delete,
    NextStep, // Next_
    First,    // the list's first and last pictures
    Last,
    ByExif,
    ImageEditor,
    FitToWindow,
    RealSize,
    SlideShow,
    FullScreen,
    ZoomOut, // the TbZoomOut button's step
    ZoomIn,
    RotateCCW,
    RotateCW,
    Print,
    ExploreHere,
    Properties,
    Encrypt,
    Resize,
    Copy,
    Rating,
    ToggleMaximized,
    ShiftChanged, // the face overlay follows the Shift key
};

struct TViewerKeyCommand {
    TViewerCommand Command = TViewerCommand::None;
    int Rating = -1; // for Rating: 0 .. 5
    bool operator==(const TViewerKeyCommand&) const = default;
};

// The command of a key press. Shift combinations are tested before Ctrl ones (Ctrl+Shift+R is the
// EXIF rotation); the keypad's digits count as the main ones.
TViewerKeyCommand ViewerKeyCommand(int key, Qt::KeyboardModifiers modifiers);

// What a wheel turn does: zoom (consumed) or step (passed on).
enum class TViewerWheelAction { ZoomOut, ZoomIn, Previous, Next };
TViewerWheelAction ViewerWheelAction(int delta, bool zoomMode, Qt::KeyboardModifiers modifiers);

// The viewer's own menu opens when the last press is at most this old; else the desktop's actions.
constexpr int ViewerPopupInputWindowMs = 1000;
// A left press becomes a file drag once the cursor moved farther on either axis.
constexpr int ViewerDragDistance = 5;

class TViewerInput : public QObject {
public:
    explicit TViewerInput(TViewer& viewer);
    ~TViewerInput() override;

    // The desktop's actions menu of the file at a global point; tests replace it.
    using TShellMenu = std::function<void(const QString& fileName, QPoint globalPoint)>;
    void SetShellMenu(TShellMenu menu) { FShellMenu = std::move(menu); }
    // Runs the key's command; true when the key belongs to the map.
    void RunKey(const TViewerKeyCommand& command, QObject* target);

    bool Dragging() const { return FDragging; }
    // Milliseconds since the last key or mouse press on the picture.
    qint64 SinceLastInput() const;
    void MarkInput() { FLastInput.start(); }
    // Tests: pretend the last press was this long ago.
    void SetLastInputAge(qint64 ms);

    // The context popup at a global point: the viewer's menu or the desktop's actions.
    void ContextPopup(QPoint globalPoint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Applies(QObject* watched) const;
    bool IsBar(QObject* watched) const;
    bool IsEncryptButton(QObject* watched) const;
    void MousePress(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    void MouseRelease(QMouseEvent* event);
    void Click();
    void StartFileDrag();

    TViewer& FViewer;
    TShellMenu FShellMenu;
    QElapsedTimer FLastInput;
    qint64 FInputOffset = 0;
    bool FDragPending = false;
    bool FDragging = false;
    bool FPressed = false; // a left press waits for its release (the click)
    QPoint FDragStart;
    QPoint FPressPoint;
};
