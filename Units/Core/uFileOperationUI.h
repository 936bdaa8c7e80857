#pragma once
// What a copy, move or delete asks of its user: progress, cancelling, collisions, errors and
// confirmations. Every call comes from the thread running the operation, often a worker; an
// implementation that shows windows marshals to the GUI thread itself. Held by std::shared_ptr.

#include <QString>
#include <QStringList>

// What to do with a target name that is taken already.
enum class TFileCollisionAnswer {
    Rename,  // use "name (2).ext", or the next free number
    Replace, // a file replaces the file; a folder is merged into the folder
    Skip,    // leave this entry, go on with the others
    Cancel   // end the operation as cancelled
};

// What to do after a step failed.
enum class TFileErrorAnswer { Retry, Skip, Cancel };

class IFileOperationUI {
public:
    virtual ~IFileOperationUI() = default;

    // `done` of `total` units (bytes when copying, entries when deleting); `current` is the path at work.
    virtual void Progress(const QString& current, qint64 done, qint64 total) = 0;
    // Polled between entries and blocks; true ends the operation as cancelled.
    virtual bool Cancelled() = 0;
    // `target` exists; asked only when the caller did not ask for renaming on collision.
    virtual TFileCollisionAnswer AskCollision(const QString& source, const QString& target) = 0;
    // A step on `path` failed with the system's `message`.
    virtual TFileErrorAnswer AskError(const QString& path, const QString& message) = 0;
    // Asked once before a delete that wants confirmation; false cancels it.
    virtual bool ConfirmDelete(const QStringList& paths, bool toTrash) = 0;
    // `path` cannot go to the trash (`reason`); true deletes it for good.
    virtual bool ConfirmDeleteForGood(const QString& path, const QString& reason) = 0;
};

// Asks nothing and shows nothing: collisions are renamed, the first error ends the operation as
// failed, and what cannot go to the trash stays where it is.
class TSilentFileOperationUI : public IFileOperationUI {
public:
    void Progress(const QString& current, qint64 done, qint64 total) override;
    bool Cancelled() override;
    TFileCollisionAnswer AskCollision(const QString& source, const QString& target) override;
    TFileErrorAnswer AskError(const QString& path, const QString& message) override;
    bool ConfirmDelete(const QStringList& paths, bool toTrash) override;
    bool ConfirmDeleteForGood(const QString& path, const QString& reason) override;
};
