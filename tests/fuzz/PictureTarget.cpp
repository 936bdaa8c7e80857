// A picture file of one extension through the program's loading call, as the explorer loads a file it
// shows: the class the extension names reads it, and a thumbnail is drawn from it. The extension comes
// from LUMORIA_FUZZ_EXTENSION ("jpg" when unset), so one target serves every format with a corpus each.
// A run that decodes none of its files fails at its end: it tested nothing but a refusal (a decoding
// helper that cannot work refuses every file, and that alone never crashes).

#include "FuzzSupport.h"

#include "uDecodeHelper.h"
#include "uExceptions.h"
#include "uFileAssociations.h"
#include "uFreeImageFormats.h"
#include "uImageLoading.h"
#include "uMediaItem.h"
#include "uOwnPictureReaders.h"

#include <QFile>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

std::atomic<long long> FilesTried{0};
std::atomic<long long> FilesDecoded{0};

QString& Extension() {
    static QString extension;
    return extension;
}

void ReportDecodedFiles() {
    const long long tried = FilesTried.load();
    const long long decoded = FilesDecoded.load();
    std::fprintf(stderr, "Decoded %lld of %lld .%s files\n", decoded, tried, qPrintable(Extension()));
    if (tried > 0 && decoded == 0) {
        std::fprintf(stderr, "No .%s file decoded: the run tested nothing\n", qPrintable(Extension()));
        std::fflush(stderr);
        std::_Exit(1);
    }
}

QString PicturePath() {
    static const QString path = [] {
        FuzzStartup();
        RegisterBasicPictureFormats();
        RegisterFreeImagePictureFormats();
        RegisterOwnPictureFormats();
        // FreeImage's formats decode in the helper of this build tree, as in the program.
        TDecodePool::Instance().SetHelperPath(QStringLiteral(LUMORIA_DECODE_HELPER));
        QString extension = qEnvironmentVariable("LUMORIA_FUZZ_EXTENSION");
        if (extension.isEmpty())
            extension = QStringLiteral("jpg");
        Extension() = extension;
        std::atexit(ReportDecodedFiles);
        return FuzzHome() + QStringLiteral("/input.") + extension;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = PicturePath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(path);
    std::shared_ptr<ILoadImageInfo> info;
    ++FilesTried;
    try {
        if (LoadImageFromPath(*item, 0, QString(), ilfGraphic | ilfEXIF | ilfICCProfile, info, 128, 128) &&
            info &&
            !info->GenerateBitmap(*item, 128, 128, TPixelFormat::pf24bit, 0,
                                  GenerateBitmapRotate | GenerateBitmapColorManage)
                 .isNull())
            ++FilesDecoded;
    } catch (const std::exception&) {
        // A damaged file may end in our exception; only a crash, a leak or a hang is a finding.
    }
    return 0;
}
