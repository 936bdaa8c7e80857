/*
 * Builds the context menu for a list of pictures and carries out the command picked from it. The
 * caller's items are copied into FItems, facts about them and about the windows available are
 * gathered, DBMenuRows turns the facts into rows, and FillMenu makes the actions, whose handlers
 * call one method for each command. Those methods read FItems when they run, not when the menu was
 * filled, so FItems must stay as the menu saw it; FBusy guards it while a command lets events
 * through. Writes by SQL go through ExecuteForIDs or a query of their own and are then announced
 * with RaiseEach, while rotation and access go through the media repository, which announces them
 * itself. One shared instance serves the program and the hint's menu.
 */
#include "uDBPopupMenu.h"

#include "CmpUnit.h"
#include "UnitDBFileDialogs.h"
#include "UnitImHint.h"
#include "UnitSQLOptimizing.h"
#include "uActionProgress.h"
#include "uBitmapResample.h"
#include "uClipboardFiles.h"
#include "uCollectionEvents.h"
#include "uControlHelpers.h"
#include "uDBFiles.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uDBQueryParams.h"
#include "uDesktopApplications.h"
#include "uDevicePaths.h"
#include "uDiscMapping.h"
#include "uExplorerManager.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uFileOperations.h"
#include "uFileUtils.h"
#include "uGroups.h"
#include "uGroupsRepository.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uMenuDialogs.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uPhotoShelf.h"
#include "uPrintWindows.h"
#include "uPrivateHelper.h"
#include "uPropertyWindows.h"
#include "uRefreshDBRecordsThread.h"
#include "uShellContextMenu.h"
#include "uShellIntegration.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QScopeGuard>

namespace {

// The message texts are looked up by L with their "%s" or "%1" still in place and filled in
// afterwards, because a text that already holds a file name would find no translation.
const QString ReadOnlyText = QStringLiteral("Collection is read only!");
const QString WarningCaption = QStringLiteral("Warning");
const QString ConfirmCaption = QStringLiteral("Confirm");
const QString FileMissingText = QStringLiteral("Can't find the file!");
const QString ManyObjectsText = QStringLiteral("Running %s objects can slow down computer work! Continue?");
const QString DeleteDuplicatesText = QStringLiteral("Do you really want ot delete this info from DB?");
const QString DeleteInfoText = QStringLiteral("Do you really want to delete this info from collection?");
const QString DeleteFilesText = QStringLiteral(
    "Do you really want to move these files to the trash and delete their info from the collection?");
const QString MoreFilesText = QStringLiteral("and %1 more");
const QString ReplaceTargetText = QStringLiteral("The file \"%s\" exists already. Replace it?");
const QString ReplaceTargetsText = QStringLiteral(
    "These files exist already:\n%s\nReplace them? Yes replaces them all, No keeps them and writes the "
    "others, Cancel writes nothing.");
const QString SameTargetText =
    QStringLiteral("Not written, as another picture of the run was written under the same name: %s");
const QString DamagedSourcesText = QStringLiteral(
    "Not processed, as part of the picture could not be read (the file is cut or damaged): %s");
const QString ActionFilesFilter = QStringLiteral("DB Action Files (*.dbact)|*.dbact");
const QString ActionFileProposal = QStringLiteral("Actions.dbact");
const QString ActionFileExtension = QStringLiteral(".dbact");
const QString JpegFilter = QStringLiteral("JPEG Image File (*.jpg;*.jpeg)|*.jpg;*.jpeg");
const QString LoadFailedText = QStringLiteral("Unable to load image from file: %s");
const QString ErrorCaption = QStringLiteral("Error");
const QString InformationCaption = QStringLiteral("Information");
// %1 is the folder, %2 the pictures written, %3 the sources tried and %4 the targets kept. The
// four are filled by one arg call, so a "%2" inside a folder name is not mistaken for a place to
// fill.
const QString KeptTargetsText =
    QStringLiteral("Pictures written to \"%1\": %2 of %3.\nNot replaced, as you answered: %4");
const QString SelectFolderText = QStringLiteral("Please select directory to place for processed files");
// The editor writes the batch's pictures with the JPEG settings of its own section: the batch's
// dialog shows and sets those.
const QString EditorJpegSection = QStringLiteral("ImageEditor");
const QString KeywordPath = QStringLiteral("::db://:KeyWord(%1):");
const QString SimilarPath = QStringLiteral("::db://:Similar(%1):");

constexpr int GroupIconSize = 16;

// Translates within the menu's own scope. Captions, messages and submenu titles built here go
// through it, so a new text needs its entry in that scope.
QString L(const QString& text) {
    return TranslateText(text, DBMenuScope);
}

// The caption is translated here but the text is shown as given: callers translate it first, since
// they may have to fill in names or counts. Returns the ID of the button pressed.
int Ask(QWidget* owner, const QString& text, const QString& caption, int icon, int buttons) {
    return MessageBoxDB(owner, text, L(caption), icon, buttons);
}

// Asked anew by each command instead of being kept, so a command works on the collection that is
// open when it runs. The result may be null, and callers test it.
std::shared_ptr<IDBContext> Context() {
    return DBManagerInstance().DBContext();
}

// Runs `head` + " Where ID in (…)" with every ID bound, in a transaction.
void ExecuteForIDs(const QString& head, const QList<qint32>& ids,
                   const std::function<void(TSQLiteQuery&)>& bindValues = {}) {
    // With no IDs there is nothing to change, so no query is made; callers may pass an empty
    // selection.
    const std::shared_ptr<IDBContext> context = Context();
    if (!context || ids.isEmpty())
        return;
    // One parameter is named for each ID: the IDs 5 and 9 give "Where ID in (:ID0,:ID1)". The
    // head's own parameters must therefore not be called ID0, ID1 and so on.
    QStringList names;
    for (int i = 0; i < ids.size(); ++i)
        names << QStringLiteral(":ID%1").arg(i);
    TCollectionQuery query = context->NewQuery(cmShareDenyNone);
    SetSQL(*query, head + QStringLiteral(" Where ID in (") + names.join(u',') + u')');
    if (bindValues)
        bindValues(*query);
    // This loop must count as the one that made the names. The colon belongs to the SQL text only
    // and is left out when a value is set.
    for (int i = 0; i < ids.size(); ++i)
        query->SetParamByName(QStringLiteral("ID%1").arg(i), ids[i]);
    ExecuteInTransaction(*query);
}

// Only the last extension is replaced: "sea.old.png" becomes "sea.old.jpg". Sources that differ
// just in their extension, such as "a.png" and "a.tif", get the same target, which ApplyActions
// has to handle.
QString TargetName(const QString& folder, const QString& fileName) {
    return QDir(folder).filePath(QFileInfo(fileName).completeBaseName() + QStringLiteral(".jpg"));
}

// The group's picture centred on a square of the menu colour, 16 x 16.
QIcon GroupIcon(const TGroup& group, const QColor& background) {
    // A group without a picture, or with one that cannot be decoded, gets the common groups icon,
    // so the entry is never left without an image.
    if (!group.GroupImage || group.GroupImage->Empty())
        return Icons().GetQIcon(DB_IC_GROUPS);
    QImage picture;
    AssignJpeg(picture, *group.GroupImage);
    if (picture.isNull())
        return Icons().GetQIcon(DB_IC_GROUPS);
    // The square has the longer side, so that shrinking it keeps the proportions: a 40 x 20
    // picture gives a 40 x 40 square and is drawn at (0, 10), with bands of the background above
    // and below.
    const int side = std::max(picture.width(), picture.height());
    QImage square(side, side, QImage::Format_BGR888);
    square.fill(background);
    {
        // The painter lives in a block of its own, so that painting has ended before the square is
        // read for the resize.
        QPainter painter(&square);
        painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
    }
    QImage small(GroupIconSize, GroupIconSize, QImage::Format_BGR888);
    DoResize(GroupIconSize, GroupIconSize, square, small);
    return QIcon(QPixmap::fromImage(small));
}

// How a command appears in a menu. Name is the fixed object name of its action, Caption the text
// to translate, and a negative Icon means none.
struct TCommandText {
    TDBMenuCommand Command;
    const char* Name;
    const char* Caption;
    int Icon;
};

// The rows are found by Command, so their order is free, except that the first also serves
// commands missing here. UserTools and Separator need no real caption, as FillMenu handles these
// two before it reads the texts.
const TCommandText CommandTexts[] = {
    {TDBMenuCommand::FindFileManually, "FindFileManually", "Find file manually", DB_IC_SEARCH},
    {TDBMenuCommand::SlideShow, "SlideShow", "Slide Show", DB_IC_SLIDE_SHOW},
    {TDBMenuCommand::ApplyActions, "ApplyActions", "Apply actions", DB_IC_APPLY_ACTION},
    {TDBMenuCommand::Shell, "Shell", "Shell", DB_IC_SHELL},
    {TDBMenuCommand::UserTools, "UserTools", "", -1},
    {TDBMenuCommand::Refresh, "Refresh", "Refresh", DB_IC_REFRESH_THUM},
    {TDBMenuCommand::Rotate, "Rotate", "Rotate", DB_IC_ROTATE_0},
    {TDBMenuCommand::Rating, "Rating", "Rating", DB_IC_RATING_STAR},
    {TDBMenuCommand::Private, "Private", "Private", DB_IC_PRIVATE},
    {TDBMenuCommand::Public, "Public", "Public", DB_IC_COMMON},
    {TDBMenuCommand::Date, "Date", "Date", DB_IC_EDITDATE},
    {TDBMenuCommand::Groups, "Groups", "Groups", DB_IC_GROUPS},
    {TDBMenuCommand::Keywords, "Keywords", "Keywords", DB_IC_NOTEPAD},
    {TDBMenuCommand::Encrypting, "Encrypting", "Encrypting", DB_IC_KEY},
    {TDBMenuCommand::EnterPassword, "EnterPassword", "Enter password", DB_IC_PASSWORD},
    {TDBMenuCommand::Decrypt, "Decrypt", "Decrypt", DB_IC_DECRYPTFILE},
    {TDBMenuCommand::Encrypt, "Encrypt", "Encrypt", DB_IC_CRYPTFILE},
    {TDBMenuCommand::HideInfo, "HideInfo", "Hide info in image", DB_IC_STENO},
    {TDBMenuCommand::ExtractInfo, "ExtractInfo", "Extract info from image", DB_IC_STENO},
    {TDBMenuCommand::Wallpaper, "Wallpaper", "Set as desktop wallpaper", DB_IC_WALLPAPER},
    {TDBMenuCommand::ImageEditor, "ImageEditor", "Image editor", DB_IC_IMEDITOR},
    {TDBMenuCommand::ConvertImage, "ConvertImage", "Convert image", DB_IC_RESIZE},
    {TDBMenuCommand::UpdateInfo, "UpdateInfo", "Update info", DB_IC_REFRESHID},
    {TDBMenuCommand::Print, "Print", "Print", DB_IC_PRINTER},
    {TDBMenuCommand::ShowDuplicates, "ShowDuplicates", "Show duplicates", DB_IC_DUPLICAT},
    {TDBMenuCommand::DeleteDuplicates, "DeleteDuplicates", "Delete duplicates", DB_IC_DELDUPLICAT},
    {TDBMenuCommand::Delete, "Delete", "Delete", DB_IC_DELETE_FILE},
    {TDBMenuCommand::DeleteInfo, "DeleteInfo", "Delete info from collection", DB_IC_DELETE_FILE},
    {TDBMenuCommand::DeleteFile, "DeleteFile", "Delete file", DB_IC_DELETE_FILE},
    {TDBMenuCommand::Copy, "Copy", "Copy", DB_IC_COPY},
    {TDBMenuCommand::Rename, "Rename", "Rename", DB_IC_RENAME},
    {TDBMenuCommand::Separator, "Separator", "-", -1},
    {TDBMenuCommand::OpenInExplorer, "OpenInExplorer", "Open in Explorer", DB_IC_EXPLORER},
    {TDBMenuCommand::Shelve, "Shelve", "Shelve", DB_IC_SHELF},
    {TDBMenuCommand::Unshelve, "Unshelve", "Unshelve", DB_IC_SHELF},
    {TDBMenuCommand::Properties, "Properties", "Properties", DB_IC_PROPERTIES},
};

const TCommandText& TextOf(TDBMenuCommand command) {
    for (const TCommandText& text : CommandTexts)
        if (text.Command == command)
            return text;
    // A command without a row gets the first row's texts, so the reference returned is valid for
    // whatever is asked.
    return CommandTexts[0];
}

// Adapter through which the hint opens the shared menu without knowing its class.
class THintItemMenu : public IHintItemMenu {
public:
    // The call brings items and a point but no window, so the active one becomes the owner. It is
    // null when none of the program's windows is active.
    void Execute(TMediaItemCollection& items, const QPoint& screenPoint) override {
        DBPopupMenu().Execute(QApplication::activeWindow(), screenPoint.x(), screenPoint.y(), items);
    }
};

} // namespace

// The folder beside the program file. It need not exist: the submenu then lists no action files,
// and SelectActions starts in the picture's folder.
QString ActionsFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Actions");
}

// The same name that AddCommand sets as object name, so an action can be found in a filled menu
// whatever the language.
QString TDBPopupMenu::CommandName(TDBMenuCommand command) {
    return QString::fromLatin1(TextOf(command).Name);
}

// The Shift test is held as a function and asks for the key's state at the moment the menu is
// filled. queryKeyboardModifiers reads the keyboard itself and does not rely on the last event
// handled.
TDBPopupMenu::TDBPopupMenu()
    : FItems(std::make_unique<TMediaItemCollection>()), FMenu(std::make_unique<QMenu>()),
      FShiftQuery([] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); }) {}

TDBPopupMenu::~TDBPopupMenu() = default;

// Takes the owner and a copy of the items. While a command runs the items stay as they are, since
// it may still read them, and the result is true so that the menu can still come up with its
// "Busy..." line. Otherwise false means that there is nothing to show a menu for.
bool TDBPopupMenu::CopyItems(QWidget* owner, const TMediaItemCollection& items) {
    FOwner = owner;
    // FillMenu may be handed FItems itself, as ExecutePlus does; the address test keeps the list
    // from being assigned to itself.
    if (!FBusy && &items != FItems.get())
        FItems->Assign(items);
    return FBusy || FItems->Count() > 0;
}

void TDBPopupMenu::Execute(QWidget* owner, int x, int y, const TMediaItemCollection& items) {
    ExecutePlus(owner, x, y, {}, items);
}

void TDBPopupMenu::ExecutePlus(QWidget* owner, int x, int y, const QList<QAction*>& extraItems,
                               const TMediaItemCollection& items) {
    FX = x;
    FY = y;
    // An empty list shows no menu here, whereas FillMenu called directly puts a disabled line into
    // the caller's menu.
    if (!CopyItems(owner, items))
        return;
    // FItems holds the copy by now, so the CopyItems inside FillMenu only sets the owner again.
    FillMenu(owner, FMenu.get(), *FItems);
    Popup(x, y, extraItems);
}

void TDBPopupMenu::Popup(int x, int y, const QList<QAction*>& extraItems) {
    if (!extraItems.isEmpty()) {
        FMenu->addSeparator();
        // addActions does not take ownership: the extra actions remain the caller's and must live
        // as long as the menu shows them. The next clear takes them out of the menu without
        // deleting them, unless the menu is their parent.
        FMenu->addActions(extraItems);
    }
    PopupMenuEx(FMenu.get(), x, y);
}

// An empty list is ignored and leaves both the owner and the items set before.
void TDBPopupMenu::SetItems(QWidget* owner, const TMediaItemCollection& items) {
    if (items.Count() > 0)
        CopyItems(owner, items);
}

TDBMenuFacts TDBPopupMenu::GatherFacts() const {
    TDBMenuFacts facts;
    // Comes first, because it fills the facts drawn from the items, among them the FileName that
    // the shelf test below reads.
    ComputeDBMenuTerms(*FItems, FileExistsSafe, facts);
    facts.ShiftHeld = FShiftQuery && FShiftQuery();
    facts.OnShelf = PhotoShelf().PathInShelf(facts.FileName) >= 0;
    facts.WallpaperSupported = CanSetDesktopWallpaper();
    // These facts only say which windows and services exist now; DBMenuRows decides what that
    // means for the rows. The commands that need one of them test for it again when they run.
    TFormInterfaces& registry = FormInterfaces();
    facts.ViewerAvailable = registry.IsRegistered<IViewerForm>();
    facts.EditorAvailable = registry.IsRegistered<IImageEditor>();
    facts.BatchAvailable = registry.IsRegistered<IBatchProcessingForm>();
    facts.PrintAvailable = PrintWindows() != nullptr;
    facts.SteganographyAvailable = registry.IsRegistered<ISteganographyForm>();
    facts.EncryptAvailable = registry.IsRegistered<IEncryptForm>();
    facts.PasswordAvailable = registry.IsRegistered<IRequestPasswordForm>();
    facts.DateDialogAvailable = ChangeDateRoutine() != nullptr;
    facts.GroupsDialogAvailable = registry.IsRegistered<IGroupsSelectForm>();
    facts.ExplorerAvailable = ExplorerManager() != nullptr;
    facts.PropertiesAvailable = PropertyWindows() != nullptr;
    return facts;
}

// The action belongs to the menu given and goes when that menu is cleared. The caller connects it,
// as the handler differs between submenu entries and plain ones.
QAction* TDBPopupMenu::AddCommand(QMenu& menu, TDBMenuCommand command, bool enabled) {
    const TCommandText& text = TextOf(command);
    QAction* action = menu.addAction(L(QString::fromUtf8(text.Caption)));
    action->setObjectName(QString::fromLatin1(text.Name));
    if (text.Icon >= 0)
        action->setIcon(Icons().GetQIcon(text.Icon));
    action->setEnabled(enabled);
    return action;
}

// Fills this object's own menu or one of the caller's. The actions work on FItems, of which there
// is one, so filling another menu also changes what the actions of an earlier one act on.
void TDBPopupMenu::FillMenu(QWidget* owner, QMenu* target, const TMediaItemCollection& items) {
    if (!target)
        return;
    target->clear();
    // The scope guard ends the translation on each way out, including the two early returns and an
    // exception.
    TTranslateManager::Instance().BeginTranslate();
    const auto endTranslate = qScopeGuard([] { TTranslateManager::Instance().EndTranslate(); });
    // A running command that lets events through can bring the user back here. Its items must not
    // be replaced, so the menu gets a single disabled line.
    if (FBusy) {
        target->addAction(L(QStringLiteral("Busy...")))->setEnabled(false);
        return;
    }
    CopyItems(owner, items);
    if (FItems->Count() == 0) {
        target->addAction(L(QStringLiteral("Unable to show menu!")))->setEnabled(false);
        return;
    }
    const TDBMenuFacts facts = GatherFacts();
    const std::vector<TDBMenuRow> rows = DBMenuRows(facts);
    using C = TDBMenuCommand;
    // The submenu that the following rows go into. The rows are flat: after Encrypting come its
    // entries, and a separator or a plain command closes it. Encrypting, Encrypt, Separator thus
    // puts Encrypt into the submenu and then sets this back to null.
    QMenu* sub = nullptr;
    for (const TDBMenuRow& row : rows) {
        switch (row.Command) {
        case C::Separator:
            target->addSeparator();
            sub = nullptr;
            continue;
        case C::UserTools:
            // Read again at each filling. The index given to RunTool counts in this FUserTools, so
            // the list must be read before the entries are added.
            ReadUserTools(FUserTools);
            AddUserTools(
                *target, FUserTools, [this](int index) { RunTool(index); }, [this] { EditTools(); });
            continue;
        case C::EnterPassword:
        case C::Decrypt:
        case C::Encrypt:
        case C::HideInfo:
        case C::ExtractInfo:
        case C::DeleteInfo:
        case C::DeleteFile: {
            // These commands exist only as entries of a submenu; without an open one the row is
            // left out.
            if (!sub)
                continue;
            // Sets the two commands for hidden info apart from the password entries above them.
            if (row.Command == C::HideInfo)
                sub->addSeparator();
            QAction* action = AddCommand(*sub, row.Command, row.Enabled);
            // The command is captured by value, since the rows are local and gone when the user
            // picks an entry.
            connect(action, &QAction::triggered, this, [this, command = row.Command] {
                switch (command) {
                case C::EnterPassword:
                    EnterPassword();
                    break;
                case C::Decrypt:
                    Decrypt();
                    break;
                case C::Encrypt:
                    Encrypt();
                    break;
                case C::HideInfo:
                    Steganography(false);
                    break;
                case C::ExtractInfo:
                    Steganography(true);
                    break;
                case C::DeleteInfo:
                    DeleteItems(false);
                    break;
                // Of the seven commands that lead here DeleteFile is the one left, so the default
                // deletes files as well as records.
                default:
                    DeleteItems(true);
                    break;
                }
            });
            continue;
        }
        case C::ApplyActions:
        case C::Rotate:
        case C::Rating:
        case C::Groups:
        case C::Keywords:
        case C::Encrypting:
        case C::Wallpaper:
        case C::Delete: {
            const TCommandText& text = TextOf(row.Command);
            // The target menu owns the submenu, so clearing the target removes both.
            sub = target->addMenu(Icons().GetQIcon(text.Icon), L(QString::fromUtf8(text.Caption)));
            // Both the submenu and its entry in the parent menu carry the name, so either can be
            // found by it.
            sub->setObjectName(QString::fromLatin1(text.Name));
            sub->menuAction()->setObjectName(QString::fromLatin1(text.Name));
            sub->setEnabled(row.Enabled);
            // Fills the submenus whose content does not come from rows; the rest receive theirs
            // from the rows that follow.
            BuildSubMenu(*sub, row.Command, facts, rows);
            continue;
        }
        default:
            break;
        }
        sub = nullptr;
        QAction* action = AddCommand(*target, row.Command, row.Enabled);
        // The action goes along because SlideShow passes it on as the sender.
        connect(action, &QAction::triggered, this, [this, action, command = row.Command] {
            switch (command) {
            case C::FindFileManually:
                FindFileManually();
                break;
            case C::SlideShow:
                SlideShow(action);
                break;
            case C::Shell:
                ShellOpen();
                break;
            case C::Refresh:
                Refresh();
                break;
            // The arguments are the old and the new access: Private turns records from 0 to 1,
            // Public from 1 to 0, and a record that already has the wanted value is left alone.
            case C::Private:
                SetAccess(0, 1);
                break;
            case C::Public:
                SetAccess(1, 0);
                break;
            case C::Date:
                ChangeDate();
                break;
            case C::ImageEditor:
                ImageEditor();
                break;
            case C::ConvertImage:
                ConvertImage();
                break;
            case C::UpdateInfo:
                UpdateInfo();
                break;
            case C::Print:
                Print();
                break;
            case C::ShowDuplicates:
                ShowDuplicates();
                break;
            case C::DeleteDuplicates:
                DeleteDuplicates();
                break;
            case C::Copy:
                Copy();
                break;
            case C::Rename:
                Rename();
                break;
            case C::OpenInExplorer:
                OpenInExplorer();
                break;
            // One handler serves both: Shelve looks at the shelf itself to choose between adding
            // and removing.
            case C::Shelve:
            case C::Unshelve:
                Shelve();
                break;
            case C::Properties:
                Properties();
                break;
            default:
                break;
            }
        });
    }
}

void TDBPopupMenu::BuildSubMenu(QMenu& menu, TDBMenuCommand command, const TDBMenuFacts& facts,
                                const std::vector<TDBMenuRow>& /*rows*/) {
    using C = TDBMenuCommand;
    switch (command) {
    case C::ApplyActions: {
        QAction* select = menu.addAction(Icons().GetQIcon(DB_IC_APPLY_ACTION), L(QStringLiteral("Select")));
        select->setObjectName(QStringLiteral("SelectActions"));
        connect(select, &QAction::triggered, this, [this] { SelectActions(); });
        menu.addSeparator();
        // Rebuilt together with the entries, so the list matches the files shown in this submenu.
        FActionFiles.clear();
        // Sorted by name. A missing folder gives an empty list, which leaves "Select" and the
        // separator.
        const QFileInfoList files =
            QDir(ActionsFolder()).entryInfoList({u'*' + ActionFileExtension}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            // Each handler keeps the absolute path, so it does not depend on this list or on the
            // working folder later.
            FActionFiles << file.absoluteFilePath();
            QAction* action = menu.addAction(Icons().GetQIcon(DB_IC_APPLY_ACTION), file.completeBaseName());
            connect(action, &QAction::triggered, this,
                    [this, path = file.absoluteFilePath()] { ApplyActions(path); });
        }
        break;
    }
    case C::Rotate: {
        const struct {
            const char* Caption;
            int Icon;
        } entries[] = {{"No rotate", DB_IC_ROTATE_0},
                       {"Rotate right", DB_IC_ROTATE_90},
                       {"Rotate 180°", DB_IC_ROTATE_180},
                       {"Rotate left", DB_IC_ROTATE_270}};
        // The position in the table is the rotation value itself: 0 for none, 1 right, 2 for 180°,
        // 3 left. Reordering the entries would change what is stored and which entry is marked as
        // the present one.
        for (int n = 0; n < 4; ++n) {
            QAction* action =
                menu.addAction(Icons().GetQIcon(entries[n].Icon), L(QString::fromUtf8(entries[n].Caption)));
            action->setObjectName(QStringLiteral("Rotate%1").arg(n));
            if (n == facts.Rotation)
                menu.setDefaultAction(action);
            connect(action, &QAction::triggered, this, [this, n] { Rotate(n); });
        }
        break;
    }
    case C::Rating: {
        const int icons[] = {DB_IC_RATING_STAR, DB_IC_TRATING_1, DB_IC_TRATING_2,
                             DB_IC_TRATING_3,   DB_IC_TRATING_4, DB_IC_TRATING_5};
        // A negative index, meaning no current item, falls back to the first. That needs a list
        // that is not empty, which FillMenu has made sure of; the commands below use the same
        // expression.
        const qint32 current = FItems->Items(std::max(0, FItems->CurrentIndex())).Rating;
        for (int n = 0; n <= 5; ++n) {
            QAction* action = menu.addAction(Icons().GetQIcon(icons[n]), L(QString::number(n)));
            action->setObjectName(QStringLiteral("Rating%1").arg(n));
            if (n == current)
                menu.setDefaultAction(action);
            // The rating is read back from the caption when the entry is picked; SetRating turns a
            // negative result away.
            connect(action, &QAction::triggered, this,
                    [this, action] { SetRating(RatingOfCaption(action->text())); });
        }
        break;
    }
    case C::Groups: {
        // The entries are the groups that the selected items share, not those of the current item
        // alone.
        const TGroups groups = TGroups::CreateFromString(FItems->SharedGroupsOfSelected());
        const std::shared_ptr<IDBContext> context = Context();
        // May be null, as may the group looked up below. The name stored with the items then
        // stands in, with the common icon.
        const std::shared_ptr<IGroupsRepository> repository = context ? context->GroupsRepository() : nullptr;
        const QColor background = menu.palette().color(QPalette::Window);
        const bool infoAvailable = FormInterfaces().IsRegistered<IGroupInfoForm>();
        for (int i = 0; i < groups.Count(); ++i) {
            const QString name = groups.Items(i).GroupName;
            // Looked up by its code, so a group found in the repository appears under the name it
            // has there, even when the items hold a different one.
            std::unique_ptr<TGroup> group =
                repository ? repository->GetByCode(groups.Items(i).GroupCode, true) : nullptr;
            // A "&" in a group's name is shown, not taken for the entry's key.
            const QString caption =
                QString(group ? group->GroupName : name).replace(u'&', QStringLiteral("&&"));
            QAction* action = menu.addAction(
                group ? GroupIcon(*group, background) : Icons().GetQIcon(DB_IC_GROUPS), caption);
            action->setEnabled(infoAvailable);
            // The name is copied into the handler, as the group object is released at the end of
            // this round.
            connect(action, &QAction::triggered, this,
                    [this, name = group ? group->GroupName : name] { OpenGroup(name); });
        }
        menu.addSeparator();
        QAction* edit = menu.addAction(Icons().GetQIcon(DB_IC_GROUPS), L(QStringLiteral("Edit groups")));
        edit->setObjectName(QStringLiteral("EditGroups"));
        edit->setEnabled(facts.GroupsDialogAvailable);
        connect(edit, &QAction::triggered, this, [this] { EditGroups(); });
        break;
    }
    case C::Keywords: {
        // The words come from the current item only, even with several selected. Skipping empty
        // parts makes "sea  sun " give the two entries "sea" and "sun".
        const QString keyWords = FItems->Items(std::max(0, FItems->CurrentIndex())).KeyWords;
        for (const QString& keyword : keyWords.split(u' ', Qt::SkipEmptyParts)) {
            QAction* action = menu.addAction(keyword);
            action->setEnabled(facts.ExplorerAvailable);
            connect(action, &QAction::triggered, this, [this, keyword] { OpenKeyword(keyword); });
        }
        break;
    }
    case C::Wallpaper: {
        const struct {
            const char* Caption;
            int Style;
        } entries[] = {{"Stretch", WallpaperStyleStretch},
                       {"Center", WallpaperStyleCenter},
                       {"Tile", WallpaperStyleTile}};
        for (const auto& entry : entries) {
            QAction* action =
                menu.addAction(Icons().GetQIcon(DB_IC_WALLPAPER), L(QString::fromUtf8(entry.Caption)));
            // Made from the untranslated caption, for example "WallpaperStretch", so it is the
            // same in every language.
            action->setObjectName(QStringLiteral("Wallpaper") + QString::fromUtf8(entry.Caption));
            connect(action, &QAction::triggered, this, [this, style = entry.Style] { Wallpaper(style); });
        }
        break;
    }
    default:
        break; // Encrypting and Delete are filled by the rows after them
    }
}

// --- The commands ----------------------------------------------------------------------------

bool TDBPopupMenu::CheckWritable() {
    // Tells the user itself, so a caller simply returns on false. Callers put this test last, so
    // the message appears only when the command would otherwise go on.
    if (!IsReadOnlyPortableCollection())
        return true;
    Ask(FOwner, L(ReadOnlyText), WarningCaption, TD_ICON_WARNING, TD_BUTTON_OK);
    return false;
}

// Selected items without a record (ID 0) are left out, so this list can be shorter than
// SelectedFiles and must not be paired with it by position.
QList<qint32> TDBPopupMenu::SelectedIDs() const {
    QList<qint32> ids;
    for (int i = 0; i < FItems->Count(); ++i)
        if (FItems->Items(i).Selected && FItems->Items(i).ID != 0)
            ids << FItems->Items(i).ID;
    return ids;
}

// The paths are as the items hold them, including files that are missing or lie on a device;
// callers filter or map them as they need.
QStringList TDBPopupMenu::SelectedFiles() const {
    QStringList files;
    for (int i = 0; i < FItems->Count(); ++i)
        if (FItems->Items(i).Selected)
            files << FItems->Items(i).FileName;
    return files;
}

// Announces one change for several records, after it has been written. The values are taken by
// value because the ID is set anew in each round; the fields tell the listeners which of the
// values count.
void TDBPopupMenu::RaiseEach(const QList<qint32>& ids, const TChangedFields& fields, TEventValues values) {
    for (const qint32 id : ids) {
        values.ID = id;
        CollectionEvents().DoIDEvent(FOwner, id, fields, values);
    }
}

void TDBPopupMenu::FindFileManually() {
    TMediaItem& current = FItems->Items(std::max(0, FItems->CurrentIndex()));
    const std::shared_ptr<IDBContext> context = Context();
    // Only an item that has a record can be pointed at another file.
    if (!context || current.ID == 0)
        return;
    DBOpenPictureDialog dialog(FOwner);
    if (!dialog.Execute() || dialog.FileName().isEmpty())
        return;
    context->MediaRepository()->MoveRecordToPath(current.ID, dialog.FileName());
}

void TDBPopupMenu::SlideShow(QObject* sender) {
    if (!FormInterfaces().IsRegistered<IViewerForm>())
        return;
    const std::shared_ptr<IViewerForm> viewer = ViewerForm();
    if (!viewer)
        return;
    // The viewer's own menu shows its list's picture: the show goes over that list.
    if (!dynamic_cast<IViewerForm*>(FOwner.data()))
        ShowSlideShowList(*viewer, sender);
    // When a show starts there is nothing more to do; otherwise the viewer is brought up with its
    // list, out of the minimized state if need be.
    if (viewer->StartSlideShow())
        return;
    viewer->Show();
    viewer->RestoreFromMinimized();
}

void TDBPopupMenu::ShowSlideShowList(IViewerForm& viewer, QObject* sender) {
    // One picture (a preview, a properties window) stands for its folder: the show goes over the
    // folder's pictures from that one on. Several are the list as the window has it.
    const TMediaItem* one = FItems->Count() == 1 ? &FItems->Items(0) : nullptr;
    // The device test comes first, so a path on a device is not looked for in the file system.
    // Such a picture, a missing file or a folder that the viewer refuses goes on to ShowImages.
    if (one && !IsDevicePath(one->FileName) && FileExistsSafe(one->FileName) &&
        viewer.ShowImageInDirectory(one->FileName, false)) {
        // The viewer may have opened the folder without standing on the wanted picture. Only when
        // the names agree does the folder's list stay; otherwise the item itself is shown below.
        const TMediaItem* shown = viewer.GetImageByIndex(viewer.GetCurrentIndex());
        if (shown && shown->FileName == one->FileName)
            return;
    }
    viewer.ShowImages(sender, *FItems);
}

void TDBPopupMenu::SelectActions() {
    DBOpenDialog dialog(FOwner);
    dialog.SetFilter(ActionFilesFilter);
    // The program's folder of action files when it has one, else the picture's folder: never the
    // program's working folder.
    QString folder = ActionsFolder();
    if (!QFileInfo(folder).isDir() && FItems->Count() > 0)
        folder = QFileInfo(FItems->Items(std::max(0, FItems->CurrentIndex())).FileName).absolutePath();
    // The folder reaches the dialog through the full name proposed, for example the program's
    // "Actions/Actions.dbact".
    dialog.SetFileName(QDir(folder).filePath(ActionFileProposal));
    if (dialog.Execute() && !dialog.FileName().isEmpty())
        ApplyActions(dialog.FileName());
}

// Replays an action file on the selected pictures in an editor of its own and writes each result
// as a JPEG. One picture gets a save dialog, several a target folder; in both cases the questions
// about replacing files come before anything is written.
void TDBPopupMenu::ApplyActions(const QString& actionFile) {
    TFormInterfaces& registry = FormInterfaces();
    if (!registry.IsRegistered<IImageEditor>())
        return;
    // Cancel there is the user's no to the whole run.
    if (!JpegOptionsAccepted(EditorJpegSection))
        return;
    const std::shared_ptr<IImageEditor> editor = ImageEditorForm();
    // A picture that fails must leave the editor open, as the run goes on to the next one with the
    // same editor and closes it itself.
    editor->SetCloseOnFailure(false);
    // The run's editor is its own: it goes with the run, however the run ends (asking first only for
    // a picture it did not write).
    auto release = qScopeGuard([&] { editor->Close(); });
    // What the editor shows of a cut or damaged JPEG is partly made up: written out, it would pass
    // for the picture.
    const auto damaged = [this](const QString& source) {
        if (!IsDamagedJPEGFile(source))
            return false;
        Ask(FOwner, L(DamagedSourcesText).replace(QStringLiteral("%s"), source), ErrorCaption, TD_ICON_ERROR,
            TD_BUTTON_OK);
        return true;
    };
    const TMediaItem& current = FItems->Items(std::max(0, FItems->CurrentIndex()));
    // With one item selected or none, the current item is the one processed.
    if (FItems->SelectedCount() <= 1) {
        DBSaveDialog dialog(FOwner);
        dialog.SetFilter(JpegFilter);
        // Proposes the source's own folder and name with ".jpg", so "a.png" is offered as "a.jpg"
        // beside it.
        dialog.SetFileName(TargetName(QFileInfo(current.FileName).absolutePath(), current.FileName));
        if (!dialog.Execute() || dialog.FileName().isEmpty())
            return;
        // The dialog itself asked about replacing the name chosen; another name the target becomes
        // (a JPEG's own extension) is asked about here.
        const QString target = TargetName(QFileInfo(dialog.FileName()).absolutePath(), dialog.FileName());
        // If the user types "out.jpeg", the target is "out.jpg", and the dialog has asked about
        // the first name only.
        if (target != dialog.FileName() && QFileInfo::exists(target) &&
            Ask(FOwner, L(ReplaceTargetText).replace(QStringLiteral("%s"), target), WarningCaption,
                TD_ICON_WARNING, TD_BUTTON_YES | TD_BUTTON_NO) != ID_YES)
            return;
        // Tested before the editor is shown, so a damaged source brings up only the message.
        if (damaged(current.FileName))
            return;
        editor->Show();
        // The editor says why it could not open the picture; the replay would run on what it showed.
        if (!editor->OpenFileName(current.FileName, false))
            return;
        // An unread action file would only copy the picture.
        if (!editor->ExecuteActionsFile(actionFile))
            return;
        editor->SaveImageToFile(target, true);
        // Leaving the method closes the editor through the guard, so the replay and the save must
        // have finished first.
        editor->WaitForActions();
        return;
    }
    const QString folder =
        SelectFolderEx(FOwner, L(SelectFolderText), QFileInfo(current.FileName).absolutePath());
    // An empty folder means that the user cancelled, and the guard closes the unused editor.
    if (folder.isEmpty())
        return;
    // An existing target is replaced only when the user says so, once for all of them: two sources
    // may give one name, and the chosen folder may be the sources' own.
    QStringList existing;
    // Selects the items by the same two tests as the run below, so the question names only targets
    // that the run would come to.
    for (int i = 0; i < FItems->Count(); ++i) {
        const TMediaItem& item = FItems->Items(i);
        if (item.Selected && FileExistsSafe(item.FileName) &&
            QFileInfo::exists(TargetName(folder, item.FileName)))
            existing << TargetName(folder, item.FileName);
    }
    // "a.png" and "a.tif" both lead to "a.jpg", which the question should name once.
    existing.removeDuplicates();
    bool replace = true;
    if (!existing.isEmpty()) {
        const int answer =
            Ask(FOwner, L(ReplaceTargetsText).replace(QStringLiteral("%s"), existing.join(u'\n')),
                WarningCaption, TD_ICON_WARNING, TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL);
        // Any answer other than Yes or No, such as a closed box, counts as Cancel.
        if (answer != ID_YES && answer != ID_NO)
            return;
        replace = answer == ID_YES;
    }
    // Shown with the first picture it opens: a run whose every target the user keeps opens none.
    bool shown = false;
    // Collected during the run and reported together at its end, so no message interrupts it.
    // Three of the lists hold sources; kept holds targets.
    QStringList unreadable, kept, cut, twice;
    // A name two sources give is written once: the second would replace what the run just wrote.
    QStringList writtenTargets;
    // Sources counts the selected files that exist, written those saved to the end; the message
    // about kept targets shows both.
    int sources = 0, written = 0;
    for (int i = 0; i < FItems->Count(); ++i) {
        const TMediaItem& item = FItems->Items(i);
        if (!item.Selected || !FileExistsSafe(item.FileName))
            continue;
        ++sources;
        const QString target = TargetName(folder, item.FileName);
        // A name counts as taken only once its picture is written: if "a.png" cannot be read, a
        // later "a.tif" still gets "a.jpg".
        if (writtenTargets.contains(target)) {
            twice << item.FileName;
            continue;
        }
        // After a No, existing targets are passed over and the others are still written.
        if (!replace && existing.contains(target)) {
            kept << target;
            continue;
        }
        if (IsDamagedJPEGFile(item.FileName)) {
            cut << item.FileName;
            continue;
        }
        if (!std::exchange(shown, true))
            editor->Show();
        // A picture that does not open is skipped: the editor still shows the one before it.
        if (!editor->OpenFileName(item.FileName, true)) {
            unreadable << item.FileName;
            continue;
        }
        // The same action file serves the whole run, so when it fails there is no point in trying
        // the remaining pictures. The reports below still appear.
        if (!editor->ExecuteActionsFile(actionFile))
            break;
        editor->SaveImageToFile(target, true);
        // Waits for each picture before the next is opened in the same editor. A failed wait ends
        // the run, and that picture is not counted as written.
        if (!editor->WaitForActions())
            break;
        writtenTargets << target;
        ++written;
    }
    // Gone before the run reports.
    release.dismiss();
    // The guard was dismissed just before, so the editor is closed once and not again on return.
    editor->Close();
    if (!unreadable.isEmpty())
        Ask(FOwner, L(LoadFailedText).replace(QStringLiteral("%s"), unreadable.join(u'\n')), ErrorCaption,
            TD_ICON_ERROR, TD_BUTTON_OK);
    if (!cut.isEmpty())
        Ask(FOwner, L(DamagedSourcesText).replace(QStringLiteral("%s"), cut.join(u'\n')), ErrorCaption,
            TD_ICON_ERROR, TD_BUTTON_OK);
    if (!twice.isEmpty())
        Ask(FOwner, L(SameTargetText).replace(QStringLiteral("%s"), twice.join(u'\n')), InformationCaption,
            TD_ICON_INFORMATION, TD_BUTTON_OK);
    // Targets kept at the user's word leave the folder without the results the user may expect there:
    // the run says what it did.
    if (!kept.isEmpty())
        Ask(FOwner,
            L(KeptTargetsText)
                .arg(folder, QString::number(written), QString::number(sources), kept.join(u'\n')),
            InformationCaption, TD_ICON_INFORMATION, TD_BUTTON_OK);
}

void TDBPopupMenu::ShellOpen() {
    const QStringList files = SelectedFiles();
    // The count includes files that may be missing, as it is taken before the paths are resolved.
    // Up to the limit nothing is asked.
    if (files.size() > ShellOpenWithoutAskingCount &&
        Ask(FOwner, L(ManyObjectsText).replace(QStringLiteral("%s"), QString::number(files.size())),
            WarningCaption, TD_ICON_WARNING, TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
        return;
    QStringList resolved;
    for (const QString& file : files)
        resolved << DiscMapping::ProcessPath(file, false);
    // A failure is logged by the launcher; nothing is asked.
    OpenWithDefaultApplication(resolved);
}

void TDBPopupMenu::RunTool(int index) {
    // The tools may have been read again since the entry got its index, by EditTools for one, so
    // the index is checked against the present list.
    if (index >= 0 && index < static_cast<int>(FUserTools.size()))
        RunUserTool(*FUserTools[index], SelectedFiles());
}

void TDBPopupMenu::EditTools() {
    // Read again only when the editing was accepted; the entries already in a menu change with its
    // next filling.
    if (EditUserTools())
        ReadUserTools(FUserTools);
}

void TDBPopupMenu::Refresh() {
    // Writes nothing: it only announces the image as changed, so that the windows which listen can
    // load it again.
    RaiseEach(SelectedIDs(), TChangedFields{cfImage}, TEventValues());
}

void TDBPopupMenu::Rotate(int rotation) {
    const std::shared_ptr<IDBContext> context = Context();
    if (!context || !CheckWritable())
        return;
    // The repository announces each rotation itself.
    const std::shared_ptr<IMediaRepository> repository = context->MediaRepository();
    for (const qint32 id : SelectedIDs())
        repository->UpdateRotation(id, rotation);
}

void TDBPopupMenu::SetRating(int rating) {
    if (rating < 0 || !CheckWritable())
        return;
    // Taken once, before the write, so the records announced are the ones written even if a
    // listener changes the selection meanwhile.
    const QList<qint32> ids = SelectedIDs();
    try {
        // For the IDs 5 and 9 the statement becomes "Update $DB$ Set Rating=:Rating Where ID in
        // (:ID0,:ID1)", one write for the whole selection.
        ExecuteForIDs(QStringLiteral("Update $DB$ Set Rating=:Rating"), ids, [rating](TSQLiteQuery& query) {
            query.SetParamByName(QStringLiteral("Rating"), rating);
        });
    } catch (const std::exception& e) {
        // Nothing is announced: the write-back would otherwise store a rating the collection lacks.
        EventLogException(e);
        return;
    }
    TEventValues values;
    values.Rating = rating;
    RaiseEach(ids, TChangedFields{cfRating}, values);
}

// Changes the selected records whose access is `from`; the others are passed over, so nothing is
// written or announced for them.
void TDBPopupMenu::SetAccess(qint32 from, qint32 to) {
    const std::shared_ptr<IDBContext> context = Context();
    if (!context || !CheckWritable())
        return;
    // The loop lets events through, so the user could open a menu meanwhile; the flag keeps its
    // items from replacing these. The guard clears it even when an update throws.
    FBusy = true;
    const auto done = qScopeGuard([this] { FBusy = false; });
    const int selected = FItems->SelectedCount();
    // May be null, so each use is tested. Its window comes up only for more than two items.
    std::shared_ptr<IActionProgress> progress = CreateActionProgress(false);
    if (progress) {
        progress->SetOneOperation(true);
        progress->SetMaxPosCurrentOperation(selected);
        progress->SetXPosition(0);
        if (selected > 2)
            progress->DoFormShow();
    }
    const std::shared_ptr<IMediaRepository> repository = context->MediaRepository();
    int position = 0;
    // The items are read by value first: events may reach this menu's copy while they run.
    std::vector<std::pair<qint32, qint32>> items;
    for (int i = 0; i < FItems->Count(); ++i)
        if (FItems->Items(i).Selected)
            items.emplace_back(FItems->Items(i).ID, FItems->Items(i).Access);
    for (const auto& [id, access] : items) {
        if (progress)
            progress->SetXPosition(++position);
        // Lets the progress window paint and the program react during a long run; other code can
        // therefore run between two records.
        QCoreApplication::processEvents();
        // The repository announces each access change itself.
        if (id != 0 && access == from)
            repository->UpdateAccess(id, to);
    }
    // Done once after the whole run, not for each record.
    TPrivateHelper::Instance().Reset();
    if (progress)
        progress->Release();
}

void TDBPopupMenu::ChangeDate() {
    const TChangeDateRoutine& dialog = ChangeDateRoutine();
    if (!dialog)
        return;
    // The four lists run in step, one entry for each selected item, and are reduced below to the
    // single values that the dialog starts from.
    TArDateTime dates;
    TArTime times;
    TArBoolean isDates;
    TArBoolean isTimes;
    for (int i = 0; i < FItems->Count(); ++i) {
        const TMediaItem& item = FItems->Items(i);
        if (!item.Selected)
            continue;
        dates << item.Date;
        times << item.Time;
        isDates << item.IsDate;
        isTimes << item.IsTime;
    }
    TDateTime date = MaxStatDate(dates);
    TDateTime time = MaxStatTime(times);
    bool isDate = MaxStatBool(isDates);
    bool isTime = MaxStatBool(isTimes);
    // The dialog changes the four values in place and returns false when cancelled. The collection
    // is tested only after that, so cancelling brings no message about a read-only one.
    if (!dialog(date, isDate, time, isTime) || !CheckWritable())
        return;
    const QList<qint32> ids = SelectedIDs();
    // The four values are filled once for the events below; the fields named in each event say
    // which of them apply.
    TEventValues values;
    values.Date = date;
    values.Time = time;
    values.IsDate = isDate;
    values.IsTime = isTime;
    // Date and time are written independently. Without a date only the flag is cleared: the stored
    // DateToAdd stays, and so the event names cfIsDate but not cfDate.
    if (isDate) {
        ExecuteForIDs(
            QStringLiteral("Update $DB$ Set DateToAdd = :Date, IsDate = TRUE"), ids,
            [date](TSQLiteQuery& query) { SetQueryParamDate(query, QStringLiteral("Date"), date); });
        RaiseEach(ids, TChangedFields{cfDate, cfIsDate}, values);
    } else {
        ExecuteForIDs(QStringLiteral("Update $DB$ Set IsDate = FALSE"), ids);
        RaiseEach(ids, TChangedFields{cfIsDate}, values);
    }
    // Works as the date does: aTime keeps its stored value when only the flag is cleared.
    if (isTime) {
        ExecuteForIDs(
            QStringLiteral("Update $DB$ Set aTime = :aTime, IsTime = TRUE"), ids,
            [time](TSQLiteQuery& query) { SetQueryParamDate(query, QStringLiteral("aTime"), time); });
        RaiseEach(ids, TChangedFields{cfTime, cfIsTime}, values);
    } else {
        ExecuteForIDs(QStringLiteral("Update $DB$ Set IsTime = FALSE"), ids);
        RaiseEach(ids, TChangedFields{cfIsTime}, values);
    }
}

void TDBPopupMenu::OpenGroup(const QString& name) {
    if (FormInterfaces().IsRegistered<IGroupInfoForm>())
        GroupInfoForm()->ExecuteByName(nullptr, name, false);
}

// Lets the user edit the keywords and groups that the selected items have in common, and carries
// just that change over to each record, so that words and groups not shared by the selection stay
// with their records.
void TDBPopupMenu::EditGroups() {
    if (!FormInterfaces().IsRegistered<IGroupsSelectForm>())
        return;
    // Stays set through the dialog and the writes, as both let events through.
    FBusy = true;
    const auto done = qScopeGuard([this] { FBusy = false; });
    // What an item held before the edit, copied so that the run does not depend on FItems.
    struct TRow {
        qint32 ID;
        QString KeyWords;
        QString Groups;
    };
    std::vector<TRow> rows;
    QStringList keyWordTexts;
    for (int i = 0; i < FItems->Count(); ++i) {
        const TMediaItem& item = FItems->Items(i);
        if (!item.Selected)
            continue;
        // Items without a record are included, because they too decide what the selection has in
        // common; they are left out later, when the updates are gathered.
        rows.push_back({item.ID, item.KeyWords, item.Groups});
        keyWordTexts << item.KeyWords;
    }
    QString oldKeyWords;
    GetCommonWords(keyWordTexts, oldKeyWords);
    const QString oldGroups = FItems->SharedGroupsOfSelected();
    // The dialog edits these two in place, while the old values stay for the comparison and for
    // the replacing below.
    QString keyWords = oldKeyWords;
    QString groups = oldGroups;
    GroupsSelectForm()->Execute(groups, keyWords, true);
    // Compared as sets of words and of groups instead of as plain text, so an edit that changes
    // nothing writes nothing.
    const bool keyWordsChanged = WordsDiffer(keyWords, oldKeyWords);
    const bool groupsChanged = !TGroups::SameGroupStrings(groups, oldGroups);
    if ((!keyWordsChanged && !groupsChanged) || !CheckWritable())
        return;

    std::shared_ptr<IActionProgress> progress = CreateActionProgress(false);
    if (progress) {
        // Keywords and groups count as one operation each, so the progress shows two only when
        // both changed.
        progress->SetOperationCount(keyWordsChanged && groupsChanged ? 2 : 1);
        progress->SetOperationPosition(1);
        if (rows.size() > 2)
            progress->DoFormShow();
    }
    // Releases the progress on each way out, also when one of the writes throws.
    const auto releaseProgress = qScopeGuard([&progress] {
        if (progress)
            progress->Release();
    });
    // Writes one list: each entry is a new value with the IDs that get it, stored by one statement
    // and announced at once. The member pointer picks the event value that belongs to the column.
    const auto runList = [&](TSQLList& list, const QString& column, TChangedField field,
                             QString TEventValues::*member) {
        if (progress) {
            progress->SetMaxPosCurrentOperation(list.size());
            progress->SetXPosition(0);
        }
        for (int n = 0; n < list.size(); ++n) {
            if (progress)
                progress->SetXPosition(n + 1);
            QCoreApplication::processEvents();
            // The column name is a literal from the two calls below, while the value comes from
            // the user's text and is therefore bound as a parameter.
            const QString value = list[n].Value;
            ExecuteForIDs(
                QStringLiteral("Update $DB$ Set ") + column + QStringLiteral(" = :Value"), list[n].IDs,
                [&value](TSQLiteQuery& query) { query.SetParamByName(QStringLiteral("Value"), value); });
            TEventValues values;
            values.*member = value;
            RaiseEach(list[n].IDs, TChangedFields{field}, values);
        }
    };
    TSQLList list;
    if (keyWordsChanged) {
        for (const TRow& row : rows) {
            QString value = row.KeyWords;
            // Works on the record's own text, swapping the old common words for the new ones, so
            // the result can differ from record to record.
            ReplaceWords(oldKeyWords, keyWords, value);
            // A record whose words come out the same is neither written nor announced.
            if (row.ID != 0 && WordsDiffer(value, row.KeyWords))
                AddQuery(list, value, row.ID);
        }
        // Must follow the gathering and precede the run: AddQuery takes one record at a time,
        // while runList writes one entry at a time with all of its IDs.
        PackSQLList(list, svkKeyWords);
        runList(list, QStringLiteral("KeyWords"), cfKeyWords, &TEventValues::KeyWords);
    }
    if (groupsChanged) {
        // The list still holds the keyword entries, which the second run would otherwise write
        // into the Groups column.
        FreeSQLList(list);
        // Second of two when the keywords ran before, else the only one.
        if (progress)
            progress->SetOperationPosition(keyWordsChanged ? 2 : 1);
        for (const TRow& row : rows) {
            QString value = row.Groups;
            TGroups::SwapGroupsInString(oldGroups, groups, value);
            if (row.ID != 0 && !TGroups::SameGroupStrings(value, row.Groups))
                AddQuery(list, value, row.ID);
        }
        PackSQLList(list, svkGroups);
        runList(list, QStringLiteral("Groups"), cfGroups, &TEventValues::Groups);
    }
}

void TDBPopupMenu::OpenKeyword(const QString& keyword) {
    if (const std::shared_ptr<IExplorerManager> manager = ExplorerManager()) {
        const std::shared_ptr<IExplorerForm> explorer = manager->NewExplorer(false);
        // The path is set before Show, because a window not yet visible takes on the size and
        // place kept for that path.
        explorer->SetPath(KeywordPath.arg(keyword));
        explorer->Show();
    }
}

void TDBPopupMenu::Encrypt() {
    if (FormInterfaces().IsRegistered<IEncryptForm>())
        EncryptForm()->EncryptObjects(FOwner, L(QStringLiteral("selected objects")), *FItems);
}

void TDBPopupMenu::Decrypt() {
    if (FormInterfaces().IsRegistered<IEncryptForm>())
        EncryptForm()->DecryptObjects(FOwner, *FItems);
}

void TDBPopupMenu::EnterPassword() {
    if (!FormInterfaces().IsRegistered<IRequestPasswordForm>())
        return;
    const TMediaItem& current = FItems->Items(std::max(0, FItems->CurrentIndex()));
    // Copied before the password dialog, which runs while other code can change the list, so the
    // event names the item that was asked about.
    const qint32 currentID = current.ID;
    QString password;
    // The password is asked for against the file when it is there. When it is not, the picture
    // stored with the record serves instead, so a password can also be entered while the disc is
    // absent.
    if (FileExistsSafe(current.FileName)) {
        password = RequestPasswordForm()->ForImage(current.FileName);
    } else {
        const std::shared_ptr<IDBContext> context = Context();
        if (!context)
            return;
        // The record is looked up by its file name; without one there is nothing to ask the
        // password for.
        const qint32 id = context->MediaRepository()->FindIDByFileName(current.FileName);
        if (id == 0)
            return;
        TCollectionQuery query = context->NewQuery(cmRead);
        SetSQL(*query, QStringLiteral("SELECT * from $DB$ where ID=:ID"));
        query->SetParamByName(QStringLiteral("ID"), id);
        OpenDataSet(*query);
        if (query->Eof())
            return;
        // The picture and the name are copied out first, so the query can be closed and is not
        // held open while the dialog waits for the user.
        const QByteArray blob = query->FieldByName(QStringLiteral("thum")).AsBytes();
        const QString fileName = current.FileName;
        FreeDataSet(query);
        password = RequestPasswordForm()->ForBlob(blob, fileName);
    }
    // An empty password means that none was entered. Otherwise the image is announced as changed,
    // so that windows can show the picture again with the password known.
    if (!password.isEmpty())
        RaiseEach({currentID}, TChangedFields{cfImage}, TEventValues());
}

void TDBPopupMenu::Steganography(bool extract) {
    if (!FormInterfaces().IsRegistered<ISteganographyForm>())
        return;
    const QString file = FItems->Items(std::max(0, FItems->CurrentIndex())).FileName;
    if (extract)
        SteganographyForm()->ExtractData(file);
    else
        SteganographyForm()->HideData(file);
}

void TDBPopupMenu::Wallpaper(int style) {
    // The path is mapped first, and both the test and the desktop get the mapped one.
    const QString file =
        DiscMapping::ProcessPath(FItems->Items(std::max(0, FItems->CurrentIndex())).FileName, false);
    if (FileExistsSafe(file))
        SetDesktopWallpaper(file, style);
    else
        Ask(FOwner, L(FileMissingText), WarningCaption, TD_ICON_WARNING, TD_BUTTON_OK | TD_BUTTON_CANCEL);
}

void TDBPopupMenu::ImageEditor() {
    if (!FormInterfaces().IsRegistered<IImageEditor>())
        return;
    const std::shared_ptr<IImageEditor> editor = ImageEditorForm();
    // The editor is left open for the user, unlike the one that ApplyActions runs and closes.
    editor->Show();
    editor->OpenFileName(FItems->Items(std::max(0, FItems->CurrentIndex())).FileName, false);
}

void TDBPopupMenu::ConvertImage() {
    // The window around the owner is passed on only if it is a TDBForm; with another kind of
    // window or no owner the argument is null.
    if (FormInterfaces().IsRegistered<IBatchProcessingForm>())
        BatchProcessingForm()->ConvertImages(FOwner ? qobject_cast<TDBForm*>(FOwner->window()) : nullptr,
                                             *FItems);
}

void TDBPopupMenu::UpdateInfo() {
    const std::shared_ptr<IDBContext> context = Context();
    if (context && CheckWritable())
        TRefreshDBRecordsThread::Create(context, *FItems, FOwner ? FOwner->window() : nullptr);
}

void TDBPopupMenu::Print() {
    const std::shared_ptr<IPrintWindows> print = PrintWindows();
    if (!print)
        return;
    QStringList files;
    // Files on a device are kept without the file test passing, since their paths do not lead into
    // the file system.
    for (const QString& file : SelectedFiles())
        if (FileExistsSafe(file) || IsDevicePath(file))
            files << file;
    // With nothing left to print no window is opened.
    if (!files.isEmpty())
        print->GetPrintForm(files);
}

void TDBPopupMenu::ShowDuplicates() {
    if (const std::shared_ptr<IExplorerManager> manager = ExplorerManager()) {
        const std::shared_ptr<IExplorerForm> explorer = manager->NewExplorer(false);
        explorer->SetPath(SimilarPath.arg(FItems->Items(std::max(0, FItems->CurrentIndex())).ID));
        explorer->Show();
    }
}

// For each chosen record, removes the other records with the same StrTh and then their files. The
// order matters: the names are read, the records deleted, the kept record reset, and only then are
// events raised and files removed.
void TDBPopupMenu::DeleteDuplicates() {
    const std::shared_ptr<IDBContext> context = Context();
    if (!context || !CheckWritable())
        return;
    if (Ask(FOwner, L(DeleteDuplicatesText), ConfirmCaption, TD_ICON_WARNING,
            TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
        return;
    QList<qint32> ids;
    // Only selected records with Attr 2 are taken, and each is set to 0 once its duplicates are
    // gone.
    for (int i = 0; i < FItems->Count(); ++i)
        if (FItems->Items(i).Selected && FItems->Items(i).Attr == 2 && FItems->Items(i).ID != 0)
            ids << FItems->Items(i).ID;
    // Shared by the SELECT and the DELETE, so the records listed are the ones removed. If 3, 7 and
    // 9 have one StrTh, the ID 3 removes 7 and 9 and keeps itself. If 7 was chosen too, its turn
    // finds nothing: the inner select gives NULL, which equals no row.
    const QString sameHash =
        QStringLiteral(" FROM $DB$ WHERE (ID<>:ID) AND (StrTh=(SELECT StrTh FROM $DB$ WHERE ID = :ID))");
    for (const qint32 id : ids) {
        // Filled before the delete, since the file names and IDs cannot be read afterwards.
        QList<std::pair<qint32, QString>> duplicates;
        {
            // The block ends the reading query before the statements that write are made.
            TCollectionQuery query = context->NewQuery(cmRead);
            SetSQL(*query, QStringLiteral("SELECT FFileName, ID") + sameHash);
            query->SetParamByName(QStringLiteral("ID"), id);
            OpenDataSet(*query);
            for (query->First(); !query->Eof(); query->Next())
                duplicates.append({query->FieldByName(QStringLiteral("ID")).AsInteger(),
                                   query->FieldByName(QStringLiteral("FFileName")).AsString()});
        }
        {
            TCollectionQuery query = context->NewQuery(cmShareDenyNone);
            SetSQL(*query, QStringLiteral("DELETE") + sameHash);
            query->SetParamByName(QStringLiteral("ID"), id);
            ExecuteInTransaction(*query);
        }
        {
            TCollectionQuery query = context->NewQuery(cmShareDenyNone);
            SetSQL(*query, QStringLiteral("UPDATE $DB$ SET Attr = 0 WHERE (ID=:ID)"));
            query->SetParamByName(QStringLiteral("ID"), id);
            ExecuteInTransaction(*query);
        }
        TEventValues attr;
        attr.Attr = 0;
        RaiseEach({id}, TChangedFields{cfAttr}, attr);
        for (const auto& [duplicateID, stored] : duplicates) {
            // Stored names go through the disc mapping before the file is looked for.
            const QString file = DiscMapping::ProcessPath(stored, false);
            if (FileExistsSafe(file))
                DeleteFileShell(nullptr, file, true, true); // errors ignored: the record is gone already
            // Announced whether or not a file was found, as the record is gone in either case.
            RaiseEach({duplicateID}, TChangedFields{cfDeleted}, TEventValues());
        }
    }
}

void TDBPopupMenu::DeleteItems(bool deleteFiles) {
    if (!Context() || !CheckWritable())
        return;
    QStringList files;
    // Only files that exist are gathered. When none does, the list stays empty and the question
    // speaks of the info alone, although files were to go as well.
    if (deleteFiles)
        for (int i = 0; i < FItems->Count(); ++i)
            if (FItems->Items(i).Selected && FileExistsSafe(FItems->Items(i).FileName))
                files << FItems->Items(i).FileName;
    // Files that go are named, so the user sees what the trash gets.
    const QString question = files.isEmpty() ? L(DeleteInfoText)
                                             : L(DeleteFilesText) + QStringLiteral("\n\n") +
                                                   ListedFileNames(files, L(MoreFilesText));
    if (Ask(FOwner, question, ConfirmCaption, TD_ICON_WARNING, TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
        return;
    const QList<qint32> ids = SelectedIDs();
    // The records go first: if the statement throws, no file has been touched. A selected file
    // without a record is not among the IDs but still goes to the trash below.
    ExecuteForIDs(QStringLiteral("DELETE FROM $DB$"), ids);
    for (const QString& file : files)
        DeleteFileShell(nullptr, file, true, true);
    // Raised last, so that a listener finds both the records and the files already dealt with.
    RaiseEach(ids, TChangedFields{cfDeleted}, TEventValues());
}

QStringList TDBPopupMenu::SelectedDeviceFiles() const {
    QStringList files = SelectedFiles();
    files.removeIf([](const QString& file) { return !IsDevicePath(file); });
    return files;
}

void TDBPopupMenu::Copy() {
    // Camera items chosen with others are copied alone, as the device's own copy would.
    if (const QStringList deviceFiles = SelectedDeviceFiles(); !deviceFiles.isEmpty()) {
        // The device files are copied by a routine of their own, and the files on disc chosen with
        // them are left out.
        CopyDeviceFilesToClipboard(false, deviceFiles);
        return;
    }
    QStringList files = SelectedFiles();
    // Missing files are dropped, and if none remain the clipboard keeps what it had.
    files.removeIf([](const QString& file) { return !FileExistsSafe(file); });
    if (!files.isEmpty())
        CopyFilesToClipboard(false, files);
}

void TDBPopupMenu::Rename() {
    // The list that allowed renaming edits its own entry.
    if (FItems->ListItem)
        emit RenameRequested(FOwner, FItems->ListItem);
}

void TDBPopupMenu::OpenInExplorer() {
    if (const std::shared_ptr<IExplorerManager> manager = ExplorerManager()) {
        const std::shared_ptr<IExplorerForm> explorer = manager->NewExplorer(false);
        // Sets the file to select and then its folder as the path, again before Show so that the
        // window can take on its kept place.
        explorer->NavigateToFile(FItems->Items(std::max(0, FItems->CurrentIndex())).FileName);
        explorer->Show();
    }
}

void TDBPopupMenu::Shelve() {
    const QString currentFile = FItems->Items(std::max(0, FItems->CurrentIndex())).FileName;
    // The current file decides once for the whole selection: if it is not on the shelf, each
    // selected file is added, otherwise each is removed. Testing file by file would turn a mixed
    // selection around.
    const bool add = PhotoShelf().PathInShelf(currentFile) < 0;
    for (const QString& file : SelectedFiles()) {
        // The events carry the ID 0 and name the file instead, because a shelved file need not
        // have a record.
        TEventValues values;
        values.FileName = file;
        if (add) {
            PhotoShelf().AddToShelf(file);
            CollectionEvents().DoIDEvent(FOwner, 0, TChangedFields{cfShelfAdded}, values);
        } else {
            PhotoShelf().DeleteFromShelf(file);
            CollectionEvents().DoIDEvent(FOwner, 0, TChangedFields{cfShelfRemoved}, values);
        }
    }
    // One closing event after the single ones, for listeners that need to know only that the shelf
    // has changed.
    CollectionEvents().DoIDEvent(FOwner, 0, TChangedFields{cfShelf}, TEventValues());
}

void TDBPopupMenu::Properties() {
    const TMediaItem& current = FItems->Items(std::max(0, FItems->CurrentIndex()));
    if (IsDevicePath(current.FileName)) {
        const QStringList deviceFiles = SelectedDeviceFiles();
        // The current item may itself be unselected, with no device file in the selection; it is
        // then shown alone.
        ShowDeviceProperties(FOwner, deviceFiles.isEmpty() ? QStringList{current.FileName} : deviceFiles);
        return;
    }
    // Computed anew from the items as they are now. The window facts are left out, as the choice
    // between the desktop's dialog and our own takes just the terms of the items.
    TDBMenuFacts facts;
    ComputeDBMenuTerms(*FItems, FileExistsSafe, facts);
    if (PropertiesUseDesktop(facts)) {
        ShowShellProperties(SelectedFiles(), FOwner);
        return;
    }
    const std::shared_ptr<IPropertyWindows> windows = PropertyWindows();
    if (!windows)
        return;
    const QList<qint32> ids = SelectedIDs();
    // Several records open one window for them together, provided the current item has a record. A
    // current item with ID 0 is shown by its file name, whatever else is selected.
    if (ids.size() > 1 && current.ID != 0)
        windows->ShowForIDs(FOwner, ids);
    else if (current.ID != 0)
        windows->ShowForID(FOwner, current.ID);
    else
        windows->ShowForFile(FOwner, current.FileName);
}

TDBPopupMenu& DBPopupMenu() {
    // Made at the first call and kept to the end of the program. It holds a QMenu, so the first
    // call must come after the QApplication exists.
    static TDBPopupMenu menu;
    return menu;
}

// Hands the hint the adapter that leads to the shared menu; the menu itself is not made until the
// adapter is first used.
void InstallDBPopupMenu() {
    SetHintItemMenu(std::make_shared<THintItemMenu>());
}
