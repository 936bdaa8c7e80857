#pragma once
// Pastes the files on the clipboard into the folder an explorer window shows, on a worker so that the
// window stays responsive: the clipboard's files are copied there, or moved when they were cut. A taken
// name is asked about through the file operation window (never overwritten silently).
//
// Qt's clipboard belongs to the GUI thread, so the files and their drop effect are read when the thread
// is made; the worker only copies. Pasting into a camera or phone folder ("Devices\" paths) is not
// offered: the thread logs that and copies nothing.

#include "uDBThread.h"
#include "uFileOperationUI.h"

#include <QStringList>

#include <memory>

class QWidget;

class TExplorerPastePIDLsThread : public TDBThread {
public:
    // GUI thread: reads the clipboard and makes the file operation window for the owner (may be nullptr).
    TExplorerPastePIDLsThread(QWidget* owner, const QString& targetPath);
    // The same asking through `ui` (a null one is silent and renames taken names).
    TExplorerPastePIDLsThread(QWidget* owner, const QString& targetPath,
                              std::shared_ptr<IFileOperationUI> ui);
    ~TExplorerPastePIDLsThread() override;
    // GUI thread: made and started; it frees itself (on the GUI thread) once the paste has ended. The
    // pointer is good only while the thread registry lists it.
    static TExplorerPastePIDLsThread* Start(QWidget* owner, const QString& targetPath);

    QString GetThreadID() const override;
    // What was read from the clipboard: the files, last to first, and the drop effect.
    const QStringList& Files() const { return FFiles; }
    int DropEffect() const { return FDropEffect; }

protected:
    // Raises Exception when the paste failed; a cancel by the user is no failure.
    void Execute() override;

private:
    QString FTargetPath;
    QStringList FFiles;
    int FDropEffect = 0;
    std::shared_ptr<IFileOperationUI> FUI; // released with the thread, on the GUI thread
};
