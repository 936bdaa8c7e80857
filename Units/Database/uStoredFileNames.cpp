/*
 * Converts between a file's real path and its database form, with FolderView() choosing the rule
 * in both directions.
 */
#include "uStoredFileNames.h"

#include "uPathProcessing.h"
#include "uRuntime.h"
#include "uSpecialFolders.h"

QString ToStoredFileName(const QString& fileName) {
    QString stored = fileName;
    UnProcessPath(stored);
    if (FolderView()) {
        const QString programFolder = GetProgramDirectory();
        // The prefix is cut exactly as GetProgramDirectory() gives it, since FromStoredFileName
        // puts that same string back.
        if (stored.startsWith(programFolder))
            stored.remove(0, programFolder.size());
    }
    return stored;
}

QString FromStoredFileName(const QString& storedFileName) {
    if (FolderView())
        return GetProgramDirectory() + storedFileName;
    return ProcessPath(storedFileName);
}
