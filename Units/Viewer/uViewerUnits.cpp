/*
 * Connects the viewer's window classes and helpers to the interfaces and hooks through which the
 * program reaches them. Window classes go into a form registry, each only when its interface has
 * no entry yet. The image viewer factory, the frame stepper and the media player handler are
 * passed as lambdas to setter functions, with no such check.
 */
#include "uViewerUnits.h"

#include "FloatPanelFullScreen.h"
#include "SlideShow.h"
#include "SlideShowFullScreen.h"
#include "UnitImHint.h"
#include "uAnimationHelper.h"
#include "uCommandSeams.h"
#include "uIImageViewer.h"
#include "uImageViewer.h"
#include "uSlideShowWindow.h"
#include "uVideoPlayers.h"

void RegisterViewerWindow(TFormInterfaces& registry) {
    if (!registry.IsRegistered<IViewerForm>())
        registry.RegisterFormInterface<IViewerForm, TViewer>();
}

void RegisterShowWindows(TFormInterfaces& registry) {
    // Each interface is checked by itself, so one registered earlier keeps its class while the
    // missing ones are still added.
    if (!registry.IsRegistered<IFullScreenImageForm>())
        registry.RegisterFormInterface<IFullScreenImageForm, TFullScreenView>();
    if (!registry.IsRegistered<IFullScreenControl>())
        registry.RegisterFormInterface<IFullScreenControl, TFloatPanel>();
    if (!registry.IsRegistered<ISlideShowForm>())
        registry.RegisterFormInterface<ISlideShowForm, TDirectShowForm>();
}

void RegisterViewerUnits() {
    RegisterViewerWindow(FormInterfaces());
    RegisterShowWindows(FormInterfaces());
    SetImageViewerFactory([]() -> std::shared_ptr<IImageViewer> { return TImageViewer::Create(); });
    SetAnimateNextFrame([](TGraphic& picture, QImage& frame, int& frameIndex,
                           const std::function<void()>& frameReady, QTimer& timer, TColor background) {
        AnimateNextFrame(picture, frame, frameIndex, frameReady, timer, background);
    });
    SetPlayMediaFileHandler([](const QString& fileName) { return VideoPlayers::PlayMediaFile(fileName); });
}
