// The explorer's commands on the selection as the user finds them: offered only where they can act.
#include "ExplorerWindowSupport.h"

#include "uDBRegistry.h"
#include "uExplorerListSort.h"
#include "uExplorerZoom.h"
#include "uPrintForm.h"
#include "uSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTabWidget>

using namespace Scenario;

namespace {

class ExplorerListCommandScenario : public TScenario {};

// The bottom bar's commands that act on pictures.
const char* const PictureCommands[] = {"TbbResize", "TbbConvert", "TbbCrop", "TbbEditor", "TbbPrint"};

// The commands of the list that are enabled.
QStringList EnabledOf(const TExplorer& explorer, const QStringList& names) {
    QStringList enabled;
    for (const QString& name : names)
        if (QWidget* button = explorer.Button(name); button && button->isEnabled())
            enabled << name;
    return enabled;
}

QStringList Names(std::initializer_list<const char*> list) {
    QStringList names;
    for (const char* name : list)
        names << QString::fromLatin1(name);
    return names;
}

TEST_F(ExplorerListCommandScenario, PictureCommandsAreOfferedOnlyForAPictureThatCanBeRead) {
    const QString folder = HomePath(QStringLiteral("Pictures/Beach"));
    MakePhoto(folder + QStringLiteral("/sand.jpg"));
    QFile fake(folder + QStringLiteral("/fake.jpg"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("this is text, not a picture\n");
    fake.close();
    QStringList pictureCommands;
    for (const char* name : PictureCommands)
        pictureCommands << QString::fromLatin1(name);
    const QStringList all = pictureCommands + Names({"TbbGeo", "TbbRename"});

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        // The readable picture first: it shows the commands the others must not offer.
        explorer.Select(QStringLiteral("sand.jpg"));
        EXPECT_TRUE(WaitFor([&] { return EnabledOf(explorer, pictureCommands) == pictureCommands; }, 10000))
            << "a photo: " << EnabledOf(explorer, all).join(u' ').toStdString();

        explorer.Select(QStringLiteral("fake.jpg"));
        Pause(1500);
        EXPECT_EQ(EnabledOf(explorer, pictureCommands), QStringList()) << "a text file named .jpg";

        // My computer, nothing selected: there is no item to act on, whatever the folder left offered.
        explorer.Select(QStringLiteral("sand.jpg"));
        ASSERT_TRUE(WaitFor([&] { return EnabledOf(explorer, pictureCommands) == pictureCommands; }, 10000))
            << "a photo again: " << EnabledOf(explorer, all).join(u' ').toStdString();
        auto place = ChooseFromNextMenu(QStringLiteral("My Computer"));
        Click(explorer.Button(QStringLiteral("TbbOpenDirectory")));
        ASSERT_TRUE(WaitFor([&] { return place->Opened && !QApplication::activePopupWidget(); }, 10000));
        ASSERT_TRUE(place->Found) << place->Captions.join(u' ').toStdString();
        ASSERT_TRUE(
            WaitFor([&] { return explorer.Form().CurrentPath().PType == EXPLORER_ITEM_MYCOMPUTER; }, 10000));
        ASSERT_TRUE(explorer.WaitUntilListed());
        Pause(1500);
        EXPECT_EQ(EnabledOf(explorer, all), QStringList()) << "My computer with nothing selected";
    });
    EXPECT_EQ(code, 0);
}

void WriteBytes(const QString& path, int size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(QByteArray(size, 'x'));
}

// The windows besides the explorer that are open now, by class; each is closed.
QStringList CloseOtherWindows(const TExplorer& explorer) {
    QStringList classes;
    for (QWidget* window : OpenWindows())
        if (window != &explorer.Form()) {
            classes << QString::fromLatin1(window->metaObject()->className());
            window->close();
        }
    Pause(300);
    return classes;
}

struct TCommandKey {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Modifiers;
};
const TCommandKey PictureKeys[] = {{"Ctrl+R", Qt::Key_R, Qt::ControlModifier},
                                   {"Ctrl+P", Qt::Key_P, Qt::ControlModifier},
                                   {"Ctrl+M", Qt::Key_M, Qt::ControlModifier}};

// Presses each key of the picture commands; what it opened, or on the right panel, by key.
QStringList WhatTheKeysOpen(TExplorer& explorer, const QString& selected) {
    QStringList opened;
    for (const TCommandKey& key : PictureKeys) {
        if (selected.isEmpty())
            explorer.SelectNothing();
        else
            explorer.Select(selected);
        Pause(800);
        const int tab = explorer.Form().Frame().PcRightPreview->currentIndex();
        explorer.Key(key.Key, key.Modifiers);
        Pause(800);
        QStringList windows = CloseOtherWindows(explorer);
        if (explorer.Form().Frame().PcRightPreview->currentIndex() != tab)
            windows << QStringLiteral("another right tab");
        explorer.Form().Frame().PcRightPreview->setCurrentIndex(tab);
        if (!windows.isEmpty())
            opened << QString::fromLatin1(key.Name) + QStringLiteral(": ") + windows.join(u',');
    }
    return opened;
}

// The item menu's entries that act on the picture in a file.
const QStringList PictureEntries{
    "Image editor", "Print", "Resize",           "Rotate",         "Other tasks",
    "Data hiding",  "Share", "Set map location", "Display on map", "Set as desktop wallpaper"};

TEST_F(ExplorerListCommandScenario, PictureKeysAndEntriesActOnlyOnAPictureThatCanBeRead) {
    const QString folder = HomePath(QStringLiteral("Pictures/Beach"));
    MakePhoto(folder + QStringLiteral("/sand.jpg"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Album")));
    WriteBytes(folder + QStringLiteral("/notes.txt"), 20);
    WriteBytes(folder + QStringLiteral("/fake.jpg"), 20);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        // A photo: the keys do act, and its menu offers what acts on it.
        explorer.Select(QStringLiteral("sand.jpg"));
        Pause(800);
        explorer.Key(Qt::Key_R, Qt::ControlModifier);
        EXPECT_TRUE(WaitFor([&] { return OpenWindows().size() > 1; }, 10000)) << "Ctrl+R on a photo";
        CloseOtherWindows(explorer);
        auto photoMenu = explorer.LookAtItemMenu(QStringLiteral("sand.jpg"));
        EXPECT_TRUE(photoMenu->Captions.contains(QStringLiteral("Print")))
            << photoMenu->Captions.join(u',').toStdString();

        // A text file named .jpg holds no picture: neither its menu nor the keys act on one.
        explorer.Select(QStringLiteral("fake.jpg"));
        Pause(1500);
        auto fakeMenu = explorer.LookAtItemMenu(QStringLiteral("fake.jpg"));
        for (const QString& entry : PictureEntries)
            EXPECT_FALSE(fakeMenu->Captions.contains(entry)) << entry.toStdString() << " for fake.jpg";
        EXPECT_TRUE(fakeMenu->Captions.contains(QStringLiteral("Delete")))
            << fakeMenu->Captions.join(u',').toStdString();
        for (const QString& name :
             {QStringLiteral("fake.jpg"), QStringLiteral("notes.txt"), QStringLiteral("Album"), QString()})
            EXPECT_EQ(WhatTheKeysOpen(explorer, name), QStringList())
                << "with \"" << name.toStdString() << "\" selected in the folder";

        // The groups with nothing selected: no picture at all.
        explorer.Open(QStringLiteral("Groups"));
        EXPECT_EQ(WhatTheKeysOpen(explorer, QString()), QStringList()) << "the groups, nothing selected";
    });
    EXPECT_EQ(code, 0);
}

// A place opened right after a photo was selected, nothing selected in it: none of the commands on items
// is offered, whatever the photo offered.
class NothingSelectedScenario : public TScenario, public testing::WithParamInterface<const char*> {};

TEST_P(NothingSelectedScenario, OffersNoneOfTheCommandsOnItems) {
    // The photo lies outside the place: going to a folder that holds the one left selects that folder.
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QString trip = HomePath(QStringLiteral("Holiday"));
    MakePhotos(trip, 2);
    const QString place = QString::fromUtf8(GetParam()) == QStringLiteral("Groups")
                              ? QStringLiteral("Groups")
                              : HomePath(QStringLiteral("Pictures"));
    QStringList itemCommands;
    for (const char* name : PictureCommands)
        itemCommands << QString::fromLatin1(name);
    itemCommands += Names({"TbbGeo", "TbbRename", "TbbShare", "TbbEncrypt", "TbCut", "TbCopy", "TbDelete"});
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(trip);
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        ASSERT_TRUE(
            WaitFor([&] { return EnabledOf(explorer, {QStringLiteral("TbbResize")}).size() == 1; }, 10000));
        explorer.Open(place);
        ASSERT_TRUE(explorer.WaitUntilListed());
        Pause(1000);
        ASSERT_FALSE(explorer.List().selectionModel()->hasSelection());
        EXPECT_EQ(EnabledOf(explorer, itemCommands), QStringList()) << "just opened";
        explorer.SelectNothing();
        Pause(800);
        EXPECT_EQ(EnabledOf(explorer, itemCommands), QStringList()) << "after a click beside the items";
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenario, NothingSelectedScenario, testing::Values("Pictures", "Groups"),
                         [](const auto& info) { return std::string(info.param); });

// The files the print window opened with, the window closed; nothing when none opened.
struct TPrintWindowWatch {
    std::shared_ptr<QStringList> Files = std::make_shared<QStringList>();
    std::shared_ptr<bool> Opened =
        WhenWindowOpens(QStringLiteral("TPrintForm"), [files = Files](QWidget* window) {
            if (auto* print = qobject_cast<TPrintForm*>(window))
                for (const QString& file : print->Files())
                    *files << QFileInfo(file).fileName();
            window->close();
        });
};

// Several selected files, some of which hold no picture: the print takes the pictures and says which
// files it left out, or that nothing is left to print, instead of printing blank frames.
TEST_F(ExplorerListCommandScenario, PrintingLeavesOutFilesWithoutAPictureAndSaysSo) {
    const QString folder = HomePath(QStringLiteral("Pictures/Beach"));
    MakePhoto(folder + QStringLiteral("/sand.jpg"));
    WriteBytes(folder + QStringLiteral("/fake.jpg"), 20);
    WriteBytes(folder + QStringLiteral("/empty.jpg"), 0);
    Answer(QStringLiteral("it is left out of the print"), ID_OK);
    Answer(QStringLiteral("so there is nothing to print"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QStringLiteral("sand.jpg"));
        explorer.Select(QStringLiteral("fake.jpg"), Qt::ControlModifier);
        Pause(800);
        {
            TPrintWindowWatch print;
            explorer.Key(Qt::Key_P, Qt::ControlModifier);
            ASSERT_TRUE(WaitFor([&] { return *print.Opened; }, 10000)) << "no print window";
            EXPECT_EQ(*print.Files, QStringList{QStringLiteral("sand.jpg")});
        }
        ASSERT_EQ(Asked().size(), 1u);
        EXPECT_TRUE(Asked().back().Request.Content.contains(QStringLiteral("fake.jpg")))
            << Asked().back().Request.Content.toStdString();

        explorer.Select(QStringLiteral("fake.jpg"));
        explorer.Select(QStringLiteral("empty.jpg"), Qt::ControlModifier);
        Pause(800);
        TPrintWindowWatch print;
        explorer.Key(Qt::Key_P, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 10000))
            << "nothing said there is nothing to print";
        EXPECT_TRUE(Asked().back().Request.Content.contains(QStringLiteral("empty.jpg, fake.jpg")))
            << Asked().back().Request.Content.toStdString();
        Pause(500);
        EXPECT_FALSE(*print.Opened) << "a print window for no picture: "
                                    << print.Files->join(u',').toStdString();
    });
    EXPECT_EQ(code, 0);
}

// After F5, after a typed address and after the box that refused one, the keyboard is in the list: End,
// pressed without a click, goes to the last item.
struct TKeyboardBack {
    const char* Name;
    void (*Act)(TExplorer& explorer);
    const char* Box = nullptr; // the text of the box the act brings up, answered with OK
};

void PrintTo(const TKeyboardBack& row, std::ostream* out) {
    *out << row.Name;
}

class KeyboardBackInTheListScenario : public TScenario, public testing::WithParamInterface<TKeyboardBack> {};

TEST_P(KeyboardBackInTheListScenario, EndRightAfterwardsGoesToTheLastItem) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    MakePhotos(folder, 3);
    if (GetParam().Box)
        Answer(QString::fromUtf8(GetParam().Box), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        GetParam().Act(explorer);
        if (GetParam().Box)
            ASSERT_TRUE(WaitFor([&] { return !Asked().empty(); }, 10000)) << "no box came";
        ASSERT_TRUE(explorer.WaitUntilListed(folder));
        Pause(500);
        // The window manager gives the window back its activation once a box closed.
        ASSERT_TRUE(explorer.KeyboardInList());
        Scenario::Key(QApplication::focusWidget(), Qt::Key_End);
        const QModelIndex current = explorer.List().currentIndex();
        EXPECT_EQ(current.row(), explorer.RowOf(QStringLiteral("IMG_0003.jpg")));
        EXPECT_TRUE(explorer.List().selectionModel()->isSelected(current));
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scenario, KeyboardBackInTheListScenario,
    testing::Values(TKeyboardBack{"F5", [](TExplorer& explorer) { explorer.Key(Qt::Key_F5); }},
                    TKeyboardBack{"AddressGoneTo",
                                  [](TExplorer& explorer) {
                                      explorer.TypeAddress(HomePath(QStringLiteral("Pictures/Trip")));
                                  }},
                    TKeyboardBack{"AddressNotFound",
                                  [](TExplorer& explorer) {
                                      explorer.TypeAddress(HomePath(QStringLiteral("NoSuchFolder")));
                                  },
                                  "not found"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Two folders and four files of 0, 10, 500 and 3000 bytes.
QString MakeFolderOfSizes() {
    const QString folder = HomePath(QStringLiteral("Pictures/Sizes"));
    EXPECT_TRUE(QDir().mkpath(folder + QStringLiteral("/Album")));
    EXPECT_TRUE(QDir().mkpath(folder + QStringLiteral("/Zoo")));
    WriteBytes(folder + QStringLiteral("/big.txt"), 3000);
    WriteBytes(folder + QStringLiteral("/empty.txt"), 0);
    WriteBytes(folder + QStringLiteral("/mid.txt"), 500);
    WriteBytes(folder + QStringLiteral("/small.txt"), 10);
    // A collection with pictures: an empty one has the program ask for folders to synchronise.
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    return folder;
}

const QStringList BySize{"Album", "Zoo", "empty.txt", "small.txt", "mid.txt", "big.txt"};

// The entries of the list's Sort by menu that show the tick, as the menu shows them when opened.
QStringList TickedSorts(TExplorer& explorer) {
    QStringList ticked;
    for (const QMenu* menu : explorer.Form().findChildren<QMenu*>()) {
        if (menu->menuAction()->text().remove(u'&') != u"Sort by")
            continue;
        for (const QAction* entry : menu->actions())
            if (entry->isCheckable() && entry->isChecked())
                ticked << entry->text().remove(u'&');
    }
    return ticked;
}

TEST_F(ExplorerListCommandScenario, SortingBySizeKeepsFoldersFirstAndNoSortingGivesTheListedOrderBack) {
    const QString folder = MakeFolderOfSizes();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        const QStringList listed = explorer.Names();
        ASSERT_EQ(listed.size(), 6) << listed.join(u' ').toStdString();
        ASSERT_TRUE(explorer.ChooseFromItemMenu(QString(), QStringLiteral("Sort by/File size"))->Found);
        EXPECT_TRUE(WaitFor([&] { return explorer.Names() == BySize; }, 5000))
            << explorer.Names().join(u' ').toStdString();
        EXPECT_EQ(TickedSorts(explorer), QStringList{QStringLiteral("File size")});
        ASSERT_TRUE(explorer.ChooseFromItemMenu(QString(), QStringLiteral("Sort by/No sorting"))->Found);
        EXPECT_TRUE(WaitFor([&] { return explorer.Names() == listed; }, 5000))
            << explorer.Names().join(u' ').toStdString() << " instead of " << listed.join(u' ').toStdString();
        EXPECT_EQ(TickedSorts(explorer), QStringList{QStringLiteral("No sorting")});
    });
    EXPECT_EQ(code, 0);
}

// The sort an earlier session chose orders the first listing; the one chosen now is kept for the next.
TEST_F(ExplorerListCommandScenario, TheChosenSortIsKeptForTheNextStart) {
    const QString folder = MakeFolderOfSizes();
    AppSettings().WriteInteger(ExplorerSettings::Section, ExplorerSortMethodValue, ExplorerSortSize);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        EXPECT_TRUE(WaitFor([&] { return explorer.Names() == BySize; }, 5000))
            << explorer.Names().join(u' ').toStdString();
        EXPECT_EQ(TickedSorts(explorer), QStringList{QStringLiteral("File size")})
            << "the sort kept from the last start shows no tick";
        ASSERT_TRUE(explorer.ChooseFromItemMenu(QString(), QStringLiteral("Sort by/Modify date"))->Found);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(AppSettings().ReadInteger(ExplorerSettings::Section, ExplorerSortMethodValue, ExplorerSortNone),
              ExplorerSortModified);
}

// The zoom-out button clicked five times in the folder shown: the thumbnail size it left, and the one
// before.
void ZoomOutFiveSteps(TExplorer& explorer, QSize& before, QSize& chosen) {
    before = explorer.List().iconSize();
    QWidget* zoomOut = explorer.Button(QStringLiteral("TbZoomOut"));
    ASSERT_NE(zoomOut, nullptr);
    for (int step = 0; step < 5; ++step)
        Click(zoomOut);
    chosen = explorer.List().iconSize();
    ASSERT_LT(chosen.width(), before.width()) << "zooming out changed nothing";
}

// Smaller thumbnails chosen in one folder stay so in the next one the user opens.
TEST_F(ExplorerListCommandScenario, TheThumbnailSizeChosenStaysInTheNextFolder) {
    const QString trip = HomePath(QStringLiteral("Pictures/Trip"));
    MakePhotos(trip, 3);
    MakePhotos(trip + QStringLiteral("/Beach"), 3);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(trip);
        QSize before;
        QSize chosen;
        ZoomOutFiveSteps(explorer, before, chosen);
        if (HasFatalFailure())
            return;
        explorer.DoubleClickItem(QStringLiteral("Beach"));
        ASSERT_TRUE(explorer.WaitUntilListed(trip + QStringLiteral("/Beach")));
        EXPECT_EQ(explorer.List().iconSize(), chosen) << "was " << before.width();
    });
    EXPECT_EQ(code, 0);
}

// Smaller thumbnails chosen in a folder are that folder's: they stay after a folder of another view
// (whose size was kept with it before), and the settings the next start reads hold them for it.
TEST_F(ExplorerListCommandScenario, TheThumbnailSizeChosenInAFolderStaysItsOwn) {
    const QString trip = HomePath(QStringLiteral("Pictures/Trip"));
    const QString misc = HomePath(QStringLiteral("Pictures/Misc"));
    MakePhotos(trip, 3);
    MakePhotos(misc, 1);
    QSize chosen;
    QString key;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // A folder shown as a list before the size is chosen elsewhere.
        explorer.Open(misc);
        ChooseView(explorer, QStringLiteral("List"));
        explorer.Open(trip);
        QSize before;
        ZoomOutFiveSteps(explorer, before, chosen);
        if (HasFatalFailure())
            return;
        key = ExplorerViewSettingsKey(explorer.Form().Context()->FileName(),
                                      explorer.Form().CurrentPath().Path);
        explorer.Open(misc);
        explorer.Open(trip);
        EXPECT_EQ(explorer.List().iconSize(), chosen) << "was " << before.width();
    });
    EXPECT_EQ(code, 0);
    TBDRegistry registry(RootCurrentUser, true);
    ASSERT_TRUE(registry.OpenKey(key, false)) << "no settings kept for the folder";
    EXPECT_EQ(registry.ReadInteger(ExplorerItemSizeValue, 0), chosen.width());
    EXPECT_EQ(registry.ReadInteger(ExplorerViewValue, -1), ExplorerViewThumbnails);
}

// F5 lists the folder again with the item the user had picked still picked and current, so that the
// next arrow key goes on from it.
class RefreshKeepsThePick : public TScenario, public testing::WithParamInterface<const char*> {};

TEST_P(RefreshKeepsThePick, InTheView) {
    const QString trip = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(trip, 4);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(trip);
        ChooseView(explorer, QString::fromUtf8(GetParam()));
        const QString picked = QFileInfo(photos[2]).fileName();
        explorer.Select(picked);
        Pause(300);
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE(time);
            explorer.Key(Qt::Key_F5);
            Pause(500);
            ASSERT_TRUE(explorer.WaitUntilListed(trip));
            QAbstractItemView& list = explorer.List();
            ASSERT_TRUE(WaitFor([&] { return list.selectionModel()->selectedIndexes().size() == 1; }, 5000))
                << "nothing is picked after F5";
            EXPECT_EQ(explorer.Names().value(list.selectionModel()->selectedIndexes().front().row()), picked);
            EXPECT_EQ(explorer.Names().value(list.currentIndex().row()), picked);
        }
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenario, RefreshKeepsThePick, testing::Values("Thumbnail", "List"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A name another file has: the box names it, and the edit box opens again holding the typed name, so the
// user corrects it rather than typing it all anew.
TEST_F(ExplorerListCommandScenario, ARenameOntoATakenNameIsOfferedAgainForAnotherTry) {
    const QString folder = HomePath(QStringLiteral("Pictures/Beach"));
    const QString sand = MakePhoto(folder + QStringLiteral("/sand.jpg"));
    const QString elarun = MakePhoto(folder + QStringLiteral("/Elarun.jpg"), 1, 640, 480);
    const QByteArray sandBytes = FileBytes(sand);
    const QByteArray elarunBytes = FileBytes(elarun);
    Answer(QStringLiteral("Error renaming file!"), ID_OK, TakeTheKeyboardAsABoxDoes);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        RenameInPlace(explorer, QStringLiteral("sand.jpg"), QStringLiteral("Elarun.jpg"));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000)) << "the taken name was not refused";
        EXPECT_TRUE(Asked().front().Request.Content.contains(QStringLiteral("\"Elarun.jpg\"")))
            << Asked().front().Request.Content.toStdString();
        QLineEdit* editor = RenameBoxOfferedAgain(explorer);
        ASSERT_NE(editor, nullptr) << "no edit box in the list after the refusal; the keys go to "
                                   << (QApplication::focusWidget()
                                           ? QApplication::focusWidget()->metaObject()->className()
                                           : "nothing");
        EXPECT_EQ(editor->text(), QStringLiteral("Elarun.jpg"));
        // "Elarun.jpg" becomes "Elarun 2.jpg".
        Key(editor, Qt::Key_End);
        for (int left = 0; left < 4; ++left)
            Key(editor, Qt::Key_Left);
        Type(editor, QStringLiteral(" 2"));
        Key(editor, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Elarun 2.jpg")); }, 5000))
            << explorer.Names().join(u' ').toStdString();
        EXPECT_EQ(CaptionOf(explorer, QStringLiteral("Elarun.jpg")), QStringLiteral("Elarun.jpg"));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Asked().size(), 1u);
    EXPECT_FALSE(QFile::exists(sand));
    EXPECT_EQ(FileBytes(folder + QStringLiteral("/Elarun 2.jpg")), sandBytes);
    EXPECT_EQ(FileBytes(elarun), elarunBytes);
}

} // namespace
