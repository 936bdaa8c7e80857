/*
 * Binds values to SQLite queries and makes the small pieces of SQL text that come from data. The
 * free setters accept a general dataset and go through one cast, so a dataset of another kind is
 * passed over without an error. TDBQueryParams instead gathers named values first and hands them
 * over together with the SQL text in ApplyToDS. Both ways convert an image hash to its stored form
 * just before it is bound.
 */
#include "uDBQueryParams.h"

#include "uDBDataSets.h"
#include "uImageHashStorage.h"
#include "uJPEGImage.h"
#include "uSQLiteQuery.h"

namespace {

TSQLiteQuery* AsQuery(TDataSet& dataSet) {
    return dynamic_cast<TSQLiteQuery*>(&dataSet);
}

void SetParam(TDataSet& dataSet, int index, const QVariant& value) {
    if (TSQLiteQuery* query = AsQuery(dataSet))
        query->SetParam(index, value);
}

} // namespace

void SetQueryParamString(TDataSet& query, int index, const QString& text) {
    SetParam(query, index, text);
}

void SetQueryParamInteger(TDataSet& query, int index, qint64 value) {
    SetParam(query, index, value);
}

void SetQueryParamBoolean(TDataSet& query, int index, bool value) {
    SetParam(query, index, value);
}

void SetQueryParamDate(TDataSet& query, const QString& name, TDateTime value) {
    if (TSQLiteQuery* sqlQuery = AsQuery(query))
        sqlQuery->SetParamByName(name, value);
}

void SetQueryParamImage(TDataSet& query, int index, const TJPEGImage* image) {
    SetParam(query, index, image ? image->Bytes() : QByteArray());
}

void SetQueryParamImageHash(TDataSet& query, int index, const QString& hash) {
    SetParam(query, index, ImageHashToStored(hash));
}

void LoadQueryParamFromStream(TDataSet& query, int index, QIODevice& stream, TFieldType fieldType) {
    // Checked before the stream is touched, so a dataset that is no query leaves it unread and its
    // position unchanged.
    if (!AsQuery(query))
        return;
    // A sequential device cannot seek and is read from where it stands.
    if (!stream.isSequential())
        stream.seek(0);
    const QByteArray bytes = stream.readAll();
    if (fieldType == TFieldType::Text)
        SetParam(query, index, QString::fromUtf8(bytes));
    else
        SetParam(query, index, bytes);
}

QString QuoteSqlString(const QString& text) {
    QString quoted = text;
    // O'Neil becomes 'O''Neil'.
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString EscapeLikeBrackets(const QString& text) {
    QString escaped = text;
    for (QChar& c : escaped) {
        // The length stays the same: a[1]\b becomes a_1__b.
        if (c == u'[' || c == u'\\' || c == u']')
            c = u'_';
    }
    return escaped;
}

QString EscapeLikePattern(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        // The backslash is escaped too, or it would act on the character after it: 50%_a becomes
        // 50\%\_a.
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QVariant TDBImageHashParam::BoundValue() const {
    return ImageHashToStored(Hash);
}

void TDBQueryParams::AddStringParam(const QString& name, const QString& value) {
    FParams.push_back(std::make_unique<TDBStringParam>(name, value));
}

void TDBQueryParams::AddIntegerParam(const QString& name, qint64 value) {
    FParams.push_back(std::make_unique<TDBIntegerParam>(name, value));
}

void TDBQueryParams::AddDateTimeParam(const QString& name, TDateTime value) {
    FParams.push_back(std::make_unique<TDBDateTimeParam>(name, value));
}

void TDBQueryParams::AddImageHashParam(const QString& name, const QString& hash) {
    FParams.push_back(std::make_unique<TDBImageHashParam>(name, hash));
}

// When a name was added twice, the first one is returned. The set keeps ownership, and later
// additions leave the pointer valid.
const TDBParam* TDBQueryParams::FindParam(const QString& name) const {
    for (const auto& param : FParams) {
        if (param->Name().compare(name, Qt::CaseInsensitive) == 0)
            return param.get();
    }
    return nullptr;
}

void TDBQueryParams::ApplyToDS(TSQLiteQuery& query) const {
    // The text goes first, since the names bound below are those it contains.
    SetSQL(query, Query);
    for (const auto& param : FParams)
        query.SetParamByName(param->Name(), param->BoundValue());
}
