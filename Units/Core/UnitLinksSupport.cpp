/*
 * Turns lists of links into one text and back, compares and edits such lists, and converts an ID
 * to and from hexadecimal digits. CodeLinksInfo writes each link as a type in square brackets, a
 * name in braces and a value ended by a semicolon, with escapes just where a name or value would
 * break that form; ParseLinksInfo reads both forms. The functions that take texts parse them first
 * and then work on the lists, where CompareLinks decides equality without regard to case.
 */
#include "UnitLinksSupport.h"

#include "uSysUtils.h"

namespace {

bool SameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One piece ending with ";"; false when a mark is missing.
bool ParseLinkPiece(const QString& piece, TLinkInfo& link) {
    // Each search starts at the mark before, so the marks must come in this order. In
    // "[1]{Home}abc;" they are at 0, 2, 3, 8 and 12, which gives the type 1, the name "Home" and
    // the value "abc".
    const qsizetype open = piece.indexOf(u'[');
    if (open < 0)
        return false;
    const qsizetype close = piece.indexOf(u']', open);
    if (close < 0)
        return false;
    const qsizetype nameOpen = piece.indexOf(u'{', close);
    if (nameOpen < 0)
        return false;
    const qsizetype nameClose = piece.indexOf(u'}', nameOpen);
    if (nameClose < 0)
        return false;
    const qsizetype end = piece.indexOf(u';', nameClose);
    if (end < 0)
        return false;
    bool ok = false;
    const int type = piece.mid(open + 1, close - open - 1).toInt(&ok, 10);
    // A type that is not a number becomes 0, and the link is still accepted.
    link.LinkType = static_cast<quint8>(ok ? type : 0);
    link.LinkName = piece.mid(nameOpen + 1, nameClose - nameOpen - 1);
    link.LinkValue = piece.mid(nameClose + 1, end - nameClose - 1);
    link.Tag = LinkTagCommon;
    return true;
}

// Written after a link's "]" when its name and value carry escapes: a backslash before "\\", "}" or
// ";" takes that character as it is. Texts without the mark have no escapes at all, so a backslash in
// a link stored before stays as it was.
const QString EscapedMark = QStringLiteral("\\");

// A "}" in the value needs no escape, since the name ends at the first one. A backslash alone
// needs none either, because it means nothing special in the unmarked form.
bool LinkNeedsEscapes(const TLinkInfo& link) {
    return link.LinkName.contains(u'}') || link.LinkName.contains(u';') || link.LinkValue.contains(u';');
}

QString EscapeLinkText(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == u'\\' || ch == u'}' || ch == u';')
            escaped += u'\\';
        escaped += ch;
    }
    return escaped;
}

// Reads escaped text from `at` up to the first unescaped `stop`; false when there is none.
bool ReadEscaped(const QString& text, qsizetype& at, QChar stop, QString& out) {
    out.clear();
    for (; at < text.size(); ++at) {
        const QChar ch = text[at];
        // On success `at` stays on the stop character, so the caller has to step over it. The stop
        // is tested before the backslash, and an escaped character is skipped past that test. A
        // backslash at the very end is kept as text.
        if (ch == stop)
            return true;
        if (ch == u'\\' && at + 1 < text.size())
            ++at;
        out += text[at];
    }
    return false;
}

// A piece with the escape mark, starting at `start` (its first ";" at `firstSemicolon`): `next` is
// where the text goes on after it. False when the piece has no mark or does not end.
bool ParseEscapedLink(const QString& text, qsizetype start, qsizetype firstSemicolon, TLinkInfo& link,
                      qsizetype& next) {
    const qsizetype open = text.indexOf(u'[', start);
    if (open < 0 || open > firstSemicolon)
        return false;
    const qsizetype close = text.indexOf(u']', open);
    // Both brackets must lie before the first semicolon, or they would belong to a later link. The
    // mark and "{" must follow the "]" directly.
    if (close < 0 || close > firstSemicolon ||
        text.mid(close + 1, EscapedMark.size() + 1) != EscapedMark + u'{')
        return false;
    qsizetype at = close + 1 + EscapedMark.size() + 1;
    QString name;
    QString value;
    if (!ReadEscaped(text, at, u'}', name))
        return false;
    ++at;
    if (!ReadEscaped(text, at, u';', value))
        return false;
    bool ok = false;
    const int type = text.mid(open + 1, close - open - 1).toInt(&ok, 10);
    link.LinkType = static_cast<quint8>(ok ? type : 0);
    link.LinkName = name;
    link.LinkValue = value;
    link.Tag = LinkTagCommon;
    // The end found here can lie behind firstSemicolon. The name "a}b" with the value "c;d" is
    // stored as "[1]\{a\}b}c\;d;", where the first semicolon is at 12 but the link ends at 14, so
    // next is 15.
    next = at + 1;
    return true;
}

} // namespace

void CodeLinksInfo(const TLinksInfo& links, QString& text) {
    text.clear();
    for (const TLinkInfo& link : links) {
        text += u'[' + QString::number(link.LinkType) + u']';
        if (LinkNeedsEscapes(link))
            text += EscapedMark + u'{' + EscapeLinkText(link.LinkName) + u'}' +
                    EscapeLinkText(link.LinkValue) + u';';
        else
            text += u'{' + link.LinkName + u'}' + link.LinkValue + u';';
    }
}

void ParseLinksInfo(const QString& text, TLinksInfo& links) {
    links.clear();
    qsizetype start = 0;
    while (start < text.size()) {
        // Text after the last semicolon is dropped, as a link without its end is not read.
        const qsizetype end = text.indexOf(u';', start);
        if (end < 0)
            break;
        TLinkInfo link;
        qsizetype next = end + 1;
        // The escaped form is tried first, because ParseLinkPiece would also accept a marked piece
        // and cut it at the first semicolon, escaped or not. A piece that neither can read is
        // skipped, and reading goes on behind its semicolon.
        if (!ParseEscapedLink(text, start, end, link, next) &&
            !ParseLinkPiece(text.mid(start, end - start + 1), link)) {
            start = end + 1;
            continue;
        }
        links.append(link);
        start = next;
    }
}

void CopyLinksInfo(const TLinksInfo& source, TLinksInfo& dest) {
    dest = source;
}

bool CompareLinks(const TLinkInfo& a, const TLinkInfo& b, bool withValue) {
    return a.LinkType == b.LinkType && SameText(a.LinkName, b.LinkName) &&
           (!withValue || SameText(a.LinkValue, b.LinkValue));
}

bool CompareLinksInfo(const TLinksInfo& a, const TLinksInfo& b, bool ordered) {
    if (ordered) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!CompareLinks(a[i], b[i], true))
                return false;
        return true;
    }
    // Without order, each link must be found on the other side, in both directions. Repeats don't
    // count, so a list holding a link twice equals one holding it once.
    for (const TLinkInfo& link : a)
        if (!LinkInLinksArray(link, b, true))
            return false;
    for (const TLinkInfo& link : b)
        if (!LinkInLinksArray(link, a, true))
            return false;
    return true;
}

bool LinksTextEqual(const QString& a, const QString& b, bool ordered) {
    TLinksInfo linksA;
    TLinksInfo linksB;
    ParseLinksInfo(a, linksA);
    ParseLinksInfo(b, linksB);
    return CompareLinksInfo(linksA, linksB, ordered);
}

bool LinkInLinksArray(const TLinkInfo& link, const TLinksInfo& links, bool withValue) {
    for (const TLinkInfo& candidate : links)
        if (CompareLinks(candidate, link, withValue))
            return true;
    return false;
}

// At most one link goes, the first that matches; further matches stay.
void DeleteLinkInLinkArray(TLinksInfo& links, const TLinkInfo& link, bool ignoreValue) {
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (CompareLinks(links[i], link, !ignoreValue)) {
            links.removeAt(i);
            return;
        }
    }
}

void GetCommonLinks(const QStringList& texts, TLinksInfo& links) {
    if (texts.isEmpty())
        return;
    TArLinksInfo all;
    for (const QString& text : texts) {
        TLinksInfo parsed;
        ParseLinksInfo(text, parsed);
        all.append(parsed);
    }
    TLinksInfo common;
    CopyLinksInfo(all.front(), common);
    for (qsizetype image = 1; image < all.size() && !common.isEmpty(); ++image) {
        if (all[image].isEmpty()) {
            common.clear();
            break;
        }
        // From the back, so that removing keeps the places still to visit in front of us.
        for (qsizetype i = common.size() - 1; i >= 0; --i) {
            const TLinkInfo link = common[i];
            // The call removes the first match, which may lie before i when a link is repeated.
            // The repeat then moves down to i - 1 and is visited next, so each copy still goes.
            if (!LinkInLinksArray(link, all[image], false))
                DeleteLinkInLinkArray(common, link, true);
        }
    }
    for (TLinkInfo& link : common) {
        link.Tag = LinkTagCommon;
        // A link whose type and name are in each image stays, but its value comes from the first
        // image. The tag tells whether every image has that same value or at least one differs.
        for (const TLinksInfo& imageLinks : all) {
            if (!LinkInLinksArray(link, imageLinks, true)) {
                link.Tag = LinkTagDiffering;
                break;
            }
        }
    }
    links = common;
}

void DeleteLinkAtPos(TLinksInfo& links, qsizetype index) {
    if (index >= 0 && index < links.size())
        links.removeAt(index);
}

void ReplaceLinks(const QString& oldCommon, const QString& newLinks, QString& item) {
    TLinksInfo common;
    TLinksInfo added;
    TLinksInfo own;
    ParseLinksInfo(oldCommon, common);
    ParseLinksInfo(newLinks, added);
    ParseLinksInfo(item, own);
    // Matching ignores the value, so an own link goes even if its value differs from the common
    // one. The new links are then appended without a test for repeats.
    for (const TLinkInfo& link : common)
        DeleteLinkInLinkArray(own, link, true);
    own += added;
    CodeLinksInfo(own, item);
}

void CodeExtID(const QString& text, QString& hex) {
    hex.clear();
    hex.reserve(text.size() * 4);
    // Each UTF-16 unit gives exactly four digits, padded with zeros, so "A" becomes "0041". The
    // fixed width is what lets DeCodeExtID cut the text without separators.
    for (const QChar ch : text)
        hex += QStringLiteral("%1").arg(ch.unicode(), 4, 16, QChar(u'0')).toUpper();
}

void DeCodeExtID(const QString& hex, QString& text) {
    text.clear();
    // Up to three digits left over at the end are ignored.
    const qsizetype groups = hex.size() / 4;
    for (qsizetype i = 0; i < groups; ++i) {
        const qint32 high = HexToIntDef(hex.mid(i * 4, 2), 0);
        const qint32 low = HexToIntDef(hex.mid(i * 4 + 2, 2), 0);
        // The first pair is the high byte: "20AC" gives 32 * 256 + 172 = 8364, the euro sign. A
        // pair that can't be read counts as 0.
        text += QChar(char16_t((high & 0xFF) * 256 + (low & 0xFF)));
    }
}
