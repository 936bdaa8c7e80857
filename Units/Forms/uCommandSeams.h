#pragma once
// Operations of windows that stand above the explorer (the media player, the batch renamer): their
// areas install them at start-up; until then each does nothing and answers false. GUI thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IDBContext;

// Hands the media file to the program's player; true when the player took it.
using TPlayMediaFileHandler = std::function<bool(const QString& fileName)>;
void SetPlayMediaFileHandler(TPlayMediaFileHandler handler);
bool PlayMediaFile(const QString& fileName);

// Blocking: renames the files (with their record IDs, 0 for none) in the batch renamer.
using TFastRenameFilesHandler = std::function<void(const QStringList& paths, const QList<qint32>& ids)>;
void SetFastRenameFilesHandler(TFastRenameFilesHandler handler);
// False when no renamer is installed.
bool RunFastRenameFiles(const QStringList& paths, const QList<qint32>& ids);

// Blocking: the records of the folders (or files) saved as a portable collection in `destination`.
using TSaveQueryHandler =
    std::function<void(const std::shared_ptr<IDBContext>& context, const QString& destination,
                       bool includeSubfolders, const QStringList& folders)>;
void SetSaveQueryHandler(TSaveQueryHandler handler);
bool SaveQueryInstalled();
// False when no export is installed.
bool RunSaveQuery(const std::shared_ptr<IDBContext>& context, const QString& destination,
                  bool includeSubfolders, const QStringList& folders);
