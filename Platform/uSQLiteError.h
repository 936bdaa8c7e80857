#pragma once
// The one exception of the SQLite layer: what SQLite answered, and the statement it answered.
// Platform knows nothing of the program's own exceptions, so this is a std::runtime_error; its
// what() is the message in UTF-8.

#include <QString>

#include <stdexcept>

class ESQLiteError : public std::runtime_error {
public:
    // `resultCode` is SQLite's extended result code; `sql` may be empty (opening, closing).
    ESQLiteError(int resultCode, const QString& message, const QString& sql = QString());

    // The extended code (SQLITE_BUSY_SNAPSHOT, SQLITE_CONSTRAINT_NOTNULL …).
    int ResultCode() const noexcept { return FResultCode; }
    // The primary code: the low byte of the extended one.
    int PrimaryCode() const noexcept { return FResultCode & 0xFF; }
    const QString& Message() const noexcept { return FMessage; }
    const QString& SQL() const noexcept { return FSQL; }
    // Another connection holds a lock that did not go within the busy timeout: worth trying again.
    bool IsBusy() const noexcept;

private:
    int FResultCode;
    QString FMessage;
    QString FSQL;
};
