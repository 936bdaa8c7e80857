/*
 * Shows the links of the edited item or items as a column of clickable rows and lets the user
 * open, reorder, change, add and delete them. The list itself belongs to the host (EditedLinks);
 * handlers alter it in place and then call ShowLinks, which rebuilds the rows and tells the host
 * to track changes. A row's menu acts on FMenuIndex, which PmLinksPopup must set before the menu
 * opens. A dropped file is kept in FDroppedFiles until an entry of the connect menu turns it into
 * a link. One editor window at a time is held in FEditor and reports back through callbacks.
 */
#include "uPropertiesLinksPage.h"

#include "UnitEditLinkForm.h"
#include "UnitHelp.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBForm.h"
#include "uDBIcons.h"
#include "uDBPopupMenu.h"
#include "uDesktopApplications.h"
#include "uExplorerManager.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uMediaInfo.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uPictureConversion.h"
#include "uPropertiesPagesHost.h"
#include "uThemesUtils.h"
#include "uWindowInterfaces.h"

#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QVBoxLayout>

namespace N = PropertiesLinksNames;

namespace {

constexpr int LinkLeft = 10;
constexpr int LinkTop = 10;
// Distance between the tops of two rows. Row 2 starts at 2 * 24 + 10 = 58, and with a height of 19
// it ends 5 pixels before row 3 at 82.
constexpr int LinkStep = 24;
constexpr int LinkHeight = 19;

// Holds the current opener in a function-local static, built on first use. It is returned by
// reference so that SetLinkFileOpener can swap it in place.
TLinkFileOpener& FileOpener() {
    static TLinkFileOpener opener = [](const QString& fileName) {
        return OpenWithDefaultApplication({fileName});
    };
    return opener;
}

// The counterpart of FileOpener for web links, replaced through SetLinkUrlOpener.
TLinkUrlOpener& UrlOpener() {
    static TLinkUrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// Strips every closing slash but leaves a lone "/", so the root stays a path: "/a/b//" gives
// "/a/b" and "//" gives "/".
QString WithoutTrailingDelimiter(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// An empty name must give an empty folder, because QFileInfo would otherwise resolve it against
// the working directory. A file in the root gives "//", which WithoutTrailingDelimiter brings back
// to "/".
QString FolderOf(const QString& fileName) {
    if (fileName.isEmpty())
        return QString();
    return QFileInfo(fileName).absolutePath() + u'/';
}

// Turns the out parameter of DeCodeExtID into a return value, so that the hash can be passed
// straight into a lookup.
QString DecodedHash(const QString& value) {
    QString hash;
    DeCodeExtID(value, hash);
    return hash;
}

} // namespace

// A type number outside 0 to 6 gets the icon of type 0, so a row is never left without an icon
// index.
int LinkTypeIcon(int type) {
    switch (type) {
    case 0:
        return DB_IC_SLIDE_SHOW;
    case 1:
        return DB_IC_NOTES;
    case 2:
        return DB_IC_DESKTOP;
    case 3:
        return DB_IC_SHELL;
    case 4:
        return DB_IC_DIRECTORY;
    case 5:
        return DB_IC_TXTFILE;
    case 6:
        return DB_IC_LINK; // as the link editor lists it
    default:
        return DB_IC_SLIDE_SHOW;
    }
}

// Decides the row menu from plain facts, without touching a widget or the host; PmLinksPopup
// collects the facts and applies the answer.
TLinkMenuVisibility LinkMenuVisibility(const TLinkMenuFacts& facts) {
    TLinkMenuVisibility v;
    v.Change = !facts.EditorOpen && !facts.Busy;
    v.Delete = !facts.EditorOpen && !facts.Busy;
    // The ends of the list have nowhere to go: with Count 3, index 0 gets no Up, and index 2 gets
    // no Down because 2 < 2 fails.
    v.Up = facts.Index > 0 && !facts.Busy;
    v.Down = facts.Index < facts.Count - 1 && !facts.Busy;
    switch (facts.Type) {
    case 0:
    case 1:
    case 2:
        // These types open in the viewer, so Open depends on one being registered. The folder is
        // shown by the explorer and does not need it.
        v.Open = facts.ViewerRegistered;
        v.OpenFolder = true;
        break;
    case 3:
        v.Open = true;
        v.OpenFolder = true;
        break;
    case 4:
        v.OpenFolder = true;
        break;
    // Types 5 and 6, and unknown ones, have no file behind them, so Open is offered without a
    // folder.
    default:
        v.Open = true;
        break;
    }
    v.IDMenu = (facts.Type == 0 || facts.Type == 1) && !(facts.Tag & LinkTagDiffering);
    // Runs last because it overrides what the switch chose. Change and Delete keep their values,
    // so a differing link can still be edited or removed.
    if (facts.Tag & LinkTagDiffering)
        v.Open = v.OpenFolder = v.IDMenu = v.Up = v.Down = false;
    return v;
}

// Checks a link's text against the permitted schemes and hands the parsed address back in url. The
// parameter is written even when the answer is false, so callers must test the result before using
// it.
bool AllowedWebLink(const QString& value, QUrl& url) {
    const QString text = value.trimmed();
    url = QUrl(text, QUrl::StrictMode);
    // Text without a scheme, such as a bare host name, is completed as a browser's address box
    // would do it. An absolute path becomes a file URL here, which the scheme test below then
    // refuses.
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(text);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
                             scheme == QStringLiteral("mailto"));
}

// Used both while dragging and on the drop itself, so the cursor promises exactly what DropFiles
// will take: one file, in a mode that shows items.
bool AcceptsLinkDrop(TPropertyMode mode, const QStringList& files) {
    return (mode == TPropertyMode::Item || mode == TPropertyMode::Several) && files.size() == 1;
}

// Names alone decide what counts as a duplicate. If a link called "Original" is present, a second
// one is turned away even when its value differs, and the result is false.
bool AppendLinkOnce(TLinksInfo& links, const TLinkInfo& link) {
    for (const TLinkInfo& present : links)
        if (present.LinkName == link.LinkName)
            return false;
    links.append(link);
    return true;
}

// Returns the opener that was in place, so the caller can put it back afterwards.
TLinkFileOpener SetLinkFileOpener(TLinkFileOpener opener) {
    return std::exchange(FileOpener(), std::move(opener));
}

TLinkUrlOpener SetLinkUrlOpener(TLinkUrlOpener opener) {
    return std::exchange(UrlOpener(), std::move(opener));
}

// The page widget is the QObject parent and so deletes this object. CreateControls has to come
// first, since LoadLanguage sets texts on the actions it creates.
TPropertiesLinksPage::TPropertiesLinksPage(IPropertiesPagesHost& host, QWidget* page, QVBoxLayout* layout)
    : QObject(page), FHost(host) {
    CreateControls(page, layout);
    LoadLanguage();
}

// The editor's callbacks capture this object, so the editor is closed before the page goes away.
TPropertiesLinksPage::~TPropertiesLinksPage() {
    ReleaseEditor();
}

void TPropertiesLinksPage::CreateControls(QWidget* page, QVBoxLayout* layout) {
    FLinksScrollBox = new QScrollArea(page);
    FLinksScrollBox->setObjectName(N::LinksScrollBox);
    // ShowLinks sizes the content widget by hand, so the scroll area must not resize it.
    FLinksScrollBox->setWidgetResizable(false);
    FLinksContent = new QWidget();
    FLinksScrollBox->setWidget(FLinksContent);
    FLinksScrollBox->setAcceptDrops(true);
    FLinksScrollBox->viewport()->setAcceptDrops(true);
    // Drag events may arrive at the viewport or at the scroll box, so both are filtered;
    // eventFilter maps positions from whichever one it was.
    FLinksScrollBox->viewport()->installEventFilter(this);
    FLinksScrollBox->installEventFilter(this);
    FLinksScrollBox->viewport()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FLinksScrollBox->viewport(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) {
                // The popup method sets the entry's visibility first. If the entry is hidden, the
                // menu is not opened, as it would be empty.
                PmAddLinkPopup();
                if (FAddnewlink1->isVisible())
                    FPmAddLink->popup(FLinksScrollBox->viewport()->mapToGlobal(position));
            });
    FWlAddLink = new Zarvik::TWebLink(page);
    FWlAddLink->setObjectName(N::WlAddLink);
    // Its own "add" sign: the chain is a web link's icon in the list above.
    FWlAddLink->LoadFromResource(QStringLiteral("SERIES_EXPAND"));
    FWlAddLink->setFixedHeight(LinkHeight);
    connect(FWlAddLink, &Zarvik::TWebLink::OnClick, this, [this] { AddNewLinkClick(); });
    layout->addWidget(FLinksScrollBox, 1);
    layout->addSpacing(3);
    layout->addWidget(FWlAddLink);

    // The actions are created once, without text, and serve all rows. They read FMenuIndex when
    // triggered, not when connected.
    FPmLinks = new QMenu(page);
    FPmLinks->setObjectName(N::PmLinks);
    FOpen1 = FPmLinks->addAction(Icons().GetQIcon(DB_IC_SHELL), QString(), this,
                                 [this] { LinkClick(FMenuIndex); });
    FOpenFolder1 = FPmLinks->addAction(Icons().GetQIcon(DB_IC_DIRECTORY), QString(), this,
                                       [this] { OpenFolderClick(FMenuIndex); });
    FIDMenu = new QMenu(FPmLinks);
    FIDMenu1 = FPmLinks->addMenu(FIDMenu);
    FIDMenu1->setIcon(Icons().GetQIcon(DB_IC_NOTES));
    FUp1 = FPmLinks->addAction(Icons().GetQIcon(DB_IC_UP), QString(), this, [this] { UpClick(FMenuIndex); });
    FDown1 =
        FPmLinks->addAction(Icons().GetQIcon(DB_IC_DOWN), QString(), this, [this] { DownClick(FMenuIndex); });
    FChange1 = FPmLinks->addAction(Icons().GetQIcon(DB_IC_RENAME), QString(), this,
                                   [this] { ChangeClick(FMenuIndex); });
    FDelete1 = FPmLinks->addAction(Icons().GetQIcon(DB_IC_DELETE_INFO), QString(), this,
                                   [this] { DeleteClick(FMenuIndex); });
    FPmAddLink = new QMenu(page);
    FPmAddLink->setObjectName(N::PmAddLink);
    FAddnewlink1 =
        FPmAddLink->addAction(Icons().GetQIcon(DB_IC_LINK), QString(), this, [this] { AddNewLinkClick(); });
    FPmImageConnect = new QMenu(page);
    FPmImageConnect->setObjectName(N::PmImageConnect);
    FAddImThLink1 = FPmImageConnect->addAction(QString(), this, [this] { AddImThLink1Click(); });
    FAddOriginalImTh1 = FPmImageConnect->addAction(QString(), this, [this] { AddOriginalImTh1Click(); });
    FAddImThProcessing1 = FPmImageConnect->addAction(
        QString(), this, [this] { AddImThProcessingImageAndAddOriginalToProcessingPhoto1Click(); });
    FAddOriginalImThAndProcessing1 = FPmImageConnect->addAction(
        QString(), this, [this] { AddOriginalImThAndAddProcessngToOriginalImTh1Click(); });
    FPmImageConnect->addSeparator();
    // Has no handler: choosing it just closes the menu and leaves the links as they are.
    FCancel1 = FPmImageConnect->addAction(QString());
    connect(FPmImageConnect, &QMenu::aboutToShow, this, [this] { PmImageConnectPopup(); });
}

void TPropertiesLinksPage::LoadLanguage() {
    const TDBForm& form = FHost.PagesForm();
    FAddnewlink1->setText(form.L(QStringLiteral("Add link")));
    FWlAddLink->SetText(form.L(QStringLiteral("Add link")));
    FOpen1->setText(form.L(QStringLiteral("Open")));
    FOpenFolder1->setText(form.L(QStringLiteral("Open folder")));
    FUp1->setText(form.L(QStringLiteral("Move up")));
    FDown1->setText(form.L(QStringLiteral("Move down")));
    FChange1->setText(form.L(QStringLiteral("Change")));
    FDelete1->setText(form.L(QStringLiteral("Delete")));
    FCancel1->setText(form.L(QStringLiteral("Cancel")));
    FAddImThLink1->setText(form.L(QStringLiteral("Connect this photo with processed")));
    FAddOriginalImTh1->setText(form.L(QStringLiteral("Connect this photo with original")));
    FAddImThProcessing1->setText(
        form.L(QStringLiteral("Connect this photo with processed (Add link to this photo to processed)")));
    FAddOriginalImThAndProcessing1->setText(
        form.L(QStringLiteral("Connect this photo with original (Add link to this photo to original)")));
}

// Rebuilds all rows from the host's list. It must run after every change of that list, because
// each row keeps its position by value and would otherwise act on the wrong link.
void TPropertiesLinksPage::ShowLinks() {
    for (Zarvik::TWebLink* link : FLinks)
        delete link;
    FLinks.clear();
    const TLinksInfo& links = FHost.EditedLinks();
    // With a viewport 300 wide, a row gets 290 and the content below 290 + 10 = 300, so no
    // horizontal scrolling is needed.
    const int width = std::max(0, FLinksScrollBox->viewport()->width() - LinkLeft);
    const TColor text = Theme().GetPanelFontColor();
    const TColor dimmed = MixColors(text, Theme().GetPanelColor());
    for (int j = 0; j < links.size(); ++j) {
        auto* link = new Zarvik::TWebLink(FLinksContent);
        link->setGeometry(LinkLeft, j * LinkStep + LinkTop, width, LinkHeight);
        // Links tagged as differing are drawn in a colour mixed towards the panel's, which sets
        // them apart from the others.
        link->SetFontColor((links[j].Tag & LinkTagDiffering) ? dimmed : text);
        link->SetText(links[j].LinkName);
        link->setProperty("Tag", j);
        link->SetImageList(&Icons().ImageList());
        link->SetImageIndex(LinkTypeIcon(links[j].LinkType));
        link->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(link, &Zarvik::TWebLink::OnClick, this, [this, j] { LinkClick(j); });
        connect(link, &QWidget::customContextMenuRequested, this, [this, j, link](const QPoint& position) {
            PmLinksPopup(j)->popup(link->mapToGlobal(position));
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        link->show();
        FLinks << link;
    }
    // Three links give a height of 3 * 24 + 10 = 82. The width is kept at 1 or more even when the
    // viewport has none.
    FLinksContent->resize(std::max(width + LinkLeft, 1), int(links.size()) * LinkStep + LinkTop);
    // Reordering, deleting, editing and dropping all end in this method, so the host learns of the
    // change from this one call.
    FHost.PagesTrackChanges();
}

// Finds the file behind a link of type 0 or 1; callers must not pass other types, since anything
// but 0 is read as a coded hash. The result is empty without a collection or, for a hash, when no
// record matches.
QString TPropertiesLinksPage::RecordFileOfLink(const TLinkInfo& link) {
    const std::shared_ptr<IDBContext> context = FHost.PagesContext();
    if (!context)
        return QString();
    // The value is a record ID written as text. Text that is not a number becomes 0.
    if (link.LinkType == 0)
        return context->MediaRepository()->FindFileNameByID(link.LinkValue.trimmed().toInt());
    TMediaInfo info;
    FindRecordsWithSameHash(*context, DecodedHash(link.LinkValue), info);
    // Several records can share a hash; the first file name is taken.
    return info.SameCount > 0 && !info.SameFileNames.isEmpty() ? info.SameFileNames.first() : QString();
}

// Does nothing for an empty name or when no viewer is registered. Exceptions from the viewer end
// in the log, so a click cannot bring down the window.
void TPropertiesLinksPage::ShowInViewer(const QString& fileName) {
    if (fileName.isEmpty() || !FormInterfaces().IsRegistered<IViewerForm>())
        return;
    try {
        if (const std::shared_ptr<IViewerForm> viewer = ViewerForm()) {
            viewer->ShowImage(&FHost.PagesForm(), fileName);
            viewer->Show();
            viewer->RestoreFromMinimized();
        }
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

// Opens a new explorer window. An empty folder or file is simply not passed on, so the window then
// keeps its own starting state.
void TPropertiesLinksPage::OpenExplorer(const QString& folder, const QString& fileToSelect) {
    const std::shared_ptr<IExplorerManager> manager = ExplorerManager();
    if (!manager)
        return;
    const std::shared_ptr<IExplorerForm> explorer = manager->NewExplorer(false);
    if (!explorer)
        return;
    // Set before the path, so the file to select is already known when the folder is assigned.
    if (!fileToSelect.isEmpty())
        explorer->SetFileToSelect(fileToSelect);
    if (!folder.isEmpty())
        explorer->SetPath(folder);
    explorer->Show();
}

void TPropertiesLinksPage::WarnFolderMissing(const QString& folder) {
    const TDBForm& form = FHost.PagesForm();
    ShowMessageBoxDB(&FHost.PagesForm(),
                     FormatStrings(form.L(QStringLiteral("Directory \"%s\" not found!")), {folder}),
                     form.L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
}

// Tests and warns in one step, so callers can write it as a condition. A directory of that name
// does not count as a file.
bool TPropertiesLinksPage::FileThere(const QString& fileName) {
    if (QFileInfo(fileName).isFile())
        return true;
    const TDBForm& form = FHost.PagesForm();
    ShowMessageBoxDB(&FHost.PagesForm(),
                     FormatStrings(form.L(QStringLiteral("File \"%s\" not found!")), {fileName}),
                     form.L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
    return false;
}

void TPropertiesLinksPage::LinkClick(int index) {
    const TLinksInfo& links = FHost.EditedLinks();
    if (index < 0 || index >= links.size())
        return;
    // A copy, so the steps below do not depend on the host's list staying unchanged while a
    // message or another window is shown.
    const TLinkInfo link = links[index];
    // A missing target is named here: the viewer and the desktop's opener would show nothing of it.
    switch (link.LinkType) {
    case 0:
    case 1: {
        const QString file = RecordFileOfLink(link);
        // The empty test comes first: without a record there is no name to put in the warning, and
        // the click has no effect.
        if (!file.isEmpty() && FileThere(file))
            ShowInViewer(file);
        break;
    }
    case 2:
        if (FileThere(link.LinkValue))
            ShowInViewer(link.LinkValue);
        break;
    case 3:
        // The order matters: the opener runs only once the file is known to exist, and its failure
        // is logged rather than shown.
        if (FileThere(link.LinkValue) && !FileOpener()(link.LinkValue))
            EventLog(QStringLiteral("Link: \"%1\" was not opened").arg(link.LinkValue));
        break;
    case 4: {
        const QString folder = WithoutTrailingDelimiter(link.LinkValue);
        // An empty folder skips the check and opens the explorer without a path.
        if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
            WarnFolderMissing(folder);
            return;
        }
        OpenExplorer(folder, QString());
        break;
    }
    case 5: {
        // The hint is attached to the row's widget. FLinks is a separate list from the links, so
        // its own size is checked.
        QWidget* control = index < FLinks.size() ? FLinks[index] : nullptr;
        DoHelpHint(link.LinkName, link.LinkValue, QCursor::pos(), control);
        break;
    }
    case 6: {
        QUrl url;
        // Only the permitted schemes reach the opener; other text is logged and goes no further.
        if (!AllowedWebLink(link.LinkValue, url)) {
            EventLog(QStringLiteral("Link: refused to open \"%1\"").arg(link.LinkValue));
            return;
        }
        UrlOpener()(url);
        break;
    }
    default:
        break;
    }
}

// Finds the folder by link type and opens it with the file selected. For type 4 the value is the
// folder itself and nothing is selected; types without a folder return early.
void TPropertiesLinksPage::OpenFolderClick(int index) {
    const TLinksInfo& links = FHost.EditedLinks();
    if (index < 0 || index >= links.size())
        return;
    const TLinkInfo link = links[index];
    QString file;
    QString folder;
    switch (link.LinkType) {
    case 0:
    case 1:
        file = RecordFileOfLink(link);
        folder = FolderOf(file);
        break;
    case 2:
    case 3:
        file = link.LinkValue;
        folder = FolderOf(file);
        break;
    case 4:
        folder = link.LinkValue;
        break;
    default:
        return;
    }
    const QString bare = WithoutTrailingDelimiter(folder);
    if (!bare.isEmpty() && !QFileInfo(bare).isDir()) {
        WarnFolderMissing(bare);
        return;
    }
    OpenExplorer(bare, file);
}

// The range is checked again here although the menu hides the entry at the top, because the index
// was stored when the menu opened.
void TPropertiesLinksPage::UpClick(int index) {
    TLinksInfo& links = FHost.EditedLinks();
    if (index <= 0 || index >= links.size())
        return;
    links.swapItemsAt(index, index - 1);
    ShowLinks();
}

void TPropertiesLinksPage::DownClick(int index) {
    TLinksInfo& links = FHost.EditedLinks();
    if (index < 0 || index >= links.size() - 1)
        return;
    links.swapItemsAt(index, index + 1);
    ShowLinks();
}

void TPropertiesLinksPage::ChangeClick(int index) {
    const TLinksInfo& links = FHost.EditedLinks();
    if (FEditor || index < 0 || index >= links.size())
        return;
    // The tags go on a copy, so the host's list is not marked. The editor gets all links and finds
    // the one to change by LinkTagEditing.
    TLinksInfo marked = links;
    for (int i = 0; i < marked.size(); ++i) {
        marked[i].Tag |= LinkTagCommon;
        if (i == index)
            marked[i].Tag |= LinkTagEditing;
    }
    FEditor = CreateEditLinkForm(
        false, marked,
        [this](QObject*, const TLinkInfo& link, int at, int action) { LinkEditorDone(link, at, action); },
        [this](QObject*) { LinkEditorClosed(); });
}

void TPropertiesLinksPage::DeleteClick(int index) {
    DeleteLinkAtPos(FHost.EditedLinks(), index);
    ShowLinks();
}

void TPropertiesLinksPage::PmAddLinkPopup() {
    FAddnewlink1->setVisible(!FEditor && !FHost.PagesBusy());
}

// The label under the list calls this directly, without passing PmAddLinkPopup, so the same
// conditions are tested again.
void TPropertiesLinksPage::AddNewLinkClick() {
    // One editor per window.
    if (FEditor || FHost.PagesBusy())
        return;
    FEditor = CreateEditLinkForm(
        true, FHost.EditedLinks(),
        [this](QObject*, const TLinkInfo& link, int at, int action) { LinkEditorDone(link, at, action); },
        [this](QObject*) { LinkEditorClosed(); });
}

// Called by the editor with its result. A replacement whose index no longer fits the list is
// dropped; the rows are redrawn in either case.
void TPropertiesLinksPage::LinkEditorDone(const TLinkInfo& link, int index, int action) {
    TLinksInfo& links = FHost.EditedLinks();
    if (action == LinkActionAdd)
        links.append(link);
    else if (action == LinkActionReplace && index >= 0 && index < links.size())
        links[index] = link;
    ShowLinks();
    Refocus();
}

void TPropertiesLinksPage::LinkEditorClosed() {
    FEditor = nullptr;
}

// FEditor is cleared before closing, so a LinkEditorClosed call made during the close finds
// nothing left to do. The QPointer covers an editor that is already deleted.
void TPropertiesLinksPage::ReleaseEditor() {
    QPointer<TFormEditLink> editor = FEditor;
    FEditor = nullptr;
    if (editor)
        editor->close();
}

// Prepares the shared menu for one row and returns it unopened. For an index outside the list it
// returns the menu as it was last set; the handlers check the stored index themselves.
QMenu* TPropertiesLinksPage::PmLinksPopup(int index) {
    FMenuIndex = index;
    const TLinksInfo& links = FHost.EditedLinks();
    if (index < 0 || index >= links.size())
        return FPmLinks;
    const TLinkInfo& link = links[index];
    TLinkMenuFacts facts;
    facts.Type = link.LinkType;
    facts.Tag = link.Tag;
    facts.Index = index;
    facts.Count = int(links.size());
    facts.EditorOpen = FEditor != nullptr;
    facts.Busy = FHost.PagesBusy();
    facts.ViewerRegistered = FormInterfaces().IsRegistered<IViewerForm>();
    const TLinkMenuVisibility v = LinkMenuVisibility(facts);
    FOpen1->setVisible(v.Open);
    FOpenFolder1->setVisible(v.OpenFolder);
    FUp1->setVisible(v.Up);
    FDown1->setVisible(v.Down);
    FChange1->setVisible(v.Change);
    FDelete1->setVisible(v.Delete);
    // The submenu belongs to the previously clicked row, so it is emptied and hidden before it is
    // decided whether this row has one.
    FIDMenu->clear();
    FIDMenu1->setVisible(false);
    const std::shared_ptr<IDBContext> context = FHost.PagesContext();
    if (v.IDMenu && context) {
        const TDBForm& form = FHost.PagesForm();
        std::unique_ptr<TMediaItemCollection> items;
        qint32 id = 0;
        if (link.LinkType == 0) {
            id = link.LinkValue.trimmed().toInt();
            items = context->MediaRepository()->LoadItemCollectionByID(id);
        } else {
            // Type 1, as v.IDMenu excludes the rest. The ID for the caption comes from the first
            // matching record, or is 0 when there is none.
            items = context->MediaRepository()->GetItemsWithSameHash(DecodedHash(link.LinkValue));
            id = items && items->Count() > 0 ? items->Items(0).ID : 0;
        }
        FIDMenu1->setText(FormatIntegers(form.L(QStringLiteral("Collection Item [%d]")), {id}));
        FIDMenu1->setVisible(true);
        if (items && items->Count() > 0)
            DBPopupMenu().FillMenu(&FHost.PagesForm(), FIDMenu, *items);
    }
    return FPmLinks;
}

// Opening the menu does not wait for a choice, so the files are stored for its handlers. True
// means the drop was taken, even if the user then cancels.
bool TPropertiesLinksPage::DropFiles(const QStringList& files, const QPoint& globalPosition) {
    if (!AcceptsLinkDrop(FHost.PagesMode(), files))
        return false;
    FHost.PagesForm().activateWindow();
    FDroppedFiles = files;
    FPmImageConnect->popup(globalPosition);
    return true;
}

// The two-way entries write a link back to the photo shown here, which needs exactly one item, so
// they are hidden in other modes.
void TPropertiesLinksPage::PmImageConnectPopup() {
    const bool item = FHost.PagesMode() == TPropertyMode::Item;
    FAddImThProcessing1->setVisible(item);
    FAddOriginalImThAndProcessing1->setVisible(item);
}

// Builds a link of type 1, which identifies the dropped photo by its coded hash and not by its
// path.
TLinkInfo TPropertiesLinksPage::DroppedLink(const QString& name) {
    TLinkInfo link;
    link.LinkType = 1;
    link.LinkName = name;
    const std::shared_ptr<IDBContext> context = FHost.PagesContext();
    if (FDroppedFiles.isEmpty() || !context)
        return link;
    TMediaItem item;
    item.FileName = FDroppedFiles.first();
    context->MediaRepository()->ReadItemInfo(item, false);
    QString hash = item.ImageHash;
    // The collection gave no hash for this file, so it is obtained from the file's media
    // information instead.
    if (hash.isEmpty()) {
        TMediaInfo info;
        GetMediaInfoForFile(*context, FDroppedFiles.first(), true, info);
        hash = info.Hash;
    }
    CodeExtID(hash, link.LinkValue);
    return link;
}

// Stores a link to this window's first item in the dropped file's record. Unlike the edited list,
// this goes to the collection at once. It does nothing unless the dropped file has a record with a
// positive ID.
void TPropertiesLinksPage::WriteBackLink(const QString& name) {
    const std::shared_ptr<IDBContext> context = FHost.PagesContext();
    const TMediaItemCollection& own = FHost.PagesItems();
    if (FDroppedFiles.isEmpty() || !context || own.Count() == 0)
        return;
    TMediaItem dropped;
    dropped.FileName = FDroppedFiles.first();
    if (!context->MediaRepository()->ReadItemInfo(dropped, false) || dropped.ID <= 0)
        return;
    TLinkInfo back;
    back.LinkType = 1;
    back.LinkName = name;
    CodeExtID(own.Items(0).ImageHash, back.LinkValue);
    QString text;
    CodeLinksInfo({back}, text);
    // Starts from the links the record already has, so that the new one is merged into them before
    // the update.
    QString links = dropped.Links;
    ReplaceLinks(QString(), text, links);
    context->MediaRepository()->UpdateLinks(dropped.ID, links);
}

// Common path of the four connect entries; an empty backName means a link in one direction. The
// link on this side is added first, so it stays in the list if writing the other one throws.
void TPropertiesLinksPage::ConnectDropped(const QString& name, const QString& backName) {
    try {
        AppendLinkOnce(FHost.EditedLinks(), DroppedLink(name));
        if (!backName.isEmpty())
            WriteBackLink(backName);
    } catch (const std::exception& e) {
        EventLogException(e);
        ShowMessageBoxDB(&FHost.PagesForm(), ExceptionMessage(e),
                         FHost.PagesForm().L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
    }
    ShowLinks();
    Refocus();
}

void TPropertiesLinksPage::AddImThLink1Click() {
    ConnectDropped(FHost.PagesForm().L(QStringLiteral("Processing")), QString());
}

void TPropertiesLinksPage::AddOriginalImTh1Click() {
    ConnectDropped(FHost.PagesForm().L(QStringLiteral("Original")), QString());
}

// The names are seen from each side: this item gets a link called "Processing" to the dropped
// photo, and that photo gets one called "Original" back.
void TPropertiesLinksPage::AddImThProcessingImageAndAddOriginalToProcessingPhoto1Click() {
    ConnectDropped(FHost.PagesForm().L(QStringLiteral("Processing")),
                   FHost.PagesForm().L(QStringLiteral("Original")));
}

void TPropertiesLinksPage::AddOriginalImThAndAddProcessngToOriginalImTh1Click() {
    ConnectDropped(FHost.PagesForm().L(QStringLiteral("Original")),
                   FHost.PagesForm().L(QStringLiteral("Processing")));
}

void TPropertiesLinksPage::Refocus() {
    FHost.PagesForm().activateWindow();
}

bool TPropertiesLinksPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FLinksScrollBox || watched == FLinksScrollBox->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Drag enter and drag move events both derive from QDropEvent, so one cast serves the
            // two.
            auto* drag = static_cast<QDropEvent*>(event);
            if (AcceptsLinkDrop(FHost.PagesMode(), DroppedLocalFiles(drag->mimeData()))) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QWidget* target = static_cast<QWidget*>(watched);
            // The drop position is relative to the widget that received it, and the menu needs
            // screen coordinates.
            if (DropFiles(DroppedLocalFiles(drop->mimeData()),
                          target->mapToGlobal(drop->position().toPoint()))) {
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    // Events that were not taken, including drops that were refused, continue on their normal way.
    return QObject::eventFilter(watched, event);
}
