#pragma once
// Setting a query's parameters one by one, and the few SQL texts made from values. Parameters are
// counted from 0 in the order their names first appear. Each setter does nothing when the dataset is
// no query and raises ESQLiteError for an index out of range.

#include "uDataSet.h"
#include "uDateTime.h"

#include <QIODevice>
#include <QString>

class TJPEGImage;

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
