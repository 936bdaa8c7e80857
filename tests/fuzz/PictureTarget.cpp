// A picture file of one extension through the program's loading call, as the explorer loads a file it
// shows: the class the extension names reads it, and a thumbnail is drawn from it. The extension comes
// from LUMORIA_FUZZ_EXTENSION ("jpg" when unset), so one target serves every format with a corpus each.
// A run that decodes none of its files fails at its end: it tested nothing but a refusal (a decoding
// helper that cannot work refuses every file, and that alone never crashes). Slow files of a forking
// run (-fork=2 -ignore_timeouts=1) count in it too.

#include "FuzzSupport.h"

#include "uDecodeHelper.h"
#include "uExceptions.h"
#include "uFileAssociations.h"
#include "uFreeImageFormats.h"
#include "uImageLoading.h"
#include "uMediaItem.h"
#include "uOwnPictureReaders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

std::atomic<long long> FilesTried{0};
std::atomic<long long> FilesDecoded{0};

// Each process of a run adds its counts to one file: a forking run (-fork=N) decodes in the processes
// it starts, which inherit the file's name, and the process that started the run reports their sum.
const char* const CountsVariable = "LUMORIA_FUZZ_PICTURE_COUNTS";

struct TCountsFile {
    QByteArray Path;
    bool Reports = false;
};

// Made once and never freed: it is read at exit, after static objects are gone.
TCountsFile* Counts = nullptr;

void ReportDecodedFiles() {
    const long long tried = FilesTried.load();
    if (tried > 0) {
        if (FILE* file = std::fopen(Counts->Path.constData(), "a")) {
            std::fprintf(file, "%lld %lld\n", tried, FilesDecoded.load());
            std::fclose(file);
        }
    }
    if (!Counts->Reports)
        return;
    long long allTried = 0;
    long long allDecoded = 0;
    if (FILE* file = std::fopen(Counts->Path.constData(), "r")) {
        long long processTried = 0;
        long long processDecoded = 0;
        while (std::fscanf(file, "%lld %lld", &processTried, &processDecoded) == 2) {
            allTried += processTried;
            allDecoded += processDecoded;
        }
        std::fclose(file);
    }
    std::remove(Counts->Path.constData());
    const char* variable = std::getenv("LUMORIA_FUZZ_EXTENSION");
    const char* extension = variable && *variable ? variable : "jpg";
    std::fprintf(stderr, "Decoded %lld of %lld .%s files\n", allDecoded, allTried, extension);
    if (allTried > 0 && allDecoded == 0) {
        std::fprintf(stderr, "No .%s file decoded: the run tested nothing\n", extension);
        std::fflush(stderr);
        std::_Exit(1);
    }
}

[[maybe_unused]] const bool CountsReady = [] {
    Counts = new TCountsFile;
    if (const char* inherited = std::getenv(CountsVariable)) {
        Counts->Path = inherited;
    } else {
        Counts->Reports = true;
        Counts->Path = QFile::encodeName(
            QDir::tempPath() +
            QStringLiteral("/lumoria-fuzz-decoded-%1").arg(QCoreApplication::applicationPid()));
        std::remove(Counts->Path.constData());
        qputenv(CountsVariable, Counts->Path);
    }
    std::atexit(ReportDecodedFiles);
    return true;
}();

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
