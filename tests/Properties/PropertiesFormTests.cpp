/*
 * Runs the properties window against a test collection and checks what it shows, what it lets the
 * user edit and what a save writes. A test usually writes a picture, adds a record when it needs
 * one, gets a window from ForID or ForFile and loads it with ExecuteID or ExecuteFile. It then
 * reads child widgets by object name or calls the window's handlers directly. The fixture holds
 * windows in FWindows as guarded pointers and message boxes in FBoxes. Closing a window and adding
 * a file finish through the event loop, so Flush or ProcessEventsUntil has to run before such
 * results are checked.
 */
#include "PropertiesTestSupport.h"
#include "uCRC32.h"
#include "uColorUtils.h"
#include "uDateTime.h"
#include "uEXIFDisplayControl.h"
#include "uMediaInfo.h"
#include "uPropertiesGroupsPage.h"
#include "uPropertiesLinksPage.h"
#include "uTranslate.h"
#include "uUpdaterStorage.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QFrame>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimeEdit>
#include <QUrl>

#include <cmath>

namespace N = PropertiesFormNames;

namespace {

using PropertiesWindow = TPropertiesTest;

// Looks the frames up by the object name they share. Callers take first() as the leftmost square
// and [1] as the one beside it, so they rely on the squares being created from left to right.
QList<QFrame*> Squares(TPropertiesForm* window) {
    return window->findChildren<QFrame*>(N::ColorSquare);
}

// A widget that does not exist counts as not bold. An expectation of false therefore passes for a
// mistyped name too, which is why the comment test first expects true for the same label.
bool IsBold(TPropertiesForm* window, const QString& name) {
    auto* widget = window->findChild<QWidget*>(name);
    return widget && widget->font().bold();
}

// Controls that must all be disabled when editing is not allowed, on the general, groups and links
// pages alike. A new editing control belongs in this list, or the two portable tests will not
// notice it staying enabled. The Save button is not part of it and is checked separately.
const QStringList EditingControls = {N::CommentMemo,
                                     N::RatingEdit,
                                     N::DateEdit,
                                     N::DateCheck,
                                     N::TimeEdit,
                                     N::TimeCheck,
                                     N::KeyWordsMemo,
                                     N::CbInclude,
                                     PropertiesGroupsNames::BtnAddGroup,
                                     PropertiesGroupsNames::BtnRemoveGroup,
                                     PropertiesGroupsNames::BtnNewGroup,
                                     PropertiesGroupsNames::LstAvaliableGroups,
                                     PropertiesLinksNames::LinksScrollBox,
                                     PropertiesLinksNames::WlAddLink};

} // namespace

// Loading the ID already shown refreshes the window in place, while another ID starts again on the
// general page. The same window object serves both loads.
TEST_F(PropertiesWindow, TheSameIDKeepsThePageAnotherShowsGeneral) {
    const qint32 first = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30));
    const qint32 second = AddPicture(WritePicture(QStringLiteral("b.jpg"), 40, 30));
    TPropertiesForm* window = ForID(first);
    window->ExecuteID(first);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->Mode(), TPropertyMode::Item);
    EXPECT_EQ(Text(window, N::IDLabel), QString::number(first));
    // The stored thumbnail fills the middle of the picture; the corners keep the window's colour.
    const QImage picture = window->findChild<QLabel*>(N::ImMain)->pixmap().toImage();
    // The sample points depend on this size: (52, 52) is the centre, (20, 52) lies left of it at
    // the same height, and (1, 103) is in the bottom left corner, which a 40 by 30 picture fitted
    // into a square does not reach.
    ASSERT_EQ(picture.size(), QSize(104, 104));
    EXPECT_NE(picture.pixel(52, 52), picture.pixel(1, 103));
    EXPECT_NE(picture.pixel(20, 52), picture.pixel(1, 103));
    // Leaves the general page first; otherwise a page that was kept could not be told from one
    // that was reset.
    Find<QTabWidget>(window, N::PcMain)->setCurrentIndex(ppGistogramm);
    window->ExecuteID(first);
    EXPECT_EQ(Page(window), ppGistogramm);
    window->ExecuteID(second);
    EXPECT_EQ(Page(window), ppGeneral);
    EXPECT_EQ(window->ItemID(), second);
}

// DateToAdd counts days from 30 December 1899: 45000 is 15 March 2023, and 100 is 9 April 1900,
// which falls before 1901 and is replaced by today. IsDate drives the tick box independently of
// that, so the replaced date stays ticked and the valid one is unticked.
TEST_F(PropertiesWindow, ADateBefore1901ShowsToday) {
    const qint32 old = AddPicture(WritePicture(QStringLiteral("old.jpg"), 40, 30),
                                  {{QStringLiteral("DateToAdd"), 100.0}, {QStringLiteral("IsDate"), 1}});
    const qint32 dated = AddPicture(WritePicture(QStringLiteral("dated.jpg"), 40, 30),
                                    {{QStringLiteral("DateToAdd"), 45000.0}, {QStringLiteral("IsDate"), 0}});
    TPropertiesForm* window = ForID(old);
    window->ExecuteID(old);
    EXPECT_EQ(Find<QDateEdit>(window, N::DateEdit)->date(), QDate::currentDate());
    EXPECT_TRUE(Find<QCheckBox>(window, N::DateCheck)->isChecked());
    EXPECT_FALSE(window->Changes().Date) << "today stands in for the old date, and is no change";
    EXPECT_FALSE(window->findChild<QPushButton*>(N::BtSave)->isEnabled());
    window->ExecuteID(dated);
    EXPECT_EQ(Find<QDateEdit>(window, N::DateEdit)->date(), QDate(2023, 3, 15));
    EXPECT_FALSE(Find<QCheckBox>(window, N::DateCheck)->isChecked());
}

// The Colors column holds hex colours separated by '#', and the entry BW gets no square. So "BW"
// alone gives no square and the "not found" caption, while "123457#BW#654321" gives two squares,
// with nothing left free for the entry between them.
TEST_F(PropertiesWindow, ColorSquaresOfTheColorsColumn) {
    TColorRangeColors buckets;
    TColorRanges ranges;
    FillColorRanges(buckets, ranges);
    const QString red = QStringLiteral("0000FF");
    // Whether pure red is one of the range colours depends on FillColorRanges, so the expected
    // hint is chosen at run time: the translated name if it is, "#0000FF" if not. TColor keeps red
    // in the low byte, hence 0x0000FF for red.
    const bool redIsBucket = std::find(buckets.begin(), buckets.end(), TColor(0x0000FF)) != buckets.end();
    const struct {
        const char* Name;
        QString Colors;
        int Squares;
        QString Hint;
        QString Caption;
    } cases[] = {
        {"black and white only", QStringLiteral("BW"), 0, QString(),
         QStringLiteral("Colors were not found on image")},
        {"one colour then BW", red + QStringLiteral("#BW"), 1,
         redIsBucket ? TranslateText(QStringLiteral("Red"), QStringLiteral("Colors")) : u'#' + red,
         QStringLiteral("Colors:")},
        {"a bucket's colour", ColorToDBString(buckets[4]), 1,
         TranslateText(ColorRangeNames()[4], QStringLiteral("Colors")), QStringLiteral("Colors:")},
        {"no bucket's colour", QStringLiteral("123457#BW#654321"), 2, QStringLiteral("#123457"),
         QStringLiteral("Colors:")},
    };
    // The case name doubles as the file name, which gives each row a picture and a record of its
    // own.
    for (const auto& c : cases) {
        const qint32 id =
            AddPicture(WritePicture(QString::fromLatin1(c.Name) + QStringLiteral(".jpg"), 20, 20),
                       {{QStringLiteral("Colors"), c.Colors}});
        TPropertiesForm* window = ForID(id);
        window->ExecuteID(id);
        const QList<QFrame*> squares = Squares(window);
        // Stops here on a wrong count, because first() and squares[1] below would otherwise read
        // past the end of the list.
        ASSERT_EQ(squares.size(), c.Squares) << c.Name;
        EXPECT_EQ(Text(window, N::LbColors), c.Caption) << c.Name;
        if (c.Squares > 0) {
            EXPECT_EQ(squares.first()->toolTip(), c.Hint) << c.Name;
            EXPECT_EQ(squares.first()->geometry(), QRect(0, 0, 12, 12)) << c.Name;
        }
        // Squares are 12 wide with a gap of 3, so the second one starts at 15.
        if (c.Squares > 1) {
            EXPECT_EQ(squares[1]->x(), 15) << c.Name;
        }
        // Closes this window and runs the pending events before the next row opens its own.
        window->close();
        Flush();
    }
}

// A record may point to a file that is gone. The window still opens from the record and drops the
// two pages that need the file. One window is used for both records, so the test also proves that
// pages shown for the first are hidden again for the second.
TEST_F(PropertiesWindow, AMissingFileHidesExifAndHistogram) {
    const qint32 present = AddPicture(WritePicture(QStringLiteral("here.jpg"), 40, 30));
    const qint32 missing = AddPicture(Path(QStringLiteral("gone.jpg")));
    TPropertiesForm* window = ForID(present);
    window->ExecuteID(present);
    EXPECT_TRUE(PageVisible(window, ppEXIF));
    EXPECT_TRUE(PageVisible(window, ppGistogramm));
    EXPECT_TRUE(PageVisible(window, ppGroups));
    EXPECT_TRUE(PageVisible(window, ppAdditional));
    window->ExecuteID(missing);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(PageVisible(window, ppEXIF));
    EXPECT_FALSE(PageVisible(window, ppGistogramm));
}

// The picture is written with a date in its EXIF data, so at least that line must be listed. The
// test looks for single keys instead of comparing the whole list, and the keys include the
// trailing colon and space.
TEST_F(PropertiesWindow, TheExifPageListsThePicturesLines) {
    const QString file = WritePicture(QStringLiteral("dated.jpg"), 40, 30, "2019:05:04 10:20:30");
    const qint32 id = AddPicture(file);
    TPropertiesForm* window = ForID(id);
    window->ExecuteID(id);
    ASSERT_TRUE(PageVisible(window, ppEXIF));
    Find<QTabWidget>(window, N::PcMain)->setCurrentIndex(ppEXIF);
    auto* grid = Find<TEXIFDisplayControl>(window, N::VleEXIF);
    QStringList keys;
    for (int row = 0; row < grid->rowCount(); ++row)
        keys << grid->Key(row);
    EXPECT_TRUE(keys.contains(QStringLiteral("Date and time: "))) << keys.join(u'|').toStdString();
    EXPECT_TRUE(keys.contains(QStringLiteral("Orientation: ")));
}

// A failed load reports through a message box and removes the window, also from the manager's
// count. The window pointer must not be used after Flush; the guarded pointer in FWindows tells
// that the object is gone.
TEST_F(PropertiesWindow, AnIDWithoutRecordSaysSoAndCloses) {
    TPropertiesForm* window = ForID(4242);
    window->ExecuteID(4242);
    Flush();
    EXPECT_EQ(FBoxes->Texts(), QStringList{QStringLiteral("Unable to load info: item not found!")});
    EXPECT_TRUE(FWindows.first().isNull());
    EXPECT_EQ(PropertyManager().Count(), 0);
}

// For a file outside the collection the date and time come from its EXIF data: "2019:05:04
// 10:20:30" becomes 4 May 2019 and 10:20:30. Values that only a record can supply, such as the ID,
// the view counter and the colours, show a text saying they are unavailable.
TEST_F(PropertiesWindow, AFileWithAnExifDateFillsAndTicksBothPickers) {
    const QString file = WritePicture(QStringLiteral("dated.jpg"), 40, 30, "2019:05:04 10:20:30");
    TPropertiesForm* window = ForFile(file);
    window->ExecuteFile(file);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->Mode(), TPropertyMode::File);
    EXPECT_EQ(Find<QDateEdit>(window, N::DateEdit)->date(), QDate(2019, 5, 4));
    EXPECT_EQ(Find<QTimeEdit>(window, N::TimeEdit)->time(), QTime(10, 20, 30));
    EXPECT_TRUE(Find<QCheckBox>(window, N::DateCheck)->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(window, N::TimeCheck)->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(window, N::CbInclude)->isChecked());
    EXPECT_EQ(Text(window, N::IDLabel), QStringLiteral("Not available"));
    EXPECT_EQ(Text(window, N::LbViewCount), QStringLiteral("View counter unavailable"));
    EXPECT_EQ(Text(window, N::LbColors), QStringLiteral("Colors are unavailable"));
    // Filling the pickers from the file is loading, not editing, so Save stays disabled until the
    // user changes something.
    EXPECT_FALSE(Find<QPushButton>(window, N::BtSave)->isEnabled());
}

// Without an EXIF date the picker shows today but stays unticked. Saving a file has two stages:
// BtSaveClick hands it to the updater and returns, and later the window changes from File to Item
// mode once the record exists.
TEST_F(PropertiesWindow, AFileWithoutDateLeavesThePickersUntickedAndSavesNoDate) {
    const QString file = WritePicture(QStringLiteral("plain.jpg"), 320, 240);
    TPropertiesForm* window = ForFile(file);
    window->ExecuteFile(file);
    EXPECT_FALSE(Find<QCheckBox>(window, N::DateCheck)->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(window, N::TimeCheck)->isChecked());
    EXPECT_EQ(Find<QDateEdit>(window, N::DateEdit)->date(), QDate::currentDate());
    // Unticking the include box is the one change; Save queues the file with what the user gave.
    Find<QCheckBox>(window, N::CbInclude)->setChecked(false);
    // The include box has no separate label, so the change shows in its own font.
    EXPECT_TRUE(IsBold(window, N::CbInclude));
    ASSERT_TRUE(Find<QPushButton>(window, N::BtSave)->isEnabled());
    window->BtSaveClick();
    EXPECT_FALSE(window->Busy());
    // The updater adds the file with the edit; its announcement turns the window to the record.
    ASSERT_TRUE(ProcessEventsUntil([window] { return window->Mode() == TPropertyMode::Item; }))
        << "updater: " << GetUpdaterStorage().GetCurrentState().toStdString();
    // The ID is known only now, because the record was created by the updater. Reading Include
    // straight from the database proves that the unticked box travelled with the queued file.
    const qint32 id = window->ItemID();
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT Include FROM ImageTable WHERE ID=%1").arg(id)).toInt(),
              0);
    EXPECT_FALSE(window->Busy());
}

// Bold and Save follow a comparison with the loaded text, not a flag that any edit sets. Going
// from "first" to "second" turns both on, and typing "first" again turns both off.
TEST_F(PropertiesWindow, ChangingAndRevertingTheCommentFollowsBoldAndSave) {
    const qint32 id = AddPicture(WritePicture(QStringLiteral("c.jpg"), 40, 30),
                                 {{QStringLiteral("Comment"), QStringLiteral("first")}});
    TPropertiesForm* window = ForID(id);
    window->ExecuteID(id);
    auto* memo = Find<QPlainTextEdit>(window, N::CommentMemo);
    auto* save = Find<QPushButton>(window, N::BtSave);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("first"));
    EXPECT_FALSE(save->isEnabled());
    memo->setPlainText(QStringLiteral("second"));
    EXPECT_TRUE(IsBold(window, N::LabelComment));
    EXPECT_TRUE(save->isEnabled());
    memo->setPlainText(QStringLiteral("first"));
    EXPECT_FALSE(IsBold(window, N::LabelComment));
    EXPECT_FALSE(save->isEnabled());
}

// The restriction has to take effect while the file is being loaded, as nothing but ExecuteFile
// runs between opening the window and the check.
TEST_F(PropertiesWindow, PortableModeDisablesEditingOfFiles) {
    SetFolderView(true);
    const QString file = WritePicture(QStringLiteral("p.jpg"), 40, 30);
    TPropertiesForm* window = ForFile(file);
    window->ExecuteFile(file);
    ASSERT_TRUE(window->isVisible());
    for (const QString& name : EditingControls)
        EXPECT_FALSE(Find<QWidget>(window, name)->isEnabled()) << name.toStdString();
}

// Opens the window while editing is still allowed and changes the surroundings afterwards, so the
// controls go from enabled to disabled within one window.
TEST_F(PropertiesWindow, AReadOnlyPortableCollectionDisablesEditing) {
    const qint32 id = AddPicture(WritePicture(QStringLiteral("r.jpg"), 40, 30));
    TPropertiesForm* window = ForID(id);
    window->ExecuteID(id);
    ASSERT_TRUE(window->isVisible());
    // From now on the program runs as a portable copy beside a collection it may not write.
    const QString program = Path(QStringLiteral("Lumoria"));
    const QString readOnly = Path(ReadOnlyPortableCollectionName);
    {
        // The inner block closes the file before its permissions are reduced to reading.
        QFile collection(readOnly);
        ASSERT_TRUE(collection.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    // The probe supplies the path the program is taken to run from, which puts the read-only
    // collection right beside it. The path is captured by value so that the probe does not depend
    // on this local variable.
    SetPortableProgramProbe([program] { return program; });
    // Makes sure the setup works; without it, the disabled controls below could have another
    // cause.
    ASSERT_TRUE(IsReadOnlyPortableCollection());
    // Asks for editing on purpose: the read-only collection must win over the argument.
    window->SetEditEnabled(true);
    for (const QString& name : EditingControls)
        EXPECT_FALSE(Find<QWidget>(window, name)->isEnabled()) << name.toStdString();
    EXPECT_FALSE(Find<QPushButton>(window, N::BtSave)->isEnabled());
}

// The window context makes Escape work whichever child has the focus. The test emits the signal
// itself, so it needs no active window or real key press. Exactly one shortcut is expected, so
// adding another to the window means changing this test.
TEST_F(PropertiesWindow, EscapeIsAWindowShortcut) {
    const qint32 id = AddPicture(WritePicture(QStringLiteral("e.jpg"), 40, 30));
    TPropertiesForm* window = ForID(id);
    window->ExecuteID(id);
    const QList<QShortcut*> shortcuts = window->findChildren<QShortcut*>();
    ASSERT_EQ(shortcuts.size(), 1);
    EXPECT_EQ(shortcuts[0]->key(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(shortcuts[0]->context(), Qt::WindowShortcut);
    emit shortcuts[0]->activated();
    Flush();
    EXPECT_TRUE(FWindows.first().isNull());
}

// DragFiles is asked after each load, so the list must follow the item shown. For a missing file
// it is empty, and StartDrag then returns false instead of starting a drag with nothing in it.
TEST_F(PropertiesWindow, TheDragCarriesTheShownFileWhenItExists) {
    const QString file = WritePicture(QStringLiteral("d.jpg"), 40, 30);
    const qint32 present = AddPicture(file);
    const qint32 missing = AddPicture(Path(QStringLiteral("gone.jpg")));
    TPropertiesForm* window = ForID(present);
    window->ExecuteID(present);
    EXPECT_EQ(window->DragFiles(), QStringList{file});
    window->ExecuteID(missing);
    EXPECT_TRUE(window->DragFiles().isEmpty());
    EXPECT_FALSE(window->StartDrag());
}

// The two files written with the same last argument have the same content, and the record holds
// the hash of the first. Searching from the copy must therefore find the record of the other path
// and turn the window to it. The picture written with 9 has no match, so its window reports that
// and stays in File mode.
TEST_F(PropertiesWindow, FindItemShowsTheRecordOfTheSamePicture) {
    const QString file = WritePicture(QStringLiteral("same.jpg"), 64, 48, {}, 3);
    const QString copy = WritePicture(QStringLiteral("copy.jpg"), 64, 48, {}, 3);
    TMediaInfo info;
    GetMediaInfoForFile(*FContext, file, true, info);
    // With an empty hash the search below would prove nothing.
    ASSERT_FALSE(info.Hash.isEmpty());
    // The record gets the hash together with its checksum, and both must belong to the same text
    // for the record to be consistent.
    const qint32 id = AddPicture(file, {{QStringLiteral("StrTh"), info.Hash},
                                        {QStringLiteral("StrThCrc"), qint32(StringCRC(info.Hash))}});
    TPropertiesForm* window = ForFile(copy);
    window->ExecuteFile(copy);
    window->SearchForItClick();
    EXPECT_EQ(window->Mode(), TPropertyMode::Item);
    EXPECT_EQ(window->ItemID(), id);
    const QString other = WritePicture(QStringLiteral("other.jpg"), 64, 48, {}, 9);
    TPropertiesForm* second = ForFile(other);
    second->ExecuteFile(other);
    second->SearchForItClick();
    EXPECT_EQ(FBoxes->Texts(), QStringList{QStringLiteral("Unable to find this image!")});
    EXPECT_EQ(second->Mode(), TPropertyMode::File);
}

// A load can stop because the file is missing or because it is no picture. If the window was not
// shown before, it must vanish and leave the manager's count at 0. The array only builds paths;
// notes.txt is written after it and before the loop, so the second row really tests an existing
// file.
TEST_F(PropertiesWindow, ALoadThatStopsBeforeTheWindowWasShownLeavesNoWindow) {
    const struct {
        const char* Name;
        QString File;
    } cases[] = {{"missing file", Path(QStringLiteral("gone.jpg"))},
                 {"no picture", Path(QStringLiteral("notes.txt"))}};
    ASSERT_TRUE(WriteBytes(Path(QStringLiteral("notes.txt")), "text"));
    for (const auto& c : cases) {
        TPropertiesForm* window = ForFile(c.File);
        window->ExecuteFile(c.File);
        Flush();
        // Each ForFile call adds an entry to FWindows, so last() is the window of this row.
        EXPECT_TRUE(FWindows.last().isNull()) << c.Name;
        EXPECT_EQ(PropertyManager().Count(), 0) << c.Name;
    }
    // A shown window keeps what it shows when a later load stops early.
    const QString file = WritePicture(QStringLiteral("a.jpg"), 40, 30);
    TPropertiesForm* window = ForFile(file);
    window->ExecuteFile(file);
    window->ExecuteFile(Path(QStringLiteral("gone.jpg")));
    Flush();
    ASSERT_FALSE(FWindows.last().isNull());
    EXPECT_EQ(window->ItemFileName(), file);
}

// The menu depends on the mode and on whether the file exists. PmItemPopup works out the visible
// actions without opening the menu, so it has to be called again after every load. "Execute" and
// "Copy" need the file, "Collection Item" needs a record, and a file outside the collection gets
// "Find item" instead.
TEST_F(PropertiesWindow, ThePictureMenuFollowsModeAndFile) {
    const QString file = WritePicture(QStringLiteral("m.jpg"), 40, 30);
    const qint32 id = AddPicture(file);
    const qint32 missing = AddPicture(Path(QStringLiteral("gone.jpg")));
    TPropertiesForm* window = ForID(id);
    window->ExecuteID(id);
    auto* menu = Find<QMenu>(window, N::PmItem);
    auto visible = [menu] {
        QStringList names;
        for (QAction* action : menu->actions())
            if (action->isVisible())
                names << action->text();
        return names;
    };
    window->PmItemPopup();
    // No viewer is registered here: "Show" stays hidden.
    EXPECT_EQ(visible(), (QStringList{QStringLiteral("Execute"), QStringLiteral("Copy"),
                                      QStringLiteral("Collection Item")}));
    // The index counts hidden actions too: "Collection Item" is third among the visible ones but
    // fourth in the menu.
    EXPECT_FALSE(menu->actions()[3]->menu()->actions().isEmpty()) << "the item menu of the record";
    window->CopyClick();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // Copy puts the file on the clipboard as a local URL, the form in which file managers exchange
    // files.
    EXPECT_EQ(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
    window->ExecuteID(missing);
    window->PmItemPopup();
    EXPECT_EQ(visible(), QStringList{QStringLiteral("Collection Item")});
    const QString outside = WritePicture(QStringLiteral("o.jpg"), 40, 30);
    TPropertiesForm* single = ForFile(outside);
    single->ExecuteFile(outside);
    auto* fileMenu = Find<QMenu>(single, N::PmItem);
    single->PmItemPopup();
    // The helper above is bound to the first window's menu, so the second menu is walked
    // separately.
    QStringList names;
    for (QAction* action : fileMenu->actions())
        if (action->isVisible())
            names << action->text();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Execute"), QStringLiteral("Copy"), QStringLiteral("Find item")}));
}
