#pragma once
// A collection file SQLite cannot read (a damaged header or page, or no database at all) never locks the
// user out and is never lost: it is set aside under a name of its own, and the latest good backup copy
// or a new empty collection takes its place, as the user chooses.

#include "uDBCompact.h"

#include <QString>

#include <vector>

// What is wrong with the file, in the user's words where the engine's own are about its inner workings
// (those go to the log); "" when it reads, and for a file that is merely missing,
// locked or refused for want of rights (no damage in it). A quick look reads the schema and the
// settings row; a thorough one also checks every page (as long as the file is big).
QString CollectionDamage(const QString& fileName, bool thorough);

// Moves the file, with its -wal and -shm files, to "<name> (damaged <date time>).lumoria" beside it;
// the kept name, or "" when it could not be moved (nothing moved then).
QString SetDamagedCollectionAside(const QString& fileName);

// GUI thread, at start-up (every page checked for a file up to 256 MB, the schema alone beyond): for a
// damaged file says which it is and offers its repair where SQLite still reads it; otherwise (or when
// the user declines, or the repair fails) sets it aside and puts the latest backup copy (when there is
// a good one and the user takes it) or a new empty collection in its place. True when the file is
// readable now: it was not damaged, or it was repaired or replaced. False when it could not be set
// aside (it stays as it was, and the caller goes on without it).
bool RecoverDamagedCollection(const QString& fileName);

// GUI thread, at start-up, for the collection file to open that is not there (moved, renamed or
// deleted while the program was closed): with a good backup copy of it, the user is told and asked
// whether that copy takes its place. True when it did.
bool RestoreMissingCollection(const QString& fileName);
// GUI thread: tells the user that the collection file is not there and which collection is open
// instead (`opened`), said to be new and empty when `made`.
void TellMissingCollection(const QString& fileName, const QString& opened, bool made);

// What stops the file from being repaired: not even its list of tables reads, or it holds no
// collection; "" when a repair can save what reads.
QString CollectionRepairRefusal(const QString& fileName);

// What a repair did.
struct TCollectionRepair {
    bool Repaired = false;
    QString Failure; // why not, when not repaired
    QString Kept;    // the name the damaged file is kept under beside the repaired one
    std::vector<TSalvagedTable> Tables;
};

// Blocking, any thread. What SQLite can still read of the damaged collection goes into a new file that
// takes its place; the damaged file (with its -wal and -shm) is kept under a name of its own beside it,
// and the folders are looked at again at the collection's next synchronisation, so that pictures whose
// records were lost come back. A file in use, one that cannot be read at all or is no collection is
// left as it is, and so is the file whenever the repair fails.
TCollectionRepair RepairDamagedCollection(const QString& fileName);

// What the user is told of a repair of the file: what was saved and where the damaged file is kept,
// or why it was left as it is.
QString CollectionRepairText(const QString& fileName, const TCollectionRepair& repair);

// GUI thread, at a switch to the file: a damaged file is never replaced by another one. The user is
// offered its repair, or told why it cannot be opened. True when the file is readable now (it was not
// damaged, or it was repaired); false when the caller must keep the collection it has.
bool OfferDamagedCollectionRepair(const QString& fileName);
