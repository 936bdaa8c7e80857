/*
 * Takes path texts apart, compares them and puts them together without touching the disk. Most
 * routines first ask SeparatorOf which of the two separators rules the text, then cut at its last
 * occurrence; the folder helpers at the end work on real paths and know "/" alone. Nothing is
 * shared but constants. IsNetworkServer and IsNetworkShare tell the two network forms apart by
 * what follows the double backslash.
 */
#include "uPathUtils.h"

#include <algorithm>

namespace {

const QChar RealSeparator = u'/';
const QChar TextSeparator = u'\\';
const QChar ExtensionDot = u'.';
const QChar MaskMark = u'|';
const QString AllExtensionsMask = QStringLiteral("||");
const QString NetworkPrefix = QStringLiteral("\\\\");
const QString LeftOutFolders = QStringLiteral("\u2026");
const QString FileNameForbidden = QStringLiteral("\\/:*?\"<>|") + QChar(u'\0');

// A real path is split at "/" only, since "\" is a legal name character here; virtual place paths and
// "\\server\share" texts keep the separator they were made with. A bare name has neither.
QChar SeparatorOf(const QString& path) {
    if (path.startsWith(RealSeparator))
        return RealSeparator;
    // A bare name gets "/", which it does not contain, so searches for the last separator give -1
    // and the whole name counts as the last part.
    return path.contains(TextSeparator) ? TextSeparator : RealSeparator;
}

bool IsSeparator(QChar c) {
    return c == RealSeparator || c == TextSeparator;
}

// One UTF-16 unit to one, so that "ß" stays one character and positions keep matching the source.
QString UpperCasePerUnit(QString text) {
    for (QChar& c : text)
        c = c.toUpper();
    return text;
}

QString WithoutOneTrailing(const QString& path, QChar separator) {
    return path.endsWith(separator) ? path.chopped(1) : path;
}

} // namespace

QString GetExt(const QString& path) {
    const qsizetype dot = path.lastIndexOf(ExtensionDot);
    // A dot before the last separator belongs to a folder: in "/a.b/c" the dot is at 2 and the
    // separator at 4, so there is no extension.
    if (dot < 0 || dot < path.lastIndexOf(SeparatorOf(path)))
        return QString();
    QString ext = path.mid(dot + 1);
    for (QChar& c : ext)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return ext;
}

bool ExtInMask(const QString& mask, const QString& ext) {
    if (mask == AllExtensionsMask)
        return true;
    // A "|" inside a file's extension would let it match across two entries of the mask.
    if (ext.isEmpty() || ext.contains(MaskMark))
        return false;
    // The added marks let a mask written without outer ones, such as "JPG|PNG", work too, and make
    // "JP" fail against "JPG".
    return UpperCasePerUnit(MaskMark + mask + MaskMark).contains(UpperCasePerUnit(MaskMark + ext + MaskMark));
}

QString GetFileName(const QString& path) {
    const QChar separator = SeparatorOf(path);
    const QString trimmed = WithoutOneTrailing(path, separator);
    return trimmed.mid(trimmed.lastIndexOf(separator) + 1);
}

QString GetFileNameWithoutExt(const QString& path) {
    QString name = GetFileName(path);
    const qsizetype dot = name.lastIndexOf(ExtensionDot);
    // Cuts at the last dot even when it comes first: "a.tar.gz" gives "a.tar", ".profile" gives
    // "".
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString LongFileName(const QString& path) {
    return path;
}

QString LongFileNameFull(const QString& path) {
    return path;
}

QString ListedFileNames(const QStringList& paths, const QString& moreText, int listed) {
    QStringList names;
    // mid takes a negative length as "to the end", so without the clamp a negative count would
    // list all the paths.
    for (const QString& path : paths.mid(0, std::max(0, listed)))
        names << GetFileName(path);
    // With 12 paths and 10 listed, the closing line carries the number 2.
    if (paths.size() > names.size())
        names << QString(moreText).replace(QStringLiteral("%1"),
                                           QString::number(paths.size() - names.size()));
    return names.join(u'\n');
}

QString ShortenPath(const QString& path, int length) {
    const QChar separator = SeparatorOf(path);
    qsizetype cut = path.lastIndexOf(separator);
    if (cut <= 0 || path.size() <= length)
        return path;
    // Folders go from the start: what is left reads as the tail of the real path, never as another one.
    while (cut > 0) {
        // For "/home/user/photos/a.jpg" (23 characters) and length 15, cut goes from 17 to 10, as
        // 1 + 23 - 10 = 14 fits; the next step to 5 would need 19. The result is "…/photos/a.jpg".
        // The last part is kept whole, so a long file name can still exceed the length.
        const qsizetype before = path.lastIndexOf(separator, cut - 1);
        if (before <= 0 || LeftOutFolders.size() + path.size() - before > length)
            break;
        cut = before;
    }
    return LeftOutFolders + path.mid(cut);
}

QString GetCommonDirectory(const QStringList& paths) {
    if (paths.isEmpty())
        return QString();
    QStringList folders;
    // The separator stays on each folder, so that "/a/b/" is no prefix of "/a/bc/"; a bare name
    // gives "".
    for (const QString& path : paths)
        folders.append(path.left(path.lastIndexOf(SeparatorOf(path)) + 1));
    // Starting from the shortest folder keeps the index into folder below within range, since
    // common can only shrink from here.
    QString common = folders.first();
    for (const QString& folder : folders)
        if (folder.size() < common.size())
            common = folder;
    for (const QString& folder : folders) {
        if (folder.startsWith(common))
            continue;
        qsizetype same = 0;
        while (same < common.size() && common[same] == folder[same])
            ++same;
        common.truncate(same);
        // Goes back to a whole folder: "/a/Photos/" and "/a/Pictures/" share "/a/P", which becomes
        // "/a/".
        common.truncate(common.lastIndexOf(SeparatorOf(common)) + 1);
    }
    return common;
}

bool IsNetworkServer(const QString& path) {
    const QString text = WithoutOneTrailing(path, TextSeparator);
    if (!text.startsWith(NetworkPrefix))
        return false;
    const QString server = text.mid(NetworkPrefix.size());
    return !server.isEmpty() && !server.contains(TextSeparator);
}

bool IsNetworkShare(const QString& path) {
    const QString text = WithoutOneTrailing(path, TextSeparator);
    if (!text.startsWith(NetworkPrefix))
        return false;
    const QStringList parts = text.mid(NetworkPrefix.size()).split(TextSeparator);
    // A deeper path such as "\\srv\share\dir" splits into three parts and is no share; the empty
    // test turns down "\\srv\\".
    return parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty();
}

bool WildcardMatch(const QString& name, const QString& mask) {
    // The usual scan that goes back only to the last "*": it accepts exactly what trying every split of
    // every "*" accepts, without the exponential time of such a search on masks like "*a*a*a*b".
    qsizetype n = 0, m = 0;
    qsizetype starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            // The star first stands for nothing; its place and the name position are kept for a
            // later retry.
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            // Mismatch after a star: let the star take one more character and try the rest of the
            // mask again. With "aab" and "*ab", the "b" fails at the second "a", the star takes
            // the first "a", and "ab" then matches.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the mask may be stars alone.
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

bool MatchMask(const QString& name, const QString& mask, bool addDot) {
    // Lets "README" match "*.*" by testing "README." instead.
    if (addDot && !name.contains(ExtensionDot))
        return WildcardMatch(name + ExtensionDot, mask);
    return WildcardMatch(name, mask);
}

QString TPath::CombinePath(const QString& folder, const QString& part) {
    // A leading separator of either kind is dropped, whatever kind the folder uses, so that
    // joining does not double it.
    const QString tail = !part.isEmpty() && IsSeparator(part[0]) ? part.mid(1) : part;
    if (folder.isEmpty())
        return tail;
    const QChar separator = SeparatorOf(folder);
    return folder.endsWith(separator) ? folder + tail : folder + separator + tail;
}

QString TPath::SanitizeFileName(const QString& name) {
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name)
        if (!FileNameForbidden.contains(c))
            clean += c;
    return clean;
}

QString TPath::SanitizePath(const QString& path) {
    QString result;
    QString part;
    for (const QChar c : path) {
        if (IsSeparator(c)) {
            // Trimming comes after cleaning, so a blank that stood before a removed character goes
            // as well: "/ a :/c" becomes "/a/c".
            result += SanitizeFileName(part).trimmed() + c;
            part.clear();
        } else {
            part += c;
        }
    }
    return result + SanitizeFileName(part).trimmed();
}

QString WithoutTrailingSlash(QString path) {
    if (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString WithTrailingSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

QString FolderOfFile(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    // A file directly below the root would otherwise get "", the answer for a bare name.
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool IsInFolder(const QString& path, const QString& folder) {
    // The root has to be given as "", the form WithoutTrailingSlash makes of it; then any path
    // starting with "/" is inside. Given as "/", it would be compared as "//".
    return path == folder || path.startsWith(folder + u'/');
}
