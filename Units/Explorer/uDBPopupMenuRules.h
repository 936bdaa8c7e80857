#pragma once
// What the shared item menu offers for a set of items: the terms it looks at and the rows that follow
// from them. Pure rules without widgets, settings or collection; the menu fills its QMenu from them.

#include <QString>

#include <functional>
#include <vector>

class TMediaItemCollection;

// The menu's commands, in menu order; sub-entries follow their submenu.
enum class TDBMenuCommand {
    FindFileManually,
    SlideShow,
    ApplyActions, // submenu: Select, a separator, one entry per action file
    Shell,
    UserTools, // the user applications: direct entries, then "Open with"
    Refresh,
    Rotate, // submenu of four
    Rating, // submenu of six
    Private,
    Public,
    Date,
    Groups,   // submenu: the shared groups, a separator, "Edit groups"
    Keywords, // submenu: one entry per keyword
    Encrypting,
    EnterPassword,
    Decrypt,
    Encrypt,
    HideInfo,
    ExtractInfo,
    Wallpaper, // submenu: Stretch, Center, Tile
    ImageEditor,
    ConvertImage,
    UpdateInfo,
    Print,
    ShowDuplicates,
    DeleteDuplicates,
    Delete, // submenu
    DeleteInfo,
    DeleteFile,
    Copy,
    Rename,
    Separator,
    OpenInExplorer,
    Shelve,
    Unshelve,
    Properties,
};

// What the menu is built from: the terms of the item list and which windows can be opened now.
struct TDBMenuFacts {
    bool InCollection = false;    // with one item its ID is set; with several, some item's is
    bool NotInCollection = false; // not InCollection, or the current item has no ID
    bool CurrentExists = false;
    bool AnyExists = false; // CurrentExists, or the file of any item of the list
    bool CurrentIsDevice = false;
    bool CurrentIsStaticPath = false; // not in the form of a mapped disc
    bool ShiftHeld = false;
    qint32 CurrentID = 0;
    int SelectedCount = 0;
    qint32 Rotation = 0;
    qint32 Access = 0;
    qint32 Attr = 0;
    bool Encrypted = false;
    QString FileName; // the current item's
    bool HasKeywords = false;
    bool Renamable = false; // the caller's list can edit the entry in place
    bool OnShelf = false;
    bool WallpaperSupported = false; // the desktop lets us set one

    // Commands of later windows show disabled until those windows are there.
    bool ViewerAvailable = false;
    bool EditorAvailable = false;
    bool BatchAvailable = false;
    bool PrintAvailable = false;
    bool SteganographyAvailable = false;
    bool EncryptAvailable = false;
    bool PasswordAvailable = false;
    bool DateDialogAvailable = false;
    bool GroupsDialogAvailable = false;
    bool ExplorerAvailable = false;
    bool PropertiesAvailable = false;
};

struct TDBMenuRow {
    TDBMenuCommand Command;
    bool Enabled = true;
    friend bool operator==(const TDBMenuRow&, const TDBMenuRow&) = default;
};

// The terms of the list; fileExists tests one path (the menu passes FileExistsSafe). The current
// item's Exists state 1 counts as existing without a test.
void ComputeDBMenuTerms(const TMediaItemCollection& items,
                        const std::function<bool(const QString&)>& fileExists, TDBMenuFacts& facts);

// The top-level rows in menu order; the contents of Encrypting and Delete follow their row.
std::vector<TDBMenuRow> DBMenuRows(const TDBMenuFacts& facts);

// "Properties" of several selected files outside the collection is the desktop's own sheet.
bool PropertiesUseDesktop(const TDBMenuFacts& facts);
// Extensions that can hold hidden data (compared without case).
bool CanExtractInfoFrom(const QString& fileName);
// Files the desktop wallpaper can be made of.
bool IsWallpaperFile(const QString& fileName);
// The rating of a "Rating" entry: its caption without "&", as a number; -1 when it is none.
int RatingOfCaption(const QString& caption);
// More than this many files opened at once needs the user's agreement.
constexpr int ShellOpenWithoutAskingCount = 10;
