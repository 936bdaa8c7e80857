/*
 * Drives an explorer window's item list in the way a loading thread would and checks the rows,
 * records, pictures, selection and repaints that result. Most tests go through the fixture's
 * Packet, which hands over file records first, then an icon and an item for each GUID, inside one
 * BeginListUpdate/EndListUpdate pair. The GUID ties these steps together, and the tests use it
 * afterwards to find an entry or to change it. Ending an update only asks for a repaint, so tests
 * that look at its effects first wait until RepaintPending is false, or replace the list's Clock
 * to decide when a flush falls due.
 */
#include "../Forms/FormsTestSupport.h"
#include "ExplorerUnit.h"
#include "PlacesTestSupport.h"
#include "UnitBitmapImageList.h"
#include "WaitSupport.h"
#include "uDBListView.h"
#include "uExplorerListView.h"
#include "uExplorerUpdateManager.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The side length doubles as a marker: a test that reads a stored picture back tells by its size
// which call supplied it.
QImage Picture(int size) {
    QImage picture(size, size, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    return picture;
}

// Gives each test its own window and short ways to feed it, select in it and read it back. The
// helpers work on whatever FWindow holds at that moment, so a test may replace the window halfway
// and go on using them.
class ExplorerItemList : public TPlacesTest {
protected:
    // The private folders load once per process: a test's collection must not leave them loaded for
    // the next test's.
    void SetUp() override {
        TPlacesTest::SetUp();
        // Swapped before the window is made, so that nothing the window does while it is being
        // built can reach the real loader.
        FSavedLoader = SetPrivateFoldersLoader({});
        FWindow = MakeForm<TExplorerForm>();
    }
    void TearDown() override {
        // The window goes while the empty loader and the base fixture's set-up are still in place,
        // the reverse of the order in SetUp.
        FWindow.reset();
        SetPrivateFoldersLoader(FSavedLoader);
        TPlacesTest::TearDown();
    }
    // The loader that was in force before the test, put back in TearDown.
    std::function<void()> FSavedLoader;
    TExplorerItemList& List() { return FWindow->ItemList(); }
    TExplorerItemModel& Model() { return List().Model(); }

    // Delivers one packet as the thread does; the GUIDs of its items in order.
    QList<TGUID> Packet(const QList<std::pair<QString, int>>& items, int position = -1) {
        // Owns the records only until Packet returns, while refs holds plain pointers into it. The
        // pointers handed to AddInfoAboutFile are therefore good for the length of this call and
        // no longer.
        std::vector<std::unique_ptr<TExplorerFileInfo>> owned;
        TExplorerItemRefs refs;
        QList<TGUID> guids;
        for (const auto& [name, kind] : items) {
            TExplorerFileInfoFields fields;
            fields.FileName = QStringLiteral("/pics/") + name;
            fields.FileType = kind;
            fields.ItemGUID = GetGUID();
            fields.Include = true;
            owned.push_back(NewExplorerFileInfo(fields));
            owned.back()->Name = name;
            refs.push_back(owned.back().get());
            // Noted for each name passed in, including one the window turns down as a repeat, so
            // index i of the result always belongs to items[i].
            guids.append(fields.ItemGUID);
        }
        FWindow->BeginListUpdate();
        // Has to come before the loop below: AddIcon and AddItem refuse a GUID whose record the
        // window does not know.
        FWindow->AddInfoAboutFile(refs);
        for (const TGUID& guid : guids) {
            FWindow->AddIcon(Picture(16), guid);
            // With -1 the rows keep the order of delivery, which lets tests use an item's place in
            // the packet as its row number. With 0 the list sorts each item into its place.
            FWindow->AddItem(guid, true, position);
        }
        FWindow->EndListUpdate();
        return guids;
    }
    QStringList Captions() {
        QStringList captions;
        // Count() takes in entries the view has not been told of yet, which rowCount() leaves out
        // on a long list.
        for (int row = 0; row < Model().Count(); ++row)
            captions << Model().Item(row).Caption;
        return captions;
    }
    QItemSelectionModel& Selection() { return *FWindow->Frame().ElvMain->selectionModel(); }
    void Select(const QList<int>& rows) {
        // Drops the current index along with the selection, so an empty list of rows leaves
        // neither.
        Selection().clear();
        for (int row : rows)
            Selection().select(Model().index(row), QItemSelectionModel::Select);
        // NoUpdate moves the current index alone. A selecting flag here could undo the rows
        // selected just above.
        if (!rows.isEmpty())
            Selection().setCurrentIndex(Model().index(rows.first()), QItemSelectionModel::NoUpdate);
    }
    QList<int> SelectedRows() {
        QList<int> rows;
        for (const QModelIndex& index : Selection().selectedIndexes())
            rows << index.row();
        // Qt promises no order for selectedIndexes(), and the tests compare whole lists.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    TFormPtr<TExplorerForm> FWindow;
};

// Two packets sent one after the other to a fresh window. Infos is the number of records expected
// afterwards and also the number of rows.
struct TPacketCase {
    const char* Name;
    QStringList First;
    QStringList Second;
    int Infos;
};

TEST_F(ExplorerItemList, APacketRepeatingANameAddsNothingButACaseVariantIsAdded) {
    // In the first case three items are sent and two stay, because the second a.jpg is refused. In
    // the second case a.jpg and A.jpg differ in case only, and both stay.
    const TPacketCase cases[] = {
        {"the same name again", {"a.jpg", "b.jpg"}, {"a.jpg"}, 2},
        {"a case variant", {"a.jpg"}, {"A.jpg"}, 2},
        {"a name twice in one packet", {"a.jpg", "a.jpg"}, {}, 1},
        {"new names", {"a.jpg"}, {"c.jpg", "d.jpg"}, 3},
    };
    for (const TPacketCase& c : cases) {
        // Emptied first, because a plain assignment would build the new window while the old one
        // was still alive.
        FWindow.reset();
        FWindow = MakeForm<TExplorerForm>();
        // An empty Second is still sent, as an update without any items.
        for (const QStringList& packet : {c.First, c.Second}) {
            QList<std::pair<QString, int>> items;
            for (const QString& name : packet)
                items.append({name, EXPLORER_ITEM_IMAGE});
            Packet(items);
        }
        EXPECT_EQ(Model().Infos().Count(), c.Infos) << c.Name;
        // Packet calls AddItem for the refused names too, so this shows that a refused record does
        // not get a row by that way either.
        EXPECT_EQ(Model().Count(), c.Infos) << c.Name;
    }
}

TEST_F(ExplorerItemList, ASecondBigThumbnailIsRefusedAndASmallOneAfterItTaken) {
    const TGUID guid = Packet({{QStringLiteral("a.jpg"), EXPLORER_ITEM_IMAGE}}).first();
    // The 16-pixel icon that came with the packet does not count as a big picture.
    EXPECT_TRUE(FWindow->NeedsBigImage(guid));
    EXPECT_TRUE(FWindow->ReplaceBitmap(Picture(200), guid, true, true));
    EXPECT_FALSE(FWindow->NeedsBigImage(guid));
    // Refused because the item already has its big picture. The 100-pixel one below is sent with
    // the last argument false and is accepted, replacing the 200-pixel one.
    EXPECT_FALSE(FWindow->ReplaceBitmap(Picture(190), guid, true, true));
    EXPECT_TRUE(FWindow->ReplaceBitmap(Picture(100), guid, false, false));
    TExplorerListItem& item = Model().Item(0);
    EXPECT_EQ(Model().Images().GetBitmapByIndex(item.ImageIndex)->GetGraphic().size(), QSize(100, 100));
    ASSERT_NE(item.Data, nullptr);
    // The third argument of the last accepted ReplaceBitmap was false, and it has reached the
    // item's data.
    EXPECT_FALSE(item.Data->Include);
    // No picture only repaints.
    EXPECT_FALSE(FWindow->ReplaceBitmap(QImage(), guid, true, false));
}

TEST_F(ExplorerItemList, UnknownGUIDsRefusePictures) {
    Packet({{QStringLiteral("a.jpg"), EXPLORER_ITEM_IMAGE}});
    // Taken after the packet as a baseline, so the check at the end shows that the refused
    // pictures left no entry behind in the image list.
    const int entries = Model().Images().Count();
    // A fresh GUID that no packet has announced.
    const TGUID stranger = GetGUID();
    EXPECT_FALSE(FWindow->AddIcon(Picture(16), stranger));
    EXPECT_FALSE(FWindow->AddBitmap(Picture(16), stranger));
    EXPECT_FALSE(FWindow->ReplaceBitmap(Picture(16), stranger, true, false));
    EXPECT_FALSE(FWindow->ReplaceIcon(Picture(16), stranger, true));
    EXPECT_FALSE(FWindow->AddItem(stranger, true, -1));
    EXPECT_FALSE(FWindow->NeedsBigImage(stranger));
    EXPECT_EQ(Model().Images().Count(), entries);
    EXPECT_EQ(Model().Count(), 1);
}

TEST_F(ExplorerItemList, PositionZeroInsertsGiveFoldersImagesFilesInNameOrder) {
    // Sent in the reverse of the wanted order. After this packet the rows are omega, Beta.jpg,
    // zeta.txt, and the next packet has to be merged in between them.
    Packet({{QStringLiteral("zeta.txt"), EXPLORER_ITEM_FILE},
            {QStringLiteral("Beta.jpg"), EXPLORER_ITEM_IMAGE},
            {QStringLiteral("omega"), EXPLORER_ITEM_FOLDER}},
           0);
    Packet({{QStringLiteral("alpha.jpg"), EXPLORER_ITEM_IMAGE},
            {QStringLiteral("Alpha"), EXPLORER_ITEM_FOLDER},
            {QStringLiteral("Apple.txt"), EXPLORER_ITEM_FILE},
            {QStringLiteral("cat.jpg"), EXPLORER_ITEM_IMAGE}},
           0);
    // Folders come first, then images, then other files, with case ignored inside each group. By
    // character code Beta.jpg would precede alpha.jpg, since 'B' is 66 and 'a' is 97.
    EXPECT_EQ(Captions(),
              QStringList({"Alpha", "omega", "alpha.jpg", "Beta.jpg", "cat.jpg", "Apple.txt", "zeta.txt"}));
    // The entries still find their items after the inserts.
    for (int row = 0; row < Model().Count(); ++row)
        EXPECT_EQ(Model().RowOf(Model().InfoAt(row)), row);
}

// Selected and Deleted are row numbers before the deletion, SelectedAfter those after it.
// Selecting row 2 and deleting row 0 therefore expects row 1, which is still the same item.
struct TDeleteCase {
    const char* Name;
    QList<int> Selected;
    int Deleted;
    QList<int> SelectedAfter;
    // Removed by the user's own delete; otherwise it vanished from outside.
    bool Expected = true;
};

TEST_F(ExplorerItemList, DeletingTheOnlySelectedItemSelectsItsSuccessorOnlyForTheUsersOwnDelete) {
    // Deleting row 0 as the only selected item moves b.jpg up into row 0 and selects it. Deleting
    // row 2 moves d.jpg into row 2, but as the last row it is not selected. With rows 0 and 1
    // selected, b.jpg merely stays selected and moves to row 0.
    const TDeleteCase cases[] = {
        {"first of four", {0}, 0, {0}},
        {"third of four: the successor is last", {2}, 2, {}},
        {"the last", {3}, 3, {}},
        {"one of two selected", {0, 1}, 0, {0}},
        {"an unselected item", {2}, 0, {1}},
        {"first of four, gone from outside", {0}, 0, {}, false},
        {"one of two selected, gone from outside", {0, 1}, 0, {0}, false},
    };
    for (const TDeleteCase& c : cases) {
        FWindow.reset();
        FWindow = MakeForm<TExplorerForm>();
        const QList<TGUID> guids = Packet({{QStringLiteral("a.jpg"), EXPLORER_ITEM_IMAGE},
                                           {QStringLiteral("b.jpg"), EXPLORER_ITEM_IMAGE},
                                           {QStringLiteral("c.jpg"), EXPLORER_ITEM_IMAGE},
                                           {QStringLiteral("d.jpg"), EXPLORER_ITEM_IMAGE}});
        Select(c.Selected);
        TGUID removed;
        QObject::connect(&List(), &TExplorerItemList::ItemRemoved, &List(),
                         [&removed](const TGUID& guid) { removed = guid; });
        // The name must be read and announced before the deletion, because afterwards row
        // c.Deleted belongs to another item or to none.
        if (c.Expected)
            List().ExpectRemoval({Model().InfoAt(c.Deleted)->FileName});
        List().DeleteListItem(c.Deleted);
        EXPECT_EQ(removed, guids[c.Deleted]) << c.Name;
        EXPECT_EQ(Model().Count(), 3) << c.Name;
        // Deleting an item drops its record as well, whereas ClearList leaves the records in
        // place.
        EXPECT_EQ(Model().Infos().Count(), 3) << c.Name;
        EXPECT_EQ(Model().FindByGUID(guids[c.Deleted]), nullptr) << c.Name;
        EXPECT_EQ(SelectedRows(), c.SelectedAfter) << c.Name;
        EXPECT_FALSE(List().PaintSuppressed) << c.Name;
    }
}

TEST_F(ExplorerItemList, RepaintsWithinFiftyMillisecondsAreFlushedOnce) {
    Packet({{QStringLiteral("a.jpg"), EXPLORER_ITEM_IMAGE},
            {QStringLiteral("b.jpg"), EXPLORER_ITEM_IMAGE},
            {QStringLiteral("c.jpg"), EXPLORER_ITEM_IMAGE}});
    // The packet's own repaint has to be over first, or its flush would be counted with those
    // below.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !List().RepaintPending(); }));
    qint64 now = 1000000;
    // Time now moves only when the test changes it, so the gaps between requests are exact however
    // slowly the test runs.
    List().Clock = [&now] { return now; };
    const int flushes = List().FlushCount();
    List().RepaintItem(0); // long after the last flush: at once
    EXPECT_EQ(List().FlushCount(), flushes + 1);
    now += 10;
    List().RepaintItem(1);
    now += 30;
    List().RepaintItem(2);
    // -1 names no row but is still a repaint request, and it has to wait like the others.
    List().RepaintItem(-1);
    // The last flush was at 1000000 and the requests came at 1000010 and 1000040, all less than 50
    // ms later, so they wait for the timer.
    EXPECT_EQ(List().FlushCount(), flushes + 1);
    EXPECT_TRUE(List().RepaintTimer()->isActive());
    // The timer runs in real time while Clock still reads 1000040. Its flush has to go through all
    // the same and serve the waiting requests together.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !List().RepaintPending(); }));
    EXPECT_EQ(List().FlushCount(), flushes + 2);
    EXPECT_FALSE(List().RepaintTimer()->isActive());
}

// Notes, at each paint of a list's viewport, whether the list had rows and its first cell was laid out:
// a paint of rows without a layout shows an empty list.
class TLaidOutPaints : public QObject {
public:
    // The view must outlive this object, since the destructor goes back to its viewport to remove
    // the filter.
    explicit TLaidOutPaints(TDBListView& view) : FView(view) { view.viewport()->installEventFilter(this); }
    ~TLaidOutPaints() override { FView.viewport()->removeEventFilter(this); }
    QList<bool> Paints; // with rows only

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sees the event before the viewport handles it, so the state noted is the one
        // the paint meets. Paints of an empty model are left out, as they have no first cell to
        // find.
        if (event->type() == QEvent::Paint && FView.model()->rowCount() > 0)
            Paints.append(FView.indexAt(QPoint(0, 0)).isValid());
        // Passes the event on, so the view still paints as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    TDBListView& FView;
};

TEST_F(ExplorerItemList, AFlushWhilePacketsKeepComingPaintsTheLaidOutList) {
    // A hidden window gets no paint events, and the test would have nothing to watch.
    FWindow->show();
    QCoreApplication::processEvents();
    // Every call of the clock is 60 ms later: each packet's end flushes at once.
    qint64 now = 1000000;
    List().Clock = [&now] { return now += 60; };
    const auto packet = [this](int first, int count) {
        QList<std::pair<QString, int>> items;
        // Pads the number to four digits, so 7 gives 0007.jpg. The later packets go on from 1000
        // and 1010, so no name repeats and none is refused.
        for (int i = first; i < first + count; ++i)
            items.append({QStringLiteral("%1.jpg").arg(i, 4, 10, QChar(u'0')), EXPLORER_ITEM_IMAGE});
        Packet(items);
    };
    // The view lays the first rows out in batches, the rest later: the next rows start it again.
    packet(0, 1000);
    QCoreApplication::processEvents();
    // Attached after the first thousand rows have been processed, so that only paints from here on
    // are noted.
    TLaidOutPaints paints(*FWindow->Frame().ElvMain);
    packet(1000, 10);
    packet(1010, 10);
    QCoreApplication::processEvents();
    // Without a single paint the next check would pass while proving nothing.
    ASSERT_FALSE(paints.Paints.isEmpty());
    EXPECT_EQ(paints.Paints.count(false), 0) << paints.Paints.size();
    EXPECT_EQ(List().UpdateLevel(), 0);
}

TEST_F(ExplorerItemList, APacketEndsItsUpdateAndSelectsTheRememberedItem) {
    FWindow->BeginListUpdate();
    EXPECT_EQ(List().UpdateLevel(), 1);
    FWindow->EndListUpdate();
    // The level is read only after the waiting repaint is done, because EndListUpdate may leave
    // its flush to the timer.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !List().RepaintPending(); }));
    EXPECT_EQ(List().UpdateLevel(), 0);

    const QList<TGUID> guids = Packet(
        {{QStringLiteral("a.jpg"), EXPLORER_ITEM_IMAGE}, {QStringLiteral("b.jpg"), EXPLORER_ITEM_IMAGE}});
    FWindow->SetItemToSelect(guids[1]);
    // An update without items is enough: the remembered item is already in the list and is
    // selected when the update finishes.
    FWindow->BeginListUpdate();
    FWindow->EndListUpdate();
    ASSERT_TRUE(ProcessEventsUntil([this] { return !List().RepaintPending(); }));
    EXPECT_EQ(SelectedRows(), QList<int>({1}));
    EXPECT_EQ(List().UpdateLevel(), 0);
    EXPECT_TRUE(FWindow->Frame().ElvMain->viewport()->updatesEnabled());
}

TEST_F(ExplorerItemList, ALongListsViewHearsOfNewEntriesAtTheFlushOrWhenOneIsAskedFor) {
    const auto names = [](int first, int count) {
        QList<std::pair<QString, int>> items;
        for (int i = first; i < first + count; ++i)
            items.append({QStringLiteral("p%1.jpg").arg(i, 5, 10, QChar(u'0')), EXPLORER_ITEM_IMAGE});
        return items;
    };
    int announced = 0;
    QObject::connect(
        &Model(), &QAbstractItemModel::rowsInserted, &List(),
        [&announced](const QModelIndex&, int first, int last) { announced += last - first + 1; });
    // A short list: each packet at once.
    for (int first = 0; first < TExplorerItemList::HeldRowsFrom; first += 10)
        Packet(names(first, 10));
    // The packets hold ten names each, so HeldRowsFrom must be a multiple of ten for the count to
    // meet it exactly.
    EXPECT_EQ(Model().rowCount(), TExplorerItemList::HeldRowsFrom);
    EXPECT_EQ(announced, TExplorerItemList::HeldRowsFrom);
    ASSERT_TRUE(ProcessEventsUntil([this] { return !List().RepaintPending(); }));

    // A long one: the model has them, the view hears of them at the flush, in one step.
    qint64 now = 1000000;
    List().Clock = [&now] { return now; };
    const int before = announced;
    Packet(names(5000, 10));
    Packet(names(5010, 10));
    // Count() and rowCount() part here: the twenty new entries are in the model, but the view
    // still knows only HeldRowsFrom rows.
    EXPECT_EQ(Model().Count(), TExplorerItemList::HeldRowsFrom + 20);
    EXPECT_EQ(Model().rowCount(), TExplorerItemList::HeldRowsFrom);
    EXPECT_EQ(announced, before);
    ASSERT_TRUE(List().RepaintTimer()->isActive());
    // With the timer stopped and the clock moved on by a full interval, the flush can only come
    // from the RepaintItem call below, which makes it at once.
    List().RepaintTimer()->stop();
    now += TExplorerItemList::RepaintInterval;
    List().RepaintItem(-1);
    EXPECT_EQ(Model().rowCount(), Model().Count());
    EXPECT_EQ(announced, before + 20);
    // The packets ran from 5000 to 5009 and from 5010 to 5019, so the last row is p05019.jpg.
    EXPECT_EQ(Model().data(Model().index(Model().Count() - 1)).toString(), QStringLiteral("p05019.jpg"));

    // Asking for a held entry's index, or changing the rows otherwise, tells the view first.
    Packet(names(6000, 10));
    // Confirms that entries are being held again. Each step below sends another packet first, so
    // that there is something to hand over.
    EXPECT_LT(Model().rowCount(), Model().Count());
    // Asking for this index is what makes the model announce the held rows. An index beyond the
    // rows the view knows would otherwise be of no use to it.
    const QModelIndex last = Model().index(Model().Count() - 1);
    ASSERT_TRUE(last.isValid());
    EXPECT_EQ(Model().data(last).toString(), QStringLiteral("p06009.jpg"));
    EXPECT_EQ(Model().rowCount(), Model().Count());
    Packet(names(6500, 10));
    FWindow->ListView().SetSelected(Model().Count() - 1);
    EXPECT_EQ(SelectedRows(), QList<int>({Model().Count() - 1}));
    Packet(names(7000, 10));
    // Takes out p00000.jpg, so p00001.jpg moves up to row 0. The held rows must be announced first
    // to keep the view's row numbers in step with the model.
    Model().RemoveRow(0);
    EXPECT_EQ(Model().rowCount(), Model().Count());
    EXPECT_EQ(Model().data(Model().index(0)).toString(), QStringLiteral("p00001.jpg"));
    Packet(names(8000, 10));
    List().ClearList();
    EXPECT_EQ(Model().rowCount(), 0);
}

TEST_F(ExplorerItemList, ClearingMidUpdateLetsTheListPaintAgain) {
    Packet({{QStringLiteral("a.jpg"), EXPLORER_ITEM_IMAGE}});
    // CutItems stores the item's address, so clearing the list must empty it too, or it would keep
    // a pointer to an item that is gone.
    List().CutItems.insert(&Model().Item(0));
    bool cleared = false;
    // The window clears its list again when it goes, after this test's locals: the listener goes first.
    QObject listener;
    QObject::connect(&List(), &TExplorerItemList::ListCleared, &listener, [&cleared] { cleared = true; });
    FWindow->BeginListUpdate();
    FWindow->EndListUpdate(); // its flush waits for the timer
    List().ClearList();
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(List().CutItems.isEmpty());
    EXPECT_EQ(Model().Count(), 0);
    EXPECT_EQ(Model().Infos().Count(), 1); // navigation clears the items
    // The clear arrived while the ended update was still waiting for its flush. The level must be
    // back at 0 and painting on again without that flush.
    EXPECT_EQ(List().UpdateLevel(), 0);
    EXPECT_TRUE(FWindow->Frame().ElvMain->viewport()->updatesEnabled());
}

TEST_F(ExplorerItemList, PlacesShowTheirCommentAndKeyWordsAsDetailLines) {
    TExplorerFileInfoFields group;
    group.FileName = QStringLiteral("Groups\\Family");
    group.FileType = EXPLORER_ITEM_GROUP;
    group.ItemGUID = GetGUID();
    group.Comment = QStringLiteral("All of us");
    group.KeyWords = QStringLiteral("home");
    // Copies the comment and key words too, so the two places differ in path, type and GUID, and
    // any difference in their details does not come from missing texts.
    TExplorerFileInfoFields folder = group;
    folder.FileName = QStringLiteral("/pics/Trips");
    folder.FileType = EXPLORER_ITEM_FOLDER;
    folder.ItemGUID = GetGUID();
    const auto first = NewExplorerFileInfo(group);
    const auto second = NewExplorerFileInfo(folder);
    FWindow->AddInfoAboutFile({first.get(), second.get()});
    FWindow->AddItem(group.ItemGUID, true, -1);
    FWindow->AddItem(folder.ItemGUID, true, -1);
    // The group shows both texts and counts 3. The folder counts 1 and keeps two empty entries in
    // Details, although its record carries the same texts.
    EXPECT_EQ(Model().Item(0).DetailCount, 3);
    EXPECT_EQ(Model().Item(0).Details, QStringList({"All of us", "home"}));
    EXPECT_TRUE(Model().Item(0).Excluded);
    EXPECT_EQ(Model().Item(1).DetailCount, 1);
    EXPECT_EQ(Model().Item(1).Caption, QStringLiteral("Trips"));
    EXPECT_EQ(Model().Item(1).Details, QStringList({QString(), QString()}));
}

TEST_F(ExplorerItemList, AnItemToEditIsSelectedAndOpenedForEditingWhenAdded) {
    FWindow->show();
    TExplorerFileInfoFields fields;
    fields.FileName = QStringLiteral("/pics/New folder");
    fields.ItemGUID = GetGUID();
    const auto info = NewExplorerFileInfo(fields);
    // Must be set before AddItem, which is the call that selects the item and opens its editor.
    FWindow->SetNewItemGUID(fields.ItemGUID);
    FWindow->AddInfoAboutFile({info.get()});
    ASSERT_TRUE(FWindow->AddItem(fields.ItemGUID, false, -1));
    EXPECT_EQ(SelectedRows(), QList<int>({0}));
    // Qt's item views make their editors children of the viewport, so an open one is found there.
    const QLineEdit* editor = FWindow->Frame().ElvMain->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("New folder"));
    // The request is used up: the pending GUID no longer matches this item, yet it is replaced by
    // another value and not by a null one.
    EXPECT_NE(List().PendingEditGUID(), fields.ItemGUID);
    EXPECT_FALSE(List().PendingEditGUID().isNull());
}

TEST_F(ExplorerItemList, RecordsReachTheirItemsAndReloadsFindThemByIDAndName) {
    const QList<TGUID> guids = Packet(
        {{QStringLiteral("a.jpg"), EXPLORER_ITEM_IMAGE}, {QStringLiteral("b.jpg"), EXPLORER_ITEM_IMAGE}});
    TMediaItem record;
    record.FileName = QStringLiteral("/pics/b.jpg");
    record.Name = QStringLiteral("b.jpg");
    record.ID = 42;
    record.Comment = QStringLiteral("sunset");
    record.Include = true;
    int refreshed = 0;
    QObject::connect(&List(), &TExplorerItemList::SelectionInfoRequested, &List(),
                     [&refreshed] { ++refreshed; });
    // A record that arrives for the file named here makes the list ask for the selection's details
    // again, which the counter picks up.
    List().SelectedFile = QStringLiteral("/pics/b.jpg");
    FWindow->SetInfoToItem(record, guids[1], true);
    EXPECT_EQ(refreshed, 1);
    // Compares pointers: the ID from the record and the GUID from the packet must lead to the same
    // entry.
    EXPECT_EQ(Model().FindByID(42), Model().FindByGUID(guids[1]));
    EXPECT_EQ(Model().FindByID(42)->Comment, QStringLiteral("sunset"));
    EXPECT_TRUE(Model().FindByID(42)->Loaded);
    // Names compare exactly.
    List().SelectedFile = QStringLiteral("/pics/B.jpg");
    FWindow->SetInfoToItem(record, guids[1], true);
    // The count stays at 1, since /pics/B.jpg and the record's /pics/b.jpg differ in case.
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(Model().FindByName(QStringLiteral("/pics/B.jpg")), nullptr);

    FWindow->SetItemEncrypted(guids[0], true);
    EXPECT_TRUE(Model().FindByGUID(guids[0])->Encrypted);
}

TEST_F(ExplorerItemList, TheViewerGetsTheVisibleImagesAndTheSelectionItsThumbnail) {
    const QList<TGUID> guids = Packet({{QStringLiteral("Trips"), EXPLORER_ITEM_FOLDER},
                                       {QStringLiteral("a.jpg"), EXPLORER_ITEM_IMAGE},
                                       {QStringLiteral("b.jpg"), EXPLORER_ITEM_IMAGE},
                                       {QStringLiteral("c.txt"), EXPLORER_ITEM_FILE}});
    EXPECT_TRUE(FWindow->GetSelectedThumbnail(100, 100).isNull());
    EXPECT_EQ(FWindow->GetCurrentImageFileName(), QString());

    Select({2});
    List().SelectedFile = QStringLiteral("/pics/b.jpg");
    EXPECT_EQ(FWindow->GetCurrentImageFileName(), QStringLiteral("/pics/b.jpg"));
    // The packet's 16-pixel icon comes back at its own size and is not enlarged to the 100 asked
    // for.
    EXPECT_EQ(FWindow->GetSelectedThumbnail(100, 100).size(), QSize(16, 16));

    std::unique_ptr<TExplorerFileInfos> all = List().GetItemsForViewer(2, false);
    // The folder in row 0 and the text file in row 3 are left out. List rows 1 and 2 become
    // indexes 0 and 1, so the row 2 passed in turns into a CurrentIndex of 1.
    ASSERT_EQ(all->Count(), 2);
    EXPECT_EQ(all->GetValueByIndex(0).FileName, QStringLiteral("/pics/a.jpg"));
    EXPECT_FALSE(all->GetValueByIndex(0).Selected);
    EXPECT_TRUE(all->GetValueByIndex(1).Selected);
    EXPECT_EQ(all->GetValueByIndex(1).Exists, 1);
    EXPECT_EQ(all->CurrentIndex(), 1);
    EXPECT_EQ(List().GetItemsForViewer(2, true)->Count(), 1);

    Select({1, 2});
    const QImage several = FWindow->GetSelectedThumbnail(100, 100);
    // With several items selected the size follows InfoPictureSize plus 3 pixels, not the size of
    // a single item's picture.
    EXPECT_EQ(several.size(), QSize(FWindow->InfoPictureSize() + 3, FWindow->InfoPictureSize() + 3));
}

} // namespace

namespace {

TEST_F(ExplorerItemList, ReloadsGoThroughTheQueueForImagesAndANewThreadForFiles) {
    const QList<TGUID> guids = Packet({{QStringLiteral("Trips"), EXPLORER_ITEM_FOLDER},
                                       {QStringLiteral("a.jpg"), EXPLORER_ITEM_IMAGE},
                                       {QStringLiteral("c.txt"), EXPLORER_ITEM_FILE}});
    TExplorerUpdateManager& manager = ExplorerUpdateManager();
    List().UpdateItem(0, false); // folders are not reloaded
    List().ReloadItemByName(QStringLiteral("/pics/nothing.jpg"), false);
    // Neither a folder nor a name that is not in the list may start any work.
    EXPECT_EQ(FWindow->ThreadCount(), 0);
    EXPECT_EQ(manager.IsRunning(FWindow.get(), ExplorerNotifyImageInfo), 0);

    List().ReloadItemByName(QStringLiteral("/pics/a.jpg"), true);
    // Read straight after the call, before events are processed, while the image's reload still
    // counts as running for this window.
    EXPECT_EQ(manager.IsRunning(FWindow.get(), ExplorerNotifyImageInfo), 1);
    // Each part waits for its threads to end, so that the next count starts from 0.
    ASSERT_TRUE(ProcessEventsUntil([this] { return FWindow->ThreadCount() == 0; }));

    List().UpdateItem(2, false);
    EXPECT_EQ(FWindow->ThreadCount(), 1);
    ASSERT_TRUE(ProcessEventsUntil([this] { return FWindow->ThreadCount() == 0; }));

    Select({0, 1, 2});
    List().Refresh1Click(); // the folder and the image; the file is not refreshed here
    // Three rows are selected but only two threads start, one for the folder and one for the
    // image.
    EXPECT_EQ(FWindow->ThreadCount(), 2);
    ASSERT_TRUE(ProcessEventsUntil([this] { return FWindow->ThreadCount() == 0; }));
}

} // namespace

namespace {

TEST_F(ExplorerItemList, TheListNotesWhetherTheFocusedItemWasVisibleBeforeItsResize) {
    // Qt holds back resize events for a hidden widget, so the window must be shown for the list to
    // notice the changes below.
    FWindow->show();
    Packet({{QStringLiteral("a.jpg"), EXPLORER_ITEM_IMAGE}, {QStringLiteral("b.jpg"), EXPLORER_ITEM_IMAGE}});
    QCoreApplication::processEvents();
    Selection().setCurrentIndex(Model().index(0), QItemSelectionModel::ClearAndSelect);
    // Taken relative to the present height, so that the size really changes. Setting the same size
    // again would send no resize event.
    FWindow->resize(FWindow->width(), FWindow->height() - 20);
    QCoreApplication::processEvents();
    EXPECT_TRUE(FWindow->FocusedVisibleBeforeResize());
    // An invalid index leaves the view without a current item, so the next resize has no focused
    // item to find visible and the note must turn false.
    Selection().setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    FWindow->resize(FWindow->width(), FWindow->height() - 20);
    QCoreApplication::processEvents();
    EXPECT_FALSE(FWindow->FocusedVisibleBeforeResize());
}

} // namespace
