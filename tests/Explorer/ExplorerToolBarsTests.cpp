/*
 * Tests the explorer's tool bars and popup menus: texts, icons, shortcuts, which buttons stay
 * visible at a given width, and which entries a place, the clipboard or portable mode allows. Most
 * tests open a small frame window that holds the bars, set its place or other state, call a
 * handler directly and read the buttons or the window's recorded calls. Others build the real
 * explorer window, for translation, watch handling and screenshots. Language, clipboard, settings,
 * downloader and update check are shared state, so fakes are installed before a window uses them
 * and removed afterwards.
 */
#include "../Forms/FormsTestSupport.h"
#include "ExplorerFrameTestSupport.h"
#include "ExplorerUnit.h"
#include "PlacesTestSupport.h"
#include "ScreenshotSupport.h"
#include "WaitSupport.h"
#include "Zarvik.Controls.ShellNotification.h"
#include "uCollectionEvents.h"
#include "uDBIcons.h"
#include "uDatabaseDirectories.h"
#include "uDatabaseInfoControl.h"
#include "uDownloadText.h"
#include "uExceptions.h"
#include "uExplorerCollections.h"
#include "uExplorerTypes.h"
#include "uIconUtils.h"
#include "uLanguage.h"
#include "uProgramInfo.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uTranslate.h"
#include "uUpdateCheck.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

namespace {

// Names of the dynamic properties on buttons and actions that hold the Tag and the icon index,
// shortened for the tests below.
const char* const Tag = TExplorerToolBars::TagProperty;
const char* const ImageIndex = TExplorerToolBars::ImageIndexProperty;

// Loads the icons when the first one is missing, so calling it for each test costs nothing once
// they are there.
void LoadProgramIcons() {
    if (Icons().GetIconByIndex(0).isNull())
        Icons().LoadIcons();
}

class ExplorerToolBars : public TPlacesTest {
protected:
    void SetUp() override {
        TPlacesTest::SetUp();
        LoadProgramIcons();
        // The call installs an empty loader and hands back the previous one, which TearDown needs
        // to restore.
        FSavedLoader = SetPrivateFoldersLoader({});
    }
    // The window is destroyed before the shared state it works with is reset. The clipboard is
    // emptied so that files copied by one test do not enable Paste in the next.
    void TearDown() override {
        FWindow.reset();
        SetFolderView(false);
        SetTextDownloader({});
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->clear();
        SetPrivateFoldersLoader(FSavedLoader);
        TPlacesTest::TearDown();
    }
    // Builds a new window, replacing one from an earlier call. Both icon sets are loaded before
    // they are attached to the bars, and settings that affect the icons must be written before
    // this call.
    void Open() {
        FWindow = MakeForm<TFrameTestWindow>();
        FWindow->Bars->LoadToolBarNormaIcons();
        FWindow->Bars->LoadToolBarGrayedIcons();
        FWindow->Bars->LoadLanguage();
        FWindow->Bars->AttachToolBarImages();
        FWindow->Bars->LoadIcons();
    }
    TExplorerToolBars& Bars() { return *FWindow->Bars; }
    QToolButton* Button(const char* name) { return Bars().Button(QString::fromUtf8(name)); }
    QAction* Entry(const char* name) { return Bars().Entry(QString::fromUtf8(name)); }
    // The size hint does not depend on layout or visibility, so it also gives the width of a
    // button that has given way.
    int Width(const char* name) { return Button(name)->sizeHint().width(); }
    // Adds up the size hints of the bar's widgets, which is the width the bar needs to show
    // everything. Actions without a widget are skipped.
    int MainBarWidth() {
        int all = 0;
        for (QAction* action : Bars().ToolBarMain()->actions())
            if (QWidget* widget = Bars().ToolBarMain()->widgetForAction(action))
                all += widget->sizeHint().width();
        return all;
    }
    // Lists those of the five yielding buttons that are in the bar, in the order they give way and
    // not in bar order. The comparisons below rely on that order.
    QStringList ShownOfFive() {
        QStringList shown;
        for (const char* name : {"TbUp", "TbForward", "TbZoomOut", "TbCut", "TbCopy"})
            if (ShownInBar(Button(name)))
                shown << QString::fromUtf8(name);
        return shown;
    }
    // Qt holds back resize events for a widget that is not shown, so the handler is called
    // directly after the resize.
    void SetTopWidth(int width) {
        FWindow->Frame().PnTopMenu->resize(width, FWindow->Frame().PnTopMenu->height());
        Bars().PnTopMenuResize();
    }
    // Puts the paths on the clipboard as file URLs. The clipboard takes ownership of the mime
    // data, and events are processed so that the change signal can arrive before the caller looks.
    void SetClipboardFiles(const QStringList& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(data);
        QCoreApplication::processEvents();
    }

    TFormPtr<TFrameTestWindow> FWindow;
    std::function<void()> FSavedLoader;
};

// The test language translates every text of the window's scope into "‹text›".
class TBracketLanguage {
public:
    // Builds a language document in memory with one item per text. Escaping keeps quotes and
    // ampersands in a caption from breaking the attributes. The old translate manager is freed so
    // that the next translation goes through the new loader, which holds its own copy of the XML.
    explicit TBracketLanguage(const QStringList& texts) {
        QString xml = QStringLiteral("<language code=\"xx\"><scope name=\"Explorer\">");
        for (const QString& text : texts)
            xml += QStringLiteral("<item name=\"%1\" value=\"%2\"/>")
                       .arg(text.toHtmlEscaped(), Bracket(text).toHtmlEscaped());
        xml += QStringLiteral("</scope></language>");
        FreeTranslateManager();
        SetLanguageLoader([xml](std::unique_ptr<TLanguage>& language, QString& code) {
            language = TLanguage::CreateFromXML(xml);
            code = language->Code();
        });
    }
    // Frees the manager again, so bracketed texts do not stay loaded for later tests, and puts an
    // empty loader in place.
    ~TBracketLanguage() {
        FreeTranslateManager();
        SetLanguageLoader(TLanguageLoader());
    }
    static QString Bracket(const QString& text) { return u'‹' + text + u'›'; }
};

// Rows of the tables the window is built from: every shortcut, and entries of every menu.
struct TEntryRow {
    // The object name the entry is looked up by. Caption is the text before translation, an empty
    // Shortcut means none, and an Icon of -1 means the entry has no icon.
    const char* Name;
    const char* Caption;
    const char* Shortcut;
    int Icon;
};
const TEntryRow EntryRows[] = {
    {"Open1", "Open", "", 42},
    {"Copy1", "Copy", "Ctrl+C", 31},
    {"Cut2", "Cut", "Ctrl+X", 56},
    {"Delete1", "Delete", "Del", 5},
    {"Rename1", "Rename", "F2", 41},
    {"Refresh1", "Refresh", "F5", 2},
    {"Print1", "Print", "Ctrl+P", 94},
    {"Resize1", "Resize", "Ctrl+R", 82},
    {"Rotateon1801", "Rotate 180°", "", 27},
    {"MiShare", "Share", "Ctrl+S", 127},
    {"MiDisplayOnMap", "Display on map", "Ctrl+M", 125},
    {"MiShelf", "Shelve", "Ctrl+Q", 126},
    {"CryptFile1", "Encrypt file", "Ctrl+Shift+E", 76},
    {"ResetPassword1", "Decrypt file", "Ctrl+Shift+D", 77},
    {"MapCD1", "Map CD with collection", "", 117},
    {"Paste1", "Paste", "Ctrl+V", 32},
    {"SelectAll1", "Select all", "Ctrl+A", 36},
    {"SetFilter1", "Set filter", "Ctrl+F", 107},
    {"ViewsCount1", "View count", "", 131},
    {"Exit2", "Exit", "", 11},
    {"MiTreeViewOpenInNewWindow", "Open in new window", "", 42},
    {"MiHelp", "Help", "F1", 40},
    {"MiCheckUpdates", "Check for updates", "", 86},
    {"MiCDMapping", "CD mapping", "", 117},
    {"MiShareImageAndGetUrl", "Generate link", "", 130},
    {"SmallIcons1", "Table", "", -1},
    {"Grid1", "Grid", "", -1},
    {"N05", "5", "Ctrl+5", 21},
    {"MiInfoGroupRemove", "Remove from list", "", 4},
};

// Collects what the test language must know: the Caption and Hint properties of all objects in the
// window, plus texts that are added by hand. Duplicates go, so each text becomes one item.
QStringList WindowTexts(TExplorerForm& window) {
    QStringList texts;
    for (QObject* object : window.findChildren<QObject*>()) {
        for (const char* property : {"Caption", "Hint"}) {
            const QString text = object->property(property).toString();
            if (!text.isEmpty())
                texts << text;
        }
    }
    texts << QStringLiteral("Options") << QStringLiteral("Explorer") << QStringLiteral("Info")
          << QStringLiteral("EXIF") << QStringLiteral("Search") << QStringLiteral("Map")
          << QStringLiteral("Preview") << QStringLiteral("Address") << QStringLiteral("Filter content")
          << QStringLiteral("Edit");
    texts.removeDuplicates();
    return texts;
}

TEST_F(ExplorerToolBars, WithATestLanguageEveryButtonAndEntryHasCaptionHintIconAndShortcut) {
    QStringList texts;
    {
        // A first window is built just to read its texts and is gone at the end of the block,
        // before the test language is installed. The second window is then created under that
        // language.
        TFormPtr<TExplorerForm> plain = MakeForm<TExplorerForm>();
        texts = WindowTexts(*plain);
    }
    TBracketLanguage language(texts);
    TFormPtr<TExplorerForm> window = MakeForm<TExplorerForm>();
    TExplorerToolBars& bars = window->ToolBars();

    for (const TEntryRow& row : EntryRows) {
        QAction* entry = bars.Entry(QString::fromUtf8(row.Name));
        ASSERT_NE(entry, nullptr) << row.Name;
        EXPECT_EQ(entry->text(), TBracketLanguage::Bracket(QString::fromUtf8(row.Caption))) << row.Name;
        EXPECT_EQ(entry->shortcut(), QKeySequence(QString::fromUtf8(row.Shortcut))) << row.Name;
        // An unset property would read as 0, so entries without an icon must carry -1 explicitly
        // to pass.
        EXPECT_EQ(entry->property(ImageIndex).toInt(), row.Icon) << row.Name;
        EXPECT_EQ(entry->icon().isNull(), row.Icon < 0) << row.Name;
    }
    // Every entry of every menu is translated and has its icon when it names one.
    int entries = 0;
    for (QMenu* menu : window->findChildren<QMenu*>())
        for (QAction* entry : menu->actions()) {
            // Separators have no text, and entries without a Caption property are not built from
            // the tables, so neither is counted.
            if (entry->isSeparator() || entry->property("Caption").isNull())
                continue;
            ++entries;
            EXPECT_TRUE(entry->text().startsWith(u'‹')) << entry->objectName().toStdString();
            if (entry->property(ImageIndex).toInt() >= 0)
                EXPECT_FALSE(entry->icon().isNull()) << entry->objectName().toStdString();
        }
    // Guards the loop above, which would pass without checking anything if no menus were found.
    EXPECT_GT(entries, 90);

    // Main bar: hints, icons from the two sets; only Options shows its caption.
    const struct {
        // A null Hint in a row means that the button must have an empty tool tip.
        const char* Name;
        const char* Hint;
        int Icon;
    } mainRows[] = {{"TbBack", "Back", 0},
                    {"TbForward", "Forward", 2},
                    {"TbUp", "Go up", 1},
                    {"TbCut", "Cut", 3},
                    {"TbCopy", "Copy", 4},
                    {"TbPaste", "Paste", 5},
                    {"TbDelete", "Delete", 6},
                    {"ToolButtonView", "View", 7},
                    {"TbSearch", "Go to search window", 10},
                    {"TbImport", "Import pictures", 13},
                    {"TbZoomOut", "Zoom out", 8},
                    {"TbZoomIn", "Zoom in", 9},
                    {"TbOptions", "Options", 11},
                    {"TbPreview", nullptr, 12},
                    {"TbHelp", nullptr, 14}};
    for (const auto& row : mainRows) {
        QToolButton* button = bars.Button(QString::fromUtf8(row.Name));
        ASSERT_NE(button, nullptr) << row.Name;
        EXPECT_EQ(button->toolTip(),
                  row.Hint ? TBracketLanguage::Bracket(QString::fromUtf8(row.Hint)) : QString())
            << row.Name;
        EXPECT_EQ(button->property(ImageIndex).toInt(), row.Icon) << row.Name;
        EXPECT_FALSE(button->icon().isNull()) << row.Name;
        // Both sides are booleans: the text style must be set for TbOptions and must not be set
        // for the other rows.
        EXPECT_EQ(button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon,
                  QByteArray(row.Name) == "TbOptions")
            << row.Name;
    }
    EXPECT_EQ(bars.Button(QStringLiteral("TbOptions"))->text(),
              TBracketLanguage::Bracket(QStringLiteral("Options")));
    EXPECT_FALSE(ShownInBar(bars.Button(QStringLiteral("TbSort"))));
    // Fifteen icons match the indices 0 to 14 used in the rows above.
    EXPECT_EQ(bars.ToolBarNormalImageList().Count(), 15);
    EXPECT_EQ(bars.ToolBarNormalImageList().Width(), 32);

    // Bottom bar: captions with their program icons.
    for (const auto& [name, caption, icon] : {std::tuple{"TbbPlay", "Show", 1},
                                              {"TbbEncrypt", "Encrypt", 76},
                                              {"TbbShare", "Share", 127},
                                              {"TbbGeo", "Display on map", 125},
                                              {"TbbOpenDirectory", "Open directory", 54},
                                              {"TbbProperties", "Properties", 7},
                                              {"TbbClear", "Clear", 4}}) {
        QToolButton* button = bars.Button(QString::fromUtf8(name));
        EXPECT_EQ(button->text(), TBracketLanguage::Bracket(QString::fromUtf8(caption))) << name;
        EXPECT_EQ(button->property(ImageIndex).toInt(), icon) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
    }
    EXPECT_EQ(bars.ToolBarBottom()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // The preview bar's buttons draw from their list, 18 icons in all.
    EXPECT_EQ(bars.ImlPreview().Count(), 18);
    // Index 17 is the last of the 18 icons, so a list that came out short would show here.
    EXPECT_EQ(bars.Button(QStringLiteral("TbPreviewInfo"))->property(ImageIndex).toInt(), 17);
    // The panes' own texts.
    EXPECT_EQ(window->Frame().PcTasks->tabText(0), TBracketLanguage::Bracket(QStringLiteral("Explorer")));
    EXPECT_EQ(window->Frame().PcRightPreview->tabText(1), TBracketLanguage::Bracket(QStringLiteral("Map")));
    // The colon is added after translation, outside the brackets, and trimming removes any padding
    // around the label's text.
    EXPECT_EQ(window->Frame().StAddress->text().trimmed(),
              TBracketLanguage::Bracket(QStringLiteral("Address")) + u':');
}

// A command without a handler stays visible but disabled, and SetHandler enables it. Help and Open
// directory are enabled from the start.
TEST_F(ExplorerToolBars, CommandsOfOtherPartsShowDisabledUntilTheyAreHung) {
    Open();
    EXPECT_FALSE(Entry("Open1")->isEnabled());
    EXPECT_FALSE(Button("TbDelete")->isEnabled());
    EXPECT_TRUE(Entry("MiHelp")->isEnabled());
    EXPECT_TRUE(Button("TbHelp")->isEnabled());
    EXPECT_TRUE(Button("TbbOpenDirectory")->isEnabled());
    int ran = 0;
    // The handlers add 1 and 10, so a total of 11 proves that each ran exactly once and that
    // neither ran in place of the other.
    Bars().SetHandler(QStringLiteral("Open1"), [&ran] { ++ran; });
    Bars().SetHandler(QStringLiteral("TbDelete"), [&ran] { ran += 10; });
    EXPECT_TRUE(Entry("Open1")->isEnabled());
    EXPECT_TRUE(Button("TbDelete")->isEnabled());
    Entry("Open1")->trigger();
    Button("TbDelete")->click();
    EXPECT_EQ(ran, 11);
}

TEST_F(ExplorerToolBars, CheckForUpdatesNeedsAnInstalledCheck) {
    // Counts the foreground checks. The background and callback variants do nothing, so a menu
    // entry wired to one of them would leave the count at 0.
    class TCheck : public IUpdateCheck {
    public:
        void StartBackgroundCheck() override {}
        void StartCheck(QObject*, TUpdateCheckCallback) override {}
        void StartForegroundCheck() override { ++Foreground; }
        int Foreground = 0;
    };
    SetUpdateCheck(nullptr);
    Open();
    EXPECT_FALSE(Entry("MiCheckUpdates")->isEnabled());
    auto check = std::make_shared<TCheck>();
    SetUpdateCheck(check);
    // The window is opened again after the check is installed, because the test expects the
    // entry's state to match the check present when the window is made.
    Open();
    EXPECT_TRUE(Entry("MiCheckUpdates")->isEnabled());
    Entry("MiCheckUpdates")->trigger();
    EXPECT_EQ(check->Foreground, 1);
    // The shared check is removed, so later tests start without one.
    SetUpdateCheck(nullptr);
}

TEST_F(ExplorerToolBars, SmallModeUsesSixteenPixelSmallIcons) {
    // The setting has to be written before Open, which loads the icons in the size it asks for.
    AppSettings().WriteBool(QStringLiteral("Options"), QStringLiteral("UseSmallToolBarButtons"), true);
    Open();
    EXPECT_EQ(ToolBarIconNames(true, true).first(), QStringLiteral("EXPLORER_BACK_GRAY_SMALL"));
    EXPECT_EQ(ToolBarIconNames(false, true).last(), QStringLiteral("EXPLORER_HELP_SMALL"));
    EXPECT_EQ(ToolBarIconNames(false, false).size(), 15);
    const TSIImageList& gray = Bars().ToolBarDisabledImageList();
    ASSERT_EQ(gray.Count(), 15);
    EXPECT_EQ(gray.Width(), 16);
    EXPECT_EQ(Bars().ToolBarNormalImageList().Height(), 16);
    EXPECT_EQ(Bars().ToolBarMain()->iconSize(), QSize(16, 16));
    const QImage expected = LoadIconFromResourceEx(QStringLiteral("EXPLORER_BACK_GRAY_SMALL"), 16);
    ASSERT_FALSE(expected.isNull());
    // QImage comparison also looks at the pixel format, so the loaded icon is converted to the
    // ARGB32 expected of the list.
    EXPECT_EQ(gray.Image(0), expected.convertToFormat(QImage::Format_ARGB32));
    // Every resource of the four forms is there.
    for (const bool grayed : {false, true})
        for (const bool small : {false, true})
            for (const QString& name : ToolBarIconNames(grayed, small))
                EXPECT_FALSE(LoadIconFromResourceEx(name, small ? 16 : 32).isNull()) << name.toStdString();
}

// Narrows the bar step by step, and each step makes one more button give way. Widths come from the
// size hints, so the test holds for any font or style.
TEST_F(ExplorerToolBars, MainBarGivesWayUpFirstThenForwardZoomOutCutCopy) {
    Open();
    const int all = MainBarWidth();
    // A width equal to the sum is enough, so nothing gives way at the exact fit.
    SetTopWidth(all);
    EXPECT_EQ(ShownOfFive().size(), 5);
    SetTopWidth(all - 3);
    EXPECT_EQ(ShownOfFive(), (QStringList{"TbForward", "TbZoomOut", "TbCut", "TbCopy"}));
    // One pixel less than the bar needs without TbUp. If the whole bar took 500 and TbUp and
    // TbForward 40 each, 459 would be short of 460 and push out TbForward; the next width, 419,
    // would be short of 420 and push out TbZoomOut.
    int width = all - Width("TbUp") - 1;
    SetTopWidth(width);
    EXPECT_EQ(ShownOfFive(), (QStringList{"TbZoomOut", "TbCut", "TbCopy"}));
    width -= Width("TbForward");
    SetTopWidth(width);
    EXPECT_EQ(ShownOfFive(), (QStringList{"TbCut", "TbCopy"}));
    width -= Width("TbZoomOut");
    SetTopWidth(width);
    EXPECT_EQ(ShownOfFive(), (QStringList{"TbCopy"}));
    width -= Width("TbCut");
    SetTopWidth(width);
    EXPECT_TRUE(ShownOfFive().isEmpty());
    // Widening brings them back, the last gone first.
    SetTopWidth(all - Width("TbUp") - 1);
    EXPECT_EQ(ShownOfFive(), (QStringList{"TbZoomOut", "TbCut", "TbCopy"}));
    SetTopWidth(all + 50);
    EXPECT_EQ(ShownOfFive().size(), 5);

    // The collection panel counts once it is there.
    QWidget panel(FWindow->Frame().PnTopMenu);
    // The panel takes 40 and the bar gets 38 more than it needs, which is 2 short, so TbUp gives
    // way. Without the panel everything would fit.
    panel.resize(40, 10);
    Bars().SetCollectionPanel(&panel);
    SetTopWidth(all + 38);
    EXPECT_EQ(ShownOfFive(), (QStringList{"TbForward", "TbZoomOut", "TbCut", "TbCopy"}));
}

// Finds the exact width the bottom bar needs and checks the layout just below it, at it, and after
// one more button starts to count.
TEST_F(ExplorerToolBars, BottomBarCountsTagZeroButtonsAndEncryptAlways) {
    Open();
    QToolBar* bar = Bars().ToolBarBottom();
    int all = 0;
    // Names without a button are skipped, so the sum covers the buttons that exist.
    for (const QString& name : BottomToolBarButtonNames())
        if (QToolButton* button = Bars().Button(name))
            all += button->sizeHint().width();
    // Names the buttons that give way; TbbConvert comes first because it is the first to go.
    const auto shownBottom = [this] {
        QStringList shown;
        for (const char* name : {"TbbConvert", "TbbCrop", "TbbOpenDirectory", "TbbRename", "TbbEditor",
                                 "TbbPrint", "TbbShare", "TbbGeo"})
            if (ShownInBar(Button(name)))
                shown << QString::fromUtf8(name);
        return shown;
    };
    Button("TbbEncrypt")->setProperty(Tag, 2);
    // The hidden Tag-1 buttons do not count; the encrypt button counts whatever its Tag.
    const int s = all - Width("TbbCreateObject") - Width("TbbDuplicates") - Width("TbbClear");
    // Two pixels too few are enough to make one button give way, and it must be TbbConvert alone.
    bar->resize(s - 2, bar->height());
    Bars().CoolBarBottomResize();
    EXPECT_EQ(shownBottom(), (QStringList{"TbbCrop", "TbbOpenDirectory", "TbbRename", "TbbEditor", "TbbPrint",
                                          "TbbShare", "TbbGeo"}));
    // The exact width is enough again, so all eight are back.
    bar->resize(s, bar->height());
    Bars().CoolBarBottomResize();
    EXPECT_EQ(shownBottom().size(), 8);
    // A Tag-1 button shown again counts.
    Button("TbbDuplicates")->setProperty(Tag, 0);
    // The bar is still s wide, but TbbDuplicates now counts as well, so the buttons need more room
    // than there is and TbbConvert goes.
    Bars().CoolBarBottomResize();
    EXPECT_FALSE(ShownInBar(Button("TbbConvert")));
}

TEST_F(ExplorerToolBars, ShareAndOpenDirectoryMenusOpenUpwardsOthersRaise) {
    Open();
    FWindow->show();
    ASSERT_TRUE(ProcessEventsUntil([this] { return FWindow->isVisible(); }));
    // Taken in screen coordinates, since menus are top-level windows and their geometry is on the
    // screen.
    const int barTop = Bars().ToolBarBottom()->mapToGlobal(QPoint(0, 0)).y();
    for (const char* name : {"PmShareAdditionalTasks", "PmLocations"}) {
        QMenu* menu = Bars().Menu(QString::fromUtf8(name));
        // The menu starts 10 pixels below the bar's top. It must end with its bottom edge at the
        // bar: with the top at 500, a menu of height 60 moves from 510 to 440 and keeps its x and
        // size.
        menu->setGeometry(100, barTop + 10, 150, 60);
        Bars().PlaceMenuAboveButton(menu);
        EXPECT_EQ(menu->geometry(), QRect(100, barTop - 60, 150, 60)) << name;
    }
    // PmHelp belongs to no button that opens upwards, so the call must throw with exactly this
    // text; returning normally is a failure.
    try {
        Bars().PlaceMenuAboveButton(Bars().Menu(QStringLiteral("PmHelp")));
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Can't find button for menu!"));
    }
}

// Visibility of four list menu entries, read together after one popup so that they can be compared
// as one state.
struct TListMenuVisible {
    bool MakePortable, Paste, MakeNew, AddFolder;
};

// Changes one condition at a time, so each difference in the menu can be put down to the place,
// the synced folders, the clipboard or portable mode. The order matters, because the clipboard
// files and folders set early stay in force to the end.
TEST_F(ExplorerToolBars, ListMenuFollowsPlacePortableModeCollectionAndClipboard) {
    Open();
    // The clipboard is followed from the first show on.
    FWindow->show();
    FWindow->CollectionFile = FFile;
    const QString folder = QDir::home().filePath(QStringLiteral("Pictures/Trips"));
    // Calls the popup handler without opening the menu, which would wait for the user, and then
    // reads what the handler left visible.
    const auto popup = [this] {
        Bars().PmListPopupPopup();
        return TListMenuVisible{Entry("MakeZavivuZedidi1")->isVisible(), Entry("Paste1")->isVisible(),
                                Entry("MakeNew1")->isVisible(), Entry("Addfolder1")->isVisible()};
    };
    FWindow->PlaceType = EXPLORER_ITEM_FOLDER;
    FWindow->PlacePath = folder;
    TListMenuVisible v = popup();
    EXPECT_TRUE(v.MakePortable && v.MakeNew && v.AddFolder);
    EXPECT_FALSE(v.Paste);

    // Inside the collection's folders there is nothing to add.
    TDatabaseDirectoryList folders;
    // Pictures becomes a synced folder of the collection. The place is Pictures/Trips, which lies
    // inside it, so Add folder has to vanish.
    folders.push_back(std::make_unique<TDatabaseDirectory>(QDir::home().filePath(QStringLiteral("Pictures")),
                                                           0, QStringLiteral("Pictures")));
    SaveDatabaseSyncDirectories(folders, FFile);
    EXPECT_FALSE(popup().AddFolder);
    // Documents lies outside Pictures, so the entry returns.
    FWindow->PlacePath = QDir::home().filePath(QStringLiteral("Documents"));
    EXPECT_TRUE(popup().AddFolder);

    // A URI list on the clipboard: Paste on a folder, not at home.
    SetClipboardFiles({QDir::home().filePath(QStringLiteral("a.jpg"))});
    EXPECT_TRUE(Bars().ClipboardHasFiles());
    EXPECT_TRUE(popup().Paste);
    EXPECT_TRUE(Bars().PasteAllowed());
    FWindow->PlaceType = EXPLORER_ITEM_MYCOMPUTER;
    EXPECT_FALSE(popup().Paste);
    EXPECT_FALSE(Bars().PasteAllowed());
    Bars().UpdatePasteState();
    EXPECT_FALSE(Button("TbPaste")->isEnabled());
    FWindow->PlaceType = EXPLORER_ITEM_FOLDER;
    // A command without a handler shows disabled, so one is hung here before the button is
    // expected to react to the allowed place.
    Bars().SetHandler(QStringLiteral("TbPaste"), [] {});
    Bars().UpdatePasteState();
    EXPECT_TRUE(Button("TbPaste")->isEnabled());

    // Device places take neither Paste nor Make new.
    for (const int type : {EXPLORER_ITEM_DEVICE_STORAGE, EXPLORER_ITEM_DEVICE_DIRECTORY}) {
        // The clipboard still holds files, so it is the place type alone that hides Paste.
        FWindow->PlaceType = type;
        v = popup();
        EXPECT_FALSE(v.Paste) << type;
        EXPECT_FALSE(v.MakeNew) << type;
    }

    // Portable: no portable viewer, no adding, no CD export.
    SetFolderView(true);
    // The place is again a folder outside the synced ones, where adding was allowed before, so
    // portable mode alone must take the entry away.
    FWindow->PlaceType = EXPLORER_ITEM_FOLDER;
    v = popup();
    EXPECT_FALSE(v.MakePortable);
    EXPECT_FALSE(v.AddFolder);
    Bars().PmOptionsPopup();
    EXPECT_FALSE(Entry("MiCDExport")->isVisible());
    SetFolderView(false);
    Bars().PmOptionsPopup();
    EXPECT_TRUE(Entry("MiCDExport")->isVisible());

    // The private-photos entry shows its icon only while private pictures are hidden.
    EXPECT_EQ(Entry("MiShowPrivatePhotos")->property(ImageIndex).toInt(), 8);
    FWindow->Private = true;
    // The icon follows the Private flag when the menu pops up, so the handler has to run again
    // after the change.
    popup();
    EXPECT_EQ(Entry("MiShowPrivatePhotos")->property(ImageIndex).toInt(), -1);
    EXPECT_TRUE(Entry("MiShowPrivatePhotos")->icon().isNull());
}

TEST_F(ExplorerToolBars, ClipboardChangesReachThePasteState) {
    Open();
    FWindow->PlaceType = EXPLORER_ITEM_FOLDER;
    // The clipboard is followed from the first show on, so the window has to be visible before the
    // clipboard changes.
    FWindow->show();
    ASSERT_TRUE(ProcessEventsUntil([this] { return FWindow->isVisible(); }));
    EXPECT_FALSE(Bars().ClipboardHasFiles());
    SetClipboardFiles({QDir::home().filePath(QStringLiteral("b.jpg"))});
    EXPECT_TRUE(ProcessEventsUntil([this] { return Bars().ClipboardHasFiles(); }));
    // Text replaces the file list, and the state must fall back as well. Both directions are
    // waited for, since the change arrives through the event loop.
    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    EXPECT_TRUE(ProcessEventsUntil([this] { return !Bars().ClipboardHasFiles(); }));
}

// Feeds volume notifications in by hand and compares the calls the window recorded. At home an
// added drive reloads the place, while a removed one takes out just its item.
TEST_F(ExplorerToolBars, MountsReloadOrRemoveAtHomeAndOnlyTheTreeElsewhere) {
    Open();
    Zarvik::TShellNotification& volumes = *Bars().VolumeNotification();
    FWindow->PlaceType = EXPLORER_ITEM_MYCOMPUTER;
    volumes.Notify(Zarvik::SHCNE_DRIVEADD, QStringLiteral("/media/usb"), QString());
    EXPECT_EQ(FWindow->Calls, (QStringList{"ClearSelection", "RefreshPlace"}));
    FWindow->Calls.clear();
    volumes.Notify(Zarvik::SHCNE_DRIVEREMOVED, QStringLiteral("/media/usb"), QString());
    EXPECT_EQ(FWindow->Calls, (QStringList{"Remove /media/usb"}));

    FWindow->Calls.clear();
    FWindow->PlaceType = EXPLORER_ITEM_FOLDER;
    // With a folder open the list is left alone and the tree reload is asked for with 1000. Two
    // notifications give two calls; they are not merged at this level.
    FWindow->TreeExists = true;
    volumes.Notify(Zarvik::SHCNE_DRIVEADD, QStringLiteral("/media/disk"), QString());
    volumes.Notify(Zarvik::SHCNE_DRIVEREMOVED, QStringLiteral("/media/disk"), QString());
    EXPECT_EQ(FWindow->Calls, (QStringList{"TreeReload 1000", "TreeReload 1000"}));

    FWindow->Calls.clear();
    // Without a tree and away from home there is nothing to update, so a device change must cause
    // no call.
    FWindow->TreeExists = false;
    Bars().DeviceNodesChanged();
    EXPECT_TRUE(FWindow->Calls.isEmpty());
    FWindow->PlaceType = EXPLORER_ITEM_MYCOMPUTER;
    Bars().DeviceNodesChanged();
    EXPECT_EQ(FWindow->Calls, (QStringList{"ClearSelection", "RefreshPlace"}));
}

TEST_F(ExplorerToolBars, TheLeftPanelsResizeLaysTheWindowOut) {
    Open();
    FWindow->show();
    ASSERT_TRUE(ProcessEventsUntil([this] { return FWindow->isVisible(); }));
    // Showing the window may already have laid it out, so earlier calls are cleared and the one
    // found below comes from the splitter.
    FWindow->Calls.clear();
    QWidget& panel = *FWindow->Frame().MainPanel;
    // Makes the left panel 30 pixels wider, which is a real change of size; setting the same width
    // would raise no resize.
    FWindow->Frame().SplLeftPanel->setSizes({panel.width() + 30, 500});
    EXPECT_TRUE(
        ProcessEventsUntil([this] { return FWindow->Calls.contains(QStringLiteral("MainPanelResize")); }));
}

TEST_F(ExplorerToolBars, AWatchEndOfAnOldStateKeepsTheWindowOfTheCurrentOneClosesIt) {
    Open();
    FWindow->show();
    // The state ID is kept before NewFormState replaces it, so the first report below comes from a
    // watch that no longer concerns the window.
    const TGUID old = FWindow->GetStateID();
    FWindow->NewFormState();
    Bars().DirectoryWatchEnded(old);
    EXPECT_TRUE(FWindow->isVisible());
    // The current sub-state's ID is accepted too, and here the end of the watch does close the
    // window.
    Bars().DirectoryWatchEnded(FWindow->SubStateID());
    EXPECT_FALSE(FWindow->isVisible());
}

TEST_F(ExplorerToolBars, TheExplorerStaysOpenWhenTheWatchOfItsPlaceEnds) {
    // Released from its owning pointer because closing could delete the window. The QPointer turns
    // null if that happens, so the test can tell without touching a dead object.
    TExplorerForm* window = MakeForm<TExplorerForm>().release();
    QPointer<TExplorerForm> alive(window);
    window->show();
    // A random ID stands for a watch the window does not know.
    window->TerminateWatcher(nullptr, QUuid::createUuid(), QStringLiteral("/gone"));
    EXPECT_TRUE(window->isVisible());
    window->TerminateWatcher(nullptr, window->GetStateID(), QStringLiteral("/gone"));
    // Runs pending deleteLater calls now. Without this a window already marked for deletion would
    // still look alive in the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(window->isVisible());
    delete window;
}

class TShelfRecorder : public QObject {
public:
    // Counts an event only if the changed fields include the shelf, so other collection events do
    // not disturb the total.
    void Changed(QObject*, int, const TChangedFields& params, const TEventValues&) {
        if (params.Contains(cfShelf))
            ++Count;
    }
    int Count = 0;
};

TEST_F(ExplorerToolBars, TheDelayedStartRaisesTheShelfChangeOnce) {
    Open();
    TShelfRecorder recorder;
    // Subscribed before the window is shown, so the event raised by the delayed start cannot be
    // missed.
    CollectionEvents().Subscribe(&recorder, TDBEventHandler(&recorder, &TShelfRecorder::Changed));
    EXPECT_FALSE(Bars().TmrDelayedStart()->isActive());
    FWindow->show();
    EXPECT_TRUE(Bars().TmrDelayedStart()->isActive());
    EXPECT_EQ(Bars().TmrDelayedStart()->interval(), 1000);
    ASSERT_TRUE(ProcessEventsUntil([&recorder] { return recorder.Count > 0; }));
    // Hiding and showing again must not start the timer a second time. The wait of 1200 ms
    // outlasts the interval of 1000, so a second event would have been counted.
    FWindow->hide();
    FWindow->show();
    QTest::qWait(1200);
    EXPECT_EQ(recorder.Count, 1);
    EXPECT_FALSE(Bars().TmrDelayedStart()->isActive());
    // The recorder is a local object, so it has to be unsubscribed before it goes out of scope.
    CollectionEvents().Unsubscribe(&recorder, TDBEventHandler(&recorder, &TShelfRecorder::Changed));
}

// Stands in for the map page and writes down what it is asked to do. Calls keeps the order of the
// commands, Replies keeps the location answers apart from them, and the Tag starts at 1, the value
// with which a location may be requested.
class TFakeMapPage : public IMapPage {
public:
    int Tag() const override { return FTag; }
    void SetTag(int tag) override { FTag = tag; }
    bool ScriptWindowKnown() const override { return Known; }
    void ShowLocation(const TMapLocation& location) override { Calls << "Show " + location.FileName; }
    void SendCurrentItem() override { Calls << QStringLiteral("SendItem"); }
    void TryToResolvePosition(const QString& reply) override { Replies << reply; }
    void SetPanoramioShown(bool shown) override { Calls << (shown ? "showPanaramio" : "hidePanaramio"); }
    int FTag = 1;
    bool Known = true;
    QStringList Calls;
    QStringList Replies;
};

// Answers every download with the reply and writes down the addresses; any thread.
class TFakeDownloader {
public:
    // The installed function uses this object, so the fake must outlive the downloads it answers.
    // The lock is needed because a download may run in a worker thread while the test reads the
    // addresses.
    explicit TFakeDownloader(QString reply) : FReply(std::move(reply)) {
        SetTextDownloader([this](const QString& address) {
            std::lock_guard guard(FLock);
            FAddresses << address;
            return FReply;
        });
    }
    ~TFakeDownloader() { SetTextDownloader({}); }
    // Returns a copy made under the lock, so the caller can read it while further downloads are
    // written down.
    QStringList Addresses() {
        std::lock_guard guard(FLock);
        return FAddresses;
    }

private:
    std::mutex FLock;
    QString FReply;
    QStringList FAddresses;
};

// Runs the map start through its timer and follows the location request from the download to the
// page.
TEST_F(ExplorerToolBars, MapStartAsksTheLocationAndTheReplyArrivesWholeAsData) {
    // The text holds double quotes, two backslashes and a line break. On arrival the double quotes
    // have become single ones, while the backslashes and the line break are unchanged.
    const QString reply = QStringLiteral("{\"lat\":52.5,\"name\":\"a\\\\b\"}\n");
    TFakeDownloader downloader(reply);
    Open();
    TFakeMapPage page;
    FWindow->Page = &page;
    Bars().TmrMapStarted()->start();
    ASSERT_TRUE(ProcessEventsUntil([&page] { return !page.Replies.isEmpty(); }));
    EXPECT_TRUE(Bars().MapStarted());
    // The Tag has gone from 1 to 0, which is the value that stops a further request in the next
    // test.
    EXPECT_EQ(page.FTag, 0);
    EXPECT_EQ(page.Calls, (QStringList{"SendItem", "hidePanaramio"}));
    EXPECT_EQ(page.Replies, (QStringList{"{'lat':52.5,'name':'a\\\\b'}\n"}));
    ASSERT_EQ(downloader.Addresses().size(), 1);
    EXPECT_TRUE(downloader.Addresses().first().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(downloader.Addresses().first().contains(QStringLiteral("/iplocation.ashx?lng=")));
    EXPECT_TRUE(downloader.Addresses().first().contains(QStringLiteral("&v=")));
}

// Goes through three reasons for not asking for the location: a Tag of 0, a location the window
// already holds, and a saved map zoom. The downloader must stay unused throughout.
TEST_F(ExplorerToolBars, MapStartRequestsNothingWithTagZeroAHeldLocationOrAZoom) {
    TFakeDownloader downloader(QStringLiteral("reply"));
    Open();
    TFakeMapPage page;
    FWindow->Page = &page;
    page.FTag = 0;
    Bars().TmrMapStartedTimer();
    EXPECT_EQ(page.Calls, (QStringList{"hidePanaramio"}));

    // Set back to 1, because a map start can leave it at 0 and the Tag would then hide the reason
    // under test.
    page.FTag = 1;
    page.Calls.clear();
    FWindow->Location = TMapLocation{QStringLiteral("beach.jpg"), 45000.5, 1.5, 2.5};
    FWindow->Panoramio = true;
    Bars().TmrMapStartedTimer();
    EXPECT_EQ(page.Calls, (QStringList{"Show beach.jpg", "showPanaramio"}));

    page.FTag = 1;
    page.Calls.clear();
    // Without a held location, the saved zoom of 2 is now the one thing left that prevents the
    // request.
    FWindow->Location.reset();
    AppSettings().WriteInteger(QStringLiteral("Explorer"), QStringLiteral("MapZoom"), 2);
    Bars().TmrMapStartedTimer();
    EXPECT_EQ(page.Calls, (QStringList{"SendItem", "showPanaramio"}));
    // A download would run in the background, so it gets some time to appear before the list is
    // found empty.
    QTest::qWait(100);
    EXPECT_TRUE(downloader.Addresses().isEmpty());
}

TEST_F(ExplorerToolBars, AnEmptyIPLocationReplyRunsNothing) {
    TFakeDownloader downloader{QString()};
    Open();
    TFakeMapPage page;
    FWindow->Page = &page;
    Bars().TmrMapStartedTimer();
    // Waits for the request, then for the window's threads to end, then processes events once
    // more. An empty Replies list means something only after all three, since a reply could still
    // be on its way.
    ASSERT_TRUE(ProcessEventsUntil([&downloader] { return !downloader.Addresses().isEmpty(); }));
    ASSERT_TRUE(ProcessEventsUntil([this] { return FWindow->ThreadCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.Replies.isEmpty());
}

TEST_F(ExplorerToolBars, ExplorerWindowShowsBothToolBars) {
    TDatabaseInfoList collections;
    // One collection is written to the list before the window is made, so that the switcher has
    // something to build its panel from.
    collections.push_back(std::make_unique<TDatabaseInfo>(
        QStringLiteral("Holidays"), FFile, GetProgramFilePath() + QStringLiteral(",0"), QString(), 0));
    TDBManager::WriteCollectionList(collections);
    TFormPtr<TExplorerForm> window = MakeForm<TExplorerForm>();
    window->show();
    // The panel does not have to exist right after show, so the test waits for it before using the
    // pointer.
    ASSERT_TRUE(
        ProcessEventsUntil([&window] { return window->CollectionSwitcher().CollectionPanel() != nullptr; }));
    QTest::qWait(100);
    EXPECT_TRUE(window->CollectionSwitcher().CollectionPanel()->isVisible());
    EXPECT_TRUE(window->ToolBars().ToolBarMain()->isVisible());
    EXPECT_TRUE(window->ToolBars().ToolBarBottom()->isVisible());
    // The top panel must be as high as the main bar asks for, so the bar is neither cut off nor
    // given spare room.
    EXPECT_EQ(window->Frame().PnTopMenu->height(), window->ToolBars().ToolBarMain()->sizeHint().height());
    SaveScreenshot(*window, QStringLiteral("explorer-tool-bars"));
    // The second picture is taken at 640 pixels width, after the resize has been processed, to
    // show the bars when space is short.
    window->resize(640, window->height());
    QCoreApplication::processEvents();
    SaveScreenshot(*window, QStringLiteral("explorer-tool-bars-narrow"));
}

} // namespace
