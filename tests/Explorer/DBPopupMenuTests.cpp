/*
 * Builds the item popup menu on a temporary collection and checks which entries appear, which are
 * enabled and what each command leaves behind. A test puts items in FItems, calls Fill to build
 * FMenu, then fires entries by object name through Trigger. Results are read back from three
 * places: the database, the change events caught by a TEventRecorder, and the message boxes
 * recorded in FBoxes. Windows and dialogs the commands need are replaced by small recording
 * classes installed in program-wide slots. Whether a command is enabled is settled while the menu
 * is filled, so a test that installs such a service has to call Fill again before it triggers the
 * entry.
 */
#include "../Core/FileTestSupport.h"
#include "FileDialogSupport.h"
#include "PlacesTestSupport.h"
#include "UnitDBFileDialogs.h"
#include "UnitImHint.h"
#include "uDBFiles.h"
#include "uDBPopupMenu.h"
#include "uExplorerManager.h"
#include "uMediaItem.h"
#include "uMenuDialogs.h"
#include "uPhotoShelf.h"
#include "uPrintWindows.h"
#include "uPropertyWindows.h"
#include "uShellIntegration.h"
#include "uUserTools.h"
#include "uWindowInterfaces.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The item menu on a collection made current: records, files for them and the menu's entries by name.
class DBMenu : public TPlacesTest {
protected:
    // The base class sets up first, as the collection and folder come from it. The query captures
    // this and reads FShift at the time it is asked, so a test changes the flag and fills the menu
    // again. The shelf outlives a single test and has to start empty.
    void SetUp() override {
        TPlacesTest::SetUp();
        DBPopupMenu().SetShiftQuery([this] { return FShift; });
        PhotoShelf().Clear();
    }
    // The shift query holds a pointer to this fixture, so it is dropped before the fixture goes.
    // The portable probe is reset here for the one test that installs it, which keeps later tests
    // from seeing a read-only collection.
    void TearDown() override {
        DBPopupMenu().SetShiftQuery({});
        SetPortableProgramProbe({});
        PhotoShelf().Clear();
        TPlacesTest::TearDown();
    }

    // A picture file in the test's folder.
    QString MakeFile(const QString& name) {
        const QString path = Path(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a QString. The file is closed when it leaves scope, so
        // callers get a complete picture on the disk.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PictureBytes(4, 4));
        return path;
    }
    // Stores a record and returns its ID; the folder checksum is worked out from the same path. No
    // file is created and nothing is put in FItems, so a test combines this with MakeFile and Add
    // as it needs. Further columns, such as Rating, go in values.
    qint32 AddImage(const QString& path, const QVariantMap& values = {}) {
        return InsertImage(FFile, path, FolderPathCRC(path, true), values);
    }
    // An ID of 0 stands for a file without a record. The reference is taken before the move,
    // because the pointer is empty afterwards; the item itself stays at its address, so a test can
    // still set fields on it until FItems drops it.
    TMediaItem& Add(const QString& path, qint32 id = 0) {
        auto item = std::make_unique<TMediaItem>();
        item->FileName = path;
        item->ID = id;
        item->Selected = true;
        TMediaItem& added = *item;
        FItems.Add(std::move(item));
        return added;
    }

    // Builds the menu for the items into FMenu.
    void Fill() { DBPopupMenu().FillMenu(&FOwner, &FMenu, FItems); }
    // The top-level entries by object name; separators are "-".
    QStringList TopLevel() const {
        QStringList names;
        for (QAction* action : FMenu.actions())
            names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        return names;
    }
    // Searches depth first: an entry's own name is compared before its submenu is entered, and the
    // first match wins. That is how names such as Rotate3, which sits inside the Rotate submenu,
    // are reached. The result is nullptr when no entry has the name, which tests use to prove an
    // entry absent.
    QAction* Find(QMenu& menu, const QString& name) const {
        for (QAction* action : menu.actions()) {
            if (action->objectName() == name)
                return action;
            if (action->menu())
                if (QAction* found = Find(*action->menu(), name))
                    return found;
        }
        return nullptr;
    }
    // The fatal assertion leaves only this helper, not the calling test, so after a missing entry
    // the test goes on and its later checks fail as well.
    void Trigger(const QString& name) {
        QAction* action = Find(FMenu, name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        action->trigger();
    }
    // Reads the stored value and not the item's field, so it shows whether a write reached the
    // collection.
    qint32 Rating(qint32 id) const {
        return ReadValue(FFile, QStringLiteral("SELECT Rating FROM ImageTable WHERE ID=%1").arg(id)).toInt();
    }

    // Passed to FillMenu as the owner; the change events are expected to name it as their sender.
    QWidget FOwner;
    QMenu FMenu;
    TMediaItemCollection FItems;
    // Stands for the Shift key. A change shows only after the next Fill.
    bool FShift = false;
};

// The item has no record, so no entries for record data such as rating or groups are expected. The
// whole list is compared, which pins the order and the place of the separator as well as the
// presence of each entry.
TEST_F(DBMenu, AnExistingFileOutsideTheCollection) {
    TMediaItem& item = Add(MakeFile(QStringLiteral("outside.jpg")));
    FItems.ListItemEditable = true;
    FItems.ListItem = &item;
    Fill();
    QStringList expected{QStringLiteral("SlideShow"), QStringLiteral("ApplyActions"), OpenWithMenuName,
                         QStringLiteral("Encrypting")};
    // The wallpaper entry depends on the desktop the test runs on, so the expected list grows at
    // this point, between Encrypting and ImageEditor, to keep the order right.
    if (CanSetDesktopWallpaper())
        expected << QStringLiteral("Wallpaper");
    expected << QStringLiteral("ImageEditor") << QStringLiteral("ConvertImage") << QStringLiteral("Print")
             << QStringLiteral("Copy") << QStringLiteral("Rename") << QStringLiteral("-")
             << QStringLiteral("OpenInExplorer") << QStringLiteral("Shelve") << QStringLiteral("Properties");
    EXPECT_EQ(TopLevel(), expected);
    // No later window is there yet: their commands show disabled.
    EXPECT_FALSE(Find(FMenu, QStringLiteral("SlideShow"))->isEnabled());
    EXPECT_TRUE(Find(FMenu, QStringLiteral("Copy"))->isEnabled());
    EXPECT_EQ(DBPopupMenu().Items().Count(), 1);
}

// Records what the menu hands the print window.
class TRecordingPrintWindows : public IPrintWindows {
public:
    // Appends instead of replacing, so a second call for the same command would show up as extra
    // names.
    void GetPrintForm(const QStringList& fileNames) override { Files << fileNames; }
    void GetPrintFormForBitmap(QImage& /*picture*/) override {}
    QStringList Files;
};

// Two items are selected but only one has a file on the disk; the print window must get that one
// path alone.
TEST_F(DBMenu, PrintHandsTheExistingFilesToThePrintWindow) {
    const QString here = MakeFile(QStringLiteral("here.jpg"));
    Add(here);
    Add(Path(QStringLiteral("gone.jpg")));
    // The setter hands back the service it replaces, which is kept to be put back at the end. With
    // none installed the entry is still listed, but disabled.
    const std::shared_ptr<IPrintWindows> before = SetPrintWindows(nullptr);
    Fill();
    EXPECT_FALSE(Find(FMenu, QStringLiteral("Print"))->isEnabled());

    const auto print = std::make_shared<TRecordingPrintWindows>();
    SetPrintWindows(print);
    // The menu built before still has Print disabled; only a new fill sees the window just
    // installed.
    Fill();
    ASSERT_TRUE(Find(FMenu, QStringLiteral("Print"))->isEnabled());
    Trigger(QStringLiteral("Print"));
    SetPrintWindows(before);
    EXPECT_EQ(print->Files, QStringList{here});
}

// Three selections are tried: all files missing, where the entry comes first in the menu; one
// missing beside one present, where it is left out; and a disc-mapped name, where it is left out
// too.
TEST_F(DBMenu, FindFileManuallyOnlyWhenNoFileExists) {
    const QString missing = Path(QStringLiteral("gone.jpg"));
    Add(missing, AddImage(missing));
    Add(Path(QStringLiteral("gone too.jpg")));
    Fill();
    EXPECT_EQ(TopLevel().value(0), QStringLiteral("FindFileManually"));

    FItems.Clear();
    Add(missing, 1);
    Add(MakeFile(QStringLiteral("here.jpg")));
    Fill();
    EXPECT_FALSE(TopLevel().contains(QStringLiteral("FindFileManually")));

    // A disc-mapped name is looked for by its disc, not by hand.
    FItems.Clear();
    Add(QStringLiteral("::holiday::\\rome\\a.jpg"), 1);
    Fill();
    EXPECT_FALSE(TopLevel().contains(QStringLiteral("FindFileManually")));
}

// The submenu marks the item's present rotation as its default entry: Rotation 2 gives Rotate2.
// Choosing another one then has to change the stored value.
TEST_F(DBMenu, TheItemsRotationIsTheDefaultEntry) {
    const QString file = MakeFile(QStringLiteral("r.jpg"));
    Add(file, AddImage(file)).Rotation = 2;
    Fill();
    QAction* rotate = Find(FMenu, QStringLiteral("Rotate"));
    ASSERT_NE(rotate, nullptr);
    ASSERT_NE(rotate->menu(), nullptr);
    ASSERT_NE(rotate->menu()->defaultAction(), nullptr);
    EXPECT_EQ(rotate->menu()->defaultAction()->objectName(), QStringLiteral("Rotate2"));

    Trigger(QStringLiteral("Rotate3"));
    // No WHERE is needed, as the table holds a single record.
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT Rotated FROM ImageTable")).toInt(), 3);
}

// Checks both sides of the limit: 11 files bring up the question, 10 do not. The entry itself is
// offered only while Shift is held.
TEST_F(DBMenu, ShellAsksForMoreThanTenFiles) {
    FShift = true;
    for (int i = 0; i < 11; ++i)
        Add(MakeFile(QStringLiteral("s%1.jpg").arg(i)));
    Fill();
    // Cancel is queued before the trigger, because the box takes its answer while the command
    // runs.
    FBoxes->Answers = {ID_CANCEL};
    Trigger(QStringLiteral("Shell"));
    ASSERT_EQ(FBoxes->Requests.size(), 1);
    EXPECT_EQ(FBoxes->Requests[0].Content,
              QStringLiteral("Running 11 objects can slow down computer work! Continue?"));

    // Removes the last of the indexes 0 to 10, which leaves exactly ten files. The count of
    // requests then stays at 1, so no second question was asked.
    FItems.Delete(10);
    Fill();
    Trigger(QStringLiteral("Shell"));
    EXPECT_EQ(FBoxes->Requests.size(), 1);

    FShift = false;
    Fill();
    EXPECT_FALSE(TopLevel().contains(QStringLiteral("Shell")));
}

TEST_F(DBMenu, ACameraItemCanBeCopiedButNeitherEncryptedNorShelved) {
    // Exists is set by hand, as the device path names no file that the test has made.
    Add(QStringLiteral("Devices\\Camera\\DCIM\\IMG_0001.JPG")).Exists = 1;
    Fill();
    const QStringList names = TopLevel();
    EXPECT_FALSE(names.contains(QStringLiteral("Encrypting")));
    EXPECT_FALSE(names.contains(QStringLiteral("Shelve")));
    EXPECT_TRUE(names.contains(QStringLiteral("Copy")));
}

TEST_F(DBMenu, ExtractInfoForJpegNamesInAnyCase) {
    struct TCase {
        const char* Name;
        bool Offered;
    };
    for (const TCase c : {TCase{"a.JPEG", true}, TCase{"b.gif", false}, TCase{"c.png", true}}) {
        FItems.Clear();
        Add(MakeFile(QString::fromLatin1(c.Name)));
        Fill();
        EXPECT_NE(Find(FMenu, QStringLiteral("HideInfo")), nullptr) << c.Name;
        EXPECT_EQ(Find(FMenu, QStringLiteral("ExtractInfo")) != nullptr, c.Offered) << c.Name;
    }
}

TEST_F(DBMenu, AReadOnlyCollectionChangesNothing) {
    const QString file = MakeFile(QStringLiteral("ro.jpg"));
    const qint32 id = AddImage(file, {{QStringLiteral("Rating"), 1}});
    Add(file, id);
    // The program runs as a portable copy beside a collection it may not write.
    const QString program = Path(QStringLiteral("Lumoria"));
    // This is a second file, apart from FFile, which stays writable. Unchanged data at the end
    // therefore shows that the commands stopped by themselves and were not merely refused by the
    // database.
    const QString readOnly = Path(ReadOnlyPortableCollectionName);
    {
        // The inner block closes the file before its permissions are taken away.
        QFile collection(readOnly);
        ASSERT_TRUE(collection.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    // The probe makes the program appear to lie in the test's folder, next to the read-only file.
    // The path is captured by value, since the probe stays installed until TearDown.
    SetPortableProgramProbe([program] { return program; });
    Fill();
    // Created after Fill, so only events sent by the four commands are counted.
    TEventRecorder events;
    for (const QString& name : {QStringLiteral("Rating4"), QStringLiteral("Rotate1"),
                                QStringLiteral("Private"), QStringLiteral("DeleteInfo")})
        Trigger(name);
    // Each of the four commands has to show its own refusal, hence four equal texts.
    EXPECT_EQ(FBoxes->Texts(), QStringList(4, QStringLiteral("Collection is read only!")));
    EXPECT_EQ(Rating(id), 1);
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt(), 1);
    EXPECT_TRUE(events.Events.empty());
}

// Runs the command twice, first with a collection that accepts the write and then with one that
// refuses it, to show that events follow the stored value and not the click.
TEST_F(DBMenu, RatingIsAnnouncedOnlyWhenStored) {
    const QString file = MakeFile(QStringLiteral("rate.jpg"));
    const qint32 first = AddImage(file);
    const qint32 second = AddImage(Path(QStringLiteral("other.jpg")));
    Add(file, first);
    Add(Path(QStringLiteral("other.jpg")), second);
    Fill();
    {
        // The recorder lives in a block of its own, so the refused attempt below starts with an
        // empty one.
        TEventRecorder events;
        Trigger(QStringLiteral("Rating4"));
        EXPECT_EQ(Rating(first), 4);
        EXPECT_EQ(Rating(second), 4);
        // One event for each record, in the order of the items, carrying the new value and only
        // the rating field.
        ASSERT_EQ(events.Events.size(), 2u);
        EXPECT_EQ(events.Events[0].Sender, &FOwner);
        EXPECT_EQ(events.Events[0].ID, first);
        EXPECT_EQ(events.Events[0].Values.Rating, 4);
        EXPECT_EQ(Elements(events.Events[1].Fields), QList<int>{cfRating});
    }
    // A collection that refuses the write hears of no rating.
    Execute(FFile, {QStringLiteral("CREATE TRIGGER NoRating BEFORE UPDATE OF Rating ON ImageTable "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")});
    TEventRecorder events;
    Trigger(QStringLiteral("Rating2"));
    // The aborted update leaves the 4 from the first command in place, and the 2 is announced to
    // nobody.
    EXPECT_EQ(Rating(first), 4);
    EXPECT_TRUE(events.Events.empty());
}

// One item is open and the other already has Access 1, in the record as well as in the item. Only
// the open one may be written and announced, so a single event is expected although two items are
// selected.
TEST_F(DBMenu, PrivateMarksThePublicItemsOnly) {
    const qint32 open = AddImage(Path(QStringLiteral("a.jpg")));
    const qint32 closed = AddImage(Path(QStringLiteral("b.jpg")), {{QStringLiteral("Access"), 1}});
    Add(Path(QStringLiteral("a.jpg")), open);
    Add(Path(QStringLiteral("b.jpg")), closed).Access = 1;
    Fill();
    TEventRecorder events;
    Trigger(QStringLiteral("Private"));
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT Access FROM ImageTable WHERE ID=%1").arg(open)).toInt(),
              1);
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_EQ(events.Events[0].ID, open);
    // The busy state must be over once the command returns.
    EXPECT_FALSE(DBPopupMenu().Busy());
}

TEST_F(DBMenu, DeleteInfoAsksAndAnnouncesEachRecord) {
    const QString file = MakeFile(QStringLiteral("del.jpg"));
    const qint32 id = AddImage(file);
    Add(file, id);
    Fill();
    TEventRecorder events;
    // Only one answer is queued, so it serves the first question. The second trigger finds the
    // queue empty and the deletion goes ahead.
    FBoxes->Answers = {ID_CANCEL};
    Trigger(QStringLiteral("DeleteInfo"));
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt(), 1);
    Trigger(QStringLiteral("DeleteInfo"));
    // Index 1 is the box of the second attempt; index 0 belongs to the one that was cancelled.
    EXPECT_EQ(FBoxes->Texts().value(1),
              QStringLiteral("Do you really want to delete this info from collection?"));
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt(), 0);
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_EQ(events.Events[0].Sender, &FOwner);
    EXPECT_EQ(Elements(events.Events[0].Fields), QList<int>{cfDeleted});
    EXPECT_TRUE(QFile::exists(file)); // the record went, the file stays
}

TEST_F(DBMenu, ShelveAndUnshelve) {
    const QString file = MakeFile(QStringLiteral("shelf.jpg"));
    Add(file);
    Fill();
    TEventRecorder events;
    Trigger(QStringLiteral("Shelve"));
    // PathInShelf gives a position, so 0 already means found and a negative number means the file
    // is not on the shelf.
    EXPECT_GE(PhotoShelf().PathInShelf(file), 0);
    // Two events come in a fixed order: first the one naming the added file, then a general one
    // that the shelf has changed.
    ASSERT_EQ(events.Events.size(), 2u);
    EXPECT_EQ(Elements(events.Events[0].Fields), QList<int>{cfShelfAdded});
    EXPECT_EQ(events.Events[0].Values.FileName, file);
    EXPECT_EQ(Elements(events.Events[1].Fields), QList<int>{cfShelf});
    // The entry for a file already on the shelf has another name, Unshelve, and appears only after
    // the menu is filled again.
    Fill();
    Trigger(QStringLiteral("Unshelve"));
    EXPECT_LT(PhotoShelf().PathInShelf(file), 0);
}

// With no items the menu is not left blank: it gets one disabled entry that carries the message.
TEST_F(DBMenu, EmptyAndBusyMenus) {
    FItems.Clear();
    DBPopupMenu().FillMenu(&FOwner, &FMenu, FItems);
    ASSERT_EQ(FMenu.actions().size(), 1);
    EXPECT_EQ(FMenu.actions()[0]->text(), QStringLiteral("Unable to show menu!"));
    EXPECT_FALSE(FMenu.actions()[0]->isEnabled());
}

// The groups dialog: hands back the groups and words it is told to.
class TTestGroupsDialog : public TDBForm, public IGroupsSelectForm {
public:
    QString GetFormID() const override { return QStringLiteral("EditGroups"); }
    // Released with its interface, as the real dialog is.
    void InterfaceDestroyed() override { deleteLater(); }
    // Both strings are passed in and out. What the menu gave is recorded first, since the next two
    // lines overwrite it with the prepared answer.
    void Execute(QString& groups, QString& keyWords, bool canNew) override {
        GivenGroups = groups;
        GivenWords = keyWords;
        CanNew = canNew;
        groups = NewGroups;
        keyWords = NewWords;
    }
    // Static, because the form is created through the registered interface and the test never
    // holds the instance. Answers are set here before the trigger, and the recorded input is read
    // here after it.
    static inline QString GivenGroups, GivenWords, NewGroups, NewWords;
    static inline bool CanNew = false;
};

// The dialog sees only what both items share, and its answer replaces only that part. The items
// have "sky sea" and "sky sun", so it is given "sky". The answer "sky tree" takes the place of
// "sky" and each item's own word stays in front: "sea sky tree" and "sun sky tree". Groups work
// the same way: the first record keeps its own group, and both get the new one.
TEST_F(DBMenu, EditGroupsChangesOnlyTheSharedWordsAndGroups) {
    const QString shared = AddGroup(QStringLiteral("Trips"));
    const QString own = AddGroup(QStringLiteral("Sea"));
    const QString added = AddGroup(QStringLiteral("Summer"));
    const qint32 first = AddImage(Path(QStringLiteral("a.jpg")), {{QStringLiteral("KeyWords"), "sky sea"},
                                                                  {QStringLiteral("Groups"), shared + own}});
    const qint32 second = AddImage(Path(QStringLiteral("b.jpg")), {{QStringLiteral("KeyWords"), "sky sun"},
                                                                   {QStringLiteral("Groups"), shared}});
    TMediaItem& a = Add(Path(QStringLiteral("a.jpg")), first);
    a.KeyWords = QStringLiteral("sky sea");
    a.Groups = shared + own;
    TMediaItem& b = Add(Path(QStringLiteral("b.jpg")), second);
    b.KeyWords = QStringLiteral("sky sun");
    b.Groups = shared;
    Fill();
    EXPECT_FALSE(Find(FMenu, QStringLiteral("EditGroups"))->isEnabled());
    // Registering the form is what enables the entry, and again only from the next fill on.
    FormInterfaces().RegisterFormInterface<IGroupsSelectForm, TTestGroupsDialog>();
    Fill();
    ASSERT_TRUE(Find(FMenu, QStringLiteral("EditGroups"))->isEnabled());

    TTestGroupsDialog::NewWords = QStringLiteral("sky tree");
    TTestGroupsDialog::NewGroups = shared + added;
    TEventRecorder events;
    Trigger(QStringLiteral("EditGroups"));
    EXPECT_EQ(TTestGroupsDialog::GivenWords, QStringLiteral("sky"));
    // Group strings are compared through SameGroupStrings and not as plain text.
    EXPECT_TRUE(TGroups::SameGroupStrings(TTestGroupsDialog::GivenGroups, shared));
    EXPECT_TRUE(TTestGroupsDialog::CanNew);
    const auto column = [this](const QString& name, qint32 id) {
        return ReadValue(FFile, QStringLiteral("SELECT %1 FROM ImageTable WHERE ID=%2").arg(name).arg(id))
            .toString();
    };
    EXPECT_EQ(column(QStringLiteral("KeyWords"), first), QStringLiteral("sea sky tree"));
    EXPECT_EQ(column(QStringLiteral("KeyWords"), second), QStringLiteral("sun sky tree"));
    EXPECT_TRUE(TGroups::SameGroupStrings(column(QStringLiteral("Groups"), first), shared + own + added));
    EXPECT_TRUE(TGroups::SameGroupStrings(column(QStringLiteral("Groups"), second), shared + added));
    // Two keyword values, two statements; the new group strings differ too.
    int keyWordEvents = 0;
    int groupEvents = 0;
    // The events are counted by field, so the check does not depend on their order or on whether
    // keywords and groups travel in one event.
    for (const auto& event : events.Events) {
        EXPECT_EQ(event.Sender, &FOwner);
        keyWordEvents += event.Fields.Contains(cfKeyWords);
        groupEvents += event.Fields.Contains(cfGroups);
    }
    EXPECT_EQ(keyWordEvents, 2);
    EXPECT_EQ(groupEvents, 2);
    EXPECT_FALSE(DBPopupMenu().Busy());

    // Nothing changed in the dialog: nothing is written.
    events.Events.clear();
    // The same two words in the other order: the comparison has to go by words, or this answer
    // would count as a change.
    TTestGroupsDialog::NewWords = QStringLiteral("tree sky");
    TTestGroupsDialog::NewGroups = shared + added;
    // The items still carry the values from before the first run. They are brought into line with
    // the stored columns, so that the shared part is now "sky tree" and the two groups, which is
    // just what the dialog answers.
    FItems.Items(0).KeyWords = column(QStringLiteral("KeyWords"), first);
    FItems.Items(1).KeyWords = column(QStringLiteral("KeyWords"), second);
    FItems.Items(0).Groups = column(QStringLiteral("Groups"), first);
    FItems.Items(1).Groups = column(QStringLiteral("Groups"), second);
    Fill();
    Trigger(QStringLiteral("EditGroups"));
    EXPECT_TRUE(events.Events.empty());
    // The dialogs were released with deleteLater, and no event loop runs here to carry that out,
    // so the pending deletions are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The two items have different dates, each occurring once, and the dialog has to open with the
// first one, 40000, along with its date flag. The answer is then written to both records.
TEST_F(DBMenu, DateWritesTheAnswerOfTheDialog) {
    const qint32 first = AddImage(Path(QStringLiteral("a.jpg")));
    const qint32 second = AddImage(Path(QStringLiteral("b.jpg")));
    TMediaItem& a = Add(Path(QStringLiteral("a.jpg")), first);
    a.Date = 40000;
    a.IsDate = true;
    TMediaItem& b = Add(Path(QStringLiteral("b.jpg")), second);
    b.Date = 41000;
    Fill();
    EXPECT_FALSE(Find(FMenu, QStringLiteral("Date"))->isEnabled());
    TDateTime shownDate = 0;
    bool shownIsDate = false;
    // Stands in for the date dialog. It captures local variables by reference, so it is taken out
    // again directly after the trigger. Returning true accepts the changed values.
    SetChangeDateRoutine([&](TDateTime& date, bool& isDate, TDateTime& time, bool& isTime) {
        shownDate = date;
        shownIsDate = isDate;
        date = 45000;
        isDate = true;
        time = 0.5;
        // A time is given but its flag is off, so IsTime has to be stored as 0.
        isTime = false;
        return true;
    });
    Fill();
    TEventRecorder events;
    Trigger(QStringLiteral("Date"));
    SetChangeDateRoutine({});
    EXPECT_EQ(shownDate, 40000); // the first of two as frequent
    EXPECT_TRUE(shownIsDate);
    for (const qint32 id : {first, second}) {
        EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT DateToAdd FROM ImageTable WHERE ID=%1").arg(id))
                      .toDouble(),
                  45000);
        EXPECT_EQ(
            ReadValue(FFile, QStringLiteral("SELECT IsDate FROM ImageTable WHERE ID=%1").arg(id)).toInt(), 1);
        EXPECT_EQ(
            ReadValue(FFile, QStringLiteral("SELECT IsTime FROM ImageTable WHERE ID=%1").arg(id)).toInt(), 0);
    }
    // Two records with two changes each, date and time, make four events. The date with its flag
    // is found at index 0, the time flag at index 2, where only the flag is announced.
    ASSERT_EQ(events.Events.size(), 4u);
    EXPECT_EQ(Elements(events.Events[0].Fields), QList<int>({cfDate, cfIsDate}));
    EXPECT_EQ(events.Events[0].Values.Date, 45000);
    EXPECT_EQ(Elements(events.Events[2].Fields), QList<int>{cfIsTime});
}

// Two records share the same StrTh value and a third has another one. The command, started on the
// kept item, removes the matching record along with its file, resets the kept record's Attr from 2
// to 0 and leaves the third record alone.
TEST_F(DBMenu, DeleteDuplicatesKeepsTheChosenRecord) {
    const QString kept = MakeFile(QStringLiteral("kept.jpg"));
    const QString copy = MakeFile(QStringLiteral("copy.jpg"));
    const qint32 keptID =
        AddImage(kept, {{QStringLiteral("StrTh"), QByteArray("same")}, {QStringLiteral("Attr"), 2}});
    const qint32 copyID =
        AddImage(copy, {{QStringLiteral("StrTh"), QByteArray("same")}, {QStringLiteral("Attr"), 2}});
    const qint32 otherID =
        AddImage(Path(QStringLiteral("other.jpg")), {{QStringLiteral("StrTh"), QByteArray("else")}});
    Add(kept, keptID).Attr = 2;
    Fill();
    TEventRecorder events;
    Trigger(QStringLiteral("DeleteDuplicates"));
    EXPECT_EQ(FBoxes->Texts(), QStringList{"Do you really want ot delete this info from DB?"});
    EXPECT_EQ(
        ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE ID=%1").arg(copyID)).toInt(),
        0);
    EXPECT_EQ(
        ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE ID=%1").arg(otherID)).toInt(),
        1);
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT Attr FROM ImageTable WHERE ID=%1").arg(keptID)).toInt(),
              0);
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_FALSE(QFile::exists(copy)); // in the trash
    // The order is fixed: first the kept record's cleared Attr, then the deletion of the copy.
    ASSERT_EQ(events.Events.size(), 2u);
    EXPECT_EQ(events.Events[0].ID, keptID);
    EXPECT_EQ(Elements(events.Events[0].Fields), QList<int>{cfAttr});
    EXPECT_EQ(events.Events[1].ID, copyID);
    EXPECT_EQ(Elements(events.Events[1].Fields), QList<int>{cfDeleted});
}

// An editor that writes each target when asked to save, so a later one finds it taken.
class TTestEditor : public TDBForm, public IImageEditor {
public:
    QString GetFormID() const override { return QStringLiteral("Editor"); }
    void InterfaceDestroyed() override { deleteLater(); }
    // The log holds bare file names, so the expected sequence does not depend on the temporary
    // folder.
    bool OpenFileName(const QString& fileName, bool) override {
        Calls << QStringLiteral("open ") + QFileInfo(fileName).fileName();
        return true;
    }
    void SetCloseOnFailure(bool) override {}
    // The return value tells the menu whether the action file could be read; a test switches it
    // through ActionsRead.
    bool ExecuteActionsFile(const QString& fileName) override {
        Calls << QStringLiteral("replay ") + QFileInfo(fileName).fileName();
        return ActionsRead;
    }
    // Opening for writing is enough to create an empty file, which is all a later check for an
    // existing target needs.
    void SaveImageToFile(const QString& fileName, bool) override {
        Calls << QStringLiteral("save ") + QFileInfo(fileName).fileName();
        QFile file(fileName);
        file.open(QIODevice::WriteOnly);
    }
    bool WaitForActions() override { return true; }
    void StartCrop() override {}
    bool EditFile(const QString&, QImage&) override { return false; }
    bool EditImage(QImage&) override { return false; }
    void Close() override {
        Calls << QStringLiteral("close");
        close();
    }
    // Shared by all instances, as the menu creates the editor itself. The log lasts from test to
    // test, so each test clears it before its trigger.
    static inline QStringList Calls;
    static inline bool ActionsRead = true;
};

// Three sources meet two targets. a.png is written as a.jpg, a.jpg would then hit that fresh file,
// and b.jpg meets one already in the folder. Only the first is saved, so the closing report reads
// "1 of 3".
TEST_F(DBMenu, ApplyActionsNeverReplacesATargetWithoutAsking) {
    FormInterfaces().RegisterFormInterface<IImageEditor, TTestEditor>();
    const auto dialogs = std::make_shared<TQueuedDialogs>();
    const auto savedDialogs = SetFileDialogService(dialogs);
    Add(MakeFile(QStringLiteral("a.png")));
    Add(MakeFile(QStringLiteral("a.jpg")));
    Add(MakeFile(QStringLiteral("b.jpg")));
    const QString output = Path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(output));
    // From an earlier run.
    const QString earlier = QDir(output).filePath(QStringLiteral("b.jpg"));
    // The temporary object creates an empty file and closes it at the end of the statement.
    QFile(earlier).open(QIODevice::WriteOnly);
    Fill();
    // Answers are used in order: the action file first, then the output folder. The action file
    // need not exist, because the test editor only logs its name.
    dialogs->Files = {Path(QStringLiteral("edit.dbact")), output};
    TTestEditor::Calls.clear();
    // No answers the question about replacing the existing target; the two OKs close the reports
    // that follow.
    FBoxes->Answers = {ID_NO, ID_OK, ID_OK};
    Trigger(QStringLiteral("SelectActions"));
    SetFileDialogService(savedDialogs);
    // One question for the targets there before the run, kept at No; a.png and a.jpg give the same
    // name, written once. The run's editor goes with it.
    EXPECT_EQ(TTestEditor::Calls, QStringList({"open a.png", "replay edit.dbact", "save a.jpg", "close"}));
    ASSERT_EQ(FBoxes->Requests.size(), 3);
    EXPECT_TRUE(FBoxes->Requests[0].Content.contains(earlier)) << FBoxes->Requests[0].Content.toStdString();
    // The a.jpg target is not there before the run, so it has no place in the question.
    EXPECT_FALSE(FBoxes->Requests[0].Content.contains(QDir(output).filePath(QStringLiteral("a.jpg"))));
    EXPECT_EQ(FBoxes->Requests[0].Buttons, TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL);
    // The source left without a target is named, and so is the target kept, with what was written.
    EXPECT_TRUE(FBoxes->Requests[1].Content.contains(Path(QStringLiteral("a.jpg"))))
        << FBoxes->Requests[1].Content.toStdString();
    EXPECT_TRUE(FBoxes->Requests[2].Content.contains(QStringLiteral("1 of 3")))
        << FBoxes->Requests[2].Content.toStdString();
    EXPECT_TRUE(FBoxes->Requests[2].Content.contains(earlier));
    ASSERT_EQ(dialogs->Requests.size(), 2u);
    EXPECT_EQ(dialogs->Requests[1].Title,
              QStringLiteral("Please select directory to place for processed files"));
}

TEST_F(DBMenu, ApplyActionsWritesNothingWhenTheActionFileIsNotRead) {
    // A registration made by an earlier test in the same process is still in force, while a run of
    // this test alone starts without one.
    if (!FormInterfaces().IsRegistered<IImageEditor>())
        FormInterfaces().RegisterFormInterface<IImageEditor, TTestEditor>();
    const auto dialogs = std::make_shared<TQueuedDialogs>();
    const auto savedDialogs = SetFileDialogService(dialogs);
    Add(MakeFile(QStringLiteral("a.png")));
    Add(MakeFile(QStringLiteral("b.png")));
    const QString output = Path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(output));
    Fill();
    dialogs->Files = {Path(QStringLiteral("broken.dbact")), output};
    TTestEditor::Calls.clear();
    // The flag is static, so it is set back straight after the trigger to keep the failure out of
    // other tests.
    TTestEditor::ActionsRead = false;
    Trigger(QStringLiteral("SelectActions"));
    TTestEditor::ActionsRead = true;
    SetFileDialogService(savedDialogs);
    // The failed replay ends the whole run: nothing is saved, b.png is not even opened, and the
    // editor is still closed.
    EXPECT_EQ(TTestEditor::Calls, QStringList({"open a.png", "replay broken.dbact", "close"}));
    EXPECT_TRUE(QDir(output).isEmpty());
}

// Remembers where the properties went.
class TTestPropertyWindows : public IPropertyWindows {
public:
    // Each method logs its own prefix, so the log tells which way was taken and with how many
    // items.
    void ShowForID(QWidget*, qint32 id) override { Shown << QStringLiteral("id %1").arg(id); }
    void ShowForIDs(QWidget*, const QList<qint32>& ids) override {
        Shown << QStringLiteral("ids %1").arg(ids.size());
    }
    void ShowForFile(QWidget*, const QString& fileName) override {
        Shown << QStringLiteral("file ") + QFileInfo(fileName).fileName();
    }
    void ShowForItems(QWidget*, const TMediaItemCollection& items, const QImage&) override {
        Shown << QStringLiteral("items %1").arg(items.Count());
    }
    QStringList Shown;
};

// The route depends on the IDs: a nonzero ID leads to the record's window, several to the one for
// a list of IDs, and a single 0 to the file's window. Two files without records must not reach
// this service at all, so the log stays empty. The IDs 7 and 8 have no records behind them, and
// the choice of window does not need any.
TEST_F(DBMenu, PropertiesGoWhereTheItemsBelong) {
    const auto windows = std::make_shared<TTestPropertyWindows>();
    SetPropertyWindows(windows);
    const QString a = MakeFile(QStringLiteral("a.jpg"));
    const QString b = MakeFile(QStringLiteral("b.jpg"));
    struct TCase {
        const char* Name;
        QList<qint32> IDs;
        QString Shown; // "" the desktop's sheet
    };
    for (const TCase& c : {TCase{"one record", {7}, "id 7"}, TCase{"two records", {7, 8}, "ids 2"},
                           TCase{"one file", {0}, "file a.jpg"}, TCase{"two files", {0, 0}, ""}}) {
        windows->Shown.clear();
        FItems.Clear();
        for (int i = 0; i < c.IDs.size(); ++i)
            Add(i == 0 ? a : b, c.IDs[i]);
        Fill();
        ASSERT_TRUE(Find(FMenu, QStringLiteral("Properties"))->isEnabled()) << c.Name;
        Trigger(QStringLiteral("Properties"));
        EXPECT_EQ(windows->Shown, c.Shown.isEmpty() ? QStringList() : QStringList{c.Shown}) << c.Name;
    }
    SetPropertyWindows(nullptr);
}

// Uses no fixture, as installing the menu needs no collection. The slot is emptied before, so that
// a pointer found afterwards must come from the install call, and emptied again so that other
// tests do not inherit it.
TEST(DBPopupMenuInstall, TheHoverPreviewShowsTheItemMenu) {
    SetHintItemMenu(nullptr);
    InstallDBPopupMenu();
    EXPECT_NE(HintItemMenu(), nullptr);
    SetHintItemMenu(nullptr);
}

// Explorers that remember where they were sent.
class TTestExplorers : public IExplorerManager {
public:
    class TExplorer : public IExplorerForm {
    public:
        // The form keeps a reference to the manager's log, so the manager has to outlive the forms
        // it hands out.
        explicit TExplorer(QStringList& log) : FLog(log) {}
        void SetPath(const QString& path) override { FLog << QStringLiteral("path ") + path; }
        void LoadLastPath() override {}
        void NavigateToFile(const QString& fileName) override {
            FLog << QStringLiteral("file ") + QFileInfo(fileName).fileName();
        }
        void Show() override { FLog << QStringLiteral("show"); }
        void RestoreFromMinimized() override {}

    private:
        QStringList& FLog;
    };
    // Gives a new form for each request, all writing to one log, which shows the order of calls
    // across several windows.
    std::shared_ptr<IExplorerForm> NewExplorer(bool) override { return std::make_shared<TExplorer>(Log); }
    QStringList Log;
};

TEST_F(DBMenu, KeywordsDuplicatesAndTheFileOpenInNewExplorers) {
    const QString file = MakeFile(QStringLiteral("k.jpg"));
    TMediaItem& item = Add(file, AddImage(file, {{QStringLiteral("Attr"), 2}}));
    // The double space is deliberate input: it must not produce an empty entry, so the submenu is
    // expected to hold exactly two words.
    item.KeyWords = QStringLiteral("sea  sky");
    item.Attr = 2;
    Fill();
    EXPECT_FALSE(Find(FMenu, QStringLiteral("OpenInExplorer"))->isEnabled());
    const auto explorers = std::make_shared<TTestExplorers>();
    SetExplorerManager(explorers);
    Fill();
    QAction* keywords = Find(FMenu, QStringLiteral("Keywords"));
    ASSERT_TRUE(keywords && keywords->menu());
    ASSERT_EQ(keywords->menu()->actions().size(), 2);
    // Index 1 is the second word, "sky", which has to turn up in the search path below.
    keywords->menu()->actions()[1]->trigger();
    Trigger(QStringLiteral("ShowDuplicates"));
    Trigger(QStringLiteral("OpenInExplorer"));
    SetExplorerManager(nullptr);
    // Each command opens its own explorer, sends it to its place first and shows it afterwards, so
    // the log consists of three pairs.
    EXPECT_EQ(explorers->Log, QStringList({"path ::db://:KeyWord(sky):", "show",
                                           QStringLiteral("path ::db://:Similar(%1):").arg(item.ID), "show",
                                           "file k.jpg", "show"}));
}

// The record is pointed at the file chosen in the dialog and keeps its ID; looking it up by the
// old ID therefore has to give the new path.
TEST_F(DBMenu, FindFileManuallyMovesTheRecord) {
    const QString missing = Path(QStringLiteral("moved away.jpg"));
    const qint32 id = AddImage(missing);
    Add(missing, id);
    const QString found = MakeFile(QStringLiteral("found here.jpg"));
    const auto dialogs = std::make_shared<TQueuedDialogs>();
    const auto saved = SetFileDialogService(dialogs);
    Fill();
    dialogs->Files = {found};
    Trigger(QStringLiteral("FindFileManually"));
    SetFileDialogService(saved);
    EXPECT_EQ(
        ReadValue(FFile, QStringLiteral("SELECT FFileName FROM ImageTable WHERE ID=%1").arg(id)).toString(),
        found);
}

} // namespace
