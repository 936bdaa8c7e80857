// The face cache file of a picture: its faces are read, turned and written back.

#include "FuzzSupport.h"

#include "uFaceDetectionThread.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartup();
    const QString file = FuzzHome() + QStringLiteral("/face.xml");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(FuzzBytes(data, size));
    }
    TFaceDetectionResult result;
    if (LoadFaceDetectionResult(result, file)) {
        result.RotateRight();
        result.RotateLeft();
        MergeFacesWithPersonAreas(result, *std::make_unique<TPersonAreaCollection>());
        SaveFaceDetectionResult(result, file);
    }
    return 0;
}
