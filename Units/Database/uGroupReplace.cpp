/*
 * Walks the groups a picture file brings, settles each by a remembered or newly asked decision,
 * and edits the list in place. FilterGroups runs a TGroupFilter over the list: a decision stored
 * under the group's code is reused, otherwise the installed questions object is asked, and Apply
 * then replaces, removes, adds or leaves the group. Answers other than an add are stored before
 * they are applied; an add is stored only once the collection has accepted the group. The
 * installed questions object is guarded by a mutex, while the remembered decisions rely on staying
 * on the GUI thread.
 */
#include "uGroupReplace.h"

#include "uCollectionEvents.h"
#include "uExceptions.h"
#include "uGroupsRepository.h"
#include "uLogger.h"
#include "uThreadBridge.h"
#include "uTranslate.h"

#include <mutex>

namespace {

const QString GroupsScope = QStringLiteral("Groups");
const QString AddGroupErrorText = QStringLiteral("An error occurred while adding a group");
const QString ErrorCaption = QStringLiteral("Error");
const QString OffGuiThreadMessage = QStringLiteral("The group decisions belong to the GUI thread");

std::mutex QuestionsLock;
// Callers hold QuestionsLock while they use the returned reference.
std::shared_ptr<IGroupReplaceQuestions>& InstalledQuestions() {
    static std::shared_ptr<IGroupReplaceQuestions> questions;
    return questions;
}

std::unique_ptr<TGroup> CloneOf(const std::unique_ptr<TGroup>& group) {
    return group ? group->Clone() : nullptr;
}

// The pointer leads into the vector, so it is valid only until the list of decisions changes.
const TGroupAction* FindAction(const TGroupsActions& actions, const QString& code) {
    for (const TGroupAction& action : actions)
        if (action.OutGroup && action.OutGroup->GroupCode == code)
            return &action;
    return nullptr;
}

// Names compare as the collection compares them: without regard to letter case.
const TGroup* FindByName(const TGroups& groups, const QString& name) {
    for (int i = 0; i < groups.Count(); ++i)
        if (groups.Items(i).GroupName.compare(name, Qt::CaseInsensitive) == 0)
            return &groups.Items(i);
    return nullptr;
}

// By index rather than by code, so that a list holding a code twice is still walked exactly.
void ReplaceAt(TGroups& groups, int index, const TGroup& inGroup) {
    groups.Delete(index);
    groups.AddGroup(inGroup);
}

// The walk's state for one FilterGroups call.
struct TGroupFilter {
    const std::shared_ptr<IDBContext>& Context;
    TGroups& Groups;
    const TGroups& CollectionGroups;
    TGroups& AddedGroups;
    TGroupsActionsW& Actions;
    // Null when nothing is installed: undecided groups then stay, and a failed add goes to the log
    // instead of a box.
    IGroupReplaceQuestions* Questions;

    // True when the group at the index left its place (removed or replaced).
    bool Apply(int index, TGroupAction& action) {
        switch (action.Action) {
        case TGroupAction::ImportIntoExisting:
        case TGroupAction::UseNewGroup:
            // Both actions put InGroup in the group's place; without one the file's group is kept
            // rather than lost.
            if (!action.InGroup)
                return false;
            ReplaceAt(Groups, index, *action.InGroup);
            return true;
        case TGroupAction::SkipGroup:
            Groups.Delete(index);
            return true;
        case TGroupAction::AddToCollection:
            return AddToCollection(index, action);
        default:
            return false;
        }
    }

    bool AddToCollection(int index, TGroupAction& action) {
        const TGroup& fileGroup = Groups.Items(index);
        // A copy, because ReplaceAt below deletes the entry fileGroup refers to while the name is
        // still needed for the read-back.
        const QString name = fileGroup.GroupName;
        const TGroup* byName = FindByName(CollectionGroups, name);
        const std::unique_ptr<TGroup> added = (byName ? *byName : fileGroup).Clone();
        const std::shared_ptr<IGroupsRepository> repository = Context->GroupsRepository();
        if (!repository->Add(*added)) {
            const QString text = TranslateText(AddGroupErrorText, GroupsScope);
            if (Questions)
                Questions->ShowError(text, TranslateText(ErrorCaption, GroupsScope));
            else
                EventLog(QStringLiteral(":FilterGroups() ") + text);
            // Nothing has been remembered at this point, so the group stays in the list and the
            // next file with this code asks again.
            return false;
        }
        // Every window's lists and trees take the group the photo brought.
        TEventValues values;
        values.FileName = name;
        values.NewName = name;
        CollectionEvents().DoIDEvent(nullptr, 0, {cfGroupList, cfGroupAdded}, values);
        bool moved = false;
        // A replacement chosen along with the add takes the file group's place; otherwise the
        // file's group stays and the walk steps past it.
        if (action.InGroup) {
            ReplaceAt(Groups, index, *action.InGroup);
            moved = true;
        }
        action.InGroup = repository->GetByName(name, false);
        if (!action.InGroup)
            action.InGroup = added->Clone();
        // The group is in the collection now, so the decision is stored as an import into it.
        // Later files with this code get the collection's group without a question and without a
        // second add.
        action.Action = TGroupAction::ImportIntoExisting;
        AddGroupAction(Actions.Actions, action);
        AddedGroups = repository->GetAll(false, true, false);
        return moved;
    }

    // Asks about the group; Action 0 when there was nobody to ask or no answer.
    void Ask(const TGroup& group, TGroupAction& action) {
        if (!Questions)
            return;
        if (CollectionGroups.HasGroup(group)) {
            const TGroup* byName = FindByName(CollectionGroups, group.GroupName);
            Questions->ShowGroupReplaceWithPicture(Context, byName ? *byName : group, true, action);
        } else {
            Questions->ShowGroupReplace(Context, group, true, action);
        }
        // The decision is about the file's group even when the dialog showed the collection's.
        action.OutGroup = group.Clone();
    }

    void Run() {
        int index = 0;
        // The groups the file brought that are still to be examined sit at [index, index + pending);
        // replacements are appended behind them.
        int pending = Groups.Count();
        // Example: with A, B, C, replacing A by X gives B, C, X with index 0 and pending 2;
        // skipping B gives C, X with pending 1; keeping C moves index to 1 with pending 0, so X is
        // never examined. The Count check covers a list that shrank more than expected.
        while (pending > 0 && index < Groups.Count()) {
            --pending;
            const TGroup& group = Groups.Items(index);
            TGroupAction action;
            if (HasGroupAction(Actions.Actions, group)) {
                GetGroupAction(Actions.Actions, group, action);
            } else {
                Ask(group, action);
                // No answer is not remembered: the group stays, and the next file that brings it
                // asks again.
                if (action.Action == 0) {
                    ++index;
                    continue;
                }
                // AddToCollection stores its own decision after success. Storing it here would let
                // the raw add win, since AddGroupAction keeps the first entry for a code, and
                // every later file would add the group again.
                if (action.Action != TGroupAction::AddToCollection)
                    AddGroupAction(Actions.Actions, action);
            }
            if (!Apply(index, action))
                ++index;
        }
    }
};

} // namespace

TGroupAction TGroupAction::Clone() const {
    TGroupAction copy;
    copy.Action = Action;
    copy.OutGroup = CloneOf(OutGroup);
    copy.InGroup = CloneOf(InGroup);
    return copy;
}

bool HasGroupAction(const TGroupsActions& actions, const TGroup& group) {
    return FindAction(actions, group.GroupCode) != nullptr;
}

void GetGroupAction(const TGroupsActions& actions, const TGroup& group, TGroupAction& action) {
    const TGroupAction* found = FindAction(actions, group.GroupCode);
    action = found ? found->Clone() : TGroupAction();
}

void AddGroupAction(TGroupsActions& actions, const TGroupAction& action) {
    if (!action.OutGroup || FindAction(actions, action.OutGroup->GroupCode))
        return;
    actions.push_back(action.Clone());
}

void ReplaceGroupInList(const TGroup& outGroup, const TGroup* inGroup, TGroups& groups) {
    if (!inGroup)
        return;
    groups.RemoveGroup(&outGroup);
    groups.AddGroup(*inGroup);
}

QStringList GroupNamesToReplaceWith(const std::shared_ptr<IDBContext>& context) {
    const TGroups groups = context->GroupsRepository()->GetAll(false, true, false);
    QStringList names;
    for (int i = 0; i < groups.Count(); ++i)
        names.append(groups.Items(i).GroupName);
    return names;
}

TGroupAction GroupActionForAnswer(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                                  qint32 action, const QString& inGroupName) {
    TGroupAction answer;
    answer.Action = action;
    answer.OutGroup = group.Clone();
    // An empty name leaves InGroup null, and with it an import or use-new answer leaves the file's
    // group in place.
    if (!inGroupName.isEmpty())
        answer.InGroup = context->GroupsRepository()->GetByName(inGroupName, true);
    return answer;
}

std::shared_ptr<IGroupReplaceQuestions>
SetGroupReplaceQuestions(std::shared_ptr<IGroupReplaceQuestions> questions) {
    std::lock_guard guard(QuestionsLock);
    // After the swap the parameter holds the previous object, which passes to the caller and so is
    // not destroyed under the lock.
    std::swap(InstalledQuestions(), questions);
    return questions;
}

std::shared_ptr<IGroupReplaceQuestions> GroupReplaceQuestions() {
    std::lock_guard guard(QuestionsLock);
    return InstalledQuestions();
}

void FilterGroups(const std::shared_ptr<IDBContext>& context, TGroups& groups,
                  const TGroups& collectionGroups, TGroups& addedGroups, TGroupsActionsW& actions) {
    // This shared pointer keeps the questions object alive for the whole walk, even if another is
    // installed while a dialog is open; the filter holds only a raw pointer.
    const std::shared_ptr<IGroupReplaceQuestions> questions = GroupReplaceQuestions();
    TGroupFilter{context, groups, collectionGroups, addedGroups, actions, questions.get()}.Run();
}

TGroupsActionsW& GroupsActions() {
    // The check comes before the list is handed out, so ClearGroupsActions throws off the GUI
    // thread as well.
    if (!IsMainThread())
        throw Exception(OffGuiThreadMessage);
    static TGroupsActionsW actions;
    return actions;
}

void ClearGroupsActions() {
    GroupsActions().Actions.clear();
}
