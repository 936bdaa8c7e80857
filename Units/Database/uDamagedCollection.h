#pragma once
// A collection file SQLite cannot read (a damaged header or page, or no database at all) never locks the
// user out and is never lost: it is set aside under a name of its own, and the latest good backup copy
// or a new empty collection takes its place, as the user chooses.

#include <QString>

// What SQLite says is wrong with the file; "" when it reads, and for a file that is merely missing,
// locked or refused for want of rights (no damage in it). A quick look reads the schema and the
// settings row; a thorough one also checks every page (as long as the file is big).
QString CollectionDamage(const QString& fileName, bool thorough);

// Moves the file, with its -wal and -shm files, to "<name> (damaged <date time>).lumoria" beside it;
// the kept name, or "" when it could not be moved (nothing moved then).
QString SetDamagedCollectionAside(const QString& fileName);

// GUI thread, at start-up and at a switch to the file (every page checked for a file up to 256 MB,
// the schema alone beyond): for a damaged file says which it is and what it can do, then sets it aside
// and puts the latest backup copy (when there is a good one and the user takes it) or a new empty
// collection in its place. True
// when the file is readable now: it was not damaged, or it was replaced. False when it could not be
// set aside (it stays as it was, and the caller goes on without it).
bool RecoverDamagedCollection(const QString& fileName);
