/*
 * Finds the copies of the same image among collection items, decides which stay, and removes the
 * rest. PlanDuplicateRemoval works without touching anything: it groups the items by hash, asks
 * for a folder to keep where copies lie in several, and sorts the items into kept, deleted, merged
 * and differing ones. Execute supplies it with the folder question and the comparison of files and
 * records, and hands a plan with work in it to Carry. Carry asks the user, merges information into
 * the targets, and only then removes files and marks records. DuplicateActions reduces the
 * overlapping lists of the plan to unique files and IDs.
 */
#include "uDuplicateRemoval.h"

#include "CmpUnit.h"
#include "uDBContext.h"
#include "uDBForm.h"
#include "uDatabaseUpdateManager.h"
#include "uFileOperations.h"
#include "uFormInterfaces.h"
#include "uGroups.h"
#include "uLogger.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uProgramStatistics.h"
#include "uTextFormats.h"
#include "uWindowInterfaces.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The items by image hash: the groups in the order their first item comes, each in item order.
std::vector<std::vector<const TMediaItem*>> GroupByHash(const TMediaItemCollection& items) {
    // The groups hold pointers into the collection, so it must outlive them. The hash maps to an
    // index and not to a group, because the vector may move its groups while it grows.
    std::vector<std::vector<const TMediaItem*>> groups;
    QHash<QString, size_t> byHash;
    for (int i = 0; i < items.Count(); ++i) {
        const TMediaItem& item = items.Items(i);
        const auto found = byHash.constFind(item.ImageHash);
        if (found == byHash.cend()) {
            byHash.insert(item.ImageHash, groups.size());
            groups.push_back({&item});
        } else {
            groups[*found].push_back(&item);
        }
    }
    return groups;
}

// The first decision whose chosen folder is among the folders.
const TUserDuplicateChoose* ApplyingDecision(const std::vector<TUserDuplicateChoose>& decisions,
                                             const QStringList& folders) {
    // The result points into the decisions and is valid only until that vector changes.
    for (const TUserDuplicateChoose& decision : decisions)
        if (folders.contains(decision.Selected))
            return &decision;
    return nullptr;
}

std::unique_ptr<TMediaItem> CopyOf(const TMediaItem& item) {
    return item.Copy();
}

// Merges the other groups into a copy of the kept ones: if the result is still the same set, the
// other brought nothing new.
bool GroupsHeld(const QString& kept, const QString& other) {
    QString both = kept;
    TGroups::MergeGroupStrings(both, other);
    return TGroups::SameGroupStrings(both, kept);
}

QString NamesOf(const std::vector<std::unique_ptr<TMediaItem>>& items) {
    QStringList names;
    for (const auto& item : items)
        names << item->FileName;
    return names.join(QStringLiteral(", "));
}

} // namespace

int TDuplicatePlan::MergeItemCount() const {
    int count = 0;
    for (const TMergeInfo& merge : Merges)
        count += int(merge.Items.size());
    return count;
}

// The folder comes without its closing slash: "C:/a/b.jpg" gives "C:/a", and a bare "b.jpg" gives
// an empty string.
QString DuplicateFolderOf(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(u'/');
    return slash < 0 ? QString() : fileName.left(slash);
}

// The sizes are compared first, which spares reading files that cannot match. A file that cannot
// be opened or read counts as not the same; two empty files are the same.
bool SameFileBytes(const QString& a, const QString& b) {
    QFile first(a);
    QFile second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) ||
        !second.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 Chunk = 1 << 16;
    while (!first.atEnd()) {
        const QByteArray one = first.read(Chunk);
        // An empty block before the end means a failed read; without this test two failing files
        // would compare as equal.
        if (one.isEmpty() || one != second.read(Chunk))
            return false;
    }
    return second.atEnd();
}

// The test is one-sided: it asks whether anything would be lost with the other record, so whatever
// only the kept one has does not matter. Unset values of the other (no date, rating 0, empty text)
// are held by any record.
bool HoldsInfoOf(const TMediaItem& kept, const TMediaItem& other) {
    QStringList keptWords;
    QStringList otherWords;
    SplitWords(kept.KeyWords, keptWords);
    SplitWords(other.KeyWords, otherWords);
    const bool words = std::all_of(otherWords.cbegin(), otherWords.cend(), [&](const QString& word) {
        return keptWords.contains(word, Qt::CaseInsensitive);
    });
    // Part of the text is enough: a comment "Beach" is held by "Beach, evening". Unlike the
    // keywords above, letter case counts here.
    const auto held = [](const QString& mine, const QString& theirs) {
        return theirs.trimmed().isEmpty() || mine.contains(theirs.trimmed());
    };
    const bool date = (!other.IsDate || (kept.IsDate && kept.Date == other.Date)) &&
                      (!other.IsTime || (kept.IsTime && kept.Time == other.Time));
    return words && held(kept.Comment, other.Comment) && date &&
           (other.Rating == 0 || other.Rating == kept.Rating) &&
           (other.Groups.isEmpty() || GroupsHeld(kept.Groups, other.Groups)) && held(kept.Links, other.Links);
}

TDuplicatePlan PlanDuplicateRemoval(const TMediaItemCollection& items, const TDuplicateFolderChooser& choose,
                                    const TDuplicateFileExists& exists, const TDuplicateDiffers& differs) {
    TDuplicatePlan plan;
    // The cheap tests come first, as the last one may read both files. Without a differs function,
    // without a kept item, or for two records of one file, nothing counts as differing.
    const auto differing = [&](const TMediaItem* kept, const TMediaItem& other) {
        return differs && kept && exists(other.FileName) && kept->FileName != other.FileName &&
               differs(*kept, other);
    };
    const auto groups = GroupByHash(items);

    // Phase 1: the decisions.
    for (const auto& group : groups) {
        TUserDuplicateChoose decision;
        // Only folders with a copy on disk are offered, each once, beginning with that of the last
        // item.
        for (auto member = group.rbegin(); member != group.rend(); ++member)
            if (exists((*member)->FileName)) {
                const QString folder = DuplicateFolderOf((*member)->FileName);
                if (!decision.Directories.contains(folder))
                    decision.Directories.append(folder);
            }
        // An earlier answer is used again where its folder occurs: after "a" was chosen for a and
        // b, a group in a and c is not asked about.
        if (ApplyingDecision(plan.Decisions, decision.Directories))
            continue;
        if (decision.Directories.size() <= 1)
            continue;
        decision.Selected = choose(decision.Directories);
        // One empty answer gives up the whole plan, including the answers already given, so a
        // cancel leaves nothing half decided.
        if (decision.Selected.isEmpty()) {
            plan.Cancelled = true;
            plan.Decisions.clear();
            return plan;
        }
        plan.Decisions.push_back(std::move(decision));
    }

    // Phase 2: the plan.
    for (const auto& group : groups) {
        QStringList folders;
        std::vector<const TMediaItem*> members; // last to first
        TMergeInfo merge;
        std::vector<const TMediaItem*> mergeSources;
        for (auto member = group.rbegin(); member != group.rend(); ++member) {
            const TMediaItem& item = **member;
            const QString folder = DuplicateFolderOf(item.FileName);
            // Walking back, the first copy found on disk stands for its folder; missing files and
            // further copies in that folder become merge items. With a/1, a/2 and b/3 all on disk,
            // folders is b, a and only a/1 is a merge item.
            if (!exists(item.FileName) || folders.contains(folder)) {
                merge.Items.push_back(CopyOf(item));
                mergeSources.push_back(&item);
            } else {
                folders.append(folder);
            }
            members.push_back(&item);
        }
        if (const TUserDuplicateChoose* decision = ApplyingDecision(plan.Decisions, folders)) {
            const TMediaItem* kept = nullptr;
            // This search finds a member: the folders hold only those with a file on disk, and the
            // chosen one is among them.
            for (const TMediaItem* member : members)
                if (DuplicateFolderOf(member->FileName) == decision->Selected && exists(member->FileName)) {
                    kept = member;
                    break;
                }
            for (const TMediaItem* member : members) {
                if (DuplicateFolderOf(member->FileName) == decision->Selected) {
                    plan.Keep.push_back(CopyOf(*member));
                    merge.Target = CopyOf(*member);
                } else if (differing(kept, *member)) {
                    plan.Differing.push_back(CopyOf(*member));
                } else {
                    plan.Delete.push_back(CopyOf(*member));
                }
            }
        }
        const bool several = members.size() > 1;
        const int chosenBefore = plan.ChosenTargets;
        // No folder was decided, so the plan picks the target itself: the last item on disk that
        // has a merge item with another ID. An equal ID means the same record, with nothing to
        // merge.
        if (several && !merge.Items.empty() && !merge.Target) {
            for (const TMediaItem* member : members) {
                if (!exists(member->FileName))
                    continue;
                const bool differs =
                    std::any_of(merge.Items.begin(), merge.Items.end(),
                                [member](const auto& item) { return item->ID != member->ID; });
                if (differs) {
                    merge.Target = CopyOf(*member);
                    ++plan.ChosenTargets;
                    plan.ChosenTargetsSize += member->FileSize;
                    break;
                }
            }
        }
        // As many merge items as members means that no file of the group is on disk. The last
        // item's record becomes the target and also stays among the merge items; later steps skip
        // it by its ID. Of three such records, one stays and two go.
        if (several && !merge.Target && merge.Items.size() == members.size()) {
            merge.Target = CopyOf(*merge.Items.front());
            ++plan.ChosenTargets;
            plan.ChosenTargetsSize += merge.Target->FileSize;
        }
        // A copy beside another in one folder goes with its information merged, unless it is a file
        // of its own with information a merge cannot carry (its date, or what the file itself holds).
        if (merge.Target)
            for (auto item = merge.Items.begin(); item != merge.Items.end();)
                if ((*item)->ID != merge.Target->ID && differing(merge.Target.get(), **item)) {
                    const QString& file = (*item)->FileName;
                    // The decision step above may have listed this file already; then the item is
                    // only dropped from the merge.
                    if (std::none_of(plan.Differing.cbegin(), plan.Differing.cend(),
                                     [&file](const auto& kept) { return kept->FileName == file; }))
                        plan.Differing.push_back(std::move(*item));
                    item = merge.Items.erase(item);
                } else {
                    ++item;
                }
        if (!merge.Items.empty() && merge.Target)
            plan.Merges.push_back(std::move(merge));
        else if (plan.ChosenTargets > chosenBefore) {
            plan.ChosenTargets = chosenBefore;
            plan.ChosenTargetsSize -= merge.Target->FileSize;
        }
    }
    return plan;
}

TDuplicateActions DuplicateActions(const TDuplicatePlan& plan, const TDuplicateFileExists& exists) {
    TDuplicateActions actions;
    // A file is trashed once and a record marked once, however many lists name it; a target's file
    // and record stay.
    QSet<QString> keptFiles;
    QSet<qint32> keptIDs;
    // Everything that stays is collected over all groups before any removal is listed, so a file
    // or record kept by one group cannot be removed through another.
    for (const auto& item : plan.Keep) {
        keptFiles.insert(item->FileName);
        keptIDs.insert(item->ID);
    }
    for (const TMergeInfo& merge : plan.Merges) {
        keptFiles.insert(merge.Target->FileName);
        keptIDs.insert(merge.Target->ID);
    }
    const auto addFile = [&](const QString& file) {
        // The plan also holds items whose files are missing, and these have nothing to trash;
        // their records are still listed by addID.
        if (!keptFiles.contains(file) && !actions.Files.contains(file) && exists(file))
            actions.Files.append(file);
    };
    const auto addID = [&](qint32 id) {
        // Only a positive ID belongs to a stored record; other items contribute just their file.
        if (id > 0 && !keptIDs.contains(id) && !actions.IDs.contains(id))
            actions.IDs.append(id);
    };
    for (auto item = plan.Delete.rbegin(); item != plan.Delete.rend(); ++item) {
        addFile((*item)->FileName);
        addID((*item)->ID);
    }
    for (const TMergeInfo& merge : plan.Merges)
        for (const auto& item : merge.Items) {
            // ID and file are tested apart: two records can name one file, and then the record
            // goes while the file stays.
            if (item->ID != merge.Target->ID)
                addID(item->ID);
            if (item->FileName != merge.Target->FileName)
                addFile(item->FileName);
        }
    return actions;
}

QString DuplicateQuestion(const QString& translatedFormat, const TDuplicatePlan& plan) {
    qint64 goneSize = 0;
    for (const auto& item : plan.Delete)
        goneSize += item->FileSize;
    for (const TMergeInfo& merge : plan.Merges)
        for (const auto& item : merge.Items)
            goneSize += item->FileSize;
    // Targets taken from a decision are already in Keep; only those the plan chose itself are
    // added through ChosenTargets, so no target counts twice.
    qint64 keptSize = plan.ChosenTargetsSize;
    for (const auto& item : plan.Keep)
        keptSize += item->FileSize;
    QString text = translatedFormat;
    text.replace(QStringLiteral("{0}"), QString::number(plan.Delete.size() + size_t(plan.MergeItemCount())));
    text.replace(QStringLiteral("{1}"), SizeInText(goneSize));
    text.replace(QStringLiteral("{2}"), QString::number(plan.Keep.size() + size_t(plan.ChosenTargets)));
    text.replace(QStringLiteral("{3}"), SizeInText(keptSize));
    return text;
}

// The form is held by reference and must outlive this object. Both functions set here are defaults
// that can be replaced; the second one supplies no operation window.
TDuplicateRemoval::TDuplicateRemoval(TDBForm& form, std::shared_ptr<IDBContext> context)
    : FForm(form), FContext(std::move(context)) {
    FileExists = [](const QString& fileName) { return QFileInfo::exists(fileName); };
    FileOperationUI = [] { return std::shared_ptr<IFileOperationUI>(); };
}

QString TDuplicateRemoval::ChooseFolder(const QStringList& folders) {
    // Without the question's window nobody can choose: the same as a cancel.
    if (!FormInterfaces().IsRegistered<IFormSelectDuplicateDirectories>())
        return {};
    const std::shared_ptr<IFormSelectDuplicateDirectories> window = SelectDuplicateDirectoriesForm();
    if (!window)
        return {};
    QStringList directories = folders;
    // Stays empty unless the window sets it, and PlanDuplicateRemoval takes an empty folder as a
    // cancel.
    QString selected;
    window->Execute(directories, selected);
    return selected;
}

bool TDuplicateRemoval::Execute(const TMediaItemCollection& items) {
    bool carried = false;
    FForm.Shade();
    FForm.ShowShade();
    try {
        // What the collection holds of each copy decides, as the list may show less of it.
        const auto record = [this](const TMediaItem& item) {
            // Items without a stored record, or whose record is not found, are judged by what the
            // list shows.
            std::unique_ptr<TMediaItem> stored =
                item.ID > 0 ? FContext->MediaRepository()->LoadItemByID(item.ID) : nullptr;
            return stored ? std::move(stored) : item.Copy();
        };
        const TDuplicatePlan plan = PlanDuplicateRemoval(
            items, [this](const QStringList& folders) { return ChooseFolder(folders); }, FileExists,
            [&record](const TMediaItem& kept, const TMediaItem& other) {
                // A copy counts as differing only if its bytes differ and the kept record also
                // lacks some of its information. The bytes come first, so the records are loaded
                // only for files that are not identical.
                return !SameFileBytes(kept.FileName, other.FileName) &&
                       !HoldsInfoOf(*record(kept), *record(other));
            });
        // After a cancel no message appears and the result is false.
        if (!plan.Cancelled) {
            if (plan.Empty())
                MessageBoxDB(
                    &FForm,
                    plan.Differing.empty()
                        ? FForm.L(ImpossibleText)
                        : FForm.L(DifferingText).replace(QStringLiteral("{0}"), NamesOf(plan.Differing)),
                    FForm.L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
            else
                carried = Carry(plan);
        }
    } catch (const std::exception& error) {
        // The exception ends here so that the shade is still taken off below. The result stays
        // false, even if Carry had already begun.
        EventLogException(error);
    }
    FForm.Unshade();
    return carried;
}

// Returns false only when the user declines, before anything has changed. Copies left out because
// they differ are named in the same question.
bool TDuplicateRemoval::Carry(const TDuplicatePlan& plan) {
    QString question = DuplicateQuestion(FForm.L(QuestionFormat), plan);
    if (!plan.Differing.empty())
        question += QStringLiteral("\r\n\r\n") +
                    FForm.L(DifferingText).replace(QStringLiteral("{0}"), NamesOf(plan.Differing));
    if (MessageBoxDB(&FForm, question, FForm.L(QStringLiteral("Question")), TD_ICON_QUESTION,
                     TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
        return false;
    TProgramStatInfo::DuplicatesUsed();
    // Merging comes before any removal: if it throws, the method is left with no file trashed and
    // no record marked. Items with the target's own ID are the target itself and are passed over.
    for (const TMergeInfo& merge : plan.Merges)
        for (const auto& item : merge.Items)
            if (item->ID != merge.Target->ID)
                DatabaseUpdateManager::MergeWithExistedInfo(FContext, merge.Target->ID, false, *item);
    // Worked out after the question and the merges, so the files are checked as they are on disk
    // now, not as they were when the plan was made.
    const TDuplicateActions actions = DuplicateActions(plan, FileExists);
    if (!actions.Files.isEmpty())
        DeleteFilesShellNoConfirm(FileOperationUI(), actions.Files, true, false);
    if (!actions.IDs.isEmpty())
        FContext->MediaRepository()->MarkDeletedList(actions.IDs);
    return true;
}
