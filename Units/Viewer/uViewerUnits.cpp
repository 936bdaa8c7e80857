#include "uViewerUnits.h"

#include "UnitImHint.h"
#include "uAnimationHelper.h"
#include "uCommandSeams.h"
#include "uIImageViewer.h"
#include "uImageViewer.h"
#include "uVideoPlayers.h"

void RegisterViewerUnits() {
    SetImageViewerFactory([]() -> std::shared_ptr<IImageViewer> { return TImageViewer::Create(); });
    SetAnimateNextFrame([](TGraphic& picture, QImage& frame, int& frameIndex,
                           const std::function<void()>& frameReady, QTimer& timer, TColor background) {
        AnimateNextFrame(picture, frame, frameIndex, frameReady, timer, background);
    });
    SetPlayMediaFileHandler([](const QString& fileName) { return VideoPlayers::PlayMediaFile(fileName); });
}
