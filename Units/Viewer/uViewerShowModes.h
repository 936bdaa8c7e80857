#pragma once
// The viewer's two other ways of showing its list: full screen, where the viewer composes each picture
// at the monitor's size for the full-screen view and steps with its own timer, and the slide show,
// whose window steps and loads by itself. Switching into and out of them, the timer and its hidden
// menu item. A part of TViewer; GUI thread only.

#include "uWindowInterfaces.h"

#include <QObject>

#include <memory>

class QAction;
class TViewer;

class TViewerShowModes : public QObject {
    Q_OBJECT
public:
    // The timer item's icon index: its record of the timer state.
    static constexpr int TimerRunningIcon = 30;
    static constexpr int TimerStoppedIcon = 29;
    static inline const QString TimerItemName = QStringLiteral("MTimer1");

    explicit TViewerShowModes(TViewer& viewer);
    ~TViewerShowModes() override;

    void FullScreen1Click();
    void TbSlideShowClick();
    void MTimer1Click();
    bool PauseShow();
    void SlideTimerTimer();
    void Exit1Click();
    void DisableNavigation();
    void EnableNavigation();
    void ReleaseShowWindows();
    // The image editor's command: the viewer lets go of the full-screen window (which stays shown).
    void DropFullScreenWindow() { FFullScreenWindow.reset(); }
    // A new list: both modes end without leaving through Exit1Click.
    void EndModes();
    // While full screen runs, each composed picture goes to the full-screen view.
    void FullScreenImageComposed(const QImage& bitmap);
    // The slide show steps instead of the viewer; false when it does not run.
    bool StepSlideShow(bool forward);

    QAction* TimerItem() const { return FTimerItem; }
    int TimerIcon() const { return FTimerIcon; }
    IFullScreenImageForm* FullScreenWindow() const { return FFullScreenWindow.get(); }
    ISlideShowForm* SlideShowWindow() const { return FSlideShowWindow.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetTimerItem(int icon);

    TViewer& FViewer;
    QAction* FTimerItem = nullptr;
    int FTimerIcon = TimerStoppedIcon;
    std::shared_ptr<IFullScreenImageForm> FFullScreenWindow;
    std::shared_ptr<ISlideShowForm> FSlideShowWindow;
};
