/*
 * Checks the helpers that take paths apart and shorten, compare, match, join and clean them. Two
 * kinds of text run through the tables: paths with "/", where a "\" inside a name is an ordinary
 * character, and texts with "\" alone, which are split there. The rows compare text only, so the
 * files they name need not exist. The wildcard matcher is checked twice, by a table and against a
 * slow matcher that is easy to verify by reading.
 */
#include "TextTestSupport.h"
#include "uPathUtils.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// A dot counts only behind the last separator, so "/photos.d/readme" has no extension. A dot at
// the start of a name counts like any other, which makes "HIDDEN" the extension of ".hidden".
TEST(PathUtils, GetExtTakesTheLastExtensionOfTheLastPart) {
    const struct {
        const char* Name;
        QString Path;
        QString Ext;
    } cases[] = {
        {"Plain", "/photos/IMG_0001.jpg", "JPG"},
        {"LastOfTwo", "/photos/archive.tar.gz", "GZ"},
        {"DotInAFolderOnly", "/photos.d/readme", ""},
        {"EndsWithDot", "/photos/name.", ""},
        {"DotFile", "/photos/.hidden", "HIDDEN"},
        {"BareName", "photo.Jpeg", "JPEG"},
        {"Empty", "", ""},
        {"BackslashTextDotInFolder", "C:\\Photos.d\\readme", ""},
        {"BackslashText", "Groups\\Trip\\cover.png", "PNG"},
        // A "\" is a name character in a real path, not a separator.
        {"BackslashInsideARealName", "/photos/x.jp\\eg", "JP\\EG"},
        {"BackslashInsideARealFolder", "/photos/a.b\\c/readme", ""},
        // Only a to z change, so the extension keeps the length it has in the path.
        {"SharpSStaysOneCharacter", "/a/strasse.maß", "MAß"},
        {"AccentedStays", "/a/b.jpé", "JPé"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(GetExt(test.Path), test.Ext);
    }
}

// An extension has to equal one whole entry between bars. "JPG|PNG" is refused although that text
// stands in the mask, so a plain search for the extension with bars around it would not do. The
// mask "||" takes everything, even an empty extension, while an empty mask takes nothing.
TEST(PathUtils, ExtInMaskComparesWholeEntriesInAnyCase) {
    const struct {
        const char* Name;
        QString Mask;
        QString Ext;
        bool In;
    } cases[] = {
        {"AllMaskTakesEmpty", "||", "", true},       {"AllMaskTakesAny", "||", "XYZ", true},
        {"EmptyExtension", "|JPG|", "", false},      {"LowerExtension", "|JPG|", "jpg", true},
        {"LowerMask", "|jpg|png|", "PNG", true},     {"SecondEntry", "|JPG|PNG|", "PNG", true},
        {"PartOfAnEntry", "|JPG|PNG|", "JP", false}, {"AcrossEntries", "|JPG|PNG|", "JPG|PNG", false},
        {"MaskWithoutBars", "JPG", "jpg", true},     {"EmptyMask", "", "JPG", false},
        {"NonAsciiLetters", "|ÉTÉ|", "été", true},   {"SharpSIsNotDoubleS", "|MASS|", "maß", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(ExtInMask(test.Mask, test.Ext), test.In);
    }
}

// A closing separator goes first, then the folder, then the text from the last dot on:
// "/photos/album.2024/" gives "album.2024" and then "album". A name whose only dot comes first,
// such as ".hidden", leaves nothing.
TEST(PathUtils, GetFileNameWithoutExtDropsFolderAndLastExtension) {
    const struct {
        const char* Name;
        QString Path;
        QString Expected;
    } cases[] = {
        {"Plain", "/photos/IMG_1.jpg", "IMG_1"},
        {"TwoExtensions", "/photos/archive.tar.gz", "archive.tar"},
        {"TrailingSeparator", "/photos/album/", "album"},
        {"FolderWithDot", "/photos/album.2024/", "album"},
        {"DotFile", "/photos/.hidden", ""},
        {"BareName", "name", "name"},
        {"BackslashText", "C:\\Photos\\Trip.jpg", "Trip"},
        {"BackslashInsideARealName", "/photos/a\\b.jpg", "a\\b"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(GetFileNameWithoutExt(test.Path), test.Expected);
    }
}

// Differs from the test above only in keeping the extension. The root has no last part, so its
// name is empty.
TEST(PathUtils, GetFileNameKeepsTheLastPartWhole) {
    const struct {
        const char* Name;
        QString Path;
        QString Expected;
    } cases[] = {
        {"Plain", "/photos/IMG_1.jpg", "IMG_1.jpg"},
        {"TrailingSeparator", "/photos/album.2024/", "album.2024"},
        {"BackslashInARealName", "/photos/a\\b.jpg", "a\\b.jpg"},
        {"Place", "Groups\\Family.2", "Family.2"},
        {"Root", "/", ""},
        {"BareName", "name", "name"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(GetFileName(test.Path), test.Expected);
    }
}

// "PROGRA~1" looks like a short name of Windows, yet it has to come back unchanged, as nothing is
// expanded here.
TEST(PathUtils, LongFileNamesAreThePathsThemselves) {
    EXPECT_EQ(LongFileName("/photos/PROGRA~1/a.jpg"), "/photos/PROGRA~1/a.jpg");
    EXPECT_EQ(LongFileNameFull("/photos/a.jpg"), "/photos/a.jpg");
}

// Whole folders are dropped from the left until the rest fits, and the ellipsis counts as one
// character. "/a/b/c/file.jpg" has 15 characters, so at 14 the first folder goes and leaves
// exactly 14. The last part is never cut, even where it is longer than the limit, and a path
// without folders to drop stays as it is.
TEST(PathUtils, ShortenPathLeavesOutFoldersAtTheStart) {
    const struct {
        const char* Name;
        QString Path;
        // The longest result wanted, in characters. In the "Pictures" row one more folder would
        // make 31 where 30 are allowed, so the result stops at 23.
        int Length;
        QString Expected;
    } cases[] = {
        {"LastPartOnly", "/a/b/c/file.jpg", 5, u"\u2026/file.jpg"_s},
        {"OneFolderFits", "/a/b/c/file.jpg", 12, u"\u2026/c/file.jpg"_s},
        {"TwoFoldersFit", "/a/b/c/file.jpg", 14, u"\u2026/b/c/file.jpg"_s},
        {"EveryFolderFits", "/a/b/c/file.jpg", 15, "/a/b/c/file.jpg"},
        {"Long", "/a/b/c/file.jpg", 100, "/a/b/c/file.jpg"},
        {"NoSeparator", "file.jpg", 3, "file.jpg"},
        {"NoFolder", "/file.jpg", 3, "/file.jpg"},
        {"BackslashText", "C:\\a\\b\\c\\file.jpg", 10, u"\u2026\\file.jpg"_s},
        {"BackslashTextOneFolder", "C:\\a\\b\\c\\file.jpg", 12, u"\u2026\\c\\file.jpg"_s},
        {"BackslashesInRealNames", "/a\\b/c\\d/file\\x.jpg", 5, u"\u2026/file\\x.jpg"_s},
        // What the password window shows of a picture in the home's Pictures folder.
        {"Pictures", "/home/someone/Pictures/photo020.jpg", 30, u"\u2026/Pictures/photo020.jpg"_s},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(ShortenPath(test.Path, test.Length), test.Expected);
    }
}

// Only the last part of each path is shown, one to a line. The closing line appears only if
// something was left out: three paths with two listed give "and 1 more". With none listed that
// line stands alone, without an empty line before it.
TEST(PathUtils, ListedFileNamesNameTheFirstFilesAndCountTheRest) {
    const QStringList three = {"/a/one.jpg", "/b/two.jpg", "three.jpg"};
    const struct {
        const char* Name;
        QStringList Paths;
        int Listed;
        QString Expected;
    } cases[] = {
        {"None", {}, 10, ""},
        {"One", {"/a/b/photo.jpg"}, 10, "photo.jpg"},
        {"AllFit", three, 3, "one.jpg\ntwo.jpg\nthree.jpg"},
        {"SomeLeftOut", three, 2, "one.jpg\ntwo.jpg\nand 1 more"},
        {"NoneListed", three, 0, "and 3 more"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(ListedFileNames(test.Paths, "and %1 more", test.Listed), test.Expected);
    }
}

// The result is a folder with its closing separator, or empty if nothing is shared.
// "/photos/trip/a.jpg" and "/photos/trips/b.jpg" agree up to "/photos/trip", which is half a name
// in the second path, so the result goes back to "/photos/". The row with three paths needs all of
// them compared: the first and last alone would give "/a/b/".
TEST(PathUtils, GetCommonDirectoryComparesExactly) {
    const struct {
        const char* Name;
        QStringList Paths;
        QString Expected;
    } cases[] = {
        {"None", {}, ""},
        {"One", {"/photos/2024/a.jpg"}, "/photos/2024/"},
        {"Siblings", {"/photos/2024/a.jpg", "/photos/2023/b.jpg"}, "/photos/"},
        {"Nested", {"/photos/2024/a.jpg", "/photos/2024/trip/b.jpg"}, "/photos/2024/"},
        {"CutBackToASeparator", {"/photos/trip/a.jpg", "/photos/trips/b.jpg"}, "/photos/"},
        {"ThreeShortestInMiddle", {"/a/b/c.jpg", "/a/e.jpg", "/a/b/d.jpg"}, "/a/"},
        // Letter case counts: "/Photos" and "/photos" are two folders here.
        {"CaseDiffers", {"/Photos/a.jpg", "/photos/b.jpg"}, "/"},
        {"NoFolder", {"/photos/a.jpg", "relative.jpg"}, ""},
        {"BackslashTextsKeepCase", {"C:\\A\\x.jpg", "C:\\A\\B\\y.jpg"}, "C:\\A\\"},
        {"BackslashTextsNothingCommon", {"C:\\x.jpg", "D:\\y.jpg"}, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(GetCommonDirectory(test.Paths), test.Expected);
    }
}

// Behind the two leading backslashes a server has one part and a share has two, each with at most
// one closing backslash. A third part, an empty part or forward slashes make the text neither of
// them.
TEST(PathUtils, NetworkServersAndSharesAreBackslashTexts) {
    const struct {
        QString Path;
        bool Server;
        bool Share;
    } cases[] = {
        {"\\\\srv\\", true, false},
        {"\\\\srv", true, false},
        {"\\\\srv\\photos", false, true},
        {"\\\\srv\\photos\\", false, true},
        {"\\\\srv\\photos\\2024", false, false},
        {"\\\\srv\\\\", false, false},
        {"\\\\", false, false},
        {"\\\\\\photos", false, false},
        {"\\srv", false, false},
        {"//srv/photos", false, false},
        {"", false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Path.toStdString());
        EXPECT_EQ(IsNetworkServer(test.Path), test.Server);
        EXPECT_EQ(IsNetworkShare(test.Path), test.Share);
    }
}

// The mask has to cover the whole text: "*" takes any run of characters, even an empty one, and
// "?" takes exactly one. In "abcabd" with "*abd" the first "ab" leads nowhere, so the star has to
// go on and take "abc". The row with 200 letters has to end quickly, which a matcher trying every
// split for every star would not manage.
TEST(PathUtils, WildcardMatchTable) {
    const struct {
        const char* Name;
        QString Text;
        QString Mask;
        bool Matches;
    } cases[] = {
        {"StarInMiddle", "IMG_0001.JPG", "IMG_*.JPG", true},
        {"CaseCounts", "a.jpg", "*.JPG", false},
        {"BothEmpty", "", "", true},
        {"EmptyMask", "a", "", false},
        {"StarTakesNothing", "", "*", true},
        {"DoubleStarTakesNothing", "", "**", true},
        {"DoubleStar", "abc", "**", true},
        {"DoubleStarInside", "abc", "a**c", true},
        {"QuestionNeedsOne", "", "?", false},
        {"QuestionPerCharacter", "abc", "???", true},
        {"TooFewQuestions", "abc", "??", false},
        {"TooManyQuestions", "abc", "????", false},
        {"StarThenQuestion", "abc", "*?", true},
        {"StarThenQuestionNeedsOne", "", "*?", false},
        {"LaterOccurrence", "abcabd", "*abd", true},
        {"Backtracking", "mississippi", "m*iss*ppi", true},
        {"BacktrackingFails", "mississippi", "m*iss*ppx", false},
        {"TrailingText", "abc.jpg.bak", "*.jpg", false},
        {"ManyStarsNoMatch", QString(200, u'a'), "*a*a*a*a*a*a*a*a*a*a*a*a*b", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(WildcardMatch(test.Text, test.Mask), test.Matches);
    }
}

// The meaning of a mask spelled out: "*" tries every split of the name.
bool ReferenceMatch(const QString& name, const QString& mask) {
    // An empty mask takes only an empty name. This has to come first, as the lines below read the
    // first character of the mask.
    if (mask.isEmpty())
        return name.isEmpty();
    if (mask[0] == u'*') {
        // The bound is included so that the star can take the whole name, or nothing of an empty
        // one. For "ab" and "*b", skipping 0 compares "ab" with "b" and fails; skipping 1 compares
        // "b" with "b" and matches.
        for (qsizetype skip = 0; skip <= name.size(); ++skip)
            if (ReferenceMatch(name.mid(skip), mask.mid(1)))
                return true;
        return false;
    }
    // The check for an empty name has to stand before name[0] is read. Each call passes on a mask
    // one character shorter, so the recursion ends.
    return !name.isEmpty() && (mask[0] == u'?' || mask[0] == name[0]) &&
           ReferenceMatch(name.mid(1), mask.mid(1));
}

// Every text over the alphabet up to the given length.
QStringList AllTexts(const QString& alphabet, int maxLength) {
    // Starts with the empty text, which belongs to the result. For "ab" and length 2 the list
    // becomes "", "a", "b", "aa", "ab", "ba", "bb".
    QStringList texts{QString()};
    QStringList last{QString()};
    for (int length = 1; length <= maxLength; ++length) {
        QStringList next;
        // Only the texts of the previous length are extended; extending the whole list would add
        // shorter texts again.
        for (const QString& text : last)
            for (const QChar c : alphabet)
                next.append(text + c);
        texts += next;
        last = next;
    }
    return texts;
}

TEST(PathUtils, WildcardMatchAgreesWithTryingEverySplit) {
    // Gives 63 names and 341 masks, so 21483 pairs are compared. The lengths are kept small
    // because both lists grow by a power of the alphabet and the reference matcher tries every
    // split.
    const QStringList names = AllTexts("ab", 5);
    const QStringList masks = AllTexts("ab*?", 4);
    // An ASSERT, so the first pair that differs ends the test instead of being followed by
    // thousands of messages.
    for (const QString& mask : masks)
        for (const QString& name : names)
            ASSERT_EQ(WildcardMatch(name, mask), ReferenceMatch(name, mask))
                << name.toStdString() << " / " << mask.toStdString();
}

// With AddDot a name without a dot is matched as if it ended in one: "README" becomes "README.",
// which "*.*" and "README." take but "README" no longer does. A name that has a dot already, like
// "a.b", is matched as it stands.
TEST(PathUtils, MatchMaskCanGiveNamesWithoutDotOne) {
    const struct {
        QString Name;
        QString Mask;
        bool AddDot;
        bool Matches;
    } cases[] = {
        {"README", "*.*", true, true},     {"README", "*.*", false, false},
        {"a.b", "*.*", true, true},        {"README", "README", true, false},
        {"README", "README.", true, true}, {"README", "README", false, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE((test.Name + " " + test.Mask).toStdString());
        EXPECT_EQ(MatchMask(test.Name, test.Mask, test.AddDot), test.Matches);
    }
}

// At most one leading separator of the part is dropped, of either kind, and the one put in follows
// the folder: "\" for texts with backslashes, otherwise "/". An empty folder adds no separator, so
// "/etc/passwd" turns into the relative "etc/passwd". An empty part still leaves the folder with
// its closing separator.
TEST(PathUtils, CombinePathJoinsWithOneSeparatorOfTheFoldersKind) {
    const struct {
        const char* Name;
        QString Folder;
        QString Part;
        QString Expected;
    } cases[] = {
        {"Plain", "/photos", "a.jpg", "/photos/a.jpg"},
        {"BothSeparators", "/photos/", "/a.jpg", "/photos/a.jpg"},
        {"LeadingBackslash", "/photos", "\\a.jpg", "/photos/a.jpg"},
        {"OnlyOneLeadingSeparatorGoes", "/photos", "//a.jpg", "/photos//a.jpg"},
        {"Root", "/", "a.jpg", "/a.jpg"},
        {"RelativeFolder", "photos", "a.jpg", "photos/a.jpg"},
        {"BackslashText", "Groups\\Trip", "x", "Groups\\Trip\\x"},
        {"BackslashTextWithSeparator", "C:\\Photos\\", "\\x", "C:\\Photos\\x"},
        {"EmptyFolderNeverGivesARootPath", "", "/etc/passwd", "etc/passwd"},
        {"EmptyPart", "/photos", "", "/photos/"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(TPath::CombinePath(test.Folder, test.Part), test.Expected);
    }
}

TEST(PathUtils, SanitizeFileNameDropsForbiddenCharacters) {
    // One forbidden character stands between each two letters, so a single one that stayed would
    // show in the result. They are dropped, not replaced.
    EXPECT_EQ(TPath::SanitizeFileName("a\\b/c:d*e?f\"g<h>i|j"), "abcdefghij");
    EXPECT_EQ(TPath::SanitizeFileName("Trip 2024 (Rome).jpg"), "Trip 2024 (Rome).jpg");
    // Put together from pieces, because a string literal passed as a C string would end at the
    // null character.
    EXPECT_EQ(TPath::SanitizeFileName(QString("a") + QChar(u'\0') + "b"), "ab");
    EXPECT_EQ(TPath::SanitizeFileName(""), "");
}

// Each part between "/" is cleaned first and trimmed afterwards: ": b" loses the colon, and then
// the blank in front goes too. In the other order that blank would stay. Blanks inside a part are
// kept, which is why "05 : Trip" ends up with two. Unlike in a single file name, a "\" stays here.
TEST(PathUtils, SanitizePathCleansEachPartAndKeepsSeparators) {
    const struct {
        const char* Name;
        QString Path;
        QString Expected;
    } cases[] = {
        {"ColonGoesSeparatorStays", "2024/05 : Trip", "2024/05  Trip"},
        {"PartsTrimmed", " a / b ", "a/b"},
        {"BackslashKept", "x\\y:z/w", "x\\yz/w"},
        {"EmptyPartsKept", "a//b", "a//b"},
        {"Absolute", "/abs/x?", "/abs/x"},
        {"BlankLeftByACleanedCharacter", "a/: b", "a/b"},
        {"Empty", "", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(TPath::SanitizePath(test.Path), test.Expected);
    }
}

} // namespace
