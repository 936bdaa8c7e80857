/*
 * Runs the collections menu and the collection panel of an explorer window. FillCollectionsMenu
 * reads the registered collections and rebuilds list, images and menu entries together, so an
 * entry's index points into FCollectionList until the next fill. It also keeps a copy of the
 * current collection's entry in FCollectionInfo, from which LoadPanel fills the panel. The panel
 * is made later by a timer, and until then LoadPanel does nothing. Choosing an entry calls the
 * handler given to SetSwitchHandler; until there is one, the collection entries are disabled.
 */
#include "uExplorerCollections.h"

#include "uBitmapUtils.h"
#include "uControlHelpers.h"
#include "uDBEntities.h"
#include "uDBIcons.h"
#include "uDatabaseInfoControl.h"
#include "uExplorerToolBars.h"
#include "uFileAssociations.h"
#include "uFormInterfaces.h"
#include "uIconUtils.h"
#include "uLinkListEditorDatabases.h"
#include "uLogger.h"
#include "uPictureSelect.h"
#include "uProgramInfo.h"
#include "uRuntime.h"
#include "uSettingsRepository.h"
#include "uThreadForm.h"
#include "uWindowInterfaces.h"

#include <QEvent>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

namespace {

const QString ProgramIconResource = QStringLiteral("MAINICON");
const char* const EntryTagProperty = "Tag";
const char* const ImageIndexProperty = "ImageIndex";

// "<file>,<index>" gives the file; a text without such a comma is the file itself.
QString LocationFile(const QString& location) {
    // The last comma counts, so a comma in the file name survives when an index follows:
    // "a,b.ico,0" gives "a,b.ico". A comma at the very start is not taken as a separator.
    const qsizetype comma = location.lastIndexOf(u',');
    return comma > 0 ? location.left(comma) : location;
}

} // namespace

TExplorerCollectionSwitcher::TExplorerCollectionSwitcher(TThreadForm& window, TExplorerToolBars& bars,
                                                         std::function<std::shared_ptr<IDBContext>()> context,
                                                         TFormInterfaces& registry)
    : QObject(&window), FWindow(window), FBars(bars), FContext(std::move(context)), FRegistry(registry) {
    FPmDBList = bars.Menu(QStringLiteral("PmDBList"));
    FTmrStartDatabases = new QTimer(this);
    FTmrStartDatabases->setObjectName(QStringLiteral("TmrStartDatabases"));
    FTmrStartDatabases->setInterval(StartDatabasesMs);
    connect(FTmrStartDatabases, &QTimer::timeout, this, &TExplorerCollectionSwitcher::TmrStartDatabasesTimer);
    FTmrStartDatabases->start();
    CollectionEvents().Subscribe(this,
                                 TDBEventHandler(this, &TExplorerCollectionSwitcher::CollectionChanged));
}

TExplorerCollectionSwitcher::~TExplorerCollectionSwitcher() {
    CollectionEvents().Unsubscribe(this,
                                   TDBEventHandler(this, &TExplorerCollectionSwitcher::CollectionChanged));
}

void TExplorerCollectionSwitcher::CollectionChanged(QObject*, int, const TChangedFields& params,
                                                    const TEventValues&) {
    if (params.Contains(cfCollection))
        FillCollectionsMenu();
}

// From here on a collection event no longer refills the menu by itself; whoever calls this must
// call FillCollectionsMenu instead.
void TExplorerCollectionSwitcher::LeaveRefillToWindow() {
    CollectionEvents().Unsubscribe(this,
                                   TDBEventHandler(this, &TExplorerCollectionSwitcher::CollectionChanged));
}

TDatabaseInfoControl* TExplorerCollectionSwitcher::CollectionPanel() const {
    return FPanel.data();
}

// Updates the entries already in the menu; later ones take their state during the fill. The edit
// entry is left out because it depends on the registered dialog, not on the handler.
void TExplorerCollectionSwitcher::SetSwitchHandler(std::function<void(int)> handler) {
    FSwitch = std::move(handler);
    for (QAction* action : FPmDBList->actions())
        if (!action->isSeparator() && action->objectName() != EditEntryName)
            action->setEnabled(static_cast<bool>(FSwitch));
}

// Tries the program's own file first, whatever the icon index, then an icon location, then a
// picture file recognized by its suffix. A picture is scaled and centred to the square size of the
// image list. Whatever fails to load ends with the program's icon.
QImage TExplorerCollectionSwitcher::EntryIcon(const QString& icon) const {
    const int size = FImDBList.Width();
    QImage image;
    if (LocationFile(icon) == GetProgramFilePath()) {
        image = LoadIconFromResourceEx(ProgramIconResource, SnapIconSize(size));
    } else if (IsValidIconLocation(icon)) {
        image = LoadIconFromLocation(icon, false);
    } else if (TFileAssociations::Instance().GetGraphicClass(u'.' + QFileInfo(icon).suffix()).CanCreate()) {
        image = LoadPictureThumbnail(icon, size, size);
        if (!image.isNull())
            CenterBitmap24To32(image, size);
    }
    if (image.isNull()) {
        // A collection without an icon of its own simply shows the program's.
        if (!icon.isEmpty())
            EventLog(QStringLiteral("Collection icon could not be loaded: ") + icon);
        image = LoadIconFromResourceEx(ProgramIconResource, SnapIconSize(size));
    }
    return image;
}

void TExplorerCollectionSwitcher::FillCollectionsMenu() {
    // The old mark must go before the list is read: if no entry matches the current collection,
    // the empty FCollectionInfo is what leads to the registration at the end.
    FCollectionInfo.reset();
    FCollectionList.clear();
    TDBManager::ReadUserCollections(FCollectionList);
    FImDBList.Clear();
    FPmDBList->clear();
    FPmDBList->setDefaultAction(nullptr);

    const std::shared_ptr<IDBContext> context = FContext ? FContext() : nullptr;
    const QString current = context ? context->FileName() : QString();
    for (size_t i = 0; i < FCollectionList.size(); ++i) {
        const TDatabaseInfo& info = *FCollectionList[i];
        const int index = static_cast<int>(i);
        auto* action = new QAction(info.Title, FPmDBList);
        action->setObjectName(QStringLiteral("MiCollection%1").arg(index));
        action->setProperty(EntryTagProperty, index);
        // Taken before the image is added, the number of images is the index the new one will get:
        // with two images present the third entry gets 2.
        action->setProperty(ImageIndexProperty, FImDBList.Count());
        FImDBList.Add(EntryIcon(info.Icon));
        action->setIcon(QPixmap::fromImage(FImDBList.Image(FImDBList.Count() - 1)));
        action->setEnabled(static_cast<bool>(FSwitch));
        // The handler is looked up at the click, so one replaced after the fill takes effect
        // without building the menu again.
        connect(action, &QAction::triggered, this, [this, index] {
            if (FSwitch)
                FSwitch(index);
        });
        if (!current.isEmpty() && info.Path == current) {
            FPmDBList->setDefaultAction(action);
            // A copy of its own, so the mark stays valid when an edit replaces FCollectionList.
            // The cast relies on an entry's clone being of the same class.
            FCollectionInfo.reset(static_cast<TDatabaseInfo*>(info.Clone().release()));
        }
        FPmDBList->addAction(action);
    }

    // The edit entry appears only when the current collection was found among the registered ones.
    if (FCollectionInfo) {
        FPmDBList->addSeparator();
        auto* edit = new QAction(FWindow.L(QStringLiteral("Edit")), FPmDBList);
        edit->setObjectName(EditEntryName);
        edit->setProperty(ImageIndexProperty, FImDBList.Count());
        FImDBList.Add(Icons().GetIconByIndex(DB_IC_RENAME));
        edit->setIcon(QPixmap::fromImage(FImDBList.Image(FImDBList.Count() - 1)));
        edit->setEnabled(FRegistry.IsRegistered<ILinkItemSelectForm>());
        connect(edit, &QAction::triggered, this, &TExplorerCollectionSwitcher::EditDatabasesClick);
        FPmDBList->addAction(edit);
        LoadPanel();
        return;
    }
    if (!context)
        return;
    // The current collection is not registered: it is, now; the menu shows it from the next fill.
    const std::unique_ptr<TSettings> settings = context->SettingsRepository()->Get();
    // The name in the collection's settings wins; without one the file name loses only its last
    // suffix, so "holiday.old.db" becomes "holiday.old".
    QString title = settings ? settings->Name : QString();
    if (title.isEmpty())
        title = QFileInfo(current).completeBaseName();
    FCollectionList.push_back(
        std::make_unique<TDatabaseInfo>(title, current, GetProgramFilePath() + QStringLiteral(",0"),
                                        settings ? settings->Description : QString(), 0));
    TDBManager::WriteCollectionList(FCollectionList);
    LoadPanel();
}

void TExplorerCollectionSwitcher::LoadPanel() {
    // Before the panel is made its timer loads it.
    if (!FPanel)
        return;
    // A collection registered by the last fill has no mark yet; the panel shows its entry all the same.
    const TDatabaseInfo* info = FCollectionInfo.get();
    const std::shared_ptr<IDBContext> context = FContext ? FContext() : nullptr;
    // The loop runs only without a mark and with an open context, and ends at the first entry with
    // the context's path. If nothing is found, the panel keeps what it shows.
    for (size_t i = 0; !info && context && i < FCollectionList.size(); ++i)
        if (FCollectionList[i]->Path == context->FileName())
            info = FCollectionList[i].get();
    if (info)
        FPanel->LoadControl(*info);
}

void TExplorerCollectionSwitcher::TmrStartDatabasesTimer() {
    // The timer repeats by nature; stopping it here makes this a single run after the start.
    FTmrStartDatabases->stop();
    // The portable copy shows no collection panel.
    if (FolderView() || FPanel)
        return;
    QWidget* topMenu = FBars.ToolBarMain()->parentWidget();
    FPanel = new TDatabaseInfoControl(topMenu, &FWindow);
    FPanel->setObjectName(PanelName);
    // The panel sizes itself to its contents: it sits at the bar's right end outside the layout.
    FPanel->resize(FPanel->width(), topMenu->height());
    // Both are watched: a new bar size moves the right edge, and a new panel width changes where
    // the panel has to begin.
    topMenu->installEventFilter(this);
    FPanel->installEventFilter(this);
    // Loaded before it is placed, because the contents decide the width that PlacePanel reckons
    // with.
    LoadPanel();
    connect(FPanel, &TDatabaseInfoControl::OnClick, this, [this](QObject*) { TbDatabaseClick(); });
    PlacePanel();
    FPanel->show();
    FBars.SetCollectionPanel(FPanel);
}

void TExplorerCollectionSwitcher::PlacePanel() {
    if (!FPanel)
        return;
    QWidget* topMenu = FPanel->parentWidget();
    // Right-aligned by hand: in a bar 1000 wide a panel of 180 starts at 820. It is raised so that
    // the bar's other widgets do not cover it.
    FPanel->move(topMenu->width() - FPanel->width(), 0);
    FPanel->raise();
}

// PlacePanel only moves the panel, so handling its resize does not cause another one. When the bar
// changes height, the panel follows, and that resize comes back through the first branch. The
// event is always passed on to the base class.
bool TExplorerCollectionSwitcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && FPanel) {
        if (watched == FPanel.data()) {
            PlacePanel();
            FBars.PnTopMenuResize();
        } else if (watched == FPanel->parentWidget()) {
            if (FPanel->height() != FPanel->parentWidget()->height())
                FPanel->resize(FPanel->width(), FPanel->parentWidget()->height());
            PlacePanel();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TExplorerCollectionSwitcher::TbDatabaseClick() {
    if (!FPanel)
        return;
    FPmDBList->popup(GetControlBottomLeftOnScreen(FPanel));
}

void TExplorerCollectionSwitcher::EditDatabasesClick() {
    if (!FRegistry.IsRegistered<ILinkItemSelectForm>())
        return;
    // The dialog edits copies: a cancelled edit leaves the list as it was.
    TDataObjectList data;
    for (const auto& info : FCollectionList)
        data.push_back(info->Clone());
    const auto editor = std::make_shared<TLinkListEditorDatabases>(&FWindow, FRegistry);
    if (!LinkItemSelectForm(FRegistry)->Execute(
            EditDialogWidth, FWindow.L(QStringLiteral("List of collections")), editor, data))
        return;
    TDatabaseInfoList edited;
    // Ownership moves one object at a time: the cast is checked first, then the object is released
    // and taken over by the new list. An object of another class stays in data and is freed with
    // it.
    for (auto& object : data)
        if (auto* info = dynamic_cast<TDatabaseInfo*>(object.get())) {
            object.release();
            edited.emplace_back(info);
        }
    FCollectionList = std::move(edited);
    TDBManager::WriteCollectionList(FCollectionList);
}
