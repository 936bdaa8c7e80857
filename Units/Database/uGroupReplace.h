#pragma once
// What happens to the groups a picture file brings along when it is added to the collection: each
// group the user has not decided on yet is put to the user once ("Replace group"), and the answer
// is remembered by the group's code for the files that follow. The questions go through an
// installed IGroupReplaceQuestions (the window layer puts its dialog there), so the rules run
// headless. GUI thread only: the questions are windows and the remembered list is unguarded.

#include "uDBContext.h"
#include "uGroups.h"

#include <QString>

#include <memory>
#include <vector>

// The user's decision for one group code.
struct TGroupAction {
    static constexpr qint32 ImportIntoExisting = 1;
    static constexpr qint32 UseNewGroup = 2;
    static constexpr qint32 SkipGroup = 3;
    static constexpr qint32 AddToCollection = 4;

    TGroupAction() = default;
    TGroupAction(TGroupAction&&) = default;
    TGroupAction& operator=(TGroupAction&&) = default;
    // Deep: both groups copied.
    TGroupAction Clone() const;

    qint32 Action = 0;                // 0: no answer was given
    std::unique_ptr<TGroup> OutGroup; // the file's group; its code keys the decision
    std::unique_ptr<TGroup> InGroup;  // the collection's group to use instead; none when null
};

// In the order the decisions were made.
using TGroupsActions = std::vector<TGroupAction>;
struct TGroupsActionsW {
    TGroupsActions Actions;
};

// Lookups keyed by the exact code (case-sensitive).
bool HasGroupAction(const TGroupsActions& actions, const TGroup& group);
// A copy of the decision; an empty one (Action 0) when there is none.
void GetGroupAction(const TGroupsActions& actions, const TGroup& group, TGroupAction& action);
// Appends a copy, unless a decision for that code exists already; an action without OutGroup is
// ignored.
void AddGroupAction(TGroupsActions& actions, const TGroupAction& action);
// Removes outGroup (by code) and adds a copy of inGroup unless its code is present. Without an
// inGroup the list stays as it is: a marker is never dropped for want of a replacement.
void ReplaceGroupInList(const TGroup& outGroup, const TGroup* inGroup, TGroups& groups);

// Asks the user; implemented by the window layer, by fakes in the tests. GUI thread, blocking.
class IGroupReplaceQuestions {
public:
    virtual ~IGroupReplaceQuestions() = default;
    // The "Replace group" dialog for the group, without or with the group's picture. The answer's
    // OutGroup is a copy of the group; Action stays 0 when the dialog ended without "Ok".
    virtual void ShowGroupReplace(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                                  bool allowAdd, TGroupAction& action) = 0;
    virtual void ShowGroupReplaceWithPicture(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                                             bool allowAdd, TGroupAction& action) = 0;
    // An error box with an OK button; texts come translated.
    virtual void ShowError(const QString& text, const QString& caption) = 0;
};

// For the implementers: the names of the collection's groups, sorted by name, that a group can be
// put into; and the decision an answer gives: OutGroup a copy of the group, InGroup the collection's
// group of inGroupName with its picture (none for an empty or unknown name). Raise what the
// collection raises.
QStringList GroupNamesToReplaceWith(const std::shared_ptr<IDBContext>& context);
TGroupAction GroupActionForAnswer(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                                  qint32 action, const QString& inGroupName);

// Start-up; returns the one it replaces. Without one no question is asked and the file's groups
// stay as they are, apart from remembered decisions.
std::shared_ptr<IGroupReplaceQuestions>
SetGroupReplaceQuestions(std::shared_ptr<IGroupReplaceQuestions> questions);
std::shared_ptr<IGroupReplaceQuestions> GroupReplaceQuestions();

// Applies the remembered or newly asked decisions to the file's groups, in place; every group the
// file brought is examined once, and the groups put in instead are not examined. collectionGroups:
// the collection's groups read before; addedGroups: read again (sorted by name) after each group
// added to the collection. Blocks on the dialogs and the collection. Raises what the collection
// raises.
void FilterGroups(const std::shared_ptr<IDBContext>& context, TGroups& groups,
                  const TGroups& collectionGroups, TGroups& addedGroups, TGroupsActionsW& actions);

// The decisions of this run, kept until the current collection changes.
TGroupsActionsW& GroupsActions();
void ClearGroupsActions();
