#pragma once
// The links of an image in their one stored form, the Links text: each link is
// "[" type "]{" name "}" value ";", concatenated with nothing between. A link whose name holds "}" or
// ";", or whose value holds ";", is written "[" type "]\{" name "}" value ";" with a backslash before
// each "\", "}" and ";" of its name and value; links without that mark have no escapes, so texts
// stored before read as they always did. Pure functions: safe from any thread.

#include <QList>
#include <QString>
#include <QStringList>

// Working marks of TLinkInfo::Tag.
constexpr quint8 LinkTagCommon = 1;    // parsed, or the same value in every image of a selection
constexpr quint8 LinkTagEditing = 2;   // the link the editor was opened on
constexpr quint8 LinkTagDiffering = 4; // in every image of a selection, but with differing values

struct TLinkInfo {
    quint8 LinkType = 0; // 0 ID, 1 IDExt, 2 Image, 3 File, 4 Folder, 5 Text, 6 Web link
    QString LinkName;
    QString LinkValue;
    quint8 Tag = 0;
};
using TLinksInfo = QList<TLinkInfo>;
using TArLinksInfo = QList<TLinksInfo>;

// The Links text of the array; "" for none.
void CodeLinksInfo(const TLinksInfo& links, QString& text);
// Replaces `links` by what the text holds, each tagged LinkTagCommon. Malformed pieces are skipped;
// a type that is no number reads 0, one above 255 keeps its low 8 bits.
void ParseLinksInfo(const QString& text, TLinksInfo& links);
void CopyLinksInfo(const TLinksInfo& source, TLinksInfo& dest);

// Same type and name, and with `withValue` the same value; names and values ignore letter case.
bool CompareLinks(const TLinkInfo& a, const TLinkInfo& b, bool withValue);
// Ordered: pair by pair. Otherwise each link of one is found in the other, repeats counting once.
bool CompareLinksInfo(const TLinksInfo& a, const TLinksInfo& b, bool ordered);
bool LinksTextEqual(const QString& a, const QString& b, bool ordered);
bool LinkInLinksArray(const TLinkInfo& link, const TLinksInfo& links, bool withValue);
// Removes the first link with the same type and name (and, unless `ignoreValue`, value).
void DeleteLinkInLinkArray(TLinksInfo& links, const TLinkInfo& link, bool ignoreValue);

// The links every text holds by type and name, with the first text's order and values, tagged
// LinkTagCommon, or LinkTagDiffering where some text holds another value. An empty list leaves
// `links` as it was; a text without links anywhere makes it empty.
void GetCommonLinks(const QStringList& texts, TLinksInfo& links);
// Removes the element at the index, the later ones moving down; an index out of range changes nothing.
void DeleteLinkAtPos(TLinksInfo& links, qsizetype index);
// One image's links moved from the old common ones to the new: each old common link goes (by type and
// name, the first such), then the new links follow in their order, behind the image's own.
void ReplaceLinks(const QString& oldCommon, const QString& newLinks, QString& item);

// An image hash for an IDExt link: each UTF-16 code unit as four upper-case hex digits, high byte first.
void CodeExtID(const QString& text, QString& hex);
// Back from four-digit groups; 1 to 3 trailing characters are ignored, a bad pair reads 0.
void DeCodeExtID(const QString& hex, QString& text);
