/*
 * Switches the viewer between its own window, full screen and the slide show. Entering a mode sets
 * the viewer's flag first and then creates the show window, and the other methods pick their
 * target by flag and window pointer. The timer item's icon doubles as the play state that
 * MTimer1Click toggles. In full screen the viewer's timer does the stepping, while in a slide show
 * the commands are passed on to its window.
 */
#include "uViewerShowModes.h"

#include "SlideShow.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "uViewerPicture.h"

#include <QAction>
#include <QMouseEvent>

TViewerShowModes::TViewerShowModes(TViewer& viewer) : QObject(&viewer), FViewer(viewer) {
    FTimerItem = new QAction(&viewer);
    FTimerItem->setObjectName(TimerItemName);
    FTimerItem->setVisible(false);
    connect(FTimerItem, &QAction::triggered, this, [this] { MTimer1Click(); });
    SetTimerItem(TimerStoppedIcon);
    // The timer has to repeat, since SlideTimerTimer does not start it again after a tick.
    FViewer.FSlideTimer.setSingleShot(false);
    connect(&FViewer.FSlideTimer, &QTimer::timeout, this, [this] { SlideTimerTimer(); });
    connect(FViewer.FPanes.TbFullScreen, &QAction::triggered, this, [this] { FullScreen1Click(); });
    connect(FViewer.FPanes.TbSlideShow, &QAction::triggered, this, [this] { TbSlideShowClick(); });
    FViewer.installEventFilter(this);
}

TViewerShowModes::~TViewerShowModes() {
    FFullScreenWindow.reset();
    FSlideShowWindow.reset();
}

void TViewerShowModes::SetTimerItem(int icon) {
    // The icon is the state and the text names what the next click does: icon 30 (running) reads
    // "Stop timer", 29 reads "Start timer".
    FTimerIcon = icon;
    FTimerItem->setText(
        FViewer.L(icon == TimerRunningIcon ? QStringLiteral("Stop timer") : QStringLiteral("Start timer")));
}

void TViewerShowModes::FullScreen1Click() {
    // A file that did not display has no picture to show full screen.
    if (FViewer.Loading() || !FViewer.ImageExists())
        return;
    // Set before RecreateDrawImage, so that the picture is composed with the full-screen flag
    // already on.
    FViewer.SetFullScreenNow(true);
    FViewer.FSlideTimer.start();
    FViewer.FPlay = true;
    FViewer.FPanes.LsLoading->setVisible(false);
    FViewer.FPicture->RecreateDrawImage();
    FFullScreenWindow = FullScreenImageForm();
    if (FFullScreenWindow) {
        // The picture was composed before this window existed, so it is handed over here; later
        // ones arrive through FullScreenImageComposed.
        FFullScreenWindow->DrawImage(FViewer.FPicture->ComposedBitmap);
        FFullScreenWindow->SetCaption(FViewer.FPicture->FullScreenCaption);
    }
    // Full screen opens paused: with the icon set to running, the click takes its running branch,
    // which stops the timer started above, clears FPlay and calls ShowPaused.
    SetTimerItem(TimerRunningIcon);
    MTimer1Click();
    if (FFullScreenWindow)
        FFullScreenWindow->Show();
    FViewer.hide();
}

void TViewerShowModes::TbSlideShowClick() {
    if (FViewer.Loading() || !FViewer.GetItem())
        return;
    FViewer.SetSlideShowNow(true);
    // The slide show window does its own stepping, so the viewer's timer must not move the list as
    // well.
    FViewer.FSlideTimer.stop();
    FViewer.FPlay = false;
    FViewer.FPanes.LsLoading->setVisible(false);
    FSlideShowWindow = SlideShowForm();
    if (FSlideShowWindow)
        FSlideShowWindow->Start();
    // Start already plays from the shown picture; the timer item's Play would step past it at once.
    SetTimerItem(TimerRunningIcon);
    FViewer.hide();
}

void TViewerShowModes::MTimer1Click() {
    // Read once up front, because SetTimerItem changes the icon within the branches.
    const bool running = FTimerIcon == TimerRunningIcon;
    if (FViewer.SlideShowNow()) {
        if (running) {
            if (FSlideShowWindow)
                FSlideShowWindow->Pause();
            SetTimerItem(TimerStoppedIcon);
        } else {
            if (FSlideShowWindow)
                FSlideShowWindow->Play();
            SetTimerItem(TimerRunningIcon);
        }
        return;
    }
    if (running) {
        SetTimerItem(TimerStoppedIcon);
        if (FFullScreenWindow)
            FFullScreenWindow->ShowPaused();
        FViewer.FSlideTimer.stop();
        FViewer.FPlay = false;
    } else {
        SetTimerItem(TimerRunningIcon);
        if (FFullScreenWindow)
            FFullScreenWindow->ShowPlaying();
        FViewer.FSlideTimer.start();
        FViewer.FPlay = true;
    }
}

bool TViewerShowModes::PauseShow() {
    if (FSlideShowWindow)
        FSlideShowWindow->Pause();
    SetTimerItem(TimerStoppedIcon);
    return true;
}

void TViewerShowModes::SlideTimerTimer() {
    FViewer.NextImageClick();
}

void TViewerShowModes::Exit1Click() {
    // The qualified call reads the flag stored in TViewerForm, whatever TViewer itself declares
    // under that name.
    if (FViewer.TViewerForm::FullScreenNow()) {
        // Cleared before composing again, so that the picture is made for the viewer's window and
        // not sent to the full-screen one.
        FViewer.SetFullScreenNow(false);
        FViewer.FPicture->RecreateDrawImage();
        FViewer.FSlideTimer.stop();
        FViewer.FPlay = false;
        FFullScreenWindow.reset();
        FViewer.show();
        return;
    }
    if (FViewer.SlideShowNow()) {
        FViewer.SetSlideShowNow(false);
        // The picture is loaded afresh on return; until it arrives, these two values make
        // FullScreen1Click refuse to start.
        FViewer.SetLoading(true);
        FViewer.FImageExists = false;
        FViewer.LoadImage_(&FViewer, false, FViewer.FPicture->Zoom, false);
        FSlideShowWindow.reset();
        FViewer.show();
        return;
    }
    FViewer.close();
}

void TViewerShowModes::DisableNavigation() {
    if (FFullScreenWindow)
        FFullScreenWindow->DisableNavigation();
    if (FSlideShowWindow)
        FSlideShowWindow->DisableNavigation();
}

void TViewerShowModes::EnableNavigation() {
    if (FFullScreenWindow)
        FFullScreenWindow->EnableNavigation();
    if (FSlideShowWindow)
        FSlideShowWindow->EnableNavigation();
}

void TViewerShowModes::ReleaseShowWindows() {
    // A window is let go only when its mode is off, so a call during a running show keeps that
    // show's window.
    if (!FViewer.TViewerForm::FullScreenNow())
        FFullScreenWindow.reset();
    if (!FViewer.SlideShowNow())
        FSlideShowWindow.reset();
}

void TViewerShowModes::EndModes() {
    FViewer.FSlideTimer.stop();
    FViewer.FPlay = false;
    // Both flags must be off before ReleaseShowWindows, which would otherwise keep the windows.
    FViewer.SetFullScreenNow(false);
    FViewer.SetSlideShowNow(false);
    ReleaseShowWindows();
}

void TViewerShowModes::FullScreenImageComposed(const QImage& bitmap) {
    if (FFullScreenWindow && FViewer.TViewerForm::FullScreenNow()) {
        FFullScreenWindow->DrawImage(bitmap);
        FFullScreenWindow->SetCaption(FViewer.FPicture->FullScreenCaption);
    }
}

bool TViewerShowModes::StepSlideShow(bool forward) {
    if (!FViewer.SlideShowNow())
        return false;
    if (FSlideShowWindow) {
        if (forward)
            FSlideShowWindow->Next();
        else
            FSlideShowWindow->Previous();
    }
    // True even without a window: the flag alone decides that the viewer must not step.
    return true;
}

bool TViewerShowModes::eventFilter(QObject* watched, QEvent* event) {
    // A left double-click outside the bottom panel enters full screen. It is consumed even when
    // FullScreen1Click declines, for instance during loading.
    if (watched == &FViewer && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && FViewer.FPanes.BottomImage &&
        !FViewer.FPanes.BottomImage->geometry().contains(
            static_cast<QMouseEvent*>(event)->position().toPoint())) {
        FullScreen1Click();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
