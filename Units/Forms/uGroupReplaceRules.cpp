/*
 * Works out the dialog's opening state from plain facts and turns the final choice into an action
 * with a group name. Nothing is stored between calls, so the window has to pass in the current
 * choice and names each time.
 */
#include "uGroupReplaceRules.h"

#include "uGroupReplace.h"

namespace {

int IndexOfName(const QStringList& names, const QString& name) {
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

TGroupReplaceLayout GroupReplaceLayout(const TGroupReplaceFacts& facts) {
    TGroupReplaceLayout layout;
    layout.MergeEnabled = !facts.GroupNames.isEmpty();
    layout.AddEnabled = facts.AllowAdd;
    layout.Choice = facts.AllowAdd ? TGroupReplaceChoice::AddGroup : TGroupReplaceChoice::SkipGroup;
    layout.AnotherNameEnabled = facts.GroupCreateRegistered;
    // The first match wins. With groups "Family" and "Trips", the name "trips" gives index 1, so
    // merging is preselected on "Trips" and adding is switched off even if AllowAdd is set.
    const int existing = IndexOfName(facts.GroupNames, facts.GroupName);
    if (existing >= 0) {
        layout.Choice = TGroupReplaceChoice::MergeWith;
        layout.ListIndex = existing;
        layout.AddEnabled = false;
    }
    return layout;
}

bool GroupsListEnabled(TGroupReplaceChoice choice) {
    return choice == TGroupReplaceChoice::MergeWith;
}

int MergeListIndex(int currentIndex, int count) {
    // An empty list keeps its negative index, since there is no first name to show.
    return currentIndex < 0 && count > 0 ? 0 : currentIndex;
}

TGroupReplaceAnswer GroupReplaceAnswer(TGroupReplaceChoice choice, const QString& listName,
                                       const QString& newGroupName) {
    switch (choice) {
    case TGroupReplaceChoice::MergeWith:
        return {TGroupAction::ImportIntoExisting, listName};
    case TGroupReplaceChoice::AnotherName:
        return {TGroupAction::UseNewGroup, newGroupName};
    case TGroupReplaceChoice::SkipGroup:
        return {TGroupAction::SkipGroup, {}};
    case TGroupReplaceChoice::AddGroup:
        // Leaves the switch for the return below, which also serves as the answer for a value
        // outside the enum.
        break;
    }
    return {TGroupAction::AddToCollection, {}};
}
