#pragma once
// Runs one collection search on the calling worker thread and hands the records found back in
// packets with ready pictures: the stored thumbnail (opened through the installed decrypter when it is
// encrypted), turned by the record's rotation and centred on a square of the query's size, or else
// the 48-pixel icon of the file's type. Packets hold 10 items, or what was read within 500 ms, and a
// last one follows the rows (it may be empty; a search that finds nothing delivers just that one). Every
// callback runs on the calling thread, and the packet is emptied and its items freed right after it returns.

#include "uSearchQuery.h"

#include <functional>
#include <memory>

class IDBContext;
class IMediaRepository;
class IPeopleRepository;
class TMediaItemCollection;

// The worker thread a search runs for, as the search sees it. An explorer thread implements it.
class ISearchThread {
public:
    virtual ~ISearchThread() = default;
    // Worker thread, blocking: whether the window the thread works for lives and still shows what
    // the thread was started for (the thread's synchronised form check). False stops the thread.
    virtual bool SynchronizedFormCheck() = 0;
    // Any thread: the thread has been asked to stop.
    virtual bool StopRequested() const = 0;
};

class TDatabaseSearch;
using TSearchPacketEvent = std::function<void(TDatabaseSearch* sender, TMediaItemCollection& packet)>;
// Our message (never the database's own text, which goes to the log), a carriage return and "Query
// failed to execute!" translated.
using TSearchErrorEvent = std::function<void(TDatabaseSearch* sender, const QString& text)>;
// -1: no estimate.
using TSearchProgressEvent = std::function<void(TDatabaseSearch* sender, double progress)>;

class TDatabaseSearch {
public:
    // On the current collection: where the collection manager may be read (the GUI thread). A failed or
    // refused search tells `onError`, which the user must hear of: a search never fails silently.
    TDatabaseSearch(ISearchThread& thread, std::unique_ptr<TSearchQuery> query, TSearchErrorEvent onError);
    // On the collection a worker copied when it was made.
    TDatabaseSearch(ISearchThread& thread, std::unique_ptr<TSearchQuery> query,
                    std::shared_ptr<IDBContext> context, TSearchErrorEvent onError);
    ~TDatabaseSearch();
    TDatabaseSearch(const TDatabaseSearch&) = delete;
    TDatabaseSearch& operator=(const TDatabaseSearch&) = delete;

    // Worker thread, blocking: builds the statement, reads the rows and delivers them. Never raises:
    // a failure reaches the error event and delivers nothing more. Once per search.
    void Execute();

    const TSearchQuery& Query() const { return *FQuery; }

    // Optional: unset, the records found and the progress go unheard.
    TSearchPacketEvent OnPacket;
    TSearchProgressEvent OnProgress;

private:
    void Run(TMediaItemCollection& packet);
    void Deliver(TMediaItemCollection& packet);
    void ReportError(const QString& message);

    ISearchThread& FThread;
    std::unique_ptr<TSearchQuery> FQuery;
    std::shared_ptr<IDBContext> FContext;
    TSearchErrorEvent FOnError;
    std::shared_ptr<IPeopleRepository> FPeopleRepository;
    std::shared_ptr<IMediaRepository> FMediaRepository;
};
