/*
 * Carries SQLite's result code, message and statement text in one exception, and tells lock
 * conflicts from other failures.
 */
#include "uSQLiteError.h"

#include <sqlite3.h>

ESQLiteError::ESQLiteError(int resultCode, const QString& message, const QString& sql)
    : std::runtime_error(message.toStdString()), FResultCode(resultCode), FMessage(message), FSQL(sql) {}

bool ESQLiteError::IsBusy() const noexcept {
    return PrimaryCode() == SQLITE_BUSY || PrimaryCode() == SQLITE_LOCKED;
}
