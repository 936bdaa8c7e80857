/*
 * Brings the counts beside the shown places up to date in stages: Schedule arms a timer, Refresh
 * collects the parent places and has a task thread list them, and Apply hands the answer to the
 * list and the tree. The fresh listing is compared with what is shown: the same set of places gets
 * new captions or counts in place, a different set makes that level be listed again. FRequest ties
 * an answer to its question, so an overtaken answer is dropped. The thread works on copied values
 * and meets the window again in the synchronized call.
 */
#include "uExplorerCollectionCounts.h"

#include "ExplorerUnit.h"
#include "uExplorerCollectionProvider.h"
#include "uExplorerDateStackProviders.h"
#include "uExplorerItemList.h"
#include "uExplorerItemModel.h"
#include "uExplorerTypes.h"
#include "uLogger.h"
#include "uPathProvideTreeView.h"
#include "uThreadTask.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <optional>

using namespace Zarvik;

namespace {

// The places whose children carry counts: the collection's folders and the calendar down to its
// months (the calendars below groups and persons are listed with other children and stay as listed).
bool HasCountedChildren(const TPathItem& item) {
    return dynamic_cast<const TCollectionFolder*>(&item) || dynamic_cast<const TDateStackItem*>(&item) ||
           dynamic_cast<const TDateStackYearItem*>(&item) || dynamic_cast<const TDateStackMonthItem*>(&item);
}

bool ListsCountedChildren(int placeType) {
    return placeType == EXPLORER_ITEM_COLLECTION_DIRECTORY || placeType == EXPLORER_ITEM_CALENDAR ||
           placeType == EXPLORER_ITEM_CALENDAR_YEAR || placeType == EXPLORER_ITEM_CALENDAR_MONTH;
}

bool IsCountedKind(int fileType) {
    return fileType == EXPLORER_ITEM_COLLECTION_DIRECTORY || fileType == EXPLORER_ITEM_CALENDAR_YEAR ||
           fileType == EXPLORER_ITEM_CALENDAR_MONTH || fileType == EXPLORER_ITEM_CALENDAR_DAY;
}

// An empty result means the item carries no count at all, which differs from a count of 0:
// ListCountedChildren drops the first and keeps the second.
std::optional<int> CountOf(const TPathItem& item) {
    if (const auto* folder = dynamic_cast<const TCollectionFolder*>(&item))
        return folder->ItemCount();
    if (const auto* calendar = dynamic_cast<const TCalendarItem*>(&item))
        return calendar->ItemCount();
    return std::nullopt;
}

// Whether the count was another.
bool SetCountOf(TPathItem& item, int count) {
    // An item without a count never equals a number, so it passes this test and ends in the last
    // branch with false.
    if (CountOf(item) == count)
        return false;
    if (auto* folder = dynamic_cast<TCollectionFolder*>(&item))
        folder->SetItemCount(count);
    else if (auto* calendar = dynamic_cast<TCalendarItem*>(&item))
        calendar->SetItemCount(count);
    else
        return false;
    return true;
}

// The counted children of the place as its provider lists them now.
QList<TCountedChild> ListCountedChildren(const QString& place) {
    // A place without an item or provider gives an empty list. The caller still stores it, so the
    // place then counts as having no children.
    QList<TCountedChild> children;
    const std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(place);
    TPathProvider* provider = item ? item->GetProvider() : nullptr;
    if (!provider)
        return children;
    TPathItemCollection list;
    // Images are left out because only path, count and caption are taken from the items.
    provider->FillChildListAll(nullptr, item.get(), list, PATH_LOAD_NO_IMAGE | PATH_LOAD_DIRECTORIES_ONLY, 0);
    for (int i = 0; i < list.Count(); ++i)
        if (const std::optional<int> count = CountOf(*list[i]))
            children.append({list[i]->GetPath(), *count, list[i]->GetDisplayName()});
    list.FreeItems();
    return children;
}

// As sets, two listings compare equal whatever their order, so a mere change of order does not
// cause a new listing.
QSet<QString> Paths(const QList<TCountedChild>& children) {
    QSet<QString> paths;
    for (const TCountedChild& child : children)
        paths.insert(child.Path);
    return paths;
}

// The result points into the given list and holds only while that list lives unchanged.
const TCountedChild* Find(const QList<TCountedChild>& children, const QString& path) {
    for (const TCountedChild& child : children)
        if (child.Path == path)
            return &child;
    return nullptr;
}

} // namespace

TExplorerCollectionCounts::TExplorerCollectionCounts(TExplorerForm& form, std::function<void()> reopen)
    : QObject(&form), FForm(form), FReopen(std::move(reopen)), FTimer(new QTimer(this)) {
    FTimer->setSingleShot(true);
    FTimer->setInterval(DelayMs);
    connect(FTimer, &QTimer::timeout, this, [this] { Refresh(); });
}

void TExplorerCollectionCounts::Schedule() {
    // Starting a running timer begins its wait anew: changes at 0, 200 and 400 ms lead to one
    // Refresh at about 700 ms.
    FTimer->start();
}

void TExplorerCollectionCounts::Refresh() {
    const TExplorerPath& place = FForm.CurrentPath();
    // Its records are others now: some files went, some came back.
    if (place.PType == EXPLORER_ITEM_COLLECTION_DELETED)
        FReopen();

    QStringList parents;
    // The path is copied because the user may have moved on when the answer comes; Apply compares
    // it with the place shown then.
    const QString listPlace = ListsCountedChildren(place.PType) ? place.Path : QString();
    if (!listPlace.isEmpty())
        parents << listPlace;
    if (const TPathProvideTreeView* tree = FForm.FolderTree())
        parents << tree->ListedPaths(HasCountedChildren);
    parents.removeDuplicates();
    if (parents.isEmpty())
        return;

    // Only the newest answer is shown: one asked before a later change may arrive after it.
    const quint64 request = ++FRequest;
    // The counts object may be destroyed while the task runs; the guarded pointer is then null and
    // the answer is dropped.
    const QPointer<TExplorerCollectionCounts> self(this);
    const auto count = [parents, self, request, listPlace](TThreadTask& task) {
        TCountedChildren counts;
        for (const QString& parent : parents) {
            try {
                // A parent whose listing throws gets no entry, and Apply leaves what is shown for
                // it alone. The other parents are still counted.
                counts.insert(parent, ListCountedChildren(parent));
            } catch (const std::exception& e) {
                EventLogException(e);
            }
        }
        TThreadTask::ThreadSynchronizeProc(task, [&] {
            if (self && self->FRequest == request)
                self->Apply(counts, listPlace);
        });
    };
    TThreadTask::CreateForWindow(&FForm, count);
}

void TExplorerCollectionCounts::Apply(const TCountedChildren& counts, const QString& listPlace) {
    if (!listPlace.isEmpty() && FForm.CurrentPath().Path == listPlace && counts.contains(listPlace))
        ApplyToList(counts.value(listPlace));
    ApplyToTree(counts);
}

// Works on captions, since a caption contains its count: "anna (12)" against "anna (13)" marks the
// row as changed. Rows of other kinds take no part in the comparison.
void TExplorerCollectionCounts::ApplyToList(const QList<TCountedChild>& children) {
    TExplorerItemModel& model = FForm.ItemList().Model();
    QSet<QString> shown;
    for (int row = 0; row < model.Count(); ++row)
        if (const TExplorerFileInfo* info = model.InfoAt(row); info && IsCountedKind(info->FileType))
            shown.insert(info->FileName);
    // A place came or went: the list is made again.
    if (shown != Paths(children)) {
        FReopen();
        return;
    }
    for (int row = 0; row < model.Count(); ++row) {
        TExplorerFileInfo* info = model.InfoAt(row);
        const TCountedChild* child = info && IsCountedKind(info->FileType) ? Find(children, info->FileName) : nullptr;
        if (!child || info->Name == child->Caption)
            continue;
        info->Name = child->Caption;
        model.Item(row).Caption = child->Caption;
        model.ItemChanged(row);
    }
}

void TExplorerCollectionCounts::ApplyToTree(const TCountedChildren& counts) {
    TPathProvideTreeView* tree = FForm.FolderTree();
    if (!tree)
        return;
    // The tree is asked again, since its listed places may have changed during the count; one that
    // was not counted this time is skipped.
    for (const QString& parent : tree->ListedPaths(HasCountedChildren)) {
        if (!counts.contains(parent))
            continue;
        const QList<TCountedChild> children = counts.value(parent);
        const QStringList shown = tree->ChildPaths(parent);
        if (QSet<QString>(shown.begin(), shown.end()) != Paths(children)) {
            tree->FolderChildrenChanged(parent);
            continue;
        }
        // The callback answers true just for an item whose count really became another.
        tree->UpdateChildren(parent, [&](TPathItem& item) {
            const TCountedChild* child = Find(children, item.GetPath());
            return child && SetCountOf(item, child->Count);
        });
    }
}
