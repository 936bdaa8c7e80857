/*
 * Loads a picture on a worker thread and hands the result, or a failure, to callbacks through
 * SynchronizeEx. Execute collects the size, password, preview and full bitmap in one
 * TStenoLoadedImage; an exception, a refused load or a missing bitmap all end in ReportError, so
 * one of the two paths is taken for a load, not both.
 */
#include "uStenoLoadImageThread.h"

#include "uImageLoading.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMessageBoxDB.h"

namespace {

const QString LoadErrorText = QStringLiteral("Unable to load image from file: %s");
const QString ErrorCaption = QStringLiteral("Error");

} // namespace

TStenoLoadImageThread::TStenoLoadImageThread(QObject* owner, TStenoImageLoaded onDone,
                                             TStenoLoadError onError, TColor backgroundColor,
                                             QString imageFileName)
    : TDBThread(owner), FOnDone(std::move(onDone)), FOnError(std::move(onError)),
      FBackgroundColor(backgroundColor), FImageFileName(std::move(imageFileName)) {}

void TStenoLoadImageThread::Start(QObject* owner, TStenoImageLoaded onDone, TStenoLoadError onError,
                                  TColor backgroundColor, const QString& imageFileName) {
    StartFreeOnTerminate(CreateSuspendedThread<TStenoLoadImageThread>(
        owner, std::move(onDone), std::move(onError), backgroundColor, imageFileName));
}

void TStenoLoadImageThread::Execute() {
    TStenoLoadedImage image;
    try {
        auto item = TMediaItem::CreateFromFile(FImageFileName);
        std::shared_ptr<ILoadImageInfo> info;
        if (LoadImageFromPath(*item, -1, QString(),
                              ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword | ilfAskUserPassword, info,
                              StenoPreviewSize, StenoPreviewSize, this) &&
            info) {
            image.Width = info->GetGraphicWidth();
            image.Height = info->GetGraphicHeight();
            image.Password = info->GetPassword();
            image.Preview =
                info->GenerateBitmap(*item, StenoPreviewSize, StenoPreviewSize, TPixelFormat::pf24bit,
                                     FBackgroundColor, GenerateBitmapKeepFull);
            image.Full = info->ExtractFullBitmap();
            // HideDataInRaster works on this format too, so a picture converted here needs no
            // second conversion there.
            if (!image.Full.isNull() && image.Full.format() != QImage::Format_BGR888)
                image.Full = image.Full.convertToFormat(QImage::Format_BGR888);
            image.Info = info;
        }
    } catch (const std::exception& e) {
        EventLogFileFailure(FImageFileName, e);
        // Drops whatever was filled in before the exception, so the null test below sends a
        // half-finished load to ReportError.
        image = TStenoLoadedImage();
    }
    if (image.Preview.isNull() || image.Full.isNull()) {
        ReportError();
        return;
    }
    // The lambda refers to a local of Execute, so it has to be finished before Execute returns.
    SynchronizeEx([this, &image] {
        if (FOnDone)
            FOnDone(image);
    });
}

void TStenoLoadImageThread::ReportError() {
    SynchronizeEx([this] {
        // The file name goes in after the translation, because the lookup needs the text with its
        // %s. The message comes before FOnError.
        ShowMessageBoxDB(nullptr, Translate(LoadErrorText).replace(QStringLiteral("%s"), FImageFileName),
                         Translate(ErrorCaption), TD_ICON_ERROR, TD_BUTTON_OK);
        if (FOnError)
            FOnError();
    });
}
