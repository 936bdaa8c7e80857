#include "uExplorerCollectionCounts.h"

#include "ExplorerUnit.h"
#include "uDBContext.h"
#include "uExplorerCollectionProvider.h"
#include "uExplorerItemList.h"
#include "uExplorerItemModel.h"
#include "uExplorerTypes.h"
#include "uPathProvideTreeView.h"
#include "uThreadTask.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <optional>

using namespace Zarvik;

namespace {

bool IsCollectionFolder(const TPathItem& item) {
    return dynamic_cast<const TCollectionFolder*>(&item) != nullptr;
}

// The prefix the folder's children are counted by; nothing when the path is no collection folder.
std::optional<QString> ChildrenPrefixOf(const QString& path) {
    const std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(path);
    const auto* folder = dynamic_cast<const TCollectionFolder*>(item.get());
    return folder ? std::optional<QString>(folder->ChildrenPrefix()) : std::nullopt;
}

// The places of the counted folders, with their counts.
QHash<QString, int> CountsByPlace(const QList<TFolderRecordCount>& counts) {
    QHash<QString, int> places;
    for (const TFolderRecordCount& count : counts)
        places.insert(CollectionBrowsePrefix + count.Folder, count.Count);
    return places;
}

QSet<QString> Places(const QHash<QString, int>& counts) {
    return QSet<QString>(counts.keyBegin(), counts.keyEnd());
}

} // namespace

TExplorerCollectionCounts::TExplorerCollectionCounts(TExplorerForm& form, std::function<void()> reopen)
    : QObject(&form), FForm(form), FReopen(std::move(reopen)), FTimer(new QTimer(this)) {
    FTimer->setSingleShot(true);
    FTimer->setInterval(DelayMs);
    connect(FTimer, &QTimer::timeout, this, [this] { Refresh(); });
}

void TExplorerCollectionCounts::Schedule() {
    FTimer->start();
}

void TExplorerCollectionCounts::Refresh() {
    const TExplorerPath& place = FForm.CurrentPath();
    // Its records are others now: some files went, some came back.
    if (place.PType == EXPLORER_ITEM_COLLECTION_DELETED)
        FReopen();

    QStringList prefixes;
    std::optional<QString> listPrefix;
    if (place.PType == EXPLORER_ITEM_COLLECTION_DIRECTORY)
        listPrefix = ChildrenPrefixOf(place.Path);
    if (listPrefix)
        prefixes << *listPrefix;
    if (const TPathProvideTreeView* tree = FForm.FolderTree())
        for (const QString& path : tree->ListedPaths(IsCollectionFolder))
            if (const std::optional<QString> prefix = ChildrenPrefixOf(path))
                prefixes << *prefix;
    prefixes.removeDuplicates();
    const std::shared_ptr<IDBContext> context = FForm.Context();
    if (prefixes.isEmpty() || !context)
        return;

    // Only the newest answer is shown: one asked before a later change may arrive after it.
    const quint64 request = ++FRequest;
    const QString listPlace = listPrefix ? place.Path : QString();
    const QPointer<TExplorerCollectionCounts> self(this);
    const auto count = [context, prefixes, self, request, listPlace, listPrefix](TThreadTask& task) {
        TFolderCountsByPrefix counts;
        const auto media = context->MediaRepository();
        for (const QString& prefix : prefixes)
            counts.insert(prefix, media->CountActiveRecordsBySubfolder(prefix));
        TThreadTask::ThreadSynchronizeProc(task, [&] {
            if (self && self->FRequest == request)
                self->Apply(counts, listPrefix ? *listPrefix : QString(), listPlace);
        });
    };
    TThreadTask::CreateForWindow(&FForm, count);
}

void TExplorerCollectionCounts::Apply(const TFolderCountsByPrefix& counts, const QString& listPrefix,
                                      const QString& listPlace) {
    const TExplorerPath& place = FForm.CurrentPath();
    if (!listPlace.isEmpty() && place.PType == EXPLORER_ITEM_COLLECTION_DIRECTORY && place.Path == listPlace &&
        counts.contains(listPrefix))
        ApplyToList(counts.value(listPrefix));
    ApplyToTree(counts);
}

void TExplorerCollectionCounts::ApplyToList(const QList<TFolderRecordCount>& counts) {
    const QHash<QString, int> wanted = CountsByPlace(counts);
    TExplorerItemModel& model = FForm.ItemList().Model();
    QSet<QString> shown;
    for (int row = 0; row < model.Count(); ++row)
        if (const TExplorerFileInfo* info = model.InfoAt(row);
            info && info->FileType == EXPLORER_ITEM_COLLECTION_DIRECTORY)
            shown.insert(info->FileName);
    // A folder came or went: the place is listed again.
    if (shown != Places(wanted)) {
        FReopen();
        return;
    }
    for (int row = 0; row < model.Count(); ++row) {
        TExplorerFileInfo* info = model.InfoAt(row);
        if (!info || info->FileType != EXPLORER_ITEM_COLLECTION_DIRECTORY)
            continue;
        TCollectionFolder folder(info->FileName, PATH_LOAD_NO_IMAGE, 0);
        folder.SetItemCount(wanted.value(info->FileName));
        const QString caption = folder.GetDisplayName();
        if (info->Name == caption)
            continue;
        info->Name = caption;
        model.Item(row).Caption = caption;
        model.ItemChanged(row);
    }
}

void TExplorerCollectionCounts::ApplyToTree(const TFolderCountsByPrefix& counts) {
    TPathProvideTreeView* tree = FForm.FolderTree();
    if (!tree)
        return;
    for (const QString& path : tree->ListedPaths(IsCollectionFolder)) {
        const std::optional<QString> prefix = ChildrenPrefixOf(path);
        if (!prefix || !counts.contains(*prefix))
            continue;
        const QHash<QString, int> wanted = CountsByPlace(counts.value(*prefix));
        const QStringList children = tree->ChildPaths(path);
        if (QSet<QString>(children.begin(), children.end()) != Places(wanted)) {
            tree->FolderChildrenChanged(path);
            continue;
        }
        tree->UpdateChildren(path, [&](TPathItem& item) {
            auto* folder = dynamic_cast<TCollectionFolder*>(&item);
            const int count = folder ? wanted.value(folder->GetPath()) : 0;
            if (!folder || folder->ItemCount() == count)
                return false;
            folder->SetItemCount(count);
            return true;
        });
    }
}
