/*
 * Checks the set of changed fields and the event hub that tells subscribers about changed records.
 * Test subscribers append each call to a shared log, so one list shows who was called, in what
 * order, with which values and on which thread. The tests then cover what identifies an entry,
 * changes to the list while an event is being delivered, and events raised by a worker. A worker's
 * event is delivered on the main thread while the worker waits, except when the main thread is
 * itself waiting for workers or the program is closing: then the event is dropped.
 */
#include "uCollectionEvents.h"
#include "uRuntime.h"
#include "uThreadBridge.h"

#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// One logged call. Value and Params are copies, so they show what the handler saw even if the
// raiser changes its data later.
struct TReceived {
    QString Who;
    QObject* Sender = nullptr;
    int ID = 0;
    TChangedFields Params;
    TEventValues Value;
    bool OnMainThread = false;
};

// A subscriber that writes every call into a log shared by all subscribers of a test, so the
// order across subscribers shows.
class TSubscriber : public QObject {
public:
    // The log is only borrowed: it must outlive the subscriber and any delivery to it.
    TSubscriber(QString name, std::vector<TReceived>* log) : FName(std::move(name)), FLog(log) {}

    void Changed(QObject* sender, int id, const TChangedFields& params, const TEventValues& value) {
        // Logged before OnEvent runs, because the hook may change the subscriptions or the
        // raiser's values. The initialisers follow the field order of TReceived.
        FLog->push_back({FName, sender, id, params, value, IsMainThread()});
        if (OnEvent)
            OnEvent();
    }
    // A second method of the same class: a different handler code.
    void Other(QObject* sender, int id, const TChangedFields& params, const TEventValues& value) {
        FLog->push_back({FName + "/other", sender, id, params, value, IsMainThread()});
    }

    // Builds a new handler object on each call, so unsubscribing with another Handler() works only
    // because entries are compared by content.
    TDBEventHandler Handler() { return TDBEventHandler(this, &TSubscriber::Changed); }
    TDBEventHandler OtherHandler() { return TDBEventHandler(this, &TSubscriber::Other); }

    // Optional hook, run inside the delivery; tests use it to interfere between two subscribers.
    std::function<void()> OnEvent;

private:
    QString FName;
    std::vector<TReceived>* FLog;
};

std::vector<QString> Names(const std::vector<TReceived>& log) {
    std::vector<QString> names;
    for (const TReceived& r : log)
        names.push_back(r.Who);
    return names;
}

using TNames = std::vector<QString>;

} // namespace

TEST(ChangedFieldsTest, ElementsKeepTheirNumbers) {
    // Pins single elements to their numbers, with gaps between them, so that inserting or moving
    // an element in the enumeration shows up here.
    const struct {
        TChangedField Field;
        int Number;
    } cases[] = {
        {cfName, 0},          {cfRotation, 2},        {cfDeleted, 11},       {cfGroupList, 20},
        {cfAdded, 22},        {cfFullRecord, 27},     {cfNoWriteBack, 29},   {cfPersonAdded, 30},
        {cfGroupDeleted, 35}, {cfCollectionList, 39}, {cfWatchSuppress, 41}, {cfWatchResume, 42},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.Field), c.Number);
        const TChangedFields set{c.Field};
        EXPECT_TRUE(set.Bits().test(c.Number)) << c.Number;
        // Exactly one bit may be set; together with the test above this rules out an element that
        // marks a neighbour as well.
        EXPECT_EQ(set.Bits().count(), 1u) << c.Number;
    }
}

TEST(ChangedFieldsTest, BehavesAsASet) {
    // Three elements are given but cfName twice, which leaves two bits.
    TChangedFields set{cfName, cfFullRecord, cfName};
    EXPECT_EQ(set.Bits().count(), 2u);
    EXPECT_TRUE(set.Contains(cfFullRecord));
    EXPECT_FALSE(set.Contains(cfRating));

    set.Include(cfRating);
    EXPECT_TRUE(set.Contains(cfRating));
    EXPECT_EQ(TChangedFields({cfDate}) | TChangedFields({cfIsDate}), TChangedFields({cfIsDate, cfDate}));
    EXPECT_TRUE(set.ContainsAny({cfRating, cfLinks}));
    EXPECT_FALSE(set.ContainsAny({cfLinks, cfNoWriteBack}));
    EXPECT_TRUE(TChangedFields().Empty());
    EXPECT_FALSE(set.Empty());

    // Numbers cast in from outside the table are never members and never throw.
    TChangedFields outside;
    // 48 is the first number outside the set and 200 lies far beyond it; both are ignored without
    // an error. Include returns the set, which allows the chain.
    outside.Include(static_cast<TChangedField>(48)).Include(static_cast<TChangedField>(200));
    EXPECT_TRUE(outside.Empty());
    EXPECT_FALSE(outside.Contains(static_cast<TChangedField>(200)));
    // 47 is the last number that fits. The limit is the width of the set, not the highest element
    // named in the table above.
    EXPECT_TRUE(TChangedFields({static_cast<TChangedField>(47)}).Contains(static_cast<TChangedField>(47)));
}

TEST(CollectionEventsTest, DeliversToEverySubscriberInOrderWithCopiedValues) {
    std::vector<TReceived> log;
    TCollectionEvents events;
    TSubscriber first("first", &log), second("second", &log), sender("sender", &log);
    events.Subscribe(&first, first.Handler());
    events.Subscribe(&second, second.Handler());

    TEventValues value;
    value.ID = 7;
    value.FileName = "/photos/a.jpg";
    value.Rating = 4;
    value.Date = 45000;
    value.IsDate = true;
    // The first handler changes the raiser's record: the second still sees the values of the call.
    first.OnEvent = [&value] {
        value.Rating = 1;
        value.FileName = "changed";
    };
    // The first handler sets Rating from 4 to 1 in the very record passed here, and the second
    // must still log 4. The values therefore have to be copied before the first handler runs.
    events.DoIDEvent(&sender, 7, {cfRating, cfDate, cfIsDate}, value);

    ASSERT_EQ(Names(log), (TNames{"first", "second"}));
    for (const TReceived& r : log) {
        EXPECT_EQ(r.Sender, &sender);
        EXPECT_EQ(r.ID, 7);
        EXPECT_EQ(r.Params, TChangedFields({cfRating, cfDate, cfIsDate}));
        EXPECT_TRUE(r.OnMainThread);
        EXPECT_EQ(r.Value.ID, 7);
        EXPECT_EQ(r.Value.Rating, 4);
        EXPECT_EQ(r.Value.FileName, "/photos/a.jpg");
        EXPECT_EQ(r.Value.Date, 45000);
        EXPECT_TRUE(r.Value.IsDate);
    }

    // A null sender is allowed (changes made by nobody in particular).
    log.clear();
    first.OnEvent = nullptr;
    events.DoIDEvent(nullptr, 0, {cfCollection}, TEventValues());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Sender, nullptr);
}

TEST(CollectionEventsTest, ItemEntriesHearOnlyTheirRecord) {
    std::vector<TReceived> log;
    TCollectionEvents events;
    TSubscriber all("all", &log), item("item15", &log);
    events.SubscribeToItem(&item, 15, item.Handler());
    events.Subscribe(&all, all.Handler());

    // Record 15 reaches both, the item entry first because it subscribed first. The neighbours 14
    // and 16 do not reach it, and neither do 0 and -1, so no ID works as a wildcard for item
    // entries.
    const struct {
        int ID;
        TNames Expected;
    } cases[] = {
        {15, {"item15", "all"}}, {0, {"all"}}, {16, {"all"}}, {-1, {"all"}}, {14, {"all"}},
    };
    for (const auto& c : cases) {
        log.clear();
        events.DoIDEvent(nullptr, c.ID, {cfRating}, TEventValues());
        EXPECT_EQ(Names(log), c.Expected) << c.ID;
    }

    // Unsubscribe touches only the entry for all records, UnsubscribeFromItem only its own record.
    events.Unsubscribe(&item, item.Handler());
    events.UnsubscribeFromItem(&item, 16, item.Handler());
    events.UnsubscribeFromItem(&all, 15, all.Handler());
    log.clear();
    events.DoIDEvent(nullptr, 15, {cfRating}, TEventValues());
    EXPECT_EQ(Names(log), (TNames{"item15", "all"}));

    // Now kind of entry, record and handler all match what was subscribed, so both entries really
    // go.
    events.UnsubscribeFromItem(&item, 15, item.Handler());
    events.Unsubscribe(&all, all.Handler());
    log.clear();
    events.DoIDEvent(nullptr, 15, {cfRating}, TEventValues());
    EXPECT_TRUE(log.empty());
}

TEST(CollectionEventsTest, EntriesAreKeptOncePerOwnerIdAndHandlerCode) {
    std::vector<TReceived> log;
    TCollectionEvents events;
    TSubscriber a("a", &log), b("b", &log), bound("bound", &log);

    events.Subscribe(&a, a.Handler());
    events.Subscribe(&a, a.Handler());                                    // same entry again
    events.Subscribe(&a, TDBEventHandler(&bound, &TSubscriber::Changed)); // same code, other object
    events.Subscribe(&b, a.Handler());                                    // same code, other owner
    events.Subscribe(&a, a.OtherHandler());                               // other code
    events.DoIDEvent(nullptr, 1, {cfRating}, TEventValues());
    // Five subscriptions leave three entries. The second is a repeat, and the third counts as one
    // too, because the object inside the handler is not compared; "bound" is never called. The
    // second "a" belongs to owner b, whose handler runs on a.
    EXPECT_EQ(Names(log), (TNames{"a", "a", "a/other"}));

    // Removing is by code too; unknown entries change nothing.
    events.Unsubscribe(&a, TDBEventHandler(&bound, &TSubscriber::Changed));
    // The line above has already removed this entry through a handler bound to another object, so
    // this call finds nothing, like the two that follow.
    events.Unsubscribe(&a, a.Handler());
    events.Unsubscribe(&bound, bound.Handler());
    events.Unsubscribe(&b, TDBEventHandler());
    log.clear();
    events.DoIDEvent(nullptr, 1, {cfRating}, TEventValues());
    // The remaining "a" is the entry owned by b: removing a's entry with the same code must not
    // touch it.
    EXPECT_EQ(Names(log), (TNames{"a", "a/other"}));
}

TEST(CollectionEventsTest, ChangesDuringDeliveryDoNotDisturbTheWalk) {
    std::vector<TReceived> log;
    TCollectionEvents events;
    // Held by pointer so that single subscribers can be destroyed in the middle of a delivery.
    auto changer = std::make_unique<TSubscriber>("changer", &log);
    auto removed = std::make_unique<TSubscriber>("removed", &log);
    auto destroyed = std::make_unique<TSubscriber>("destroyed", &log);
    auto added = std::make_unique<TSubscriber>("added", &log);
    TSubscriber last("last", &log);
    TSubscriber* changerPtr = changer.get();

    events.Subscribe(changer.get(), changer->Handler());
    events.Subscribe(removed.get(), removed->Handler());
    events.Subscribe(destroyed.get(), destroyed->Handler());
    events.Subscribe(&last, last.Handler());
    events.Subscribe(nullptr, TDBEventHandler()); // unassigned: skipped

    // The first handler unsubscribes itself and a later entry, destroys a later owner without it
    // unsubscribing, and subscribes a new owner.
    changer->OnEvent = [&] {
        events.Unsubscribe(changerPtr, changerPtr->Handler());
        events.Unsubscribe(removed.get(), removed->Handler());
        destroyed.reset();
        events.Subscribe(added.get(), added->Handler());
    };
    // Of the entries present at the start, "removed" and "destroyed" are gone before their turn
    // and must be skipped. "added" joins during the walk and has to wait for the next event.
    events.DoIDEvent(nullptr, 3, {cfDeleted}, TEventValues());
    EXPECT_EQ(Names(log), (TNames{"changer", "last"}));

    log.clear();
    events.DoIDEvent(nullptr, 3, {cfDeleted}, TEventValues());
    EXPECT_EQ(Names(log), (TNames{"last", "added"}));

    // A new owner at the address of a destroyed one that never unsubscribed is a new subscriber.
    changer.reset();
    removed.reset();
    // The new object may get the memory of one destroyed earlier. If the dead owner's entry were
    // matched by address alone, this subscription would pass for a repeat and "again" would never
    // be called.
    auto again = std::make_unique<TSubscriber>("again", &log);
    events.Subscribe(again.get(), again->Handler());
    log.clear();
    events.DoIDEvent(nullptr, 3, {cfDeleted}, TEventValues());
    EXPECT_EQ(Names(log), (TNames{"last", "added", "again"}));
}

TEST(CollectionEventsTest, AWorkerWaitsUntilTheGuiThreadDelivered) {
    std::vector<TReceived> log;
    TSubscriber subscriber("s", &log), sender("sender", &log);
    // Uses the hub shared by the whole process, so the entry has to be removed before the local
    // subscriber and its log go away.
    CollectionEvents().Subscribe(&subscriber, subscriber.Handler());
    std::atomic<bool> done = false;
    std::atomic<size_t> seenByWorker = 0;

    std::thread worker([&] {
        TEventValues value;
        value.ID = 9;
        value.Comment = "sunset";
        CollectionEvents().DoIDEvent(&sender, 9, {cfComment}, value);
        value.Comment = "changed after the call";
        // Reads the log without a lock. That works only because DoIDEvent returns after the main
        // thread has finished the delivery, so the entry is already there.
        seenByWorker = log.size();
        done = true;
    });
    // The main thread has to process events here, since the delivery runs on it. Joining at once
    // would deadlock: the join waits for the worker and the worker for the delivery.
    const bool finished = ProcessEventsUntil([&] { return done.load(); });
    worker.join();
    CollectionEvents().Unsubscribe(&subscriber, subscriber.Handler());

    // Checked only after the join and the unsubscribe, because a failed ASSERT leaves the test at
    // once, and destroying a thread that is still joinable ends the program.
    ASSERT_TRUE(finished);
    EXPECT_EQ(seenByWorker.load(), 1u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].OnMainThread);
    EXPECT_EQ(log[0].Sender, &sender);
    EXPECT_EQ(log[0].ID, 9);
    EXPECT_EQ(log[0].Value.Comment, "sunset");
    EXPECT_EQ(&CollectionEvents(), &CollectionEvents());
}

TEST(CollectionEventsTest, AWorkerIsNotBlockedWhileTheGuiThreadWaitsForWorkers) {
    std::vector<TReceived> log;
    TCollectionEvents events;
    TSubscriber subscriber("s", &log);
    events.Subscribe(&subscriber, subscriber.Handler());
    std::atomic<bool> done = false;
    {
        // Marks the main thread as waiting for workers as long as the scope lasts; during that
        // time a worker's event must return without being delivered.
        TMainThreadWaitScope waiting;
        std::thread worker([&] {
            events.DoIDEvent(nullptr, 1, {cfRating}, TEventValues());
            done = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
        worker.join();
    }
    // Gives a merely postponed delivery the chance to run. The log stays empty, so the event was
    // dropped and not queued.
    ProcessMessagesAndSync();
    EXPECT_TRUE(log.empty());
}

namespace {

// Child process: closing is never cleared, so it is set where it cannot reach other tests.
[[noreturn]] void RaiseFromAWorkerWhileClosing() {
    std::vector<TReceived> log;
    TCollectionEvents events;
    TSubscriber subscriber("s", &log);
    events.Subscribe(&subscriber, subscriber.Handler());
    // Set after subscribing and before the worker starts, so the event is certain to be raised
    // while the program is closing.
    SetApplicationClosing();
    std::atomic<bool> done = false;
    std::thread worker([&] {
        events.DoIDEvent(nullptr, 1, {cfRating}, TEventValues());
        done = true;
    });
    const bool returned = WaitUntil([&] { return done.load(); });
    if (!returned)
        std::_Exit(2); // the worker stays blocked; leave without joining it
    worker.join();
    ProcessMessagesAndSync();
    // The exit code is the result for the parent: 0 for a dropped event, 2 for a blocked worker, 3
    // for an event delivered after all. _Exit leaves without running destructors or exit handlers.
    std::_Exit(log.empty() ? 0 : 3);
}

} // namespace

TEST(CollectionEventsDeathTest, AWorkerIsNotBlockedWhileTheProgramCloses) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child starts the test program afresh instead of continuing from a fork,
    // which matters because the child creates a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RaiseFromAWorkerWhileClosing(), testing::ExitedWithCode(0), "");
    // The style is a global flag, so the old value is put back for later tests. EXPECT_EXIT does
    // not leave the test on failure, so this line is reached either way.
    GTEST_FLAG_SET(death_test_style, style);
}
