/*
 * Keeps one replaceable callback for each of three operations and forwards calls to it. The
 * callbacks live in function-local statics, created empty at first use, so a setter may run even
 * during another unit's static initialisation. Setting again replaces the earlier callback, and an
 * empty one uninstalls it.
 */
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

TSaveQueryHandler& SaveQueryHandler() {
    static TSaveQueryHandler handler;
    return handler;
}

} // namespace

void SetPlayMediaFileHandler(TPlayMediaFileHandler handler) {
    PlayHandler() = std::move(handler);
}

bool PlayMediaFile(const QString& fileName) {
    // Tested first because calling an empty std::function throws; false thus means either no
    // player or a refusal.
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

void SetSaveQueryHandler(TSaveQueryHandler handler) {
    SaveQueryHandler() = std::move(handler);
}

bool SaveQueryInstalled() {
    return static_cast<bool>(SaveQueryHandler());
}

bool RunSaveQuery(const std::shared_ptr<IDBContext>& context, const QString& destination,
                  bool includeSubfolders, const QStringList& folders) {
    if (!SaveQueryHandler())
        return false;
    SaveQueryHandler()(context, destination, includeSubfolders, folders);
    return true;
}
