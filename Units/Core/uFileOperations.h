#pragma once
// Copying, moving and deleting files and folders the way the desktop's file manager does, asking the
// user through an IFileOperationUI. Each call blocks its thread until done and may run on any thread;
// run it on a worker when a window must stay responsive. There is no undo.

#include "uFileOperationUI.h"

#include <QStringList>
#include <memory>

// How an operation ended. Done is 0, everything else is not.
enum class TFileOperationResult {
    Done = 0,      // every entry done, or skipped because the user said so
    Failed = 1,    // an error ended it, or the arguments were unusable
    Cancelled = 2, // the user cancelled
};

// Copies or moves the files and folders `files` (absolute paths) into the folder `target`, which is made
// when missing. Folders are copied whole, symbolic links as links, times kept. A move is a rename within
// one file system; otherwise a source goes only once its copy is complete. A copy is written under a
// temporary name and renamed when complete, so a failure or a cancel leaves no partial target. With
// `renameOnCollision` a taken name gives "name (2).ext", else `ui` is asked; copying an entry onto
// itself always renames. A null `ui` is silent.
TFileOperationResult CopyFilesShell(const std::shared_ptr<IFileOperationUI>& ui, const QStringList& files,
                                    const QString& target, bool renameOnCollision, bool move);
// How many CopyFilesShell calls are running in the process right now. Any thread.
int RunningCopyOperations();

// Deletes the files and folders (absolute paths) after `ui` confirms, to the trash when `toTrash`.
// An entry that cannot go to the trash is deleted for good only when `ui` agrees. The root folder, the
// home folder and the folders above it and mount roots are refused (IsFolderProtected).
TFileOperationResult DeleteFilesShell(const std::shared_ptr<IFileOperationUI>& ui, const QStringList& files,
                                      bool toTrash);
// The same without the confirmation; `silent` (or a null `ui`) asks and shows nothing at all.
TFileOperationResult DeleteFilesShellNoConfirm(const std::shared_ptr<IFileOperationUI>& ui,
                                               const QStringList& files, bool toTrash, bool silent);
TFileOperationResult DeleteFileShell(const std::shared_ptr<IFileOperationUI>& ui, const QString& file,
                                     bool toTrash, bool silent);
