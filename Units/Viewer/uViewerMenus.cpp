/*
 * Builds the viewer's popup menus and the toolbar's icon sets, and brings both up to date with the
 * picture shown. The constructor creates the menus, loads the icons and puts them on the buttons.
 * Each opening of the main menu runs PmMainPopup first, which translates captions, fills the
 * entries that depend on the item and asks ViewerMenuVisibility what to show. Object names tie
 * this together: icons, captions and visibility are matched to entries by name, so a name changed
 * in CreateMenus has to change in the other tables too. With FPopupRuns off the menus are prepared
 * but not run.
 */
#include "uViewerMenus.h"

#include "SlideShow.h"
#include "uBitmapUtils.h"
#include "uControlHelpers.h"
#include "uDBIcons.h"
#include "uDBPopupMenu.h"
#include "uDBPopupMenuRules.h"
#include "uDesktopShell.h"
#include "uDevicePaths.h"
#include "uIconUtils.h"
#include "uMediaItem.h"
#include "uPhotoShelf.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uShellIntegration.h"
#include "uThemesUtils.h"
#include "uUserTools.h"
#include "uViewerCommands.h"
#include "uViewerPicture.h"
#include "uViewerShowModes.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

namespace {

// The position is the icon's number, which ApplyToolbarIcons and ViewerToolbarGreyedIndex use, so
// an entry put in the middle would shift every icon after it. Names ending in _NORM get a _HOT
// name for the hover look; the others serve for both looks.
const char* const NormalNames[ViewerToolbarIconCount] = {
    "Z_NEXT_NORM",       "Z_PREVIOUS_NORM", "Z_BESTSIZE_NORM", "Z_FULLSIZE_NORM",
    "Z_FULLSCREEN_NORM", "Z_ZOOMOUT_NORM",  "Z_ZOOMIN_NORM",   "Z_FULLSCREEN",
    "Z_LEFT_NORM",       "Z_RIGHT_NORM",    "Z_INFO_NORM",     "IMEDITOR",
    "PRINTER",           "DELETE_INFO",     "RATING_STAR",     "TRATING_1",
    "TRATING_2",         "TRATING_3",       "TRATING_4",       "TRATING_5",
    "Z_DB_NORM",         "Z_DB_WORK",       "Z_PAGES",         "KEY",
    "DECRYPTFILE",       "EXPLORER",        "RESIZE"};

QImage LoadToolbarIcon(const QString& name) {
    QImage image = LoadIconFromResourceEx(name, 16);
    // A missing resource gives an empty picture instead of a null one, so the lists keep their
    // numbering and the button merely looks blank.
    if (image.isNull()) {
        image = QImage(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
    }
    return image;
}

// How much of a disabled button's icon shows over the panel: grey icons lose nothing to grey, so an
// unavailable command has to look faint as well.
constexpr double DisabledOpacity = 0.35;

// The icon drawn on the panel colour, then turned grey.
QImage GreyIcon(const QImage& icon) {
    // RGB32 has no transparency, so the panel colour has to be laid down first; under the
    // see-through parts of the icon there would otherwise be unfilled pixels.
    QImage grey(16, 16, QImage::Format_RGB32);
    grey.fill(QColor::fromRgb(Theme().GetPanelColor()));
    {
        QPainter painter(&grey);
        painter.drawImage(0, 0, icon);
    }
    GrayScale(grey);
    return grey.convertToFormat(QImage::Format_ARGB32);
}

// The disabled look: the icon (greyed or not) faint on the panel.
QImage FaintIcon(const QImage& icon) {
    QImage faint(icon.size(), QImage::Format_ARGB32);
    faint.fill(Qt::transparent);
    QPainter painter(&faint);
    painter.setOpacity(DisabledOpacity);
    painter.drawImage(0, 0, icon);
    return faint;
}

const QString MenuScope = QStringLiteral("Viewer");

} // namespace

// Pure rules from facts to entries, with no access to the viewer. In a slide show only Copy1 of
// these stays; full screen also keeps Explorer1, Print1, ImageEditor1, rotation, the shelf and the
// wallpaper when their own conditions hold. AddToDB1 and DBItem1 exclude each other through ID:
// with ID 0 an ordinary local file offers AddToDB1, with ID 12 it offers DBItem1.
TViewerMenuVisibility ViewerMenuVisibility(const TViewerMenuFacts& f) {
    TViewerMenuVisibility v;
    const bool normal = !f.FullScreen && !f.SlideShow;
    v.FullScreen1 = v.SlideShow1 = normal;
    v.Properties1 = normal;
    v.Copy1 = true;
    const bool addAfterItem = f.ID == 0 && !f.Portable;
    v.AddToDB1 = addAfterItem && normal && !f.Encrypted && !f.Portable && !f.DevicePath;
    v.DBItem1 = normal && f.ID != 0 && !f.DevicePath;
    v.SetasDesktopWallpaper1 = !f.SlideShow && f.ImageExists && !f.Encrypted && f.FileExists &&
                               f.WallpaperFile && !f.DevicePath && f.WallpaperSupported;
    v.Rotate1 = v.MiShelf = !f.SlideShow && f.ImageExists && !f.DevicePath;
    v.Explorer1 = !f.SlideShow;
    v.Resize1 = normal && f.ImageExists;
    v.Print1 = v.ImageEditor1 = !f.SlideShow && f.ImageExists;
    return v;
}

QString ViewerToolbarIconName(int index, bool hot) {
    if (index < 0 || index >= ViewerToolbarIconCount)
        return {};
    QString name = QString::fromLatin1(NormalNames[index]);
    // The ending is 5 characters long: Z_NEXT_NORM becomes Z_NEXT_HOT, while PRINTER has no such
    // ending and keeps its name when hot.
    if (hot && name.endsWith(QStringLiteral("_NORM")))
        name = name.left(name.size() - 5) + QStringLiteral("_HOT");
    return name;
}

// Numbers whose disabled look is grey as well as faint: 12 is greyed, 13 keeps its colours.
// ToolbarIcon fades both kinds, so this decides only about the colour.
bool ViewerToolbarGreyedIndex(int index) {
    return (index >= 0 && index <= 6) || index == 8 || index == 9 || index == 12 || index == 14 ||
           index == 22 || index == 23;
}

TViewerMenus::TViewerMenus(TViewer& viewer) : QObject(&viewer), FViewer(viewer) {
    // CreateMenus takes a reference to the viewer's commands, so they must exist by now;
    // ApplyToolbarIcons needs both the lists of RecreateImLists and the viewer's panes.
    CreateMenus();
    RecreateImLists();
    ApplyToolbarIcons();
    FViewer.installEventFilter(this);
}

// Serves two kinds of objects: the viewer, watched since the constructor, and the toolbar's button
// widgets, which LoadLanguage adds. A tooltip event of a button is consumed, so Qt's own hint does
// not come up before the delayed one.
bool TViewerMenus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && watched != &FViewer) {
        AeMainHint(static_cast<QWidget*>(watched), static_cast<QHelpEvent*>(event)->globalPos());
        return true;
    }
    // A new style brings new panel colours for the grey icons.
    if (watched == &FViewer && event->type() == QEvent::StyleChange) {
        RecreateImLists();
        ApplyToolbarIcons();
        // ApplyToolbarIcons has just put icons 14 and 23 on the rating and encrypt buttons, so
        // these calls come after it; run before it, an icon they set would be lost.
        FViewer.RefreshRatingButton();
        FViewer.RefreshEncryptButton();
    }
    return false;
}

TViewerMenus::~TViewerMenus() = default;

// Fills the lists in step, so one number finds the same icon in each. The second loop adds five
// grey rating icons behind the named ones, at ViewerToolbarIconCount + r - 1, so rating 3 sits 2
// places after the first of them. FDisabled gets no entry for these, and ToolbarIcon makes their
// disabled look itself.
void TViewerMenus::RecreateImLists() {
    FNormal.clear();
    FHot.clear();
    FDisabled.clear();
    for (int i = 0; i < ViewerToolbarIconCount; ++i) {
        const QImage normal = LoadToolbarIcon(ViewerToolbarIconName(i, false));
        FNormal << normal;
        FHot << LoadToolbarIcon(ViewerToolbarIconName(i, true));
        FDisabled << (ViewerToolbarGreyedIndex(i) ? GreyIcon(normal) : normal);
    }
    for (int r = 1; r <= 5; ++r) {
        const QImage grey = GreyIcon(LoadToolbarIcon(QStringLiteral("TRATING_%1").arg(r)));
        FNormal << grey;
        FHot << grey;
    }
}

// Packs the three looks into one QIcon and lets Qt choose by the button's state: Active is the
// look under the cursor. A number outside FNormal gives an empty icon.
QIcon TViewerMenus::ToolbarIcon(int index) const {
    QIcon icon;
    if (index < 0 || index >= FNormal.size())
        return icon;
    icon.addPixmap(QPixmap::fromImage(FNormal[index]), QIcon::Normal);
    if (index < FHot.size())
        icon.addPixmap(QPixmap::fromImage(FHot[index]), QIcon::Active);
    icon.addPixmap(
        QPixmap::fromImage(FaintIcon(index < FDisabled.size() ? FDisabled[index] : GreyIcon(FNormal[index]))),
        QIcon::Disabled);
    return icon;
}

void TViewerMenus::ApplyToolbarIcons() {
    const TViewerPanes& p = FViewer.Panes();
    const std::pair<QAction*, int> buttons[] = {
        {p.TbBack, 1},        {p.TbForward, 0},    {p.TbFitToWindow, 2}, {p.TbRealSize, 3},
        {p.TbSlideShow, 4},   {p.TbFullScreen, 7}, {p.TbZoomOut, 5},     {p.TbZoomIn, 6},
        {p.TbPageNumber, 22}, {p.TbRotateCCW, 8},  {p.TbRotateCW, 9},    {p.TbDelete, 13},
        {p.TbPrint, 12},      {p.TbEncrypt, 23},   {p.TbRating, 14},     {p.TbExplore, 25},
        {p.TbConvert, 26},    {p.TbEditImage, 11}, {p.TbInfo, 10}};
    for (const auto& [button, index] : buttons)
        button->setIcon(ToolbarIcon(index));
}

void TViewerMenus::LoadLanguage() {
    FViewer.BeginTranslate();
    FViewer.setWindowTitle(FViewer.L(QStringLiteral("Viewer")));
    const TViewerPanes& p = FViewer.Panes();
    const std::pair<QAction*, const char*> hints[] = {{p.TbBack, "Back (left arrow)"},
                                                      {p.TbForward, "Forward (right arrow)"},
                                                      {p.TbFitToWindow, "Fit to window (Ctrl+F)"},
                                                      {p.TbRealSize, "Original size (Ctrl+A)"},
                                                      {p.TbSlideShow, "Slide show (Ctrl+S)"},
                                                      {p.TbFullScreen, "Full screen (Ctrl+Enter)"},
                                                      {p.TbZoomOut, "Zoom out (Ctrl+O)"},
                                                      {p.TbZoomIn, "Zoom in (Ctrl+I)"},
                                                      {p.TbRotateCCW, "Rotate left (Ctrl+L)"},
                                                      {p.TbRotateCW, "Rotate right (Ctrl+R)"},
                                                      {p.TbDelete, "Delete (Ctrl+D)"},
                                                      {p.TbPrint, "Print (Ctrl+P)"},
                                                      {p.TbRating, "Rating (Ctrl+rating)"},
                                                      {p.TbEditImage, "Image editor (Shift+E)"},
                                                      {p.TbInfo, "Properties (Ctrl+Z)"},
                                                      {p.TbEncrypt, "Encrypt/Decrypt (Ctrl+X)"},
                                                      {p.TbExplore, "Explorer (Ctrl+E)"},
                                                      {p.TbConvert, "Resize (Ctrl+W)"}};
    for (const auto& [button, hint] : hints) {
        button->setToolTip(FViewer.L(QString::fromLatin1(hint)));
        // widgetForAction is null for an action that is not on the bar. Installing the same filter
        // again only moves it to the front, so a second LoadLanguage does not bring hints twice.
        if (QWidget* widget = p.TbrActions->widgetForAction(button))
            widget->installEventFilter(this);
    }
    FViewer.EndTranslate();
}

// The pause is counted from the moment the cursor rests: with ViewerHintPauseMs at 1000 and a
// style delay of 700, the timer waits the remaining 300. A style slower than the pause gives 0, so
// the hint comes without a further wait.
void TViewerMenus::AeMainHint(QWidget* button, QPoint globalPoint) {
    // The style asks after its own pause; the rest of the second is waited here.
    const int wakeUp = button->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, button);
    QPointer<QWidget> guard(button);
    // The guard turns null if the button is deleted during the wait, and underMouse drops the hint
    // if the cursor has left the button. The timer is bound to this object, so it does not fire
    // after the menus are gone.
    QTimer::singleShot(std::max(0, ViewerHintPauseMs - wakeUp), this, [guard, globalPoint] {
        if (guard && guard->underMouse())
            QToolTip::showText(globalPoint, guard->toolTip(), guard, QRect(), ViewerHintHidePauseMs);
    });
}

// The name is the key by which MainItem, SetMenuIcons and TranslatePopupMenu find the entry again,
// as the caption changes with the language.
QAction* TViewerMenus::AddMain(const QString& name, const QString& caption) {
    QAction* action = FPmMain->addAction(caption);
    action->setObjectName(name);
    return action;
}

// Gives null for an unknown name. The callers use the result unchecked, so each name they ask for
// must be one given in CreateMenus. findChild also looks inside the submenus.
QAction* TViewerMenus::MainItem(const QString& name) const {
    return FPmMain->findChild<QAction*>(name);
}

// Builds the lasting menus once, with English captions; texts and visibility are set later without
// rebuilding. The lambdas hold c by reference, which refers to the viewer's commands object itself
// and not to a local, so that object must live as long as the entries can be triggered.
void TViewerMenus::CreateMenus() {
    TViewerCommands& c = FViewer.Commands();
    FPmMain = new QMenu(&FViewer);
    FPmMain->setObjectName(QStringLiteral("PmMain"));
    const auto sep = [this](const QString& name = QString()) {
        QAction* s = FPmMain->addSeparator();
        s->setObjectName(name);
        return s;
    };
    connect(AddMain(QStringLiteral("Next1"), QStringLiteral("Next")), &QAction::triggered, this,
            [this] { FViewer.NextImageClick(); });
    connect(AddMain(QStringLiteral("Previous1"), QStringLiteral("Previous")), &QAction::triggered, this,
            [this] { FViewer.PreviousImageClick(); });
    QAction* timer = AddMain(QStringLiteral("MTimer1"), QStringLiteral("Timer"));
    timer->setVisible(false);
    connect(timer, &QAction::triggered, this, [this] { FViewer.ShowModes().MTimer1Click(); });
    sep();
    connect(AddMain(QStringLiteral("Explorer1"), QStringLiteral("Explorer")), &QAction::triggered, this,
            [&c] { c.Explorer(); });
    connect(AddMain(QStringLiteral("ImageEditor1"), QStringLiteral("Image editor")), &QAction::triggered,
            this, [&c] { c.ImageEditor(); });
    connect(AddMain(QStringLiteral("Print1"), QStringLiteral("Print")), &QAction::triggered, this,
            [&c] { c.Print(); });
    QAction* rotate = AddMain(QStringLiteral("Rotate1"), QStringLiteral("Rotate image"));
    auto* rotateMenu = new QMenu(FPmMain);
    rotate->setMenu(rotateMenu);
    const auto sub = [](QMenu* menu, const QString& name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    connect(sub(rotateMenu, QStringLiteral("ByEXIF1"), QStringLiteral("By EXIF")), &QAction::triggered, this,
            [this] { FViewer.Picture().RotateByExif(); });
    rotateMenu->addSeparator();
    // The argument of Rotate counts clockwise quarter turns: 3 of them end up as one to the left,
    // 1 is right and 2 is 180 degrees.
    connect(sub(rotateMenu, QStringLiteral("RotateCCW1"), QStringLiteral("Left")), &QAction::triggered, this,
            [this] { FViewer.Picture().Rotate(3); });
    connect(sub(rotateMenu, QStringLiteral("RotateCW1"), QStringLiteral("Right")), &QAction::triggered, this,
            [this] { FViewer.Picture().Rotate(1); });
    connect(sub(rotateMenu, QStringLiteral("Rotateon1801"), QStringLiteral("180 Degree")),
            &QAction::triggered, this, [this] { FViewer.Picture().Rotate(2); });
    QAction* wallpaper =
        AddMain(QStringLiteral("SetasDesktopWallpaper1"), QStringLiteral("Set as desktop wallpaper"));
    auto* wallpaperMenu = new QMenu(FPmMain);
    wallpaper->setMenu(wallpaperMenu);
    connect(sub(wallpaperMenu, QStringLiteral("Stretch1"), QStringLiteral("Stretch")), &QAction::triggered,
            this, [&c] { c.Wallpaper(WallpaperStyleStretch); });
    connect(sub(wallpaperMenu, QStringLiteral("Center1"), QStringLiteral("Center")), &QAction::triggered,
            this, [&c] { c.Wallpaper(WallpaperStyleCenter); });
    connect(sub(wallpaperMenu, QStringLiteral("Tile1"), QStringLiteral("Tile")), &QAction::triggered, this,
            [&c] { c.Wallpaper(WallpaperStyleTile); });
    connect(AddMain(QStringLiteral("Resize1"), QStringLiteral("Resize")), &QAction::triggered, this,
            [&c] { c.Resize(); });
    sep();
    // Triggers the toolbar's action and not the command behind it, so menu and button share one
    // path; a disabled action ignores trigger().
    connect(AddMain(QStringLiteral("FullScreen1"), QStringLiteral("Full screen")), &QAction::triggered, this,
            [this] { FViewer.Panes().TbFullScreen->trigger(); });
    connect(AddMain(QStringLiteral("SlideShow1"), QStringLiteral("Slide show")), &QAction::triggered, this,
            [this] { FViewer.Panes().TbSlideShow->trigger(); });
    sep(QStringLiteral("N2"));
    QAction* dbItem = AddMain(QStringLiteral("DBItem1"), QStringLiteral("Collection item"));
    dbItem->setMenu(new QMenu(FPmMain));
    QAction* addToDB = AddMain(QStringLiteral("AddToDB1"), QStringLiteral("Add to collection"));
    auto* addMenu = new QMenu(FPmMain);
    addToDB->setMenu(addMenu);
    connect(sub(addMenu, QStringLiteral("Onlythisfile1"), QStringLiteral("Only this file")),
            &QAction::triggered, this, [&c] { c.AddThisFile(); });
    connect(sub(addMenu, QStringLiteral("AllFolder1"), QStringLiteral("Full directory with this file")),
            &QAction::triggered, this, [&c] { c.AddFolder(); });
    sep();
    connect(AddMain(QStringLiteral("MiShelf"), QStringLiteral("Shelve")), &QAction::triggered, this,
            [&c] { c.Shelf(); });
    sep();
    connect(AddMain(QStringLiteral("Copy1"), QStringLiteral("Copy")), &QAction::triggered, this,
            [&c] { c.Copy(); });
    connect(AddMain(QStringLiteral("Properties1"), QStringLiteral("Properties")), &QAction::triggered, this,
            [&c] { c.Properties(); });
    sep();
    // In full screen and the slide show, Exit leaves them for the viewer, as Escape does.
    connect(AddMain(QStringLiteral("Exit1"), QStringLiteral("Exit")), &QAction::triggered, this,
            [this] { FViewer.ExitView(); });

    FRatingMenu = new QMenu(&FViewer);
    FRatingMenu->setObjectName(QStringLiteral("RatingPopupMenu"));
    // The group makes the ratings exclusive. Their order matters too: item r stands at position r,
    // which PopupRating and SetMenuIcons count on.
    auto* ratings = new QActionGroup(FRatingMenu);
    for (int r = 0; r <= 5; ++r) {
        QAction* item = FRatingMenu->addAction(QString::number(r));
        item->setObjectName(QStringLiteral("N%11").arg(r));
        item->setCheckable(true);
        ratings->addAction(item);
        // The rating is read back from the caption, so these items keep their plain digits and
        // TranslatePopupMenu leaves them alone.
        connect(item, &QAction::triggered, this, [&c, item] { c.SetRating(RatingOfCaption(item->text())); });
    }

    FPageMenu = new QMenu(&FViewer);
    FPageMenu->setObjectName(QStringLiteral("PopupMenuPageSelecter"));

    FPmSteganography = new QMenu(&FViewer);
    FPmSteganography->setObjectName(QStringLiteral("PmSteganography"));
    QAction* hide = FPmSteganography->addAction(QStringLiteral("Hide data in image"));
    hide->setObjectName(QStringLiteral("AddHiddenInfo1"));
    connect(hide, &QAction::triggered, this, [&c] { c.HideData(); });
    QAction* extract = FPmSteganography->addAction(QStringLiteral("Extract hidden data"));
    extract->setObjectName(QStringLiteral("ExtractHiddenInfo1"));
    connect(extract, &QAction::triggered, this, [&c] { c.ExtractData(); });
    SetMenuIcons();
}

void TViewerMenus::SetMenuIcons() {
    const std::pair<const char*, int> icons[] = {{"Exit1", 11},
                                                 {"FullScreen1", 13},
                                                 {"Next1", 22},
                                                 {"Previous1", 23},
                                                 {"DBItem1", 15},
                                                 {"AddToDB1", 24},
                                                 {"Copy1", 31},
                                                 {"Onlythisfile1", 58},
                                                 {"AllFolder1", 52},
                                                 {"Explorer1", 51},
                                                 {"SetasDesktopWallpaper1", 66},
                                                 {"Stretch1", 66},
                                                 {"Center1", 66},
                                                 {"Tile1", 66},
                                                 {"Properties1", 7},
                                                 {"RotateCCW1", 28},
                                                 {"RotateCW1", 26},
                                                 {"Rotateon1801", 27},
                                                 {"Rotate1", 25},
                                                 {"ByEXIF1", 119},
                                                 {"Resize1", 82},
                                                 {"SlideShow1", 87},
                                                 {"ImageEditor1", 91},
                                                 {"Print1", 94},
                                                 {"MiShelf", 126},
                                                 {"MTimer1", 29}};
    for (const auto& [name, index] : icons)
        if (QAction* action = FPmMain->findChild<QAction*>(QString::fromLatin1(name)))
            action->setIcon(Icons().GetQIcon(index));
    for (QMenu* menu : FPmMain->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            for (const auto& [name, index] : icons)
                if (action->objectName() == QLatin1String(name))
                    action->setIcon(Icons().GetQIcon(index));
    FPmSteganography->actions().value(0)->setIcon(Icons().GetQIcon(113));
    FPmSteganography->actions().value(1)->setIcon(Icons().GetQIcon(114));
    const QList<QAction*> ratings = FRatingMenu->actions();
    // Rating 0 has icon 4 and the others follow on from 17: rating 1 gives 17, rating 5 gives 21.
    for (int r = 0; r < ratings.size(); ++r)
        ratings[r]->setIcon(Icons().GetQIcon(r == 0 ? 4 : 16 + r));
}

// Starts from the English captions each time and not from the text now shown, so it can run before
// every opening and follows a change of language. Entries are matched by object name; one that is
// not in the table, such as MiShelf, keeps its text here and gets it in PmMainPopup.
void TViewerMenus::TranslatePopupMenu() {
    FViewer.BeginTranslate();
    const std::pair<const char*, const char*> captions[] = {
        {"Next1", "Next"},
        {"Previous1", "Previous"},
        {"MTimer1", "Timer"},
        {"Copy1", "Copy"},
        {"FullScreen1", "Full screen"},
        {"DBItem1", "Collection item"},
        {"AddToDB1", "Add to collection"},
        {"Explorer1", "Explorer"},
        {"Exit1", "Exit"},
        {"Onlythisfile1", "Only this file"},
        {"AllFolder1", "Full directory with this file"},
        {"Properties1", "Properties"},
        {"SetasDesktopWallpaper1", "Set as desktop wallpaper"},
        {"Stretch1", "Stretch"},
        {"Center1", "Center"},
        {"Tile1", "Tile"},
        {"Rotate1", "Rotate image"},
        {"RotateCCW1", "Left"},
        {"RotateCW1", "Right"},
        {"Rotateon1801", "180 Degree"},
        {"Resize1", "Resize"},
        {"SlideShow1", "Slide show"},
        {"ImageEditor1", "Image editor"},
        {"Print1", "Print"},
        {"ByEXIF1", "By EXIF"}};
    QList<QAction*> all = FPmMain->actions();
    for (QMenu* menu : FPmMain->findChildren<QMenu*>())
        all << menu->actions();
    for (QAction* action : all)
        for (const auto& [name, caption] : captions)
            if (action->objectName() == QLatin1String(name))
                action->setText(FViewer.L(QString::fromLatin1(caption)));
    FViewer.EndTranslate();
}

// Deleting the menu also takes the actions it owns out of FPmMain, where insertActions had put
// them. delete accepts null, so this may be called when no tools are shown.
void TViewerMenus::RemoveUserTools() {
    delete FUserTools;
    FUserTools = nullptr;
}

// Brings the main menu in line with the current item just before it opens. The order counts: the
// translation comes first because it resets the caption of DBItem1, which may be set again below;
// the old user tools go before new ones are read in, or they would pile up with each opening. With
// an empty list only the captions are refreshed.
void TViewerMenus::PmMainPopup() {
    TranslatePopupMenu();
    if (FViewer.Items().Count() == 0)
        return;
    RemoveUserTools();
    const TMediaItem& item = FViewer.Item();
    QAction* dbItem = MainItem(QStringLiteral("DBItem1"));
    TMediaItemCollection one;
    {
        // FItemMenu works on a collection, so the item is copied into one of its own and marked
        // selected and current there; the viewer's item keeps its own Selected state.
        std::unique_ptr<TMediaItem> copy = item.Copy();
        copy->Selected = true;
        one.Add(std::move(copy));
        one.SetCurrentIndex(0);
    }
    if (!FItemMenu)
        FItemMenu = std::make_unique<TDBPopupMenu>();
    if (item.ID != 0) {
        // The record's number means nothing to the user.
        dbItem->setText(FViewer.L(QStringLiteral("Collection Item")));
        FItemMenu->FillMenu(&FViewer, dbItem->menu(), one);
    }
    const bool normal = !FViewer.FullScreenNow() && !FViewer.SlideShowNow();
    if (normal &&
        AppSettings().ReadBool(QStringLiteral("Options"), QStringLiteral("UseUserMenuForViewer"), true)) {
        if (item.ID == 0)
            FItemMenu->SetItems(&FViewer, one);
        auto tools = std::make_shared<TExecutableInfoList>();
        ReadUserTools(*tools);
        if (!tools->empty()) {
            FUserTools = new QMenu(FPmMain);
            // Copied, like the shared pointer to the tools, since an entry is clicked after this
            // method has returned and the current item may be another by then.
            const QString fileName = item.FileName;
            AddUserTools(
                *FUserTools, *tools,
                [tools, fileName](int index) {
                    if (index >= 0 && index < static_cast<int>(tools->size()))
                        RunUserTool(*(*tools)[index], {fileName});
                },
                [] { EditUserTools(); });
            FPmMain->insertActions(dbItem, FUserTools->actions());
        }
    }
    TViewerMenuFacts facts;
    facts.FullScreen = FViewer.FullScreenNow();
    facts.SlideShow = FViewer.SlideShowNow();
    facts.ID = item.ID;
    facts.Encrypted = item.Encrypted;
    facts.Portable = FolderView();
    facts.DevicePath = IsDevicePath(item.FileName);
    facts.ImageExists = FViewer.ImageExists();
    facts.FileExists = QFileInfo::exists(item.FileName);
    facts.WallpaperFile = IsWallpaperFile(item.FileName);
    facts.WallpaperSupported = CanSetDesktopWallpaper();
    const TViewerMenuVisibility v = ViewerMenuVisibility(facts);
    const std::pair<const char*, bool> shown[] = {
        {"FullScreen1", v.FullScreen1}, {"SlideShow1", v.SlideShow1},
        {"Properties1", v.Properties1}, {"AddToDB1", v.AddToDB1},
        {"DBItem1", v.DBItem1},         {"SetasDesktopWallpaper1", v.SetasDesktopWallpaper1},
        {"Rotate1", v.Rotate1},         {"MiShelf", v.MiShelf},
        {"Explorer1", v.Explorer1},     {"Resize1", v.Resize1},
        {"Print1", v.Print1},           {"ImageEditor1", v.ImageEditor1}};
    for (const auto& [name, visible] : shown)
        MainItem(QString::fromLatin1(name))->setVisible(visible);
    // These run their buttons: an entry whose button cannot act is not offered either.
    MainItem(QStringLiteral("FullScreen1"))->setEnabled(FViewer.Panes().TbFullScreen->isEnabled());
    MainItem(QStringLiteral("SlideShow1"))->setEnabled(FViewer.Panes().TbSlideShow->isEnabled());
    MainItem(QStringLiteral("Next1"))->setEnabled(FViewer.Panes().TbForward->isEnabled());
    MainItem(QStringLiteral("Previous1"))->setEnabled(FViewer.Panes().TbBack->isEnabled());
    // TranslatePopupMenu leaves this caption out, as it depends on the shelf: a negative position
    // means the file is not on it, so the entry offers Shelve.
    if (v.MiShelf)
        MainItem(QStringLiteral("MiShelf"))
            ->setText(FViewer.L(PhotoShelf().PathInShelf(item.FileName) < 0 ? QStringLiteral("Shelve")
                                                                            : QStringLiteral("Unshelve")));
    UpdateTimerItem();
}

void TViewerMenus::UpdateTimerItem() {
    // The slide show's menu is this one: there it plays and pauses the show, captioned by what it does.
    QAction* timer = MainItem(QStringLiteral("MTimer1"));
    const bool shown = FViewer.SlideShowNow();
    timer->setVisible(shown);
    if (!shown)
        return;
    const bool running = FViewer.ShowModes().TimerIcon() == TViewerShowModes::TimerRunningIcon;
    timer->setText(FViewer.ShowModes().TimerItem()->text());
    timer->setIcon(
        Icons().GetQIcon(running ? TViewerShowModes::TimerRunningIcon : TViewerShowModes::TimerStoppedIcon));
}

// exec blocks until the menu closes, so PmMainPopup has to finish first. With FPopupRuns off the
// point is only stored as PoppedAt, and the prepared menu can be looked at without anyone having
// to close it.
void TViewerMenus::PopupMain(QPoint globalPoint) {
    PmMainPopup();
    if (FPopupRuns)
        FPmMain->exec(globalPoint);
    else
        FPmMain->setProperty("PoppedAt", globalPoint);
}

// checkedIndex is the rating itself, as the items stand in the order 0 to 5. All marks are cleared
// first, so a value outside that range, such as -1, opens the menu with nothing checked.
void TViewerMenus::PopupRating(int checkedIndex, QPoint globalPoint) {
    const QList<QAction*> items = FRatingMenu->actions();
    for (QAction* item : items)
        item->setChecked(false);
    if (checkedIndex >= 0 && checkedIndex < items.size())
        SetMenuItemExclusive(items[checkedIndex], true);
    if (FPopupRuns)
        FRatingMenu->exec(globalPoint);
}

void TViewerMenus::PrepareSteganography() {
    FViewer.BeginTranslate();
    const QList<QAction*> items = FPmSteganography->actions();
    items[0]->setText(FViewer.L(QStringLiteral("Hide data in image")));
    items[1]->setText(FViewer.L(QStringLiteral("Extract hidden data")));
    FViewer.EndTranslate();
    const bool has = FViewer.GetItem() != nullptr;
    items[0]->setEnabled(has);
    // The test of has comes first, so Item() is not asked for a file name when there is no item.
    items[1]->setVisible(has && CanExtractHiddenData(FViewer.Item().FileName));
}

void TViewerMenus::PopupSteganography(QPoint globalPoint) {
    PrepareSteganography();
    if (FPopupRuns)
        FPmSteganography->exec(globalPoint);
    else
        FPmSteganography->setProperty("PoppedAt", globalPoint);
}

// Starts the page list afresh: clear() deletes the old actions that the menu owns, so a picture
// with 3 pages after one with 5 leaves 3 entries. The button and its separator show from two pages
// on, though the list is filled for a single page too.
void TViewerMenus::MakePagesLinks() {
    if (FViewer.Creating())
        return;
    const TViewerPanes& p = FViewer.Panes();
    const bool several = FViewer.PageCount() > 1;
    p.TbPageNumber->setVisible(several);
    p.PageSeparator->setVisible(several);
    p.TbrActions->adjustSize();
    FPageMenu->clear();
    auto* group = new QActionGroup(FPageMenu);
    for (int i = 0; i < FViewer.PageCount(); ++i) {
        // Pages count from 0 inside and from 1 in the menu, so page 0 reads "1". The lambda below
        // takes i by value, because the loop is long over by the time of the click.
        QAction* item = FPageMenu->addAction(QString::number(i + 1));
        item->setCheckable(true);
        item->setChecked(i == FViewer.Page());
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { PageMenuItemClick(i); });
    }
}

void TViewerMenus::PageMenuItemClick(int page) {
    // Set before the reload, so that ReloadCurrent already finds the chosen page in the viewer.
    FViewer.SetPage(page);
    FViewer.ReloadCurrent();
}

void TViewerMenus::TbPageNumberClick() {
    if (FPopupRuns)
        FPageMenu->exec(QCursor::pos());
}
