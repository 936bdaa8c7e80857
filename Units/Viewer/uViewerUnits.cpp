#include "uViewerUnits.h"

#include "SlideShow.h"
#include "UnitImHint.h"
#include "uAnimationHelper.h"
#include "uCommandSeams.h"
#include "uIImageViewer.h"
#include "uImageViewer.h"
#include "uVideoPlayers.h"

void RegisterViewerWindow(TFormInterfaces& registry) {
    if (!registry.IsRegistered<IViewerForm>())
        registry.RegisterFormInterface<IViewerForm, TViewer>();
}

void RegisterViewerUnits() {
    RegisterViewerWindow(FormInterfaces());
    SetImageViewerFactory([]() -> std::shared_ptr<IImageViewer> { return TImageViewer::Create(); });
    SetAnimateNextFrame([](TGraphic& picture, QImage& frame, int& frameIndex,
                           const std::function<void()>& frameReady, QTimer& timer, TColor background) {
        AnimateNextFrame(picture, frame, frameIndex, frameReady, timer, background);
    });
    SetPlayMediaFileHandler([](const QString& fileName) { return VideoPlayers::PlayMediaFile(fileName); });
}
