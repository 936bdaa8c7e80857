#pragma once
// The collection change bus: whatever changes the open collection announces it here with the record's
// ID, the set of what changed and the new values; every subscribed window is called on the GUI thread
// and updates itself from the values without re-reading the collection.

#include "uDateTime.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

class TJPEGImage;
class TGroup;

// Elements of a change set by their fixed numbers; the gaps (1, 21, 43..47) are never used.
enum TChangedField : std::uint8_t {
    cfName = 0,
    cfRotation = 2,
    cfRating = 3,
    cfAccess = 4,
    cfComment = 5,
    cfKeyWords = 6,
    cfAttr = 7,
    cfImage = 8,
    cfRepaint = 9,
    cfReload = 10,
    cfDeleted = 11,
    cfDate = 12,
    cfPersons = 13,
    cfTime = 14,
    cfIsDate = 15,
    cfIsTime = 16,
    cfGroups = 17,
    cfEncryption = 18,
    cfInclude = 19,
    cfGroupList = 20,
    cfAdded = 22,
    cfAddResult = 23,
    cfLinks = 24,
    cfCollection = 25,
    cfGroupsView = 26,
    cfFullRecord = 27,
    cfRefreshLists = 28,
    cfNoWriteBack = 29,
    cfPersonAdded = 30,
    cfPersonChanged = 31,
    cfPersonDeleted = 32,
    cfGroupAdded = 33,
    cfGroupChanged = 34,
    cfGroupDeleted = 35,
    cfShelf = 36,
    cfShelfRemoved = 37,
    cfShelfAdded = 38,
    cfCollectionList = 39,
    cfCollectionFolders = 40,
    cfWatchSuppress = 41,
    cfWatchResume = 42,
};

// A set of up to 48 elements. Numbers outside 0..47 are never members.
class TChangedFields {
public:
    static constexpr int Size = 48;
    using TBits = std::bitset<Size>;

    TChangedFields() = default;
    TChangedFields(std::initializer_list<TChangedField> fields);
    explicit TChangedFields(const TBits& bits) : FBits(bits) {}

    TChangedFields& Include(TChangedField field);
    bool Contains(TChangedField field) const;
    // Whether the sets share at least one element.
    bool ContainsAny(const TChangedFields& other) const { return (FBits & other.FBits).any(); }
    bool Empty() const { return FBits.none(); }
    const TBits& Bits() const { return FBits; }

    TChangedFields& operator|=(const TChangedFields& other);
    friend TChangedFields operator|(TChangedFields a, const TChangedFields& b) { return a |= b; }
    friend bool operator==(const TChangedFields& a, const TChangedFields& b) { return a.FBits == b.FBits; }

private:
    TBits FBits;
};

// The new values of a change. A raiser starts from this empty record and fills only the fields its
// elements announce. JPEGImage and Data are borrowed: the raiser keeps them alive while it raises.
struct TEventValues {
    std::int32_t ID = 0; // record, person or group; 0 when not set
    QString FileName;    // old path of a rename; the folder for the watcher elements
    QString NewName;
    std::int32_t Rotation = 0;
    std::int32_t Rating = 0;
    QString Comment;
    QString KeyWords;
    std::int32_t Access = 0;
    std::int32_t Attr = 0;
    TDateTime Date = 0;
    TDateTime Time = 0; // the fraction of a day only
    bool IsDate = false;
    bool IsTime = false;
    QString Groups;
    QString Links;
    const TJPEGImage* JPEGImage = nullptr;
    bool IsEncrypted = false;
    bool Include = false;
    const TGroup* Data = nullptr;
};

// A subscriber's method. Two handlers are the same when they name the same method, whatever object
// they were bound to. A default-constructed handler is unassigned and never called.
class TDBEventHandler {
public:
    TDBEventHandler() = default;
    template <class T, class C>
    TDBEventHandler(T* object, void (C::*method)(QObject*, int, const TChangedFields&, const TEventValues&));

    bool Assigned() const { return FCode != nullptr; }
    bool SameCode(const TDBEventHandler& other) const;
    // False when the bound object was a QObject that is gone.
    bool Alive() const;
    void Call(QObject* sender, int id, const TChangedFields& params, const TEventValues& value) const;

private:
    struct TCode {
        virtual ~TCode() = default;
        virtual bool Same(const TCode& other) const = 0;
        virtual void Call(QObject* sender, int id, const TChangedFields& params,
                          const TEventValues& value) const = 0;
    };
    template <class C> struct TMethodCode;

    std::shared_ptr<const TCode> FCode;
    QPointer<const QObject> FGuard;
    bool FGuarded = false;
};

// One subscription. ID -1 watches every record.
struct DBEventsIDArray {
    QObject* Owner = nullptr;
    std::int32_t ID = -1;
    TDBEventHandler Event;
};

class TCollectionEvents {
public:
    // GUI thread. Each adds an entry unless one with the same owner, ID and handler code exists.
    void Subscribe(QObject* owner, const TDBEventHandler& event);
    void SubscribeToItem(QObject* owner, int id, const TDBEventHandler& event);
    // GUI thread. Each removes the first matching entry; nothing when there is none.
    void Unsubscribe(QObject* owner, const TDBEventHandler& event);
    void UnsubscribeFromItem(QObject* owner, int id, const TDBEventHandler& event);

    // Any thread. Calls every entry for all records and every entry for this ID on the GUI thread, in
    // order of subscription, with copies of params and value taken now. A worker blocks until all
    // handlers ran; while the program closes or the GUI thread waits for workers the event is dropped
    // at once instead. Raise holding no lock that a handler may take.
    void DoIDEvent(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);

private:
    struct TEntry;
    using TDBEventsIDArray = std::vector<std::shared_ptr<TEntry>>;

    void Add(QObject* owner, int id, const TDBEventHandler& event);
    void Remove(QObject* owner, int id, const TDBEventHandler& event);
    void Deliver(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);

    std::mutex FLock;
    TDBEventsIDArray FList;
};

// The program's one bus, made on first use.
TCollectionEvents& CollectionEvents();

template <class C> struct TDBEventHandler::TMethodCode final : TDBEventHandler::TCode {
    using TMethod = void (C::*)(QObject*, int, const TChangedFields&, const TEventValues&);
    TMethodCode(C* object, TMethod method) : FObject(object), FMethod(method) {}
    bool Same(const TCode& other) const override {
        const auto* code = dynamic_cast<const TMethodCode*>(&other);
        return code && code->FMethod == FMethod;
    }
    void Call(QObject* sender, int id, const TChangedFields& params,
              const TEventValues& value) const override {
        (FObject->*FMethod)(sender, id, params, value);
    }
    C* FObject;
    TMethod FMethod;
};

template <class T, class C>
TDBEventHandler::TDBEventHandler(T* object, void (C::*method)(QObject*, int, const TChangedFields&,
                                                              const TEventValues&)) {
    static_assert(std::is_base_of_v<C, T>, "the method must belong to the object's class");
    if (!object || !method)
        return;
    FCode = std::make_shared<TMethodCode<C>>(object, method);
    if constexpr (std::is_base_of_v<QObject, T>) {
        FGuard = object;
        FGuarded = true;
    }
}
