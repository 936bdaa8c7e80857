/*
 * Stands in for the explorer window wherever code needs a list target and a status target, and
 * keeps enough state for a test to check the outcome. A packet of items goes into ByName, which
 * owns the copies, and ByGUID, which finds them by GUID for the later calls about an item. Methods
 * that change something update their fields first and then pass through Record. The queries
 * NeedsBigImage, GetVisibleItems and CopyItemList leave nothing in Calls; the first two answer
 * from fields the test sets beforehand.
 */
#pragma once
// A test explorer window: keeps the items as the explorer's list does and writes down every call.

#include "uExplorerThreadTargets.h"
#include "uThreadForm.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSize>

#include <functional>
#include <map>
#include <memory>

// A window that keeps the items as the explorer's list does and writes down every call in order.
class TRecordingExplorerWindow : public TThreadForm,
                                 public IExplorerListTarget,
                                 public IExplorerStatusTarget {
public:
    QString GetFormID() const override { return QStringLiteral("RecordingExplorer"); }

    // Arguments appear only where a method formats them in: a packet of three gives
    // "AddInfoAboutFile 3", an icon just "AddIcon".
    QStringList Calls;
    // Keyed by the full FileName. The objects sit on the heap, so the pointers in ByGUID stay good
    // while the map grows; an entry erased here must leave ByGUID too.
    std::map<QString, std::unique_ptr<TExplorerFileInfo>> ByName; // the listed items
    QHash<TGUID, TExplorerFileInfo*> ByGUID;
    QList<TGUID> Added; // AddItem, in order
    QList<int> Packets; // sizes given to AddInfoAboutFile
    TGUID Selected;
    // May stay empty. It runs inside the recorded call, so a test can step in at an exact point of
    // a listing.
    std::function<void(const QString& call)> OnCall;
    QStringList Visible;   // what GetVisibleItems answers
    bool NeedsBig = false; // what NeedsBigImage answers
    struct TBitmapCall {
        QString Name;
        QSize Size;
        bool BigImage = false;
        QImage Picture;
    };
    QList<TBitmapCall> Bitmaps; // ReplaceBitmap, in order
    struct TInfoCall {
        QString Name;
        qint32 ID = 0;
        QString Comment;
        bool Encrypted = false;
    };
    QList<TInfoCall> Infos; // SetInfoToItem, in order

    QString NameOf(const TGUID& guid) const {
        const auto found = ByGUID.constFind(guid);
        return found == ByGUID.cend() ? QString() : QFileInfo((*found)->FileName).fileName();
    }
    // Keys are bare file names, so /a/x.txt and /b/x.txt share one entry and the later path wins.
    QMap<QString, int> Kinds() const {
        QMap<QString, int> kinds;
        for (const auto& [name, item] : ByName)
            kinds.insert(QFileInfo(name).fileName(), item->FileType);
        return kinds;
    }

    void BeginListUpdate() override { Record(QStringLiteral("BeginListUpdate")); }
    void EndListUpdate() override { Record(QStringLiteral("EndListUpdate")); }
    void AddInfoAboutFile(const TExplorerItemRefs& items) override {
        // Counts what was sent, before duplicates are skipped: a packet of 3 with one item already
        // listed gives 3 here while ByName grows by 2.
        Packets.append(int(items.size()));
        for (const TExplorerFileInfo* item : items) {
            // The first item under a name stays. The GUID of a skipped one is not entered in
            // ByGUID, so unless it was listed already AddItem answers false for it.
            if (ByName.count(item->FileName))
                continue;
            auto copy = item->CopyInfo();
            // The raw pointer has to be taken before the move below, which leaves copy null.
            ByGUID.insert(copy->ItemGUID, copy.get());
            ByName[item->FileName] = std::move(copy);
        }
        Record(QStringLiteral("AddInfoAboutFile %1").arg(items.size()));
    }
    bool AddIcon(const QImage& icon, const TGUID& guid) override {
        Record(QStringLiteral("AddIcon"));
        return ByGUID.contains(guid) && !icon.isNull();
    }
    bool AddBitmap(const QImage&, const TGUID& guid) override {
        Record(QStringLiteral("AddBitmap"));
        return ByGUID.contains(guid);
    }
    bool AddItem(const TGUID& guid, bool inPacket, int position) override {
        // Noted before the lookup, so a GUID that is not listed appears here as well though the
        // answer is false.
        Added.append(guid);
        Record(QStringLiteral("AddItem %1 %2").arg(inPacket ? "packet" : "single").arg(position));
        return ByGUID.contains(guid);
    }
    void SetItemToSelect(const TGUID& guid) override {
        if (!guid.isNull())
            Selected = guid;
        Record(QStringLiteral("SetItemToSelect"));
    }
    void SetInfoToItem(const TMediaItem& info, const TGUID& guid, bool) override {
        Infos.append({NameOf(guid), info.ID, info.Comment, info.Encrypted});
        Record(QStringLiteral("SetInfoToItem"));
    }
    bool ReplaceBitmap(const QImage& bitmap, const TGUID& guid, bool, bool bigImage) override {
        Bitmaps.append({NameOf(guid), bitmap.size(), bigImage, bitmap});
        Record(QStringLiteral("ReplaceBitmap"));
        return false;
    }
    bool ReplaceIcon(const QImage&, const TGUID&, bool) override {
        Record(QStringLiteral("ReplaceIcon"));
        return false;
    }
    void SetItemEncrypted(const TGUID&, bool) override { Record(QStringLiteral("SetItemEncrypted")); }
    bool NeedsBigImage(const TGUID&) override { return NeedsBig; }
    QStringList GetVisibleItems() override { return Visible; }
    std::unique_ptr<TExplorerFileInfos> CopyItemList() override {
        auto copy = std::make_unique<TExplorerFileInfos>();
        // Deep copies in order of full name. release() hands ownership to the new pointer, and the
        // downcast needs Copy to return an object of the item's class.
        for (const auto& [name, item] : ByName)
            copy->Add(std::unique_ptr<TExplorerFileInfo>(static_cast<TExplorerFileInfo*>(item->Copy().release())));
        return copy;
    }
    void ReSort() override { Record(QStringLiteral("ReSort")); }
    void SetNewItemGUID(const TGUID& guid) override {
        // Only the first GUID given to AddItem counts as "added"; a different one added later is
        // logged as "before". With Added empty, value(0) is a default TGUID.
        Record(QStringLiteral("SetNewItemGUID %1").arg(guid == Added.value(0) ? "added" : "before"));
    }
    void RemovePendingRefresh(const QString&) override { Record(QStringLiteral("RemovePendingRefresh")); }

    void SetStatusText(const QString& text) override { Record(QStringLiteral("Status '%1'").arg(text)); }
    void SetProgressMax(int maximum) override { Record(QStringLiteral("Max %1").arg(maximum)); }
    void SetProgressPosition(int position) override { Record(QStringLiteral("Position %1").arg(position)); }
    void SetProgressNormal() override { Record(QStringLiteral("ProgressNormal")); }
    void SetProgressMarquee() override { Record(QStringLiteral("ProgressMarquee")); }
    void HideProgress() override { Record(QStringLiteral("HideProgress")); }
    void ShowLoadingSign() override { Record(QStringLiteral("ShowLoadingSign")); }
    void HideLoadingSign() override { Record(QStringLiteral("HideLoadingSign")); }
    void FinishLoading() override { Record(QStringLiteral("FinishLoading")); }
    void GoBackOrHome() override { Record(QStringLiteral("GoBackOrHome")); }
    void ShowPersonsHint(const QString&, const QString&) override {
        Record(QStringLiteral("ShowPersonsHint"));
    }
    void ShowPrivateLeftOut(int) override { Record(QStringLiteral("ShowPrivateLeftOut")); }

private:
    void Record(const QString& call) {
        // Appended before OnCall runs, so the callback finds this call last in Calls.
        Calls.append(call);
        if (OnCall)
            OnCall(call);
    }
};

