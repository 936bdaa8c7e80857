#pragma once
// The worker that encrypts or decrypts a list of collection items in the background for a window,
// behind a progress window the user may close to stop: the current file then stops at its next
// chunk and no further item is touched. Files wait marked as in work (ProcessedFilesCollection) until
// handled or released. Failures show the item result's text in an error box; every handled file is
// announced to the lists (collection events) and to every open window watching folders. It asks the
// password window for files no known password opens.
//
// Progress updates reach the GUI thread at most once per 100 ms.

#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uDBThread.h"
#include "uFormInterfaces.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IActionProgress;

struct TCryptImageThreadOptions {
    QStringList Files;
    std::vector<int> IDs; // 0 for a file outside the collection; the worker walks this length
    std::vector<bool> Selected;
    QString Password;
    int Options = 0; // handed to the file encryption unchanged
    int Action = 1;  // 1 encrypt, any other value decrypt
};
constexpr int ActionEncryptImages = 1;
constexpr int ActionDecryptImages = 2;

// Milliseconds of a steady clock; the throttle of the progress updates reads it.
using TCryptTickSource = std::function<qint64()>;
// Tests; an empty source restores the system's. Returns the one before.
TCryptTickSource SetCryptTickSource(TCryptTickSource source);

class TCryptingImagesThread : public TDBThread {
public:
    // GUI thread: marks the selected files as in work, tells the lists (repaint lists, no ID) and
    // starts a worker that frees itself. It asks for passwords through the registry.
    static void Start(QObject* owner, const TCryptImageThreadOptions& options,
                      std::shared_ptr<IDBContext> context, TFormInterfaces& registry = FormInterfaces());
    TCryptingImagesThread(QObject* owner, const TCryptImageThreadOptions& options,
                          std::shared_ptr<IDBContext> context, TFormInterfaces& registry);
    ~TCryptingImagesThread() override;
    // The scope of its texts, which its error boxes share with the item operations'.
    QString GetThreadID() const override;

protected:
    void Execute() override;

private:
    bool Selected(int index) const;
    // Worker thread: the file routines' progress, throttled.
    void OnFileProgress(const QString& fileName, qint64 total, qint64 done, bool& breakFlag);
    void ShowProgress(qint64 count);
    void ReleaseFrom(int first);
    int EncryptItem();
    // The real state of a skipped or failed item.
    int DecryptItem(bool& encrypted);
    QString FindPassword(bool fileExists);
    void ShowError(int result);
    void AfterItem(bool encrypted);
    void RaiseEvent(int id, const TChangedFields& fields, const TEventValues& values);
    void BroadcastFileChanged(const QString& fileName);

    std::shared_ptr<IDBContext> FContext;
    TCryptImageThreadOptions FOptions;
    TFormInterfaces& FRegistry;
    std::shared_ptr<IActionProgress> FProgress; // GUI thread only
    qint64 FPosition = 0;
    QString FFileName;
    int FID = 0;
    bool FStopped = false;
    bool FBreak = false; // what the last progress update read
    qint64 FLastTick = -1;
};
