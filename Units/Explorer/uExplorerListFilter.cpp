/*
 * Builds a mask from the filter bar's text and tests an item's caption and description against it.
 * The mask and the test need the same matchCase, as each lower-cases just its own side.
 */
#include "uExplorerListFilter.h"

#include "uGroups.h"
#include "uMediaItem.h"
#include "uPathUtils.h"

QString ExplorerFilterMask(const QString& text, bool barShown, bool matchCase) {
    QString mask = barShown ? text : QStringLiteral("*");
    // "cat" becomes "*cat*" and an empty text "**", while "cat*" holds a star and stays as typed.
    if (!mask.contains(u'*'))
        mask = u'*' + mask + u'*';
    return matchCase ? mask : mask.toLower();
}

QString ExplorerFilterDescription(const TMediaItem& info) {
    QString description = info.Comment + u' ' + info.KeyWords;
    const TGroups groups = TGroups::CreateFromString(info.Groups);
    for (int i = 0; i < groups.Count(); ++i)
        description += groups.Items(i).GroupName + u' ';
    return description;
}

bool ExplorerFilterMatches(const QString& caption, const QString& description, const QString& mask,
                           bool matchCase) {
    const QString name = matchCase ? caption : caption.toLower();
    const QString text = matchCase ? description : description.toLower();
    // Only the name is a file name: a description without "." must not match "*." by the dot added.
    return MatchMask(name, mask, true) || MatchMask(text, mask, false);
}
