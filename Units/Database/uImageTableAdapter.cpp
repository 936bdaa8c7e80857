#include "uImageTableAdapter.h"

#include "uCollectionColumns.h"
#include "uImageHashStorage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace ImageTableColumns;

// An empty text in a NOT NULL memo column is stored as one blank; the getters trim it away.
QString BlankWhenEmpty(const QString& text) {
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

} // namespace

qint32 TImageTableAdapter::GetID() const {
    return Field(IdColumn).AsInteger();
}

QString TImageTableAdapter::GetName() const {
    return Field(NameColumn).AsString().trimmed();
}

QString TImageTableAdapter::GetFileName() const {
    return Field(FileNameColumn).AsString();
}

QString TImageTableAdapter::GetComment() const {
    return Field(CommentColumn).AsString().trimmed();
}

QString TImageTableAdapter::GetKeyWords() const {
    return Field(KeyWordsColumn).AsString().trimmed();
}

QString TImageTableAdapter::GetGroups() const {
    return Field(GroupsColumn).AsString().trimmed();
}

QString TImageTableAdapter::GetLinks() const {
    return Field(LinksColumn).AsString().trimmed();
}

QString TImageTableAdapter::GetImageHash() const {
    const TField& field = Field(ImageHashColumn);
    // A hash written as text by some other tool still reads.
    if (field.DataType() == TFieldType::Blob)
        return ImageHashFromStored(field.AsBytes());
    return field.AsString();
}

QString TImageTableAdapter::GetColors() const {
    return Field(ColorsColumn).AsString();
}

qint64 TImageTableAdapter::GetFileSize() const {
    return Field(FileSizeColumn).AsInt64();
}

qint32 TImageTableAdapter::GetRating() const {
    return Field(RatingColumn).AsInteger();
}

qint32 TImageTableAdapter::GetRotation() const {
    return Field(RotationColumn).AsInteger();
}

qint32 TImageTableAdapter::GetAccess() const {
    return Field(AccessColumn).AsInteger();
}

qint32 TImageTableAdapter::GetAttr() const {
    return Field(AttrColumn).AsInteger();
}

qint32 TImageTableAdapter::GetWidth() const {
    return Field(WidthColumn).AsInteger();
}

qint32 TImageTableAdapter::GetHeight() const {
    return Field(HeightColumn).AsInteger();
}

qint32 TImageTableAdapter::GetViewCount() const {
    return Field(ViewCountColumn).AsInteger();
}

TDateTime TImageTableAdapter::GetDate() const {
    return std::trunc(Field(DateColumn).AsFloat());
}

TDateTime TImageTableAdapter::GetTime() const {
    const double value = Field(TimeColumn).AsFloat();
    return value - std::trunc(value);
}

TDateTime TImageTableAdapter::GetDateUpdated() const {
    return Field(DateUpdatedColumn).AsFloat();
}

bool TImageTableAdapter::GetInclude() const {
    return Field(IncludeColumn).AsBoolean();
}

bool TImageTableAdapter::GetIsDate() const {
    return Field(IsDateColumn).AsBoolean();
}

bool TImageTableAdapter::GetIsTime() const {
    return Field(IsTimeColumn).AsBoolean();
}

TField& TImageTableAdapter::GetThumbField() const {
    return Field(ThumbColumn);
}

qsizetype TImageTableAdapter::ReadHistogram(std::span<quint8> buffer) const {
    const QByteArray bytes = Field(HistogramColumn).AsBytes();
    const qsizetype count = std::min(
        {static_cast<qsizetype>(buffer.size()), bytes.size(), static_cast<qsizetype>(HistogramBlockSize)});
    if (count > 0)
        std::memcpy(buffer.data(), bytes.constData(), static_cast<std::size_t>(count));
    return count;
}

void TImageTableAdapter::SetName(const QString& value) {
    Field(NameColumn).SetValue(value);
}

void TImageTableAdapter::SetFileName(const QString& value) {
    Field(FileNameColumn).SetValue(value);
}

void TImageTableAdapter::SetComment(const QString& value) {
    Field(CommentColumn).SetValue(BlankWhenEmpty(value));
}

void TImageTableAdapter::SetKeyWords(const QString& value) {
    Field(KeyWordsColumn).SetValue(BlankWhenEmpty(value));
}

void TImageTableAdapter::SetGroups(const QString& value) {
    Field(GroupsColumn).SetValue(BlankWhenEmpty(value));
}

void TImageTableAdapter::SetLinks(const QString& value) {
    Field(LinksColumn).SetValue(BlankWhenEmpty(value));
}

void TImageTableAdapter::SetImageHash(const QString& value) {
    Field(ImageHashColumn).SetValue(ImageHashToStored(value));
}

void TImageTableAdapter::SetColors(const QString& value) {
    Field(ColorsColumn).SetValue(value);
}

void TImageTableAdapter::SetFileSize(qint64 value) {
    Field(FileSizeColumn).SetValue(value);
}

void TImageTableAdapter::SetRating(qint32 value) {
    Field(RatingColumn).SetValue(value);
}

void TImageTableAdapter::SetRotation(qint32 value) {
    Field(RotationColumn).SetValue(value);
}

void TImageTableAdapter::SetAccess(qint32 value) {
    Field(AccessColumn).SetValue(value);
}

void TImageTableAdapter::SetAttr(qint32 value) {
    Field(AttrColumn).SetValue(value);
}

void TImageTableAdapter::SetWidth(qint32 value) {
    Field(WidthColumn).SetValue(value);
}

void TImageTableAdapter::SetHeight(qint32 value) {
    Field(HeightColumn).SetValue(value);
}

void TImageTableAdapter::SetViewCount(qint32 value) {
    Field(ViewCountColumn).SetValue(value);
}

void TImageTableAdapter::SetDate(TDateTime value) {
    Field(DateColumn).SetValue(std::trunc(value));
}

void TImageTableAdapter::SetTime(TDateTime value) {
    Field(TimeColumn).SetValue(value);
}

void TImageTableAdapter::SetDateUpdated(TDateTime value) {
    Field(DateUpdatedColumn).SetValue(value);
}

void TImageTableAdapter::SetInclude(bool value) {
    Field(IncludeColumn).SetValue(value);
}

void TImageTableAdapter::SetIsDate(bool value) {
    Field(IsDateColumn).SetValue(value);
}

void TImageTableAdapter::SetIsTime(bool value) {
    Field(IsTimeColumn).SetValue(value);
}
