/*
 * Computes on group lists and keyword texts what the group dialogs show and return. The lists
 * passed as const are left alone, while selected and keyWords are changed in place. Adding merges
 * the keywords of new groups, and removing takes back those that no other chosen group needs. The
 * collection is reached through the lookups the caller passes in.
 */
#include "uGroupDialogRules.h"

#include "CmpUnit.h"
#include "uBitmapUtils.h"
#include "uPropertiesGroupsPage.h"

TGroups FilterGroups(const TGroups& all, const QString& filterText, bool showAll) {
    const QString mask = GroupFilterMask(filterText);
    TGroups shown;
    for (int i = 0; i < all.Count(); ++i)
        if (GroupMatchesFilter(all.Items(i), mask, showAll, true))
            shown.Add(all.Items(i).Clone());
    return shown;
}

// The pointer leads into the list itself, so it is valid only while that list lives and keeps the
// group.
const TGroup* FindGroupByCode(const TGroups& list, const QString& code) {
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i).GroupCode == code)
            return &list.Items(i);
    return nullptr;
}

const TGroup* FindGroupByName(const TGroups& list, const QString& name) {
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i).GroupName == name)
            return &list.Items(i);
    return nullptr;
}

// If A is selected and B, related to A and C, is added, the selection becomes A, B, C and the
// result is B, C; the keywords of A are not merged again.
TGroups AddGroupWithRelated(const TGroup& group, TGroups& selected, QString& keyWords,
                            const TGroupKeyWordsLookup& lookup) {
    const TGroups related = TGroups::CreateFromString(group.RelatedGroups);
    const TGroups before = selected.Clone();
    TGroups after = before.Clone();
    after.AddGroup(group);
    after.AddGroups(related);
    selected = after.Clone();
    TGroups added = after.Clone();
    added.RemoveGroups(before);
    for (int i = 0; i < added.Count(); ++i) {
        QString words;
        if (lookup && lookup(added.Items(i).GroupCode, words))
            AddWords(words, keyWords);
    }
    return added;
}

// If the row's group has the words "sea" and "sun" and another chosen group has "sun", only "sea"
// leaves keyWords. A row out of range changes nothing.
void RemoveKeyWordsForGroup(const TGroups& chosen, int row, const TGroups& all, QString& keyWords) {
    if (row < 0 || row >= chosen.Count())
        return;
    QString others;
    for (int i = 0; i < chosen.Count(); ++i)
        if (i != row)
            if (const TGroup* group = FindGroupByCode(all, chosen.Items(i).GroupCode))
                AddWords(group->GroupKW, others);
    const TGroup* group = FindGroupByCode(all, chosen.Items(row).GroupCode);
    QString removed = group ? group->GroupKW : QString();
    DeleteWords(removed, others);
    DeleteWords(keyWords, removed);
}

TGroups GroupsDialogResult(const TGroups& chosen, QString& keyWords, const TGroupByNameLookup& lookup) {
    TGroups result;
    for (int i = 0; i < chosen.Count(); ++i) {
        std::unique_ptr<TGroup> group = lookup ? lookup(chosen.Items(i).GroupName) : nullptr;
        // A group the lookup does not find is dropped from the result; with an empty lookup the
        // result is empty.
        if (!group)
            continue;
        if (group->GroupAddKW)
            AddWords(group->GroupKW, keyWords);
        result.Add(std::move(group));
    }
    return result;
}

// A 47 x 30 picture stays as it is, while 96 x 48 becomes 48 x 24.
QSize GalleryPictureSize(int width, int height) {
    if (std::max(width, height) < GroupPictureSide)
        return {width, height};
    ProportionalSize(GroupPictureSide, GroupPictureSide, width, height);
    return {width, height};
}
