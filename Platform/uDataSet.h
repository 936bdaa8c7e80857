#pragma once
// A dataset: rows of named columns and a current row, read field by field. TSQLiteQuery and
// TSQLiteTable are its kinds. A dataset and its fields belong to one thread at a time; failures raise
// ESQLiteError with the dataset's statement.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class TDataSet;
class TSQLiteConnection;

// SQLite types belong to values, not to columns: a field tells the type of the current row's value.
enum class TFieldType { Null, Integer, Float, Text, Blob };
enum class TDataSetState { Inactive, Browse, Edit, Insert };

// The column names of a result and the spellings callers found them by (letter case ignored). Made
// once per prepared statement and shared by the datasets that run it, which use it one thread at a
// time like their connection.
class TFieldLayout {
public:
    explicit TFieldLayout(const QStringList& names, const void* fingerprint = nullptr);
    const QStringList& Names() const { return FNames; }
    // What the statement looked like when the layout was made: a re-prepared one needs a new layout.
    const void* Fingerprint() const { return FFingerprint; }
    // -1 when missing; a spelling found ignoring case is remembered.
    int IndexOf(const QString& name);

private:
    struct TKnownSpelling {
        QString Spelling; // holds the text alive, so its address names this text alone
        int Index;
    };
    QStringList FNames;
    QHash<QString, int> FLookup;
    // Callers ask by the same constant again and again: found by its address, nothing is hashed.
    QHash<const void*, TKnownSpelling> FByAddress;
    const void* FFingerprint;
};

// A value of the current row as the database keeps it: numbers in place, a text (UTF-8) or BLOB as
// bytes that stay valid until the dataset moves or changes.
struct TFieldCell {
    TFieldType Type = TFieldType::Null;
    qint64 Integer = 0;
    double Real = 0.0;
    const char* Bytes = nullptr;
    qsizetype Size = 0;
};
// The cell as a QVariant: qint64, double, QString, QByteArray (an empty BLOB stays a non-null one) or
// invalid for NULL.
QVariant CellVariant(const TFieldCell& cell);

// One column, read on the current row. Reading never fails on odd data: what is no number reads as 0.
class TField {
public:
    TField(TDataSet& dataSet, int index) : FDataSet(&dataSet), FIndex(index) {}

    const QString& FieldName() const;
    int Index() const { return FIndex; }
    TFieldType DataType() const;
    QVariant Value() const;
    bool IsNull() const { return DataType() == TFieldType::Null; }
    // REAL is cut toward zero (and held within 64 bits), text read as a number.
    qint64 AsInt64() const;
    // The low 32 bits of AsInt64: a checksum stored unsigned reads as the same signed value.
    qint32 AsInteger() const { return static_cast<qint32>(AsInt64()); }
    double AsFloat() const;
    // True for any non-zero number.
    bool AsBoolean() const { return AsFloat() != 0.0; }
    // Numbers as decimal text; a BLOB read as UTF-8.
    QString AsString() const;
    // A BLOB's bytes; text as UTF-8; numbers as their decimal text.
    QByteArray AsBytes() const;
    // AsBytes without copying a text or BLOB: valid only until the dataset moves or changes.
    QByteArray AsRawBytes() const;
    // Only while the dataset is in Edit or Insert state.
    void SetValue(const QVariant& value);

private:
    TDataSet* FDataSet;
    int FIndex;
};

class TDataSet {
public:
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    virtual void Open() = 0;
    virtual void Close();
    bool Active() const { return FState != TDataSetState::Inactive; }
    TDataSetState State() const { return FState; }

    virtual bool Eof() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    // Rows of the result; -1 when it is not known (a forward-only query).
    virtual int RecordCount() const = 0;

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    const QString& FieldName(int index) const { return FLayout->Names()[index]; }
    TField& Fields(int index);
    // By name, letter case ignored: nullptr when missing, or raises.
    TField* FindField(const QString& name);
    TField& FieldByName(const QString& name);

    // Changing rows: a table can, the base raises.
    virtual void Edit();
    virtual void Append();
    virtual void Post();
    virtual void Cancel();

    virtual TSQLiteConnection& Connection() const = 0;
    // The statement or table behind the dataset, for error texts.
    virtual QString CommandText() const = 0;

protected:
    TDataSet() = default;
    friend class TField;
    virtual QVariant FieldValue(int index) const = 0;
    // The typed readers of the fields take the value from here; the base makes it from FieldValue,
    // keeping its bytes in `holder`.
    virtual TFieldCell FieldCell(int index, QByteArray& holder) const;
    virtual void SetFieldValue(int index, const QVariant& value);
    // Makes the fields anew for another layout.
    void SetFieldLayout(std::shared_ptr<TFieldLayout> layout);
    const std::shared_ptr<TFieldLayout>& FieldLayout() const { return FLayout; }
    void SetState(TDataSetState state) { FState = state; }
    [[noreturn]] void RaiseError(const QString& message) const;

private:
    std::shared_ptr<TFieldLayout> FLayout;
    std::vector<TField> FFields;
    TDataSetState FState = TDataSetState::Inactive;
};
