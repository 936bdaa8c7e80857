#pragma once
// The portable collection export: the records of a folder (with or without its subfolders) or of
// single files, copied into a new collection beside a portable copy of the program: the record
// selection, the worker and its progress window, and the icon routines the disc export shares.

#include "uThreadEx.h"
#include "uThreadForm.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class IDBContext;

// The IDs of the records under the entry, in the collection's order: for a folder those of its
// files (and with `includeSubfolders` those in every folder below it), for an existing file that
// file's record. Prefixes are bound as escaped LIKE patterns and checked exactly in code: neither
// "/p/Photos2" nor "/x/p/Photos" nor a "%" or "_" in a name reaches into "/p/Photos". Blocks.
QList<qint32> SelectFolderRecordIDs(const std::shared_ptr<IDBContext>& context, const QString& entry,
                                    bool includeSubfolders);

// --- the export: worker, progress window, and the routines the disc export shares ---

class QLabel;
class QPushButton;
class QWidget;
class TGroups;

namespace Zarvik {
class TZvProgress;
}

namespace SavingTableNames {
inline const QString Label = QStringLiteral("Label1");
inline const QString Progress = QStringLiteral("ZvProgress1");
inline const QString Abort = QStringLiteral("BtnAbort");
} // namespace SavingTableNames

// GUI thread, blocking: the .ico file the user picks, read whole into `icon`; false (icon empty)
// when cancelled or when the file is no icon file.
bool ChooseIcon(QWidget* owner, QByteArray& icon);
// GUI thread, blocking: asks whether the program copy gets another icon and, after Yes and a chosen
// icon, puts it into the copy. False when an icon was chosen but could not be written.
bool OfferIconChange(QWidget* owner, const QString& programFile);
// Worker thread: the collection settings of `source` written into `target`.
void CopyCollectionSettings(const std::shared_ptr<IDBContext>& source,
                            const std::shared_ptr<IDBContext>& target);
// Worker thread: for each collected group the first group of `source` with its code is added to
// `target`. `step` hears each index first and stops the walk with false.
void CopyCollectedGroups(const std::shared_ptr<IDBContext>& source, const std::shared_ptr<IDBContext>& target,
                         const TGroups& collected, const std::function<bool(int index)>& step);
// The proposal for the new collection's name: the destination's last path element without
// extension ("<letter>_drive" for a drive root such as "E:").
QString DefaultCollectionName(const QString& destination);

class TSavingTableForm : public TThreadForm {
    Q_OBJECT
public:
    TSavingTableForm();
    QString GetFormID() const override { return QStringLiteral("SaveCollection"); }
    // Any thread.
    bool Aborted() const { return FAbort.load(); }
    void AbortClick();
    // GUI thread: the worker's progress.
    void SetProgressMaximum(qint64 value);
    void SetProgressPosition(qint64 value);
    // GUI thread: the worker has ended; the window closes.
    void Finish();

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::atomic<bool> FAbort{false};
    bool FCanClose = false;
    QLabel* FLabel = nullptr;
    Zarvik::TZvProgress* FProgress = nullptr;
    QPushButton* FAbortButton = nullptr;
};

// GUI thread, blocking: asks for the collection's name, `name` holding the proposal; true on OK.
using TCollectionNamePrompt = std::function<bool(QString& name)>;

struct TSaveQueryOutcome {
    bool Created = false;  // the collection file is complete and kept
    bool CopyMade = false; // the program copy beside it
    QString CollectionFile;
    QString ProgramFile;
    int Records = 0; // the records the collection holds
};

class TSaveQueryThread : public TThreadEx {
public:
    static TSaveQueryThread* Start(TSavingTableForm* window, std::shared_ptr<IDBContext> context,
                                   const QString& destination, bool includeSubfolders,
                                   const QStringList& folders,
                                   std::shared_ptr<TSaveQueryOutcome> outcome = nullptr,
                                   TCollectionNamePrompt prompt = {});
    QString GetThreadID() const override { return QStringLiteral("Mobile"); }

protected:
    void Execute() override;

private:
    TSaveQueryThread(TSavingTableForm* window, std::shared_ptr<IDBContext> context, QString destination,
                     bool includeSubfolders, QStringList folders, std::shared_ptr<TSaveQueryOutcome> outcome,
                     TCollectionNamePrompt prompt);
    // The worker ends at the next record, group or person once the window's Abort was pressed.
    bool Stopped();
    void Report(qint64 position, qint64 maximum = -1);
    void CopyFolderRecords(const std::shared_ptr<IDBContext>& target, const QList<qint32>& ids);
    void CopyPeople(const std::shared_ptr<IDBContext>& target);
    bool MakeProgramCopy(const QString& programFile);
    // Asks for the name until it makes a collection file; an unusable name or a kept file of that name
    // asks again. False when the export ends here (cancelled after the user was told why, or stopped).
    bool CreateNamedCollection(QString& name, QString& collectionFile);
    void ShowError(const QString& text);

    TSavingTableForm* FWindow;
    std::shared_ptr<IDBContext> FContext;
    QString FDestination;
    bool FIncludeSubfolders;
    QStringList FFolders;
    QString FCollectionName;
    std::unique_ptr<TGroups> FGroups;
    QHash<qint32, qint32> FRecordIDs; // source → new, in copy order
    QList<qint32> FRecordOrder;
    QHash<qint32, qint32> FPersonIDs;
    std::shared_ptr<TSaveQueryOutcome> FOutcome;
    TCollectionNamePrompt FPrompt;
};

// Why the collection's name cannot name its file beside the records ("" when it can): one plain
// path element that the file system takes with the extension.
QString CollectionNameProblem(const QString& name);

// GUI thread, blocking: the records of the folders (or files) with their groups and people copied
// into "<destination>/<name>.lumoria", a program copy "<destination>/<name>" beside it; then says
// what was made where.
void SaveQuery(const std::shared_ptr<IDBContext>& context, const QString& destination, bool includeSubfolders,
               const QStringList& folders);
// The same, telling what was made; the prompt replaces the string prompt window (tests).
TSaveQueryOutcome SaveQueryEx(const std::shared_ptr<IDBContext>& context, const QString& destination,
                              bool includeSubfolders, const QStringList& folders,
                              TCollectionNamePrompt prompt = {});
