#pragma once
// Picking a colour off the screen with a button held: pressing starts a pick, each mouse move while it
// is held reports the colour under the mouse, and releasing ends it. On X11 the pixel is read from the
// screen; on Wayland the desktop portal picks one colour per press (its own cross and click); without
// either (offscreen) nothing is picked there. A click that picks nothing (no drag while held, or no way
// to pick) asks for the colour instead. GUI thread.

#include "uColor.h"

#include <QObject>
#include <QVariantMap>

#include <functional>

class QAbstractButton;

enum class TScreenPickMethod { None, Grab, Portal };
TScreenPickMethod ScreenPickMethod();
bool CanPickScreenColor();

class TScreenColorPicker : public QObject {
    Q_OBJECT
public:
    // Watches the button (and is owned by it). `ask` is called for a click that picked nothing; it
    // asks for the colour as the swatch beside the button does.
    TScreenColorPicker(QAbstractButton* button, std::function<void()> ask);

    // A colour under the mouse (or the portal's pick).
    std::function<void(TColor color)> OnColor;
    // The pick has ended.
    std::function<void()> OnEnd;
    bool IsPicking() const { return FPicking; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void PortalResponse(uint response, const QVariantMap& results);

private:
    void Begin();
    void Finish();
    void ReportAt(const QPoint& global);
    void AskPortal();

    QAbstractButton* FButton;
    std::function<void()> FAsk;
    TScreenPickMethod FMethod;
    bool FPicking = false;
    // A colour was read off the screen since the press.
    bool FReported = false;
    bool FPortalPending = false;
};
