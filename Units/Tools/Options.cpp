/*
 * Builds the options window and moves settings between its controls and the stores behind them.
 * PasswordSettingsFormCreate makes the pages in tab order, but a page gets its values from
 * LoadPage when it is first shown. The table-driven pages share F->Table, keyed by object name,
 * which LoadTablePage fills and SaveTablePage reads back; the players page works on FMedia, whose
 * order matches its list. Ok writes the loaded table pages and the players, so an unopened page
 * keeps its stored values, while styles and file associations are written by their own buttons.
 * Long work runs on threads that return to the GUI thread to touch controls.
 */
#include "Options.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.SaveWindowPos.h"
#include "Zarvik.Controls.ShellNotification.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uAssociatedIcons.h"
#include "uDBIcons.h"
#include "uDesktopApplications.h"
#include "uDirectoryTrees.h"
#include "uEncryptionOptions.h"
#include "uExplorerFolderImages.h"
#include "uExplorerManager.h"
#include "uFileAssociations.h"
#include "uFormCollection.h"
#include "uFormManager.h"
#include "uICCProfiles.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uMessageBoxDB.h"
#include "uProgramInfo.h"
#include "uProgramStatistics.h"
#include "uRuntime.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uSiteLinks.h"
#include "uSpecialFolders.h"
#include "uThemesUtils.h"
#include "uThreadTask.h"
#include "uTranslate.h"
#include "uVideoPlayers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// StandardStyleText, StandardPreviewText and NoIccProfileText go through L() where they are shown,
// so they have to stay the English texts that the translations are looked up by.
const QString StandardStyleText = QStringLiteral("Windows style (standard)");
const QString StandardPreviewText = QStringLiteral("Standard windows theme (preview isn't available)");
const QString StylesFolderName = QStringLiteral("Styles");
const QString BuiltInStylesFolder = QStringLiteral(":/Styles");
// ApplyStyle writes the chosen style under this section and key, and FillStylesList reads it back
// to select the row.
const QString StyleSectionName = QStringLiteral("Style");
const QString StyleKeyName = QStringLiteral("FileName");
// Used while no style has been stored. It is a bare file name, whereas ApplyStyle stores the Path
// of the list entry, so the lookup of the selected row is given either form.
const QString DefaultStyleName = QStringLiteral("LumoriaDark.qss");
const QString NoPrevVersionSwitch = QStringLiteral("/NoPrevVersion");
const QString FaceCacheFolder = QStringLiteral("/CVCache/Face/");
const QString EveryExtension = QStringLiteral("||");
const QString NoIccProfileText = QStringLiteral("Don't use ICC profile");
// The file dialogs read "*.*" as every file, programs without an extension included.
const QString AllFilesFilter = QStringLiteral("All Files (*.*)|*.*");
constexpr int PlainFileIcon = 80;
constexpr int PlayerItemHeight = 18;
constexpr int PreviewWidth = 300;
constexpr int PreviewHeight = 200;

// The icon name of the desktop entry that starts the player ("" for none). Reads the application
// folders: any thread.
QString PlayerIconName(const QString& player) {
    // An association without a player has an empty path, and there is no program to look for in
    // the application folders.
    if (player.isEmpty())
        return QString();
    const std::optional<TDesktopEntry> entry = TDesktopApplications().EntryOfProgram(player);
    return entry ? entry->Icon : QString();
}

// An entry's icon: a picture file or a name of the icon theme; null when neither gives one. GUI thread.
QIcon DesktopIcon(const QString& name) {
    if (name.isEmpty())
        return QIcon();
    // A desktop entry may name its icon in two ways: "/usr/share/pixmaps/player.png" is read as a
    // picture file, while "player" is looked up in the icon theme. A picture that cannot be read
    // gives a null icon, which the callers replace by the plain file icon.
    if (QDir::isAbsolutePath(name)) {
        const QImage picture(name);
        return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
    }
    return QIcon::fromTheme(name);
}

// The choices naming a player, in the order a stored path is matched against them; each with its
// player's path ("" where it is not found).
std::vector<std::pair<QString, QString>> NamedPlayers() {
    return {{OptionsNames::InternalPlayer, GetPlayerInternalPath()},
            {OptionsNames::VlcPlayer, GetVlcPlayerPath()},
            {OptionsNames::KMPlayer, GetKMPlayerPath()},
            {OptionsNames::CodecPackPlayer, GetCodecPackPlayerPath()},
            {OptionsNames::WindowsMediaPlayer, GetWindowsMediaPlayerPath()}};
}

// The player an added file or extension gets: the desktop's default one, the shipped player for a
// video or where the desktop has none.
QString PlayerForAddedFile(const QString& fileName) {
    const QString player = GetShellPlayerForFile(fileName);
    return IsVideoFile(fileName) || player.isEmpty() ? GetPlayerInternalPath() : player;
}

QIcon PlainFileIconPicture() {
    return QIcon(QPixmap::fromImage(Icons().GetIconByIndex(PlainFileIcon)));
}

// Guards the replaceable starter, which SetOptionsProgramStarter swaps and StartProgram copies.
QMutex StarterLock;
TProgramStarter& Starter() {
    static TProgramStarter starter;
    return starter;
}

bool StartProgram(const QString& program, const QStringList& arguments, const QString& folder) {
    // The starter is copied under the lock and called after the lock is released. QMutex is not
    // recursive, so a starter that itself called SetOptionsProgramStarter would otherwise block
    // forever, and a slow start would hold up other threads.
    TProgramStarter starter;
    {
        QMutexLocker guard(&StarterLock);
        starter = Starter();
    }
    if (starter)
        return starter(program, arguments, folder);
    return QProcess::startDetached(program, arguments, folder);
}

QString UserStylesFolder() {
    // An empty data folder is passed on as empty; adding the name to it would give "/Styles" at
    // the root of the file system.
    const QString data = GetAppDataDirectory();
    return data.isEmpty() ? data : data + u'/' + StylesFolderName;
}

QColor ThemeColor(TColor color) {
    return Zarvik::ToQColor(ColorToRGB(color));
}

// The sample window a style sheet is previewed on: drawn, never shown.
QImage RenderStylePreview(const QString& styleFile, QSize size) {
    // A file that cannot be opened leaves the sheet empty, and the sample is then drawn without a
    // style of its own. At most 1 << 20 = 1,048,576 bytes are read, so a longer sheet is cut
    // there.
    QFile file(styleFile);
    QString sheet;
    if (file.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(file.read(1 << 20));
    QWidget sample;
    sample.setAttribute(Qt::WA_DontShowOnScreen);
    sample.setStyleSheet(sheet);
    sample.resize(size);
    // The sample lives on the stack and becomes the parent of these widgets, so they are freed
    // with it when the function returns.
    auto* layout = new QVBoxLayout(&sample);
    auto* caption = new QLabel(QStringLiteral("Lumoria"), &sample);
    caption->setObjectName(QStringLiteral("Caption"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    layout->addWidget(caption);
    auto* group = new QGroupBox(QStringLiteral("Lumoria"), &sample);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(new QCheckBox(QStringLiteral("Lumoria"), group));
    groupLayout->addWidget(new QLineEdit(QStringLiteral("Lumoria"), group));
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(new QPushButton(QStringLiteral("Ok"), &sample));
    buttons->addWidget(new QPushButton(QStringLiteral("Cancel"), &sample));
    layout->addLayout(buttons);
    // A widget that is not shown gets no show event, so the style sheet and the layout are applied
    // by hand here. They have to be in place before the drawing, or the children would be painted
    // at their initial sizes.
    sample.ensurePolished();
    layout->activate();
    QImage picture(size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so parts that the sample leaves unpainted would show
    // garbage without this fill.
    picture.fill(Qt::transparent);
    sample.render(&picture);
    return picture;
}

} // namespace

// Returns the starter that was installed before, so that a caller can put it back afterwards. An
// empty one brings back the start through QProcess.
TProgramStarter SetOptionsProgramStarter(TProgramStarter starter) {
    QMutexLocker guard(&StarterLock);
    return std::exchange(Starter(), std::move(starter));
}

TFaceDetectionClearCacheThread::TFaceDetectionClearCacheThread(QObject* owner, QString folder,
                                                               std::function<void()> done)
    : TDBThread(owner), FFolder(std::move(folder)), FDone(std::move(done)) {}

// Deletes the cached files on the worker thread and then runs the callback through SynchronizeEx.
// A failure is logged and does not skip the callback, so the window's loading sign is taken down
// in that case too.
void TFaceDetectionClearCacheThread::Execute() {
    try {
        DeleteFilesByExtensions(FFolder, EveryExtension);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    SynchronizeEx(FDone);
}

// The window's controls and menus, held as plain pointers: their Qt parents own them, and this
// structure deletes none. The pointers are null until the Create methods have run, so code that
// can be reached earlier has to test them.
struct TOptionsForm::TControls {
    QTabWidget* Pages = nullptr;
    std::map<QString, QWidget*> Table; // the settings table's controls by object name
    Zarvik::TSaveWindowPos* WindowPos = nullptr;
    // Styles
    QListWidget* Styles = nullptr;
    QLabel* Preview = nullptr;
    QPushButton* ApplyStyle = nullptr;
    Zarvik::TWebLink* UserStyles = nullptr;
    Zarvik::TWebLink* MoreStyles = nullptr;
    Zarvik::TShellNotification* StylesWatch = nullptr;
    // Associations
    QListWidget* Extensions = nullptr;
    QPushButton* Install = nullptr;
    QMenu* ExtensionMenu = nullptr;
    // The extension under the last right click, or null if that click hit an empty place. The
    // menu's state commands act on it, and the next right click replaces it.
    QListWidgetItem* MenuItem = nullptr;
    Zarvik::TWebLink* JpegOptions = nullptr;
    // Viewer
    QLabel* SlideStepsLabel = nullptr;
    QLabel* SlideDelayLabel = nullptr;
    QLabel* FullScreenLabel = nullptr;
    QPushButton* ClearFaceCache = nullptr;
    Zarvik::TLoadingSign* FaceCacheSign = nullptr;
    // Security
    QGroupBox* Proxy = nullptr;
    Zarvik::TWebLink* Method = nullptr;
    QMenu* MethodMenu = nullptr;
    // Global
    QGroupBox* SmallFiles = nullptr;
    QGroupBox* Sync = nullptr;
    QGroupBox* Exif = nullptr;
    // Programs
    QListWidget* Players = nullptr;
    // The player radio buttons by object name. The hidden ones are here too, because
    // ShowSelectedPlayer picks its choice from this map by name.
    std::map<QString, QRadioButton*> Choices;
    QLineEdit* PlayerPath = nullptr;
    QPushButton* SelectPlayer = nullptr;
    Zarvik::TWebLink* SavePlayer = nullptr;
    Zarvik::TWebLink* AddPlayer = nullptr;
    Zarvik::TWebLink* RemovePlayer = nullptr;
    QMenu* AddMenu = nullptr;

    // An unknown name throws std::out_of_range from at(), and a control of another class gives
    // nullptr. Callers here use the result unchecked, so the name and T have to match what the
    // Create methods registered.
    template <class T> T* Get(const QString& name) const { return qobject_cast<T*>(Table.at(name)); }
};

TOptionsForm::TOptionsForm() : F(std::make_unique<TControls>()) {
    // Closing the window deletes it, so callbacks that may come later have to check that it still
    // exists.
    setAttribute(Qt::WA_DeleteOnClose);
    // Its own taskbar button: a top-level window of its own.
    setWindowFlag(Qt::Window);
    SetPosition(TPosition::poScreenCenter);
}

TOptionsForm::~TOptionsForm() = default;

// The menu and the link of the cipher chooser are null until CreateSecurityPage has made them.
QMenu* TOptionsForm::GetPasswordSettingsPopupMenu() {
    return F->MethodMenu;
}

Zarvik::TWebLink* TOptionsForm::GetPaswordLink() {
    return F->Method;
}

// Builds the whole window once: pages, buttons, saved position, then the content of the first
// visible page. The other pages are empty shells until they are opened. The order of the Create
// calls sets the tab indexes, and ApplyPortableMode uses the page constants as such indexes, so a
// page inserted between them needs its constant in the same place.
void TOptionsForm::PasswordSettingsFormCreate() {
    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Options")));
    auto* layout = new QVBoxLayout(this);
    F->Pages = new QTabWidget(this);
    F->Pages->setObjectName(OptionsNames::Pages);
    layout->addWidget(F->Pages);
    CreateStylesPage();
    CreateAssociationsPage();
    CreateExplorerPage();
    CreateViewerPage();
    CreateSecurityPage();
    CreateGlobalPage();
    CreateProgramsPage();
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* ok = new QPushButton(L(QStringLiteral("Ok")), this);
    ok->setObjectName(OptionsNames::Ok);
    auto* cancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    cancel->setObjectName(OptionsNames::Cancel);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    // Cancel closes without writing. Edits held in the controls and in FMedia are lost, but what a
    // page's own button has already done, such as clearing a cache or storing a style, stays done.
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    EndTranslate();

    // The key and the position-only flag are set before SetPosition moves the window, and
    // closeEvent later saves the position through the same object.
    F->WindowPos = new Zarvik::TSaveWindowPos(this);
    F->WindowPos->SetKey(GetSettingsRegKey() + QStringLiteral("Options"));
    F->WindowPos->SetSetOnlyPosition(true);
    F->WindowPos->SetPosition();
    // The slider labels were created without text, so they are written here from the initial
    // slider positions until the viewer page loads the stored ones.
    UpdateSliderLabels();
    if (FolderView())
        ApplyPortableMode();
    // Connected after ApplyPortableMode may have changed the current tab, so that change loads
    // nothing by itself. The page visible at the end of the set-up is loaded by the direct call
    // below, since no change signal comes for it. The number is taken from the page's property and
    // not from the tab index.
    connect(F->Pages, &QTabWidget::currentChanged, this,
            [this](int) { LoadPage(F->Pages->currentWidget()->property("page").toInt()); });
    LoadPage(F->Pages->currentWidget()->property("page").toInt());
}

// Takes away the pages and boxes that are not offered when FolderView() holds. The hidden controls
// stay in F->Table, so LoadTablePage and SaveTablePage still find them and carry their stored
// values through unchanged.
void TOptionsForm::ApplyPortableMode() {
    // The explorer page is selected before the two pages in front of it disappear; hiding the
    // current tab first would leave the choice of the next one to Qt.
    F->Pages->setCurrentIndex(OpExplorer);
    F->Pages->setTabVisible(OpStyle, false);
    F->Pages->setTabVisible(OpAssociations, false);
    F->Proxy->hide();
    F->SmallFiles->hide();
    F->Sync->hide();
    QWidget* links = F->Table.at(QStringLiteral("CbCheckLinksOnUpdate"));
    links->setEnabled(false);
    links->hide();
}

namespace {

QWidget* Page(QTabWidget* pages, int index, const QString& name, const QString& caption) {
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    // LoadPage is called with this number, so it has to be the page's TOptionsPage value.
    page->setProperty("page", index);
    pages->addTab(page, caption);
    return page;
}

// A link sizes itself; layouts learn its size from its minimum.
void FitLink(Zarvik::TWebLink* link) {
    // The link has to recompute its size before that size is taken as the minimum. Call this again
    // after changing the text or the icon, as the callers that load an icon do; otherwise the
    // layout keeps the old width.
    link->ForceRefresh();
    link->setMinimumSize(link->size());
}

Zarvik::TWebLink* Link(QWidget* parent, const QString& name, const QString& text) {
    auto* link = new Zarvik::TWebLink(parent);
    link->setObjectName(name);
    link->SetText(text);
    link->setCursor(Qt::PointingHandCursor);
    FitLink(link);
    return link;
}

// The links that sit on the pages' panels draw in the panel's colours.
void PanelColours(Zarvik::TWebLink* link) {
    link->SetColor(ColorToRGB(Theme().GetPanelColor()));
    link->SetFontColor(ColorToRGB(Theme().GetPanelFontColor()));
}

} // namespace

// Makes the style list, the preview and their commands. The list stays empty here; FillStylesList
// fills it when LoadPage opens the page and again when a file appears in or leaves the user's
// styles folder.
void TOptionsForm::CreateStylesPage() {
    QWidget* page = Page(F->Pages, OpStyle, QStringLiteral("TsStyle"), L(QStringLiteral("Styles")));
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(L(QStringLiteral("Available styles")) + u':', page), 0, 0);
    grid->addWidget(new QLabel(L(QStringLiteral("Style preview")) + u':', page), 0, 1);
    F->Styles = new QListWidget(page);
    F->Styles->setObjectName(OptionsNames::Styles);
    grid->addWidget(F->Styles, 1, 0);
    F->Preview = new QLabel(page);
    F->Preview->setObjectName(OptionsNames::StylePreview);
    F->Preview->setFixedSize(PreviewWidth, PreviewHeight);
    grid->addWidget(F->Preview, 1, 1);
    F->ApplyStyle = new QPushButton(L(QStringLiteral("Apply style")), page);
    F->ApplyStyle->setObjectName(OptionsNames::ApplyStyle);
    grid->addWidget(F->ApplyStyle, 2, 0);
    F->UserStyles = Link(page, OptionsNames::UserStyles, L(QStringLiteral("Open user themes folder")));
    grid->addWidget(F->UserStyles, 3, 0);
    F->MoreStyles = Link(page, OptionsNames::MoreStyles, L(QStringLiteral("Get more styles!")));
    PanelColours(F->MoreStyles);
    grid->addWidget(F->MoreStyles, 3, 1, Qt::AlignRight);
    grid->setContentsMargins(5, 5, 5, 5);
    // Opening the folder needs an explorer window; none can open before the explorer is installed.
    F->UserStyles->setEnabled(ExplorerManager() != nullptr);
    connect(F->Styles, &QListWidget::currentRowChanged, this, [this] { ShowStylePreview(); });
    // Both answers store the selected style. Ok also restarts the program, while any other answer
    // leaves the style to take effect at the next start.
    connect(F->ApplyStyle, &QPushButton::clicked, this, [this] {
        const int answer = ShowMessageBoxDB(
            this,
            L(QStringLiteral(
                "Restart of application is required for applying new style! Restart application now?")),
            L(QStringLiteral("Information")), TD_ICON_QUESTION, TD_BUTTON_OK | TD_BUTTON_CANCEL);
        ApplyStyle(answer == ID_OK);
    });
    connect(F->UserStyles, &Zarvik::TWebLink::OnClick, this, [] {
        // The manager is asked for again at the click, and either it or the new explorer window
        // may be null; the click then does nothing.
        if (const auto manager = ExplorerManager())
            if (const auto explorer = manager->NewExplorer(false)) {
                explorer->SetPath(UserStylesFolder());
                explorer->Show();
            }
    });
    connect(F->MoreStyles, &Zarvik::TWebLink::OnClick, this,
            [] { OpenSiteAddress(GetHomePageAddress() + QStringLiteral("?action=styles")); });
}

// Makes the extension list, a legend of its three check states and the context menu that sets
// them. A changed check state is just a wish: InstallExtensions, behind the "Set" button, is what
// carries it out, and the window's Ok button does not.
void TOptionsForm::CreateAssociationsPage() {
    QWidget* page =
        Page(F->Pages, OpAssociations, QStringLiteral("TsAssociations"), L(QStringLiteral("Associations")));
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(L(QStringLiteral("Extensions")) + u':', page), 0, 0);
    F->Extensions = new QListWidget(page);
    F->Extensions->setObjectName(OptionsNames::Extensions);
    F->Extensions->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->addWidget(F->Extensions, 1, 0, 1, 2);
    // The legend: three fixed boxes beside their labels.
    const std::pair<Qt::CheckState, const char*> legend[] = {
        {Qt::Checked, "Use Lumoria as default association"},
        {Qt::PartiallyChecked, "Add menu item"},
        {Qt::Unchecked, "Don't use this extension"}};
    int row = 2;
    for (const auto& [state, text] : legend) {
        auto* box = new QCheckBox(TA(QString::fromLatin1(text), QStringLiteral("Setup")), page);
        box->setTristate(true);
        box->setCheckState(state);
        // The legend boxes show a state and must not change it, so they let mouse clicks pass
        // through and take no keyboard focus. Disabling them would gray them, and they would no
        // longer look like the states in the list.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(box, row++, 0, 1, 2);
    }
    F->Install = new QPushButton(L(QStringLiteral("Set")), page);
    F->Install->setObjectName(OptionsNames::InstallExtensions);
    grid->addWidget(F->Install, row, 0);
    F->JpegOptions = Link(page, OptionsNames::JpegOptions, L(QStringLiteral("Change default JPEG Options")));
    F->JpegOptions->setEnabled(FormInterfaces().IsRegistered(IJpegOptionsForm::IID));
    PanelColours(F->JpegOptions);
    grid->addWidget(F->JpegOptions, row, 1, Qt::AlignRight);

    // The first three actions carry their check state as data, which lets the right-click handler
    // tick the one that matches the clicked extension. The actions added after the separator are
    // not checkable and work on the whole list.
    F->ExtensionMenu = new QMenu(this);
    const std::pair<const char*, Qt::CheckState> states[] = {
        {"Use Lumoria as default association", Qt::Checked},
        {"Add menu item", Qt::PartiallyChecked},
        {"Don't use this extension", Qt::Unchecked}};
    for (const auto& [text, state] : states) {
        QAction* action = F->ExtensionMenu->addAction(L(QString::fromLatin1(text)));
        action->setCheckable(true);
        action->setData(int(state));
        connect(action, &QAction::triggered, this, [this, state] {
            if (F->MenuItem)
                F->MenuItem->setCheckState(state);
        });
    }
    F->ExtensionMenu->addSeparator();
    // Returns the boxes to the associations that are in force now, dropping the changes made in
    // the list since.
    connect(F->ExtensionMenu->addAction(L(QStringLiteral("Default"))), &QAction::triggered, this,
            [this] { LoadDefaultExtStates(); });
    const auto setAll = [this](Qt::CheckState state) {
        for (int i = 0; i < F->Extensions->count(); ++i)
            F->Extensions->item(i)->setCheckState(state);
    };
    connect(F->ExtensionMenu->addAction(L(QStringLiteral("Select all"))), &QAction::triggered, this,
            [setAll] { setAll(Qt::Checked); });
    connect(F->ExtensionMenu->addAction(L(QStringLiteral("Select none"))), &QAction::triggered, this,
            [setAll] { setAll(Qt::Unchecked); });
    connect(F->Extensions, &QListWidget::customContextMenuRequested, this, [this](QPoint at) {
        F->MenuItem = F->Extensions->itemAt(at);
        if (F->MenuItem)
            F->Extensions->setCurrentItem(F->MenuItem);
        // A checkable action toggles itself when it is chosen, so the ticks are set afresh before
        // each popup. With no item under the mouse none is ticked, and the three state commands
        // then have no effect.
        for (QAction* action : F->ExtensionMenu->actions())
            if (action->isCheckable())
                action->setChecked(F->MenuItem && action->data().toInt() == int(F->MenuItem->checkState()));
        F->ExtensionMenu->popup(F->Extensions->viewport()->mapToGlobal(at));
    });
    connect(F->Install, &QPushButton::clicked, this, [this] { InstallExtensions(); });
    connect(F->JpegOptions, &Zarvik::TWebLink::OnClick, this, [] {
        if (const auto options = JpegOptionsForm())
            options->Execute(QString());
    });
}

namespace {

// The table's controls of one page, in table order.
template <class TAdd> void AddTableControls(TOptionsPage index, TAdd add) {
    // Walks the settings table in its own order, so the order of the rows there is the order in
    // which a page receives them.
    for (const TOptionSetting& setting : OptionSettings())
        if (setting.Page == index)
            add(setting);
}

} // namespace

void TOptionsForm::CreateExplorerPage() {
    QWidget* page = Page(F->Pages, OpExplorer, QStringLiteral("TsExplorer"), L(QStringLiteral("Explorer")));
    auto* layout = new QVBoxLayout(page);
    auto* types = new QGroupBox(L(QStringLiteral("Show object types")), page);
    auto* typesLayout = new QVBoxLayout(types);
    auto* preview = new QGroupBox(L(QStringLiteral("Preview options")), page);
    auto* previewLayout = new QVBoxLayout(preview);
    layout->addWidget(types);
    layout->addWidget(preview);
    // Counts the boxes to decide their place. The first four go to the object types; for the rest
    // the counter has already been incremented when it is compared, so values 5 to 9 put the next
    // five into the preview group, and the tenth and later ones go straight onto the page.
    // Inserting a row into the explorer part of the table therefore moves boxes across these
    // borders.
    int added = 0;
    AddTableControls(OpExplorer, [&](const TOptionSetting& setting) {
        auto* box = new QCheckBox(L(setting.Text), page);
        box->setObjectName(setting.Control);
        F->Table[setting.Control] = box;
        (added++ < 4 ? typesLayout : added <= 9 ? previewLayout : layout)->addWidget(box);
    });
    layout->addStretch();
}

// Makes the viewer settings. The controls are registered in F->Table under the names that the
// settings table uses, because LoadTablePage and SaveTablePage find them by these names and at()
// throws for a missing one.
void TOptionsForm::CreateViewerPage() {
    QWidget* page = Page(F->Pages, OpView, QStringLiteral("TsView"), L(QStringLiteral("Viewer")));
    auto* layout = new QVBoxLayout(page);
    const auto check = [&](const QString& name) {
        auto* box = new QCheckBox(L(OptionSetting(name).Text), page);
        box->setObjectName(name);
        F->Table[name] = box;
        layout->addWidget(box);
    };
    // The label is a reference to the pointer in F, so creating it here also stores it where
    // UpdateSliderLabels will look. The range comes from the settings table and is set before the
    // value, because a slider clamps a value to the range it has at that moment.
    const auto slider = [&](const QString& name, QLabel*& label, int initial) {
        label = new QLabel(page);
        layout->addWidget(label);
        auto* bar = new QSlider(Qt::Horizontal, page);
        bar->setObjectName(name);
        bar->setRange(OptionSetting(name).Minimum, OptionSetting(name).Maximum);
        bar->setValue(initial);
        F->Table[name] = bar;
        layout->addWidget(bar);
        // Connected after setValue on purpose. UpdateSliderLabels reads all three sliders and
        // labels, and while the first slider is being made the other two are not in the table yet.
        connect(bar, &QSlider::valueChanged, this, [this] { UpdateSliderLabels(); });
    };
    check(QStringLiteral("CbViewerNextOnClick"));
    slider(QStringLiteral("TrackBar1"), F->SlideStepsLabel, 50);
    slider(QStringLiteral("TrackBar2"), F->SlideDelayLabel, 20);
    slider(QStringLiteral("TrackBar4"), F->FullScreenLabel, 50);
    check(QStringLiteral("CbViewerFaceDetection"));
    auto* sizeRow = new QHBoxLayout();
    sizeRow->addWidget(new QLabel(L(QStringLiteral("Detection size:")), page));
    auto* sizes = new QComboBox(page);
    sizes->setObjectName(QStringLiteral("CbDetectionSize"));
    // The stored size counts from 1 and the combo box from 0, so the item data holds i + 1. A
    // stored 3 selects index 2 on loading, and the data of that item gives 3 again on saving.
    const QStringList items = FaceDetectionSizeItems([this](const QString& text) { return L(text); });
    for (int i = 0; i < items.size(); ++i)
        sizes->addItem(items[i], i + 1);
    F->Table[sizes->objectName()] = sizes;
    sizeRow->addWidget(sizes);
    F->ClearFaceCache = new QPushButton(L(QStringLiteral("Clear cache")), page);
    F->ClearFaceCache->setObjectName(OptionsNames::ClearFaceCache);
    sizeRow->addWidget(F->ClearFaceCache);
    F->FaceCacheSign = new Zarvik::TLoadingSign(page);
    F->FaceCacheSign->setObjectName(OptionsNames::FaceCacheSign);
    F->FaceCacheSign->setFixedSize(16, 16);
    F->FaceCacheSign->hide();
    sizeRow->addWidget(F->FaceCacheSign);
    sizeRow->addStretch();
    layout->addLayout(sizeRow);
    connect(F->ClearFaceCache, &QPushButton::clicked, this, [this] { ClearFaceDetectionCache(); });
    check(QStringLiteral("CbRedCyanStereo"));
    auto* iccRow = new QHBoxLayout();
    iccRow->addWidget(new QLabel(L(QStringLiteral("Display ICC profile")) + u':', page));
    // Left empty here; LoadTablePage lists the installed profiles when the page is opened, so the
    // window can appear without looking for them.
    auto* icc = new QComboBox(page);
    icc->setObjectName(QStringLiteral("CbDisplayICCProfile"));
    F->Table[icc->objectName()] = icc;
    iccRow->addWidget(icc, 1);
    layout->addLayout(iccRow);
    layout->addStretch();
}

// Makes the backup, password and proxy settings. Most values follow the settings table, but the
// encryption method does not: its link and menu are handed out by GetPaswordLink and
// GetPasswordSettingsPopupMenu, and Ok stores the method through MethodChanger().
void TOptionsForm::CreateSecurityPage() {
    QWidget* page = Page(F->Pages, OpSecurity, QStringLiteral("TsSecurity"), L(QStringLiteral("Security")));
    auto* layout = new QVBoxLayout(page);
    auto* backups = new QGroupBox(L(QStringLiteral("Backups")), page);
    auto* backupRow = new QHBoxLayout(backups);
    backupRow->addWidget(new QLabel(L(QStringLiteral("Create backup every")) + u':', backups));
    auto* days = new QSpinBox(backups);
    days->setObjectName(QStringLiteral("SedBackupDays"));
    days->setRange(0, 100);
    F->Table[days->objectName()] = days;
    backupRow->addWidget(days);
    backupRow->addWidget(new QLabel(L(QStringLiteral("days")), backups));
    backupRow->addStretch();
    layout->addWidget(backups);

    auto* passwords = new QGroupBox(L(QStringLiteral("Passwords")), page);
    auto* passwordsLayout = new QVBoxLayout(passwords);
    for (const char* name : {"CbAutoSavePasswordForSession", "CbAutoSavePasswordInSettings"}) {
        auto* box = new QCheckBox(L(OptionSetting(QString::fromLatin1(name)).Text), passwords);
        box->setObjectName(QString::fromLatin1(name));
        F->Table[box->objectName()] = box;
        passwordsLayout->addWidget(box);
    }
    auto* clearSession = new QPushButton(L(QStringLiteral("Clear current passwords in session")), passwords);
    auto* clearSettings =
        new QPushButton(L(QStringLiteral("Clear the current password in settings")), passwords);
    clearSession->setObjectName(QStringLiteral("BtnClearSessionPasswords"));
    clearSettings->setObjectName(QStringLiteral("BtnClearINIPasswords"));
    passwordsLayout->addWidget(clearSession);
    passwordsLayout->addWidget(clearSettings);
    // The two clear buttons act at once and do not wait for Ok, so Cancel does not bring the
    // passwords back.
    connect(clearSession, &QPushButton::clicked, this, [] { SessionPasswords().ClearSession(); });
    connect(clearSettings, &QPushButton::clicked, this, [] { SessionPasswords().ClearINIPasswords(); });
    auto* methodRow = new QHBoxLayout();
    methodRow->addWidget(new QLabel(L(QStringLiteral("Default encryption method")) + u':', passwords));
    F->Method = new Zarvik::TWebLink(passwords);
    F->Method->setObjectName(CipherLinkName);
    F->Method->LoadFromResource(QStringLiteral("PASSWORD"));
    PanelColours(F->Method);
    // The chooser names the cipher after the window is made: the link takes the row's width.
    FitLink(F->Method);
    // FitLink has set the minimum to the link's present width. It is lifted again so that a long
    // cipher name does not force the page wider; the stretch factor below gives the link the rest
    // of the row.
    F->Method->setMinimumWidth(0);
    methodRow->addWidget(F->Method, 1);
    passwordsLayout->addLayout(methodRow);
    F->MethodMenu = new QMenu(this);
    F->MethodMenu->setObjectName(CipherMenuName);
    auto* warning =
        new QLabel(L(QStringLiteral(
                       "WARNING: Use encryption carefully. If you have forgotten the password to any images, "
                       "they can not be restored!")),
                   passwords);
    warning->setWordWrap(true);
    passwordsLayout->addWidget(warning);
    layout->addWidget(passwords);

    F->Proxy = new QGroupBox(L(QStringLiteral("Proxy settings")), page);
    F->Proxy->setObjectName(OptionsNames::ProxyGroup);
    auto* proxy = new QGridLayout(F->Proxy);
    auto* useProxy = new QCheckBox(L(QStringLiteral("Use proxy server")), F->Proxy);
    useProxy->setObjectName(QStringLiteral("CbUseProxyServer"));
    F->Table[useProxy->objectName()] = useProxy;
    proxy->addWidget(useProxy, 0, 0, 1, 2);
    // Adds one captioned text field to the proxy grid and registers it in the table. The password
    // field differs in its echo mode, which hides the characters on the screen, while text() still
    // returns what was typed.
    const auto edit = [&](int row, const char* name, const QString& caption, const QString& watermark,
                          bool password) {
        proxy->addWidget(new QLabel(caption + u':', F->Proxy), row, 0);
        auto* field = new Zarvik::TWatermarkedEdit(F->Proxy);
        field->setObjectName(QString::fromLatin1(name));
        field->SetWatermarkText(watermark);
        if (password)
            field->setEchoMode(QLineEdit::Password);
        F->Table[field->objectName()] = field;
        proxy->addWidget(field, row, 1);
    };
    // No host: the proxy the system names for each address.
    edit(1, "EdProxyHost", L(QStringLiteral("Host")), L(QStringLiteral("The system's proxy")), false);
    proxy->addWidget(new QLabel(L(QStringLiteral("Port")) + u':', F->Proxy), 2, 0);
    auto* port = new QSpinBox(F->Proxy);
    port->setObjectName(QStringLiteral("SedProxyPort"));
    port->setRange(OptionSetting(port->objectName()).Minimum, OptionSetting(port->objectName()).Maximum);
    F->Table[port->objectName()] = port;
    proxy->addWidget(port, 2, 1, Qt::AlignLeft);
    edit(3, "EdProxyUserName", L(QStringLiteral("User name")), L(QStringLiteral("User name")), false);
    edit(4, "EdProxyPassword", L(QStringLiteral("Password")), L(QStringLiteral("Password")), true);
    // Dims the proxy fields as soon as the box changes. Loading the page also calls UpdateEnabling
    // directly, because setChecked emits no signal when the box already has the stored state.
    connect(useProxy, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    layout->addWidget(F->Proxy);
    layout->addStretch();
}

// Makes the general, small-file, EXIF and synchronization settings. The small-file and
// synchronization boxes are kept in F because ApplyPortableMode hides them.
void TOptionsForm::CreateGlobalPage() {
    QWidget* page = Page(F->Pages, OpGlobal, QStringLiteral("TsGlobal"), L(QStringLiteral("Global")));
    auto* layout = new QVBoxLayout(page);
    // Makes one check box with its text from the settings table, adds it to the given layout and
    // returns it, so that the caller can go on to change or connect it.
    const auto check = [&](QWidget* parent, QLayout* into, const char* name) {
        auto* box = new QCheckBox(L(OptionSetting(QString::fromLatin1(name)).Text), parent);
        box->setObjectName(QString::fromLatin1(name));
        F->Table[box->objectName()] = box;
        into->addWidget(box);
        return box;
    };
    for (const char* name : {"CbAllowPreview", "CbUseHotSelect", "CbVirtualCursor", "CbCheckLinksOnUpdate"})
        check(page, layout, name);
    F->SmallFiles = new QGroupBox(page);
    F->SmallFiles->setObjectName(OptionsNames::SmallFiles);
    F->SmallFiles->setFlat(true);
    auto* small = new QHBoxLayout(F->SmallFiles);
    QCheckBox* limit = check(F->SmallFiles, small, "CbDontAddSmallFiles");
    // The size boxes follow in the same row, so the caption from the table gets a colon here
    // instead of in the translated text.
    limit->setText(limit->text() + u':');
    for (const auto& [name, caption] :
         {std::pair{"SedMinWidth", "Width"}, std::pair{"SedMinHeight", "Height"}}) {
        small->addWidget(new QLabel(L(QString::fromLatin1(caption)), F->SmallFiles));
        auto* spin = new QSpinBox(F->SmallFiles);
        spin->setObjectName(QString::fromLatin1(name));
        spin->setRange(1, 10000);
        F->Table[spin->objectName()] = spin;
        small->addWidget(spin);
    }
    connect(limit, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    layout->addWidget(F->SmallFiles);
    for (const char* name : {"CbShowStatusBar", "CbSmoothScrolling"})
        check(page, layout, name);
    F->Exif = new QGroupBox(L(QStringLiteral("EXIF")), page);
    F->Exif->setObjectName(OptionsNames::ExifGroup);
    auto* exif = new QVBoxLayout(F->Exif);
    for (const char* name : {"CbReadInfoFromExif", "CbSaveInfoToExif", "CbUpdateExifInfoInBackground"})
        check(F->Exif, exif, name);
    layout->addWidget(F->Exif);
    F->Sync = new QGroupBox(L(QStringLiteral("Synchronization settings")), page);
    F->Sync->setObjectName(OptionsNames::SyncGroup);
    auto* sync = new QVBoxLayout(F->Sync);
    check(F->Sync, sync, "CbSkipRawFiles");
    const QString skipText = L(QStringLiteral("Skip the following file masks (use \";\" as separator)"));
    sync->addWidget(new QLabel(skipText + u':', F->Sync));
    auto* masks = new Zarvik::TWatermarkedEdit(F->Sync);
    masks->setObjectName(QStringLiteral("WedSkipExtensions"));
    masks->SetWatermarkText(skipText);
    F->Table[masks->objectName()] = masks;
    sync->addWidget(masks);
    layout->addWidget(F->Sync);
    auto* caches = new QHBoxLayout();
    auto* previews = new QPushButton(L(QStringLiteral("Clear previews cache")), page);
    auto* icons = new QPushButton(L(QStringLiteral("Clear icons cache")), page);
    previews->setObjectName(QStringLiteral("BtnClearPreviewsCache"));
    icons->setObjectName(QStringLiteral("BtnClearIconsCache"));
    caches->addWidget(previews);
    caches->addWidget(icons);
    caches->addStretch();
    layout->addLayout(caches);
    // Both cache buttons work immediately and are independent of Ok and Cancel.
    connect(previews, &QPushButton::clicked, this, [] { ExplorerFolders()->Clear(); });
    connect(icons, &QPushButton::clicked, this, [] { AssociatedIcons()->Clear(); });
    layout->addStretch();
}

// Makes the list of extensions with the player chosen for each. The path box is the value being
// edited: the radio buttons merely fill or clear it, and its text reaches FMedia through
// SavePlayerChanges and from there the stored associations when Ok is clicked.
void TOptionsForm::CreateProgramsPage() {
    QWidget* page = Page(F->Pages, OpPrograms, QStringLiteral("TsPrograms"), L(QStringLiteral("Programs")));
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(L(QStringLiteral("Extensions")) + u':', page), 0, 0);
    grid->addWidget(new QLabel(L(QStringLiteral("Use program")) + u':', page), 0, 1);
    F->Players = new QListWidget(page);
    F->Players->setObjectName(OptionsNames::Players);
    F->Players->setIconSize(QSize(16, 16));
    // The list spans rows 1 to 9 beside the controls on the right, and its Add and Remove links
    // sit in row 10. The stretch given to row 9 takes the spare height, so the controls on the
    // right stay together at the top.
    grid->addWidget(F->Players, 1, 0, 9, 1);
    const std::pair<QString, const char*> choices[] = {
        {OptionsNames::DefaultPlayer, "Default program"},
        {OptionsNames::InternalPlayer, "Internal video player"},
        {OptionsNames::VlcPlayer, "VLC player"},
        {OptionsNames::KMPlayer, "KMPlayer"},
        {OptionsNames::CodecPackPlayer, "Media Player Classic"},
        {OptionsNames::WindowsMediaPlayer, "Windows Media Player"},
        {OptionsNames::OtherPlayer, "Other program"}};
    auto* column = new QVBoxLayout();
    grid->addLayout(column, 1, 1, 1, 2);
    int row = 2;
    for (const auto& [name, text] : choices) {
        QString caption = L(QString::fromLatin1(text));
        if (name == OptionsNames::OtherPlayer)
            caption += u':';
        auto* choice = new QRadioButton(caption, page);
        choice->setObjectName(name);
        F->Choices[name] = choice;
        column->addWidget(choice);
        // Connected to clicked and not to toggled: setChecked in ShowSelectedPlayer emits toggled
        // as well, and ChoosePlayer would then treat the display of a stored player as a choice
        // made by the user.
        connect(choice, &QRadioButton::clicked, this, [this, name] { ChoosePlayer(name); });
    }
    // No player routine of this system finds these players: their choices never apply here.
    for (const QString& hidden : {OptionsNames::InternalPlayer, OptionsNames::KMPlayer,
                                  OptionsNames::CodecPackPlayer, OptionsNames::WindowsMediaPlayer})
        F->Choices.at(hidden)->hide();
    grid->addWidget(new QLabel(L(QStringLiteral("Executable file")) + u':', page), row++, 1, 1, 2);
    F->PlayerPath = new QLineEdit(page);
    F->PlayerPath->setObjectName(OptionsNames::PlayerPath);
    F->SelectPlayer = new QPushButton(QStringLiteral("..."), page);
    F->SelectPlayer->setObjectName(OptionsNames::SelectPlayer);
    grid->addWidget(F->PlayerPath, row, 1);
    grid->addWidget(F->SelectPlayer, row++, 2);
    F->SavePlayer = Link(page, OptionsNames::SavePlayer, L(QStringLiteral("Save changes")));
    F->SavePlayer->LoadFromResource(QStringLiteral("CMD_OK"));
    // The icon loaded after Link() has changed the link's width, so it is measured a second time;
    // the same goes for the Add and Remove links below.
    FitLink(F->SavePlayer);
    F->SavePlayer->hide();
    grid->addWidget(F->SavePlayer, row++, 1);
    auto* links = new QHBoxLayout();
    F->AddPlayer = Link(page, OptionsNames::AddPlayer, L(QStringLiteral("Add")));
    F->AddPlayer->LoadFromResource(QStringLiteral("SERIES_EXPAND"));
    FitLink(F->AddPlayer);
    F->RemovePlayer = Link(page, OptionsNames::RemovePlayer, L(QStringLiteral("Remove")));
    F->RemovePlayer->LoadFromHIcon(Icons().GetIconByIndex(4));
    FitLink(F->RemovePlayer);
    links->addWidget(F->AddPlayer);
    links->addSpacing(5);
    links->addWidget(F->RemovePlayer);
    links->addStretch();
    grid->addLayout(links, 10, 0);
    grid->setRowStretch(9, 1);

    F->AddMenu = new QMenu(this);
    connect(F->AddMenu->addAction(L(QStringLiteral("Select file"))), &QAction::triggered, this, [this] {
        DBOpenDialog dialog(this);
        dialog.SetFilter(AllFilesFilter);
        if (!dialog.Execute())
            return;
        AddExtensionOfFile(dialog.FileName());
    });
    connect(F->AddMenu->addAction(L(QStringLiteral("Select extension"))), &QAction::triggered, this, [this] {
        // The prompt may be missing or be cancelled, and in both cases nothing is added. What was
        // typed is checked and brought into form by AddExtensionByName.
        const auto prompt = StringPromtForm();
        QString answer;
        if (prompt &&
            prompt->Execute(L(QStringLiteral("Enter extension")),
                            L(QStringLiteral("Please enter extension (for example - .avi)")), answer))
            AddExtensionByName(answer);
    });
    connect(F->AddPlayer, &Zarvik::TWebLink::OnClick, this,
            [this] { F->AddMenu->popup(F->AddPlayer->mapToGlobal(F->AddPlayer->rect().bottomLeft())); });
    connect(F->RemovePlayer, &Zarvik::TWebLink::OnClick, this, [this] {
        // The user has to confirm before the mapping leaves the list. The stored associations do
        // not change until Ok, so Cancel still brings a removed extension back.
        const QListWidgetItem* item = F->Players->currentItem();
        if (!item)
            return;
        const int answer = ShowMessageBoxDB(
            this,
            LF(QStringLiteral("Do you really want to delete mapping for extension \"{0}\"?"), {item->text()}),
            L(QStringLiteral("Question")), TD_ICON_QUESTION, TD_BUTTON_YES | TD_BUTTON_NO);
        if (answer == ID_YES)
            RemoveSelectedExtension();
    });
    connect(F->Players, &QListWidget::currentRowChanged, this, [this] {
        // Another extension chosen: the edit of the one shown is kept, as Ok would keep it.
        CommitPlayerEdit();
        // This has to come after the commit, because it overwrites both the path box and
        // FShownPlayerRow, from which the commit takes the edit and the row it belongs to.
        ShowSelectedPlayer();
    });
    // The signal also comes when code sets the text. ShowSelectedPlayer raises FFilling around
    // that, so showing a stored path does not bring up the "Save changes" link.
    connect(F->PlayerPath, &QLineEdit::textChanged, this, [this] { UpdateSaveLink(); });
    connect(F->SavePlayer, &Zarvik::TWebLink::OnClick, this,
            [this] { SavePlayerChanges(F->Players->currentRow()); });
    connect(F->SelectPlayer, &QPushButton::clicked, this, [this] {
        DBOpenDialog dialog(this);
        dialog.SetFilter(AllFilesFilter);
        // The dialog starts at the present program if the box names an existing file; half-typed
        // text is not passed on.
        if (QFileInfo(F->PlayerPath->text()).isFile())
            dialog.SetFileName(F->PlayerPath->text());
        if (dialog.Execute())
            F->PlayerPath->setText(dialog.FileName());
    });
}

// Fills a page the first time it is shown and does nothing for later visits, which would otherwise
// overwrite the user's unsaved edits. FPageLoaded has a second use: OkButtonClick saves just the
// pages marked here, because the controls of an unopened page still hold their initial values and
// not the stored ones.
void TOptionsForm::LoadPage(int page) {
    if (page < 0 || page >= OpCount || FPageLoaded[page])
        return;
    FPageLoaded[page] = true;
    switch (page) {
    case OpStyle:
        if (FolderView())
            return;
        FillStylesList();
        F->StylesWatch = new Zarvik::TShellNotification(this);
        // The folder is created before the watch is pointed at it, and the watch is activated
        // after its handlers are connected, so that no change falls in between.
        QDir().mkpath(UserStylesFolder());
        F->StylesWatch->SetPath(UserStylesFolder());
        connect(F->StylesWatch, &Zarvik::TShellNotification::OnFileCreate, this,
                [this] { FillStylesList(); });
        connect(F->StylesWatch, &Zarvik::TShellNotification::OnFileDelete, this,
                [this] { FillStylesList(); });
        F->StylesWatch->SetActive(true);
        break;
    case OpAssociations: {
        F->Extensions->setEnabled(!FolderView());
        F->Install->setEnabled(!FolderView());
        F->Extensions->clear();
        TFileAssociations& associations = TFileAssociations::Instance();
        for (int i = 0; i < associations.GetCount(); ++i) {
            const TFileAssociation* association = associations.GetAssociations(i);
            auto* item = new QListWidgetItem(
                QStringLiteral("%1   (%2)").arg(association->Extension, association->GetDescription()),
                F->Extensions);
            // The visible text joins the extension with its description, so the bare extension is
            // kept as data for LoadDefaultExtStates and InstallExtensions, which would otherwise
            // have to cut it out of the text.
            item->setData(Qt::UserRole, association->Extension);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
            // A list item shows no check box until it has a check state. The value given here is
            // replaced by LoadDefaultExtStates after the loop.
            item->setCheckState(Qt::Unchecked);
        }
        LoadDefaultExtStates();
        break;
    }
    case OpExplorer:
    case OpView:
    case OpSecurity:
    case OpGlobal:
        LoadTablePage(page);
        break;
    case OpPrograms: {
        // A player that is not installed cannot be chosen, though ShowSelectedPlayer may still
        // check a disabled button.
        F->Choices.at(OptionsNames::InternalPlayer)->setEnabled(IsPlayerInternalInstalled());
        F->Choices.at(OptionsNames::VlcPlayer)->setEnabled(IsVlcPlayerInstalled());
        F->Choices.at(OptionsNames::KMPlayer)->setEnabled(IsKMPlayerInstalled());
        F->Choices.at(OptionsNames::CodecPackPlayer)->setEnabled(IsCodecPackPlayerInstalled());
        F->Choices.at(OptionsNames::WindowsMediaPlayer)->setEnabled(IsWindowsMediaPlayerInstalled());
        F->Choices.at(OptionsNames::DefaultPlayer)->setEnabled(true);
        // Clearing the list can report a change of row. With no shown row recorded, the handler
        // has no edit to commit into the emptied FMedia.
        FShownPlayerRow = -1;
        FMedia.clear();
        F->Players->clear();
        for (const TMediaAssociation& association : LoadMediaAssociations(GetPlayerInternalPath()))
            AddMediaExtension(association.Extension, association.Player);
        F->RemovePlayer->setEnabled(F->Players->count() > 0);
        // Selecting row 0 triggers the row handler, which shows its player. An empty list sends no
        // such signal, so the controls are set to their empty state directly.
        if (F->Players->count() > 0) {
            F->Players->setCurrentRow(0);
            // The rows were added with the plain icon, since finding a player's own icon means
            // reading the application folders; the task replaces the icons afterwards.
            StartPlayerIconsTask();
        } else
            ShowSelectedPlayer();
        break;
    }
    default:
        break;
    }
}

// Reads the stored values of one page into its controls. The class of the control decides how a
// value is shown, so a new kind of control needs a branch here and its counterpart in
// SaveTablePage. Combo boxes come in two kinds, the face size and the profile list.
void TOptionsForm::LoadTablePage(int page) {
    for (const TOptionSetting& setting : OptionSettings()) {
        if (setting.Page != page)
            continue;
        const QVariant value = ReadOptionValue(setting);
        QWidget* control = F->Table.at(setting.Control);
        if (auto* box = qobject_cast<QCheckBox*>(control))
            box->setChecked(value.toBool());
        else if (auto* bar = qobject_cast<QSlider*>(control))
            bar->setValue(value.toInt());
        else if (auto* spin = qobject_cast<QSpinBox*>(control))
            spin->setValue(value.toInt());
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(value.toString());
        else if (auto* list = qobject_cast<QComboBox*>(control)) {
            // Stored sizes start at 1, so 1 selects the first item. A stored 0 would give index
            // -1, which leaves the box without a selection.
            if (setting.Kind == TOptionControl::FaceSize)
                list->setCurrentIndex(value.toInt() - 1);
            else {
                // The entry for no profile comes first and the installed ones follow, so index 0
                // means no profile whatever the language. IccProfileIndex then finds the stored
                // name in this same list.
                QStringList profiles{L(NoIccProfileText)};
                QStringList installed;
                FillIccProfilesList(installed);
                profiles += installed;
                list->clear();
                list->addItems(profiles);
                list->setCurrentIndex(IccProfileIndex(profiles, value.toString()));
            }
        }
    }
    // Both are called in any case, because setting a control to the value it already has emits no
    // signal.
    UpdateSliderLabels();
    UpdateEnabling();
}

// Writes the controls of one page back to the settings. The page must have been loaded before, or
// the initial values of its controls would replace the stored ones; OkButtonClick checks this.
void TOptionsForm::SaveTablePage(int page) {
    for (const TOptionSetting& setting : OptionSettings()) {
        if (setting.Page != page)
            continue;
        QWidget* control = F->Table.at(setting.Control);
        QVariant shown;
        if (auto* box = qobject_cast<QCheckBox*>(control))
            shown = box->isChecked();
        else if (auto* bar = qobject_cast<QSlider*>(control))
            shown = bar->value();
        else if (auto* spin = qobject_cast<QSpinBox*>(control))
            shown = spin->value();
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            shown = edit->text();
        else if (auto* list = qobject_cast<QComboBox*>(control))
            shown = setting.Kind == TOptionControl::FaceSize
                        ? QVariant(list->currentData().toInt())
                        : QVariant(QStringList{QString::number(list->currentIndex()), list->currentText()});
        WriteOptionValue(setting, shown);
    }
}

// Writes the slider positions into the label texts. The translated text keeps the "%d" mark, which
// is replaced by hand. The delays are stored in steps: position 20 of the second slider reads 20 *
// 50 = 1000 ms, and position 50 of the third reads 50 * 100 = 5000 ms.
void TOptionsForm::UpdateSliderLabels() {
    const auto value = [this](const char* name) {
        return F->Get<QSlider>(QString::fromLatin1(name))->value();
    };
    F->SlideStepsLabel->setText(L(QStringLiteral("Number of steps for slide show: %d"))
                                    .replace(QStringLiteral("%d"), QString::number(value("TrackBar1"))));
    F->SlideDelayLabel->setText(L(QStringLiteral("Slide show delay: %d ms."))
                                    .replace(QStringLiteral("%d"), QString::number(value("TrackBar2") * 50)));
    F->FullScreenLabel->setText(
        L(QStringLiteral("Speed of displaying images for fullscreen: %d ms."))
            .replace(QStringLiteral("%d"), QString::number(value("TrackBar4") * 100)));
}

// Dims the fields that depend on a check box. It covers two pages at once, so both must have been
// created, though not loaded: an unopened page has its box unchecked and its fields dimmed until
// its own load calls this again.
void TOptionsForm::UpdateEnabling() {
    const bool proxy = F->Get<QCheckBox>(QStringLiteral("CbUseProxyServer"))->isChecked();
    F->Table.at(QStringLiteral("EdProxyHost"))->setEnabled(proxy);
    F->Table.at(QStringLiteral("SedProxyPort"))->setEnabled(proxy);
    F->Table.at(QStringLiteral("EdProxyUserName"))->setEnabled(proxy);
    F->Table.at(QStringLiteral("EdProxyPassword"))->setEnabled(proxy);
    const bool small = F->Get<QCheckBox>(QStringLiteral("CbDontAddSmallFiles"))->isChecked();
    F->Table.at(QStringLiteral("SedMinWidth"))->setEnabled(small);
    F->Table.at(QStringLiteral("SedMinHeight"))->setEnabled(small);
}

// Saves what the user has seen and closes the window. The loop relies on the table-driven pages
// having consecutive numbers from OpExplorer to OpGlobal. The style and association pages are left
// out because their own buttons write them.
void TOptionsForm::OkButtonClick() {
    AppSettings().ClearCache();
    for (int page = OpExplorer; page <= OpGlobal; ++page)
        if (FPageLoaded[page])
            SaveTablePage(page);
    if (FPageLoaded[OpSecurity])
        MethodChanger()->Store();
    if (FPageLoaded[OpPrograms]) {
        // What the executable box shows is kept, "Save changes" clicked or not.
        CommitPlayerEdit();
        // FMedia now includes the edit committed above; saving before that commit would lose the
        // text in the path box.
        SaveMediaAssociations(FMedia);
        EncryptionOptions().Refresh();
    }
    // The forms are told last, when the new values have been written, so that they do not pick up
    // the old ones.
    TFormCollection::Instance().ApplySettings();
    close();
}

// Lists the styles anew and selects the one in the settings. It also runs when the user's folder
// changes, and the selection then comes from the stored style again and not from the row
// highlighted before.
void TOptionsForm::FillStylesList() {
    if (FolderView())
        return;
    const QString stored = AppSettings().ReadString(StyleSectionName, StyleKeyName, DefaultStyleName);
    const QString data = GetProgramDataDirectory();
    QDir().mkpath(UserStylesFolder());
    FStyles = ListStyles(L(StandardStyleText),
                         {data.isEmpty() ? QString() : data + StylesFolderName, BuiltInStylesFolder},
                         UserStylesFolder());
    // Clearing and filling the list would report row changes and draw previews of a half-filled
    // list. With the signals blocked, the final selection is not reported either, hence the direct
    // call of ShowStylePreview at the end.
    const QSignalBlocker block(F->Styles);
    F->Styles->clear();
    for (const TStyleEntry& style : FStyles)
        F->Styles->addItem(style.Name);
    F->Styles->setCurrentRow(SelectedStyleIndex(FStyles, stored));
    ShowStylePreview();
}

// Draws the preview of the selected row. Rows match the indexes of FStyles, and row 0 is the
// standard style, which has no sheet to render, so a text on the panel colour stands there
// instead. With nothing selected the row is -1 and the old picture stays.
void TOptionsForm::ShowStylePreview() {
    const int row = F->Styles->currentRow();
    if (row < 0 || row >= static_cast<int>(FStyles.size()))
        return;
    QImage picture;
    if (row == 0) {
        picture = QImage(F->Preview->size(), QImage::Format_ARGB32);
        picture.fill(ThemeColor(Theme().GetPanelColor()));
        QPainter painter(&picture);
        painter.setPen(ThemeColor(Theme().GetPanelFontColor()));
        painter.drawText(picture.rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         L(StandardPreviewText));
    } else {
        picture = RenderStylePreview(FStyles[static_cast<size_t>(row)].Path, F->Preview->size());
    }
    F->Preview->setPixmap(QPixmap::fromImage(picture));
}

void TOptionsForm::AfterFramePainted() {
    TPasswordSettingsDBForm::AfterFramePainted();
    // The frame can be painted before the styles page exists, when the pointer is still null.
    if (F->Styles)
        F->Styles->viewport()->update();
}

// Stores the selected style and, if asked, starts a new copy of the program and ends this one. The
// new copy is started first, so a failed start leaves the running program and this window open.
void TOptionsForm::ApplyStyle(bool restart) {
    const int row = F->Styles->currentRow();
    if (row < 0 || row >= static_cast<int>(FStyles.size()))
        return;
    TProgramStatInfo::StyleUsed();
    AppSettings().WriteString(StyleSectionName, StyleKeyName, FStyles[static_cast<size_t>(row)].Path);
    if (!restart)
        return;
    if (!StartProgram(GetProgramFilePath(), {NoPrevVersionSwitch}, GetProgramDirectory()))
        return; // the stored style applies at the next start
    // The manager is fetched before close(), since closing schedules the deletion of this window;
    // afterwards just the local pointer is used.
    TFormManager* manager = FormManager();
    if (manager)
        manager->MarkApplicationStopped();
    close();
    if (manager)
        manager->CloseAllForms();
}

// Sets the boxes to the associations in force at present. It serves the first load, the menu's
// "Default" and the end of an installation, where it shows what was really achieved and not what
// was asked for.
void TOptionsForm::LoadDefaultExtStates() {
    for (int i = 0; i < F->Extensions->count(); ++i) {
        QListWidgetItem* item = F->Extensions->item(i);
        const int state = TFileAssociations::GetCurrentAssociationState(item->data(Qt::UserRole).toString());
        item->setCheckState(TFileAssociations::AssociationStateToCheckboxState(state, true));
    }
}

// Carries out the check states on a worker thread. The list is turned into one string here,
// extension and code joined by a colon and the pairs by semicolons, because the thread must not
// read widgets and gets copies instead. The list and the button stay disabled meanwhile, so the
// states cannot change under a running installation.
void TOptionsForm::InstallExtensions() {
    QStringList list;
    for (int i = 0; i < F->Extensions->count(); ++i) {
        const QListWidgetItem* item = F->Extensions->item(i);
        list << item->data(Qt::UserRole).toString() + u':' +
                    TFileAssociations::CheckboxStateToCode(item->checkState());
    }
    FInstalling = true;
    F->Install->setEnabled(false);
    F->Extensions->setEnabled(false);
    const QString associations = list.join(u';');
    const QString program = GetProgramFilePath();
    TThreadTask::CreateForWindow(this, [this, associations, program](TThreadTask& thread) {
        // An exception is logged and ends here, so the controls are enabled again after a failure
        // as well.
        try {
            InstallGraphicFileAssociationsFromParams(program, associations);
        } catch (const std::exception& e) {
            EventLogException(e);
        }
        TThreadTask::ThreadSynchronizeProc(thread, [this] {
            FInstalling = false;
            F->Install->setEnabled(true);
            F->Extensions->setEnabled(true);
            LoadDefaultExtStates();
        });
    });
}

// Empties the face cache on a thread while the loading sign runs. The callback holds a QPointer
// because the window may be closed and deleted before the thread is done; it then finds null and
// touches nothing.
void TOptionsForm::ClearFaceDetectionCache() {
    F->ClearFaceCache->setEnabled(false);
    F->FaceCacheSign->show();
    F->FaceCacheSign->SetActive(true);
    QPointer<TOptionsForm> self(this);
    StartFreeOnTerminate(CreateSuspendedThread<TFaceDetectionClearCacheThread>(
        this, GetAppDataDirectory() + FaceCacheFolder, [self] {
            if (self) {
                self->F->FaceCacheSign->SetActive(false);
                self->F->FaceCacheSign->hide();
            }
        }));
}

// Adds one association to FMedia and one row to the list. Both grow together, and the rest of the
// page relies on FMedia[i] belonging to row i, so neither may be sorted or changed alone.
// Extensions are kept in upper case: ".avi" becomes ".AVI", and adding ".Avi" later changes
// nothing and keeps the first player.
void TOptionsForm::AddMediaExtension(const QString& extension, const QString& player, bool takeIcon) {
    const QString upper = extension.toUpper();
    if (std::any_of(FMedia.begin(), FMedia.end(),
                    [&](const TMediaAssociation& a) { return a.Extension == upper; }))
        return;
    FMedia.push_back({upper, player});
    // Otherwise a player's own icon comes later from its desktop entry (StartPlayerIconsTask).
    const QIcon icon = takeIcon ? DesktopIcon(PlayerIconName(player)) : QIcon();
    auto* item = new QListWidgetItem(icon.isNull() ? PlainFileIconPicture() : icon, upper);
    item->setSizeHint(QSize(item->sizeHint().width(), PlayerItemHeight));
    F->Players->addItem(item);
}

void TOptionsForm::AddExtensionOfFile(const QString& fileName) {
    // The suffix is the part after the last dot, so "clip.tar.gz" gives ".gz". The icon is taken
    // at once here, as the background task runs just when the page is loaded.
    AddMediaExtension(u'.' + QFileInfo(fileName).suffix(), PlayerForAddedFile(fileName), true);
    F->Players->setCurrentRow(F->Players->count() - 1);
}

void TOptionsForm::AddExtensionByName(const QString& typed) {
    // Text that does not make an extension gives no value, and the list stays as it is.
    const auto extension = NormalizeMediaExtension(typed);
    if (!extension)
        return;
    // The player lookup wants a file name, so one is made up: for ".avi" it asks about "file.avi".
    // The file need not exist for this.
    AddMediaExtension(*extension, PlayerForAddedFile(QStringLiteral("file") + *extension), true);
    F->Players->setCurrentRow(F->Players->count() - 1);
}

// Removes the selected row from FMedia and from the list.
void TOptionsForm::RemoveSelectedExtension() {
    const int row = F->Players->currentRow();
    if (row < 0)
        return;
    // Taking the item out moves the current row and runs the row handler. FMedia is one shorter by
    // then, so an edit committed under the old row number would land on the following extension;
    // -1 makes that commit do nothing.
    FShownPlayerRow = -1;
    FMedia.erase(FMedia.begin() + row);
    delete F->Players->takeItem(row);
    F->RemovePlayer->setEnabled(F->Players->count() > 0);
    if (F->Players->count() > 0 && F->Players->currentRow() < 0)
        F->Players->setCurrentRow(F->Players->count() - 1);
    // Called again after the removal is complete, so that the recorded row and the path box fit
    // the list as it is now, or are emptied with the last row.
    ShowSelectedPlayer();
}

// The comparison is exact, which works because the list texts and FMedia hold the same upper-case
// form. An unknown extension and one without a player both give an empty string.
QString TOptionsForm::PlayerFor(const QString& extension) const {
    for (const TMediaAssociation& association : FMedia)
        if (association.Extension == extension)
            return association.Player;
    return QString();
}

// Shows the player of the current row. An empty path checks the default choice, a path equal to a
// named player's, ignoring case, checks that player, and any other path checks "Other program",
// which alone opens the path box for typing. The row is recorded in FShownPlayerRow, since the
// text in the box belongs to it until the next call.
void TOptionsForm::ShowSelectedPlayer() {
    F->SavePlayer->hide();
    const QListWidgetItem* item = F->Players->currentItem();
    // The default choice makes sense just where the desktop has a program for this type, so it is
    // enabled or dimmed for each extension.
    if (item)
        F->Choices.at(OptionsNames::DefaultPlayer)
            ->setEnabled(!GetShellPlayerForFile(QStringLiteral("file") + item->text()).isEmpty());
    // Raised while the box is filled, so that UpdateSaveLink does not take the new text for an
    // edit.
    FFilling = true;
    FShownPlayerRow = item ? F->Players->currentRow() : -1;
    const QString player = item ? PlayerFor(item->text()) : QString();
    F->PlayerPath->setText(player);
    QString choice = player.isEmpty() ? OptionsNames::DefaultPlayer : OptionsNames::OtherPlayer;
    for (const auto& [name, path] : NamedPlayers())
        if (!player.isEmpty() && !path.isEmpty() && player.compare(path, Qt::CaseInsensitive) == 0) {
            choice = name;
            break;
        }
    F->Choices.at(choice)->setChecked(true);
    const bool other = choice == OptionsNames::OtherPlayer;
    F->PlayerPath->setEnabled(other);
    F->SelectPlayer->setEnabled(other);
    FFilling = false;
}

// Turns a click on a radio button into text in the path box. The default choice empties it, a
// named player puts in its path, and "Other program" matches no named player and leaves the text
// for the user to change. FFilling is not set here, so a text that differs from the stored one
// brings up the "Save changes" link.
void TOptionsForm::ChoosePlayer(const QString& choice) {
    const bool other = choice == OptionsNames::OtherPlayer;
    F->PlayerPath->setEnabled(other);
    F->SelectPlayer->setEnabled(other);
    if (choice == OptionsNames::DefaultPlayer)
        F->PlayerPath->clear();
    for (const auto& [name, path] : NamedPlayers())
        if (name == choice)
            F->PlayerPath->setText(path);
}

void TOptionsForm::UpdateSaveLink() {
    if (FFilling)
        return;
    const QListWidgetItem* item = F->Players->currentItem();
    // Typing the stored path back hides the link again, as there is nothing left to save.
    F->SavePlayer->setVisible(item && F->PlayerPath->text() != PlayerFor(item->text()));
}

// Takes the path box into FMedia and renews the row's icon; the stored associations change when Ok
// is clicked. The row is a parameter because CommitPlayerEdit calls this when the list's current
// row may already be another one.
void TOptionsForm::SavePlayerChanges(int row) {
    if (row < 0 || row >= static_cast<int>(FMedia.size()))
        return;
    FMedia[static_cast<size_t>(row)].Player = F->PlayerPath->text();
    const QIcon icon = DesktopIcon(PlayerIconName(F->PlayerPath->text()));
    F->Players->item(row)->setIcon(icon.isNull() ? PlainFileIconPicture() : icon);
    F->SavePlayer->hide();
}

// Keeps an unsaved edit of the row that the path box was filled for. If row 2 is shown and the
// user clicks row 5, the current row is already 5 when this runs, so the remembered row 2 is used.
// An unchanged text is skipped, which spares a search for the icon.
void TOptionsForm::CommitPlayerEdit() {
    const int row = FShownPlayerRow;
    if (row >= 0 && row < static_cast<int>(FMedia.size()) &&
        F->PlayerPath->text() != FMedia[static_cast<size_t>(row)].Player)
        SavePlayerChanges(row);
}

// Replaces the plain icons of the listed players by their desktop entries' icons, item by item; the
// list is read on the GUI thread each step, so removing items meanwhile is harmless.
void TOptionsForm::StartPlayerIconsTask() {
    TThreadTask::CreateForWindow(this, [this](TThreadTask& thread) {
        for (int index = 0;; ++index) {
            // Stays true if the index lies beyond the list, which ends the loop. A synchronized
            // call that reports failure ends it too.
            bool past = true;
            QString player;
            if (!TThreadTask::ThreadSynchronizeProc(thread,
                                                    [&] {
                                                        if (const QListWidgetItem* item =
                                                                F->Players->item(index)) {
                                                            past = false;
                                                            player = PlayerFor(item->text());
                                                        }
                                                    }) ||
                past)
                return;
            // Done on the worker thread because it reads the application folders, while the icon
            // itself is made on the GUI thread, where pixmaps belong.
            const QString name = PlayerIconName(player);
            if (name.isEmpty())
                continue;
            TThreadTask::ThreadSynchronizeProc(thread, [this, index, name] {
                const QIcon icon = DesktopIcon(name);
                // The item is fetched again, because the list may have become shorter during the
                // search. An icon that cannot be found leaves the plain one in place.
                if (QListWidgetItem* item = F->Players->item(index); item && !icon.isNull())
                    item->setIcon(icon);
            });
        }
    });
}

void TOptionsForm::closeEvent(QCloseEvent* event) {
    // The position object is missing if the window is closed before it was set up. A failure to
    // save is logged and kept inside, since an exception must not leave a Qt event handler, and
    // the window closes all the same.
    if (F->WindowPos)
        try {
            F->WindowPos->SavePosition();
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    TPasswordSettingsDBForm::closeEvent(event);
}
