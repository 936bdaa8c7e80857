#pragma once
// Setting a query's parameters one by one, and the few SQL texts made from values. Parameters are
// counted from 0 in the order their names first appear. Each setter does nothing when the dataset is
// no query and raises ESQLiteError for an index out of range.

#include "uDataSet.h"
#include "uDateTime.h"

#include <QIODevice>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class TJPEGImage;
class TSQLiteQuery;

void SetQueryParamString(TDataSet& query, int index, const QString& text);
void SetQueryParamInteger(TDataSet& query, int index, qint64 value);
// Bound as 0 or 1.
void SetQueryParamBoolean(TDataSet& query, int index, bool value);
// By name; a name the query does not have changes nothing. Dates are REAL.
void SetQueryParamDate(TDataSet& query, const QString& name, TDateTime value);
// The JPEG file's bytes as a BLOB; no image is an empty BLOB.
void SetQueryParamImage(TDataSet& query, int index, const TJPEGImage* image);
// The picture hash as the StrTh column keeps it (uImageHashStorage.h).
void SetQueryParamImageHash(TDataSet& query, int index, const QString& hash);
// Everything in the stream from its start: text (read as UTF-8) for TFieldType::Text, else a BLOB.
void LoadQueryParamFromStream(TDataSet& query, int index, QIODevice& stream, TFieldType fieldType);

// A constant as an SQL string literal: in single quotes, inner ones doubled. Values are bound, never
// quoted: this is only for texts fixed in the program.
QString QuoteSqlString(const QString& text);
// Each "[", "\" and "]" replaced by "_" (which matches any one character in a LIKE pattern).
QString EscapeLikeBrackets(const QString& text);

// The escape character of LIKE patterns made from data, and the clause that names it.
inline const QString LikeEscapeClause = QStringLiteral(" ESCAPE '\\'");
// The text with "%", "_" and "\" escaped by "\", so that it matches only itself; use with
// LikeEscapeClause: "Name LIKE :Pattern ESCAPE '\'".
QString EscapeLikePattern(const QString& text);

// A statement built in pieces (the collection search) with its values kept apart from its text: each
// value is a named parameter, bound as ":Name" when the set is applied.
class TDBParam {
public:
    explicit TDBParam(const QString& name) : FName(name) {}
    virtual ~TDBParam() = default;
    const QString& Name() const { return FName; }
    // What ":Name" is bound to.
    virtual QVariant BoundValue() const = 0;

private:
    QString FName;
};

class TDBStringParam : public TDBParam {
public:
    TDBStringParam(const QString& name, const QString& value) : TDBParam(name), Value(value) {}
    QVariant BoundValue() const override { return Value; }
    QString Value;
};

class TDBIntegerParam : public TDBParam {
public:
    TDBIntegerParam(const QString& name, qint64 value) : TDBParam(name), Value(value) {}
    QVariant BoundValue() const override { return Value; }
    qint64 Value;
};

// Bound as REAL, as the date columns keep dates.
class TDBDateTimeParam : public TDBParam {
public:
    TDBDateTimeParam(const QString& name, TDateTime value) : TDBParam(name), Value(value) {}
    QVariant BoundValue() const override { return Value; }
    TDateTime Value;
};

// The picture hash, bound in the stored form of the StrTh column (uImageHashStorage.h): a text
// parameter would never equal it.
class TDBImageHashParam : public TDBParam {
public:
    TDBImageHashParam(const QString& name, const QString& hash) : TDBParam(name), Hash(hash) {}
    QVariant BoundValue() const override;
    QString Hash;
};

class TDBQueryParams {
public:
    QString Query; // the SQL text; "$DB$" stands for the image table

    void AddStringParam(const QString& name, const QString& value);
    void AddIntegerParam(const QString& name, qint64 value);
    void AddDateTimeParam(const QString& name, TDateTime value);
    void AddImageHashParam(const QString& name, const QString& hash);
    const std::vector<std::unique_ptr<TDBParam>>& Params() const { return FParams; }
    // The parameter of that name (letter case ignored), or nullptr.
    const TDBParam* FindParam(const QString& name) const;

    // Sets the text on the query (SetSQL) and binds every parameter the text names; parameters it
    // does not name are skipped.
    void ApplyToDS(TSQLiteQuery& query) const;

private:
    std::vector<std::unique_ptr<TDBParam>> FParams;
};
