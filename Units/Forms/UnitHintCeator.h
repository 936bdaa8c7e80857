#pragma once
// Hover preview requests: HintManager accepts a request and lists the open preview windows;
// THintCeator is the worker that loads and prepares the picture, asking the requester before each
// expensive step whether the preview is still wanted, and finally opens the TImHint on the GUI
// thread. A request stays wanted only as long as the check says so: the first no ends it silently,
// as does a missing file, an encrypted file without a known password or a failed load.

#include "UnitImHint.h"
#include "uDBThread.h"
#include "uGUIDUtils.h"

#include <QPoint>
#include <QPointer>

#include <memory>
#include <mutex>
#include <vector>

class THintManager {
public:
    // GUI thread: renews the request GUID and starts a THintCeator for the owner; the item passes
    // to the thread.
    void CreateHintWindow(TDBForm* owner, std::unique_ptr<TMediaItem> item, THintCheckFunction check,
                          const QPoint& screenPoint);
    // GUI thread: asks every open preview to close, the last opened first.
    void CloseHints();
    // GUI thread: the first open preview whose bounds hold the point; nullptr when none.
    TImHint* HintAtPoint(const QPoint& screenPoint) const;
    // GUI thread: the preview windows list themselves from creation until they close.
    void RegisterHint(TImHint* hint);
    void UnregisterHint(TImHint* hint);
    // GUI thread: the open previews in opening order.
    std::vector<TImHint*> Hints() const;
    // Any thread.
    TGUID RequestGUID() const;

private:
    void NewRequestGUID();

    mutable std::recursive_mutex FLock;
    TGUID FRequestGUID;
    std::vector<QPointer<TImHint>> FHints;
};

// The process's manager, made on first use.
THintManager& HintManager();

// One request: frees itself once it has opened the window or given up.
class THintCeator : public TDBThread {
public:
    // The thread's largest picture side; stored thumbnails keep their own size.
    static constexpr int PreviewSize = HintMaxPictureSize;

    THintCeator(TDBForm* owner, std::unique_ptr<TMediaItem> item, THintCheckFunction check,
                const QPoint& screenPoint, const TGUID& requestGUID);
    QString GetThreadID() const override { return QStringLiteral("THintCeator"); }

protected:
    void Execute() override;

private:
    // A synchronised call of the check; false also when the owner has gone.
    bool CheckThat();
    void OpenWindow(std::unique_ptr<TGraphic> picture);

    QPointer<TDBForm> FOwner;
    std::unique_ptr<TMediaItem> FItem;
    THintCheckFunction FCheck;
    QPoint FPoint;
    TGUID FRequestGUID;
    int FWidth = 0;
    int FHeight = 0;
};
