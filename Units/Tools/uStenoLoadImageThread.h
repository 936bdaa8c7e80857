#pragma once
// Loads the picture of a hiding step off the GUI thread: its size, a preview of at most 146 x 146 on
// the step's background, the full-size 24-bit bitmap and the password it opened with. Frees itself
// once it has ended. The callbacks run on the GUI thread through the thread bridge, and only while the
// owner window lives; the step drops a reply it no longer waits for.

#include "uColor.h"
#include "uDBThread.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class ILoadImageInfo;

// What one load gives: the full bitmap and the load's info (for the picture's EXIF) pass to the step.
struct TStenoLoadedImage {
    int Width = 0;
    int Height = 0;
    QString Password; // "" for a plain picture
    QImage Preview;
    QImage Full;
    std::shared_ptr<ILoadImageInfo> Info;
};

using TStenoImageLoaded = std::function<void(const TStenoLoadedImage& image)>;
using TStenoLoadError = std::function<void()>;

// The preview's largest side.
constexpr int StenoPreviewSize = 146;

class TStenoLoadImageThread : public TDBThread {
public:
    TStenoLoadImageThread(QObject* owner, TStenoImageLoaded onDone, TStenoLoadError onError,
                          TColor backgroundColor, QString imageFileName);
    QString GetThreadID() const override { return QStringLiteral("Steganography"); }

    // Starts a thread that frees itself when done.
    static void Start(QObject* owner, TStenoImageLoaded onDone, TStenoLoadError onError,
                      TColor backgroundColor, const QString& imageFileName);

protected:
    void Execute() override;

private:
    void ReportError();

    TStenoImageLoaded FOnDone;
    TStenoLoadError FOnError;
    TColor FBackgroundColor;
    QString FImageFileName;
};
