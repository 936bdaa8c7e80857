#pragma once
// The "Commands window": a small modal window that lists the steps of a pack or backup job started
// from the command line, newest first, until the job ends. TCmdLines is its line model;
// TCollectionMaintenance runs the window for the start-up commands. GUI thread only.

#include "uCollectionMaintenance.h"
#include "uDBForm.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <memory>

// Three parallel lists, newest first: texts, captions and info types (uDBBackUp.h).
class TCmdLines {
public:
    // Info type -1 only keeps the text as the caption of the next line; any other inserts a line at
    // the top with the pending caption, which is then cleared.
    void WriteLn(const QString& text, int infoType);
    // Replaces the text and info type of the top line; nothing without lines.
    void WriteLine(const QString& text, int infoType);
    int Count() const { return static_cast<int>(FTexts.size()); }
    const QStringList& Texts() const { return FTexts; }
    const QStringList& Captions() const { return FCaptions; }
    const QList<int>& InfoTypes() const { return FInfoTypes; }
    const QString& PendingCaption() const { return FPendingCaption; }
    void SetText(int index, const QString& text) { FTexts[index] = text; }

private:
    QStringList FTexts;
    QStringList FCaptions;
    QList<int> FInfoTypes;
    QString FPendingCaption;
};

namespace CmdFormControls {
inline const QString InfoListBox = QStringLiteral("InfoListBox");
inline const QString Label1 = QStringLiteral("Label1");
} // namespace CmdFormControls

class TCMDForm : public TDBForm {
    Q_OBJECT
public:
    TCMDForm();
    ~TCMDForm() override;
    QString GetFormID() const override { return QStringLiteral("CMD"); }

    // Blocking: show the window modally until the job on the file has ended.
    void Pack(const QString& fileName);
    void BackUp(const QString& fileName);

    const TCmdLines& Lines() const { return FLines; }
    // The row drawn five text lines high; -1 for none.
    int TallRow() const { return FTallRow; }
    bool Busy() const { return FBusy; }
    // True once the user confirmed stopping the backup.
    bool CancelRequested() const { return FCancel->load(); }
    // Row heights in pixels.
    int RowHeight(int row) const;
    // The dot animation's step (the timer's tick), for the tests.
    void DotTick();
    bool Animating() const;

    // Line callbacks of the jobs.
    void WriteLnLine(QObject* sender, const QString& text, int infoType);
    void WriteLine(QObject* sender, const QString& text, int infoType);
    void OnEnd(QObject* sender);

protected:
    void FormCreate() override;
    // Refused while a job runs; during a backup the user is asked whether to stop it.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TWidgets;
    void SyncList();
    void StartJob(const QString& caption, const QString& fileName, const QString& step);

    std::unique_ptr<TWidgets> FWidgets;
    TCmdLines FLines;
    int FTallRow = -1;
    bool FBusy = false;
    bool FCancellable = false;
    bool FCreating = true;
    std::shared_ptr<std::atomic<bool>> FCancel;
    int FDotCount = 0;
    int FDotIndex = -1;
    QString FDotText;
};

// The start-up commands' jobs, each in a new commands window.
class TCollectionMaintenance : public ICollectionMaintenance {
public:
    void PackCollection(const QString& collectionFile) override;
    void BackUpCollection(const QString& collectionFile) override;
};
