#pragma once
// Names, extensions, masks and path texts; pure, safe from any thread.
// Two kinds of path meet here: a real path starts with "/" and is split at "/" only (a "\" is part of a
// name there); any other text holding "\" (a virtual place path, "\\server\share") is split at "\".

#include <QString>
#include <QStringList>

// The extension after the last "." of the last part, without the dot, with a to z upper-cased (no
// other letter changes, so positions stay those of the path); "" when none.
QString GetExt(const QString& path);
// Extension masks: upper-case extensions without dots, each between "|" marks ("|JPG|PNG|"); "||" stands
// for every extension. The letter case of neither side counts. An empty extension, or one holding "|",
// is in no mask but "||".
bool ExtInMask(const QString& mask, const QString& ext);

// The last part of the path, one trailing separator ignored.
QString GetFileName(const QString& path);
// The last part of the path (one trailing separator ignored) without its last extension.
QString GetFileNameWithoutExt(const QString& path);
// Long names of short 8.3 aliases: names here have no aliases, so the path comes back as it is.
QString LongFileName(const QString& path);
QString LongFileNameFull(const QString& path);
// A path longer than `length` keeps its last part and as many folders before it as fit `length`, after
// "…/" ("…\" in "\" texts) for the folders left out at its start. A text without separator
// comes back as it is.
QString ShortenPath(const QString& path, int length);
// The last parts of the paths, one a line: the first `listed` of them, then for the rest the line
// `moreText` with "%1" the number left out. What a question shows of the files it is about.
QString ListedFileNames(const QStringList& paths, const QString& moreText, int listed = 10);
// The deepest folder, with its trailing separator, that holds every path; compared exactly, letter case
// kept. "" for an empty list or when nothing is common.
QString GetCommonDirectory(const QStringList& paths);

// Whether the path is the folder or lies inside it below a "/": exact comparison, so "/a/PhotosOld" is
// not in "/a/Photos". The folder is given without a trailing "/".
bool IsInFolder(const QString& path, const QString& folder);
// A real path without one trailing "/" (the root "/" becomes "").
QString WithoutTrailingSlash(QString path);
// The path with one trailing "/" (added when it has none).
QString WithTrailingSlash(const QString& path);
// The folder part of a real file path: without its trailing "/" unless it is the root; "" for a bare
// name.
QString FolderOfFile(const QString& path);

// "\\" + a server name, one trailing "\" ignored.
bool IsNetworkServer(const QString& path);
// "\\" + server + "\" + share, one trailing "\" ignored.
bool IsNetworkShare(const QString& path);

// "*" stands for any run of characters (also none), "?" for exactly one; others must be equal, letter
// case counting. Time grows with name length × mask length at most.
bool WildcardMatch(const QString& name, const QString& mask);
// WildcardMatch, after appending "." to a name without any "." when `addDot` is set ("*.*" takes it).
bool MatchMask(const QString& name, const QString& mask, bool addDot);

class TPath {
public:
    // The folder with a trailing separator of its kind, then the part without one leading "\" or "/".
    // An empty folder gives the part alone, never a path from the root.
    static QString CombinePath(const QString& folder, const QString& part);
    // The name without the characters \ / : * ? " < > | and NUL.
    static QString SanitizeFileName(const QString& name);
    // Each part between "/" and "\" trimmed of blanks and cleaned as SanitizeFileName does; the
    // separators stay as they were.
    static QString SanitizePath(const QString& path);
};
