/*
 * Builds datasets on pooled connections and runs their SQL with logging, retries and transactions.
 * A connection starts in a lease and passes to the dataset's releaser once the dataset exists, so
 * exactly one of them gives it back at any time. Failures take one of three ways: RunLogged logs
 * and raises again, OpenDataSetWithRetry turns them into false, and SetSQL logs and leaves the
 * query unprepared.
 */
#include "uDBDataSets.h"

#include "uDBFiles.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uSQLiteConnection.h"

#include <QBuffer>
#include <QThread>

namespace {

const QString ImageTableMacro = QStringLiteral("$DB$");
const QString ImageTableName = QStringLiteral("ImageTable");
const QString NestedSavepoint = QStringLiteral("SAVEPOINT ExecuteInTransaction");
const QString ReleaseSavepoint = QStringLiteral("RELEASE ExecuteInTransaction");
const QString RollbackSavepoint = QStringLiteral("ROLLBACK TO ExecuteInTransaction");
constexpr int PrepareTries = 20;
constexpr int PrepareDelayMs = 50;
constexpr int OpenTries = 20;
constexpr int OpenDelayMs = 200;

QString CallerText(const std::source_location& caller) {
    return QStringLiteral("%1 (%2:%3)")
        .arg(QString::fromUtf8(caller.function_name()), QString::fromUtf8(caller.file_name()))
        .arg(caller.line());
}

void LogFailure(const QString& routine, const TDataSet& dataSet, const std::exception& e,
                const std::source_location& caller) {
    EventLog(QStringLiteral(":%1() throw exception: %2; SQL: %3; called from %4")
                 .arg(routine, ExceptionMessage(e), dataSet.CommandText(), CallerText(caller)));
}

// The choke point: every statement of a collection runs inside it.
template <class TRun>
void RunLogged(const QString& routine, TDataSet& dataSet, const std::source_location& caller, TRun&& run) {
    // The exception goes on unchanged after logging, so callers can still catch it by its own
    // type.
    try {
        run();
    } catch (const std::exception& e) {
        LogFailure(routine, dataSet, e, caller);
        throw;
    }
}

QString TableNameOfKind(int tableKind) {
    switch (tableKind) {
    case tkGroups:
        return QStringLiteral("Groups");
    case tkImageTable:
        return ImageTableName;
    case tkDBSettings:
        return QStringLiteral("DBSettings");
    default:
        throw Exception(QStringLiteral("Unknown collection table kind %1").arg(tableKind));
    }
}

// Bytes written become the field's value when the stream closes.
class TFieldBlobWriter : public QBuffer {
public:
    explicit TFieldBlobWriter(TField& field) : FField(field) {}
    // Covers a writer freed without close(): once this body ends, no virtual call reaches this
    // class any more. After an explicit close() the device is no longer open, so the value is not
    // set twice.
    ~TFieldBlobWriter() override {
        if (isOpen())
            FinishWrite();
    }
    void close() override {
        if (isOpen())
            FinishWrite();
        QBuffer::close();
    }

private:
    void FinishWrite() {
        // This may run inside the destructor, where an escaping exception would end the program. A
        // failed write therefore shows only in the log, even after an explicit close().
        try {
            FField.SetValue(buffer());
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }
    TField& FField;
};

} // namespace

void TDataSetReleaser::operator()(TDataSet* dataSet) const noexcept {
    if (!dataSet)
        return;
    // Given back once the dataset, which uses it to the end, is gone.
    const auto connection = TPooledConnectionLease::Adopt(dataSet->Connection());
    // The lease above is destroyed at the end of the scope, after this delete, so no other thread
    // can get the connection while the dataset is still using it.
    delete dataSet;
}

TCollectionQuery CreateCollectionQuery(const QString& fileName, bool forceNew, TDBMode mode) {
    TPooledConnectionLease connection(fileName, forceNew, mode);
    TCollectionQuery query(new TSQLiteQuery(connection.Connection()));
    // Until here the lease gives the connection back if creating the query raises; from here the
    // query's releaser does. Without the hand-over it would be released twice.
    connection.HandOver();
    if (IsReadOnlyPortableCollection())
        query->SetReadOnly(true);
    return query;
}

TCollectionTable CreateCollectionTable(const QString& fileName, int tableKind) {
    // Resolved before a connection is taken, so an unknown kind raises without touching the pool.
    const QString tableName = TableNameOfKind(tableKind);
    TPooledConnectionLease connection(fileName, false, cmShareDenyNone);
    TCollectionTable table(new TSQLiteTable(connection.Connection(), tableName));
    connection.HandOver();
    return table;
}

void SetSQL(TSQLiteQuery& query, const QString& sql) {
    QString text = sql;
    if (text.contains(u'$'))
        text.replace(ImageTableMacro, ImageTableName, Qt::CaseInsensitive);
    for (int attempt = 1; attempt <= PrepareTries; ++attempt) {
        query.SetSQL(text);
        const auto& error = query.PrepareError();
        if (!error)
            return;
        // Only a busy file is worth another try. One that stays busy costs 19 waits of 50 ms, 950
        // ms in all, and is logged on the twentieth try; a syntax error is logged on the first.
        if (!error->IsBusy() || attempt == PrepareTries) {
            EventLog(QStringLiteral(":SetSQL() throw exception: %1; SQL: %2").arg(error->Message(), text));
            return;
        }
        QThread::msleep(PrepareDelayMs);
    }
}

bool OpenDataSet(TDataSet& dataSet, const std::source_location& caller) {
    RunLogged(QStringLiteral("OpenDataSet"), dataSet, caller, [&] { dataSet.Open(); });
    return true;
}

bool OpenDataSetWithRetry(TDataSet& dataSet, const std::source_location& caller) {
    for (int attempt = 1; attempt <= OpenTries; ++attempt) {
        try {
            dataSet.Open();
            return true;
        } catch (const ESQLiteError& e) {
            // Every failed try is logged, so a file that stays busy leaves 20 entries.
            LogFailure(QStringLiteral("OpenDataSetWithRetry"), dataSet, e, caller);
            if (!e.IsBusy())
                return false;
        } catch (const std::exception& e) {
            LogFailure(QStringLiteral("OpenDataSetWithRetry"), dataSet, e, caller);
            return false;
        }
        // Also runs after the last try: a file busy throughout costs 20 waits of 200 ms, 4
        // seconds, besides the time spent in Open() itself.
        QThread::msleep(OpenDelayMs);
    }
    return false;
}

void ExecuteInTransaction(TSQLiteQuery& query, const std::source_location& caller) {
    TSQLiteConnection& connection = query.Connection();
    // Read before anything begins, because BeginTransaction would make it true and the commit and
    // rollback below depend on who opened the transaction.
    const bool nested = connection.InTransaction();
    RunLogged(QStringLiteral("ExecuteInTransaction"), query, caller, [&] {
        try {
            if (nested)
                connection.ExecuteSQL(NestedSavepoint);
            else
                connection.BeginTransaction();
            query.ExecSQL();
            connection.ExecuteSQL(nested ? ReleaseSavepoint : QStringLiteral("COMMIT"));
        } catch (...) {
            // A failing rollback is logged and swallowed here, so the caller gets the error that
            // caused it.
            try {
                if (!nested) {
                    connection.Rollback();
                } else if (connection.InTransaction()) {
                    // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; the
                    // RELEASE after it takes it off, and the outer transaction goes on.
                    connection.ExecuteSQL(RollbackSavepoint);
                    connection.ExecuteSQL(ReleaseSavepoint);
                }
            } catch (const std::exception& e) {
                EventLogException(e);
            }
            throw;
        }
    });
    // Reached only on success, since a failure leaves through the throw above.
    MarkReadConnectionsStale(connection);
}

void PostDataSet(TDataSet& dataSet, const std::source_location& caller) {
    RunLogged(QStringLiteral("PostDataSet"), dataSet, caller, [&] { dataSet.Post(); });
}

void SetForwardOnly(TDataSet& dataSet) {
    if (auto* query = dynamic_cast<TSQLiteQuery*>(&dataSet)) {
        query->SetForwardOnly(true);
        query->SetReadOnly(true);
    }
}

void SetReadOnlyLock(TDataSet& dataSet) {
    if (auto* query = dynamic_cast<TSQLiteQuery*>(&dataSet))
        query->SetReadOnly(true);
}

void GetQueryTableNames(TDataSet& dataSet, QStringList& names) {
    names = dataSet.Connection().TableNames();
}

std::unique_ptr<QIODevice> CreateFieldBlobStream(TField& field, QIODevice::OpenMode mode) {
    // ReadWrite contains the WriteOnly bit, so it gets a writer too. That starts empty and cannot
    // be read; what is written replaces the whole value, and the field must outlive the stream.
    if (mode & QIODevice::WriteOnly) {
        auto writer = std::make_unique<TFieldBlobWriter>(field);
        writer->open(QIODevice::WriteOnly);
        return writer;
    }
    auto reader = std::make_unique<QBuffer>();
    reader->setData(field.AsBytes());
    reader->open(QIODevice::ReadOnly);
    return reader;
}
