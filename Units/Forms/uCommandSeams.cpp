#include "uCommandSeams.h"

namespace {

TPlayMediaFileHandler& PlayHandler() {
    static TPlayMediaFileHandler handler;
    return handler;
}

TFastRenameFilesHandler& RenameHandler() {
    static TFastRenameFilesHandler handler;
    return handler;
}

} // namespace

void SetPlayMediaFileHandler(TPlayMediaFileHandler handler) {
    PlayHandler() = std::move(handler);
}

bool PlayMediaFile(const QString& fileName) {
    return PlayHandler() && PlayHandler()(fileName);
}

void SetFastRenameFilesHandler(TFastRenameFilesHandler handler) {
    RenameHandler() = std::move(handler);
}

bool RunFastRenameFiles(const QStringList& paths, const QList<qint32>& ids) {
    if (!RenameHandler())
        return false;
    RenameHandler()(paths, ids);
    return true;
}
