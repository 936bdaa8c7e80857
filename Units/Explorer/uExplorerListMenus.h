#pragma once
// The explorer list's context menus: which menu a right click opens (the item menu, the list menu or
// the desktop's actions for a long press), and what the item menu offers for the item under it. The
// offer is a pure rule over the facts of that item (ItemMenuState); the part gathers the facts and
// applies the rule to the menu's entries. GUI thread only.

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QMenu>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class TExplorerForm;

// What the item menu's rule needs to know of the item under the menu and the selection.
struct TItemMenuFacts {
    int Kind = 0;
    bool Portable = false;         // the portable copy of the program
    QString FileName;              // the item's file
    bool VideoFile = false;        // by extension
    bool EncryptableMedia = false; // a media file the encryption handles
    bool Encrypted = false;        // the record's flag when loaded, else the file's signature
    bool PasswordFound = false;    // a session or saved password opens it
    qint32 ID = 0;                 // record ID
    bool InShelf = false;
    int SelectedCount = 0;
    bool CanTakeLocation = false;   // the selection can take a location on the map
    bool HasLocation = false;       // the item has a location
    bool Wallpaper = false;         // the file suits a wallpaper and the desktop can set one
    bool SelectionCopyable = false; // every selected item is of a kind that can be copied
    bool Unreadable = false;        // an image no picture could be read from: nothing on pictures acts
    bool Missing = false;           // an image whose file is gone: only what acts on its record
};

// The entries shown and the captions that change.
struct TItemMenuState {
    QSet<QString> Shown;              // entry names
    QSet<QString> Hidden;             // entries outside the ruled list hidden explicitly
    QHash<QString, QString> Captions; // entry name → untranslated caption
    bool IsShown(const QString& entry) const { return Shown.contains(entry); }
};

// Entry names of the item menu (the menu's object names).
namespace ItemMenuEntries {
inline const QString Open = QStringLiteral("Open1");
inline const QString Show = QStringLiteral("SlideShow1");
inline const QString NewWindow = QStringLiteral("NewWindow1");
inline const QString Shell = QStringLiteral("Shell1");
inline const QString DBitem = QStringLiteral("DBitem1");
inline const QString Copy = QStringLiteral("Copy1");
inline const QString Cut = QStringLiteral("Cut2");
inline const QString Delete = QStringLiteral("Delete1");
inline const QString Rename = QStringLiteral("Rename1");
inline const QString Refresh = QStringLiteral("Refresh1");
inline const QString RefreshID = QStringLiteral("RefreshID1");
inline const QString ImageEditor = QStringLiteral("ImageEditor2");
inline const QString Print = QStringLiteral("Print1");
inline const QString Resize = QStringLiteral("Resize1");
inline const QString Rotate = QStringLiteral("Rotate1");
inline const QString Wallpaper = QStringLiteral("SetasDesktopWallpaper1");
inline const QString OtherTasks = QStringLiteral("Othertasks1");
inline const QString Convert = QStringLiteral("Convert1");
inline const QString MakePortable = QStringLiteral("MakeZavivuZedidi2");
inline const QString StenoGraphia = QStringLiteral("StenoGraphia1");
inline const QString AddHiddenInfo = QStringLiteral("AddHiddenInfo1");
inline const QString ExtractHiddenInfo = QStringLiteral("ExtractHiddenInfo1");
inline const QString Share = QStringLiteral("MiShare");
inline const QString DisplayOnMap = QStringLiteral("MiDisplayOnMap");
inline const QString Shelf = QStringLiteral("MiShelf");
inline const QString EnterPassword = QStringLiteral("EnterPassword1");
inline const QString CryptFile = QStringLiteral("CryptFile1");
inline const QString ResetPassword = QStringLiteral("ResetPassword1");
inline const QString AddFile = QStringLiteral("AddFile1");
inline const QString ImportImages = QStringLiteral("MiImportImages");
inline const QString MapCD = QStringLiteral("MapCD1");
inline const QString Properties = QStringLiteral("Properties1");
} // namespace ItemMenuEntries

// Every entry the rule decides on (hidden first, then shown by the rule).
const QStringList& ItemMenuRuledEntries();
TItemMenuState ItemMenuState(const TItemMenuFacts& facts);

// The item menu opens when the last press or key in the list was at most this long ago; a longer
// hold of the right button asks for the desktop's actions.
constexpr qint64 ItemMenuHoldLimitMs = 1000;
bool ItemMenuWanted(qint64 lastActivity, qint64 now);

class TExplorerListMenus : public QObject {
    Q_OBJECT
public:
    explicit TExplorerListMenus(TExplorerForm& form);

    // point in the list's viewport; fromKeyboard for the Apps key (the first selected item).
    void ListView1ContextPopup(const QPoint& point, bool fromKeyboard);
    // The item menu's preparation for the item in Tag.
    void PmItemPopupPopup();
    // The collection-item sub-menu is filled for the list item under the menu.
    void DBitem1Click();

    // The item menu's target: the data row of the item, -1 the selection.
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }
    int DBitemRow() const { return FDBitemRow; }

    // Seams, each with the real behaviour by default: opening a menu at a screen point, the desktop's
    // actions for files, the clock of the activity times, the portable flag.
    std::function<void(QMenu* menu, const QPoint& global)> PopupMenu;
    std::function<void(const QStringList& files, const QPoint& point)> ShowShellMenu;
    std::function<qint64()> Clock;
    std::function<bool()> Portable;
    // Answers of other parts of the window; unset they answer false.
    std::function<bool()> SelectionIsFileSystem;

signals:
    void ItemMenuOpened(int row);
    void ListMenuOpened(const QPoint& global);

private:
    TItemMenuFacts GatherFacts(int row) const;
    void ApplyState(const TItemMenuState& state);
    void FillUserTools(int row);

    TExplorerForm& FForm;
    int FTag = -1;
    int FDBitemRow = -1;
    QList<QAction*> FUserTools;
    std::unique_ptr<QMenu> FUserToolsMenu;
};
