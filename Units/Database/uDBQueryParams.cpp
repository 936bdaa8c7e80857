#include "uDBQueryParams.h"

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
    if (!AsQuery(query))
        return;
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
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString EscapeLikeBrackets(const QString& text) {
    QString escaped = text;
    for (QChar& c : escaped) {
        if (c == u'[' || c == u'\\' || c == u']')
            c = u'_';
    }
    return escaped;
}

QString EscapeLikePattern(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}
