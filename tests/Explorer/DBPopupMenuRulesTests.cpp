/*
 * Checks the rules that decide which commands the popup menu of photos shows, in what order, and
 * which of them are enabled. The rules take a plain TDBMenuFacts value and return rows, so the
 * tests open no window. Four tests fill the facts by hand and look at DBMenuRows; another starts a
 * step earlier and lets ComputeDBMenuTerms derive part of them from an item list. The last one
 * covers the reading of a rating from a menu caption.
 */
#include "uDBPopupMenuRules.h"
#include "uMediaItem.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using C = TDBMenuCommand;

// Every later window present, so that only the item decides.
TDBMenuFacts AllWindows() {
    // With these availability flags set, a missing row can be put down to the item's facts.
    // CurrentIsStaticPath is set too, because a name that is not static hides FindFileManually.
    TDBMenuFacts f;
    f.ViewerAvailable = f.EditorAvailable = f.BatchAvailable = f.PrintAvailable = true;
    f.SteganographyAvailable = f.EncryptAvailable = f.PasswordAvailable = f.DateDialogAvailable = true;
    f.GroupsDialogAvailable = f.ExplorerAvailable = f.PropertiesAvailable = f.WallpaperSupported = true;
    f.CurrentIsStaticPath = true;
    return f;
}

// Keeps the order of the rows and drops their Enabled state, which
// LaterWindowsShowDisabledUntilThere checks.
std::vector<C> Commands(const TDBMenuFacts& facts) {
    std::vector<C> commands;
    for (const TDBMenuRow& row : DBMenuRows(facts))
        commands.push_back(row.Command);
    return commands;
}

bool Has(const TDBMenuFacts& facts, C command) {
    const std::vector<C> commands = Commands(facts);
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

TEST(DBPopupMenuRules, AnExistingFileOutsideTheCollection) {
    TDBMenuFacts f = AllWindows();
    f.NotInCollection = true;
    f.CurrentExists = f.AnyExists = true;
    f.FileName = QStringLiteral("/p/a.jpg");
    f.Renamable = true;
    // The comparison is exact, so a row too many or in another place fails as well. Commands that
    // work on a collection record, such as Rating or DeleteInfo, are absent, and Rename is there
    // because Renamable is set.
    const std::vector<C> expected{
        C::SlideShow,   C::ApplyActions, C::UserTools,      C::Encrypting,   C::Encrypt,   C::HideInfo,
        C::ExtractInfo, C::Wallpaper,    C::ImageEditor,    C::ConvertImage, C::Print,     C::Copy,
        C::Rename,      C::Separator,    C::OpenInExplorer, C::Shelve,       C::Properties};
    EXPECT_EQ(Commands(f), expected);
}

TEST(DBPopupMenuRules, ACollectionItemGetsItsCommands) {
    TDBMenuFacts f = AllWindows();
    f.InCollection = true;
    f.CurrentID = 5;
    f.CurrentExists = f.AnyExists = true;
    f.FileName = QStringLiteral("/p/a.jpg");
    f.HasKeywords = true;
    f.Attr = 2;
    // Renamable stays unset, so Rename is missing between Copy and the separator, where the list
    // for a file outside the collection has it.
    const std::vector<C> expected{
        C::SlideShow, C::ApplyActions,   C::UserTools,        C::Refresh,     C::Rotate,       C::Rating,
        C::Private,   C::Date,           C::Groups,           C::Keywords,    C::Encrypting,   C::Encrypt,
        C::HideInfo,  C::ExtractInfo,    C::Wallpaper,        C::ImageEditor, C::ConvertImage, C::UpdateInfo,
        C::Print,     C::ShowDuplicates, C::DeleteDuplicates, C::Delete,      C::DeleteInfo,   C::DeleteFile,
        C::Copy,      C::Separator,      C::OpenInExplorer,   C::Shelve,      C::Properties};
    EXPECT_EQ(Commands(f), expected);
}

// Each case starts from AllWindows with NotInCollection set, changes a few facts and asks about
// one command; the other rows are not looked at.
TEST(DBPopupMenuRules, RowsFollowTheTerms) {
    struct TCase {
        const char* Name;
        std::function<void(TDBMenuFacts&)> Set;
        C Command;
        bool Shown;
    };
    const auto inCollection = [](TDBMenuFacts& f) {
        f.InCollection = true;
        f.CurrentID = 3;
    };
    const TCase cases[] = {
        {"no file anywhere: find it", [](TDBMenuFacts&) {}, C::FindFileManually, true},
        {"another item's file exists", [](TDBMenuFacts& f) { f.AnyExists = true; }, C::FindFileManually,
         false},
        {"a disc-mapped name", [](TDBMenuFacts& f) { f.CurrentIsStaticPath = false; }, C::FindFileManually,
         false},
        {"Shell needs Shift", [](TDBMenuFacts& f) { f.CurrentExists = true; }, C::Shell, false},
        {"Shift and a file", [](TDBMenuFacts& f) { f.CurrentExists = f.ShiftHeld = true; }, C::Shell, true},
        {"Shift without a file", [](TDBMenuFacts& f) { f.ShiftHeld = true; }, C::Shell, false},
        {"public item offers Private", inCollection, C::Private, true},
        {"private item offers Public",
         [&](TDBMenuFacts& f) {
             inCollection(f);
             f.Access = 1;
         },
         C::Public, true},
        {"another access offers neither",
         [&](TDBMenuFacts& f) {
             inCollection(f);
             f.Access = 2;
         },
         C::Private, false},
        {"several with the current one outside: no Rotate",
         [](TDBMenuFacts& f) {
             // CurrentID is not set here, so the loop leaves both flags on, as for a mixed
             // selection whose current item has no record.
             f.InCollection = true;
             f.NotInCollection = true;
         },
         C::Rotate, false},
        {"a camera item: no Encrypting", [](TDBMenuFacts& f) { f.CurrentIsDevice = true; }, C::Encrypting,
         false},
        {"a camera item: no Shelve",
         [](TDBMenuFacts& f) {
             f.CurrentIsDevice = true;
             // The file exists, so the device flag alone accounts for the missing Shelve.
             f.CurrentExists = true;
         },
         C::Shelve, false},
        {"a camera item: Copy",
         [](TDBMenuFacts& f) { f.CurrentIsDevice = f.CurrentExists = f.AnyExists = true; }, C::Copy, true},
        {"on the shelf: Unshelve", [](TDBMenuFacts& f) { f.CurrentExists = f.OnShelf = true; }, C::Unshelve,
         true},
        {"extract from JPEG in capitals", [](TDBMenuFacts& f) { f.FileName = QStringLiteral("/p/A.JPEG"); },
         C::ExtractInfo, true},
        {"no extract from GIF", [](TDBMenuFacts& f) { f.FileName = QStringLiteral("/p/a.gif"); },
         C::ExtractInfo, false},
        {"wallpaper of a GIF",
         [](TDBMenuFacts& f) {
             f.FileName = QStringLiteral("/p/a.gif");
             f.CurrentExists = true;
         },
         C::Wallpaper, true},
        {"no wallpaper of an encrypted picture",
         [](TDBMenuFacts& f) {
             f.FileName = QStringLiteral("/p/a.jpg");
             f.CurrentExists = f.Encrypted = true;
         },
         C::Wallpaper, false},
        {"no wallpaper where the desktop has none",
         [](TDBMenuFacts& f) {
             f.FileName = QStringLiteral("/p/a.jpg");
             f.CurrentExists = true;
             f.WallpaperSupported = false;
         },
         C::Wallpaper, false},
        {"no wallpaper of a PNG",
         [](TDBMenuFacts& f) {
             f.FileName = QStringLiteral("/p/a.png");
             f.CurrentExists = true;
         },
         C::Wallpaper, false},
        {"an encrypted item: Decrypt", [](TDBMenuFacts& f) { f.Encrypted = true; }, C::Decrypt, true},
        {"an encrypted item: no Encrypt", [](TDBMenuFacts& f) { f.Encrypted = true; }, C::Encrypt, false},
        {"no keywords, no submenu", [](TDBMenuFacts&) {}, C::Keywords, false},
        {"Delete file needs the file",
         [&](TDBMenuFacts& f) {
             inCollection(f);
             // AnyExists is true but CurrentExists is not: the command depends on the current
             // item's own file.
             f.AnyExists = true;
         },
         C::DeleteFile, false},
        {"Rename needs a renamable list", [](TDBMenuFacts& f) { f.CurrentExists = true; }, C::Rename, false},
    };
    for (const TCase& c : cases) {
        TDBMenuFacts f = AllWindows();
        f.NotInCollection = true;
        c.Set(f);
        // A single collection item cannot be outside the collection too. The test of CurrentID
        // keeps the mixed case apart, which needs both flags.
        if (f.InCollection && f.CurrentID != 0)
            f.NotInCollection = false;
        EXPECT_EQ(Has(f, c.Command), c.Shown) << c.Name;
    }
}

TEST(DBPopupMenuRules, LaterWindowsShowDisabledUntilThere) {
    // No availability flag is set, so commands that need a later window must come out disabled.
    TDBMenuFacts f;
    f.InCollection = true;
    f.CurrentID = 4;
    f.CurrentExists = f.AnyExists = true;
    f.CurrentIsStaticPath = true;
    f.FileName = QStringLiteral("/p/a.jpg");
    f.HasKeywords = true;
    f.Attr = 2;
    const QSet<C> disabled{C::SlideShow,      C::ApplyActions,   C::Date,        C::Keywords,     C::Encrypt,
                           C::HideInfo,       C::ExtractInfo,    C::ImageEditor, C::ConvertImage, C::Print,
                           C::ShowDuplicates, C::OpenInExplorer, C::Properties};
    // Works in both directions for each listed row: a command in the set has to be disabled, and
    // one that is not in it has to be enabled. Which rows are listed is settled by the tests
    // above.
    for (const TDBMenuRow& row : DBMenuRows(f))
        EXPECT_EQ(row.Enabled, !disabled.contains(row.Command)) << int(row.Command);

    // Several files outside the collection get the desktop's properties, which are always there.
    TDBMenuFacts files;
    // Properties is the last row, hence back(). Two files outside the collection use the desktop's
    // dialog, so PropertiesAvailable may stay false. Camera items cannot use it and need that
    // flag; a single file needs it as well, so with the flag cleared again the row is disabled.
    files.NotInCollection = true;
    files.SelectedCount = 2;
    EXPECT_TRUE(PropertiesUseDesktop(files));
    EXPECT_TRUE(DBMenuRows(files).back().Enabled);
    files.CurrentIsDevice = true;
    EXPECT_FALSE(DBMenuRows(files).back().Enabled);
    // Camera items have our own window.
    files.PropertiesAvailable = true;
    EXPECT_TRUE(DBMenuRows(files).back().Enabled);
    files.PropertiesAvailable = false;
    files.SelectedCount = 1;
    files.CurrentIsDevice = false;
    EXPECT_FALSE(DBMenuRows(files).back().Enabled);
}

TEST(DBPopupMenuRules, TermsOfTheItemList) {
    struct TCase {
        const char* Name;
        QList<qint32> IDs;
        int Current;
        QSet<QString> Existing;
        bool InCollection;
        bool NotInCollection;
        bool CurrentExists;
        bool AnyExists;
    };
    // An ID of 0 means no collection record, and item i has the file /p/i.jpg. InCollection holds
    // as soon as one item has an ID, even if the current one has none. NotInCollection follows the
    // current item: with 0 and 7 it is true at index 0 and false at index 1. In the last row only
    // the file of item 0 exists, so AnyExists is true and CurrentExists false.
    const TCase cases[] = {
        {"one collection item", {7}, 0, {}, true, false, false, false},
        {"one outside", {0}, 0, {QStringLiteral("/p/0.jpg")}, false, true, true, true},
        {"several, current outside", {0, 7}, 0, {}, true, true, false, false},
        {"several, current inside", {0, 7}, 1, {QStringLiteral("/p/0.jpg")}, true, false, false, true},
    };
    for (const TCase& c : cases) {
        TMediaItemCollection items;
        for (int i = 0; i < c.IDs.size(); ++i) {
            auto item = std::make_unique<TMediaItem>();
            item->ID = c.IDs[i];
            item->FileName = QStringLiteral("/p/%1.jpg").arg(i);
            // Keywords made of blanks count as none, as the HasKeywords check below expects.
            item->KeyWords = QStringLiteral("  ");
            items.Add(std::move(item));
        }
        items.SetCurrentIndex(c.Current);
        TDBMenuFacts f;
        ComputeDBMenuTerms(
            items, [&c](const QString& path) { return c.Existing.contains(path); }, f);
        EXPECT_EQ(f.InCollection, c.InCollection) << c.Name;
        EXPECT_EQ(f.NotInCollection, c.NotInCollection) << c.Name;
        EXPECT_EQ(f.CurrentExists, c.CurrentExists) << c.Name;
        EXPECT_EQ(f.AnyExists, c.AnyExists) << c.Name;
        EXPECT_FALSE(f.HasKeywords) << c.Name;
    }
    // A known state counts without a test of the file.
    TMediaItemCollection items;
    items.AddFile(QStringLiteral("/nowhere/x.jpg"), 0).Exists = 1;
    TDBMenuFacts f;
    // The lookup denies each file, so a true CurrentExists can only come from the Exists value.
    ComputeDBMenuTerms(
        items, [](const QString&) { return false; }, f);
    EXPECT_TRUE(f.CurrentExists);
}

// The ampersand that marks a menu's shortcut key is skipped. A caption that is no number gives -1,
// because 0 is itself a rating.
TEST(DBPopupMenuRules, RatingOfCaption) {
    EXPECT_EQ(RatingOfCaption(QStringLiteral("&3")), 3);
    EXPECT_EQ(RatingOfCaption(QStringLiteral("0")), 0);
    EXPECT_EQ(RatingOfCaption(QStringLiteral("x")), -1);
}

} // namespace
