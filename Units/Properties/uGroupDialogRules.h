#pragma once
// The pure rules of the group dialogs and the groups dialog: the filter of the available groups, how the
// chosen groups' keywords follow additions and removals, the result of OK, and the size a mini-gallery
// picture takes. Rows are drawn by the Groups page's line styles. Plain values, any thread.

#include "uGroups.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

// Copies of the groups of `all`, in order, that the filter text lists (GroupFilterMask and
// GroupMatchesFilter of the Groups page, with the dot option of MatchMask).
TGroups FilterGroups(const TGroups& all, const QString& filterText, bool showAll);

// The group of that code in the list, or nullptr.
const TGroup* FindGroupByCode(const TGroups& list, const QString& code);
const TGroup* FindGroupByName(const TGroups& list, const QString& name);

// The keywords of the group of that code as the collection holds it; false when there is none.
using TGroupKeyWordsLookup = std::function<bool(const QString& code, QString& keyWords)>;
// Adds the group and then each of its related groups that `selected` lacks; the keywords of each group
// newly added (read through the lookup, whatever its auto-add flag) are merged into keyWords. Returns
// the groups newly added, in order.
TGroups AddGroupWithRelated(const TGroup& group, TGroups& selected, QString& keyWords,
                            const TGroupKeyWordsLookup& lookup);
// keyWords without the keywords of the chosen row's group (as `all` holds it) that no other chosen
// row's group brings.
void RemoveKeyWordsForGroup(const TGroups& chosen, int row, const TGroups& all, QString& keyWords);

// The group of that name as the collection holds it, or nullptr.
using TGroupByNameLookup = std::function<std::unique_ptr<TGroup>(const QString& name)>;
// OK: the chosen groups the collection holds (as read by name), in order; the keywords of those with
// the auto-add flag are merged into keyWords.
TGroups GroupsDialogResult(const TGroups& chosen, QString& keyWords, const TGroupByNameLookup& lookup);

// A mini-gallery picture whose larger side is 48 or more is fitted into 48 x 48; a smaller one keeps
// its size.
constexpr int GroupPictureSide = 48;
QSize GalleryPictureSize(int width, int height);
