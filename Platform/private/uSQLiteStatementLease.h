#pragma once
// Inside the platform library only: the statement cache of a TSQLiteConnection and the handle
// underneath, for the datasets of this layer. A prepared statement is leased from the connection for
// as long as the lease lives; the lease gives it back (reset, bindings cleared) however its holder
// leaves. One thread at a time, like the connection.

#ifndef LUMORIA_PLATFORM_PRIVATE
#error "uSQLiteStatementLease.h is private to the platform library"
#endif

#include "uSQLiteConnection.h"

#include <QString>
#include <QStringList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class TFieldLayout;

// A statement the connection keeps by its text, with what its datasets learn about it.
struct TCachedStatement {
    QString Text;
    sqlite3_stmt* Statement = nullptr;
    bool InUse = false;
    quint64 LastUse = 0;
    std::shared_ptr<TFieldLayout> Layout;
    std::shared_ptr<const QStringList> ParamNames;
};

class TStatementLease {
public:
    // Holds nothing.
    TStatementLease() = default;
    // A prepared statement for exactly one statement in `sql`, from the cache when one is free; the
    // same text while its cached statement is out gets one of its own. Raises ESQLiteError.
    TStatementLease(TSQLiteConnection& connection, const QString& sql);
    ~TStatementLease() { Release(); }
    TStatementLease(TStatementLease&& other) noexcept;
    TStatementLease& operator=(TStatementLease&& other) noexcept;
    TStatementLease(const TStatementLease&) = delete;
    TStatementLease& operator=(const TStatementLease&) = delete;

    sqlite3_stmt* Statement() const { return FStatement; }
    explicit operator bool() const { return FStatement != nullptr; }
    // Gives the statement back now; the lease then holds nothing.
    void Release() noexcept;

    // The column names of the result, kept with a cached statement for the next lease of its text,
    // and made anew when SQLite has prepared it again meanwhile.
    std::shared_ptr<TFieldLayout> Layout();
    // The parameter names in order ("name" for ":name", "" for "?"), kept with a cached statement.
    std::shared_ptr<const QStringList> ParamNames();

private:
    sqlite3_stmt* FStatement = nullptr;
    TCachedStatement* FCached = nullptr; // nullptr for a statement of its own, finalized on release
};

// The connection's SQLite handle.
sqlite3* SQLiteHandle(const TSQLiteConnection& connection);
// Raises the connection's last error, answered to `resultCode`, for `sql`.
[[noreturn]] void RaiseSQLiteError(const TSQLiteConnection& connection, int resultCode, const QString& sql);
