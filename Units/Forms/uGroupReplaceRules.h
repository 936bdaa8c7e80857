#pragma once
// What the "Replace group" dialog offers and preselects, and which answer a choice gives. Pure rules
// below the window, so a table tests them without widgets.

#include <QString>
#include <QStringList>

// The four choices, top to bottom.
enum class TGroupReplaceChoice { AddGroup, MergeWith, AnotherName, SkipGroup };

// What the rules look at.
struct TGroupReplaceFacts {
    QString GroupName;
    QStringList GroupNames; // the collection's groups, in the order the list shows them
    bool AllowAdd = false;
    bool GroupCreateRegistered = false; // a new-group window can be opened
};

// The dialog as it opens.
struct TGroupReplaceLayout {
    TGroupReplaceChoice Choice = TGroupReplaceChoice::SkipGroup;
    bool AddEnabled = false;
    bool MergeEnabled = false;
    bool AnotherNameEnabled = false;
    int ListIndex = -1; // the name shown in the list; -1 for none
    bool operator==(const TGroupReplaceLayout&) const = default;
};

// "Add group" when allowed, else "Skip this group"; a name the collection has already (letter case
// ignored) preselects "Merge with" on that name and takes "Add group" away. "Merge with" needs a
// group to merge with, "Add with another name" a new-group window.
TGroupReplaceLayout GroupReplaceLayout(const TGroupReplaceFacts& facts);
// The list takes a choice only while "Merge with" is chosen.
bool GroupsListEnabled(TGroupReplaceChoice choice);
// The list's index once "Merge with" is chosen: the first name when none is shown yet.
int MergeListIndex(int currentIndex, int count);

// What the dialog answers: the action (TGroupAction's codes) and the name of the collection's group
// to use instead, empty for none.
struct TGroupReplaceAnswer {
    qint32 Action = 0;
    QString InGroupName;
    bool operator==(const TGroupReplaceAnswer&) const = default;
};
// listName: the name shown in the list; newGroupName: the group made through "Add with another name".
TGroupReplaceAnswer GroupReplaceAnswer(TGroupReplaceChoice choice, const QString& listName,
                                       const QString& newGroupName);
