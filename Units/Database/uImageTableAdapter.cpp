/*
 * Gives typed access to the columns of a picture row. Each method reaches its column through Field
 * with a slot and a name, and a getter and its setter must use the same pair. TField does the
 * plain conversions; what is added here are the storage rules: a blank for empty memos, bytes for
 * the hash, and a date and a time each taken from its part of a TDateTime. The setters just hand
 * values to the field; none of them begins an edit or posts the row.
 */
#include "uImageTableAdapter.h"

#include "uCollectionColumns.h"
#include "uImageHashStorage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace ImageTableColumns;

const QString Blank = QStringLiteral(" ");

// An empty text in a NOT NULL memo column is stored as one blank; the getters trim it away.
QString BlankWhenEmpty(const QString& text) {
    // Only a truly empty text is replaced; one made of several blanks is stored as it is and still
    // reads back as empty.
    return text.isEmpty() ? Blank : text;
}

bool IsBlank(const TField& field) {
    // Matches exactly one blank byte. Longer runs of blanks fail here and are trimmed the ordinary
    // way, with the same result.
    return field.AsRawBytes() == " ";
}

// Most memos are the stored blank: read without making a text of it.
QString TrimmedMemo(const TField& field) {
    // A valid pointer with length 0 makes a text that is empty but not null, unlike a plain
    // QString().
    return IsBlank(field) ? QString(Blank.constData(), 0) : field.AsString().trimmed();
}

} // namespace

qint32 TImageTableAdapter::GetID() const {
    return Field(IdSlot, IdColumn).AsInteger();
}

QString TImageTableAdapter::GetName() const {
    return Field(NameSlot, NameColumn).AsString().trimmed();
}

QString TImageTableAdapter::GetFileName() const {
    // Not trimmed, unlike the name: blanks at either end can be part of a real file name.
    return Field(FileNameSlot, FileNameColumn).AsString();
}

QString TImageTableAdapter::GetComment() const {
    return TrimmedMemo(Field(CommentSlot, CommentColumn));
}

QString TImageTableAdapter::GetKeyWords() const {
    return TrimmedMemo(Field(KeyWordsSlot, KeyWordsColumn));
}

QString TImageTableAdapter::GetGroups() const {
    return TrimmedMemo(Field(GroupsSlot, GroupsColumn));
}

QString TImageTableAdapter::GetLinks() const {
    return TrimmedMemo(Field(LinksSlot, LinksColumn));
}

// Not trimmed either: the hash is raw UTF-16 units, and taking off blanks would change it.
QString TImageTableAdapter::GetImageHash() const {
    const TField& field = Field(ImageHashSlot, ImageHashColumn);
    // A hash written as text by some other tool still reads.
    if (field.DataType() == TFieldType::Blob)
        return ImageHashFromStored(field.AsRawBytes());
    return field.AsString();
}

QString TImageTableAdapter::GetColors() const {
    const TField& field = Field(ColorsSlot, ColorsColumn);
    // A lone blank is returned as a blank here, not as an empty text; sharing the constant avoids
    // decoding the field.
    return IsBlank(field) ? Blank : field.AsString();
}

qint64 TImageTableAdapter::GetFileSize() const {
    // A 32-bit value would end at 2,147,483,647 bytes, about 2 GB.
    return Field(FileSizeSlot, FileSizeColumn).AsInt64();
}

qint32 TImageTableAdapter::GetRating() const {
    return Field(RatingSlot, RatingColumn).AsInteger();
}

qint32 TImageTableAdapter::GetRotation() const {
    return Field(RotationSlot, RotationColumn).AsInteger();
}

qint32 TImageTableAdapter::GetAccess() const {
    return Field(AccessSlot, AccessColumn).AsInteger();
}

qint32 TImageTableAdapter::GetAttr() const {
    return Field(AttrSlot, AttrColumn).AsInteger();
}

qint32 TImageTableAdapter::GetWidth() const {
    return Field(WidthSlot, WidthColumn).AsInteger();
}

qint32 TImageTableAdapter::GetHeight() const {
    return Field(HeightSlot, HeightColumn).AsInteger();
}

qint32 TImageTableAdapter::GetViewCount() const {
    return Field(ViewCountSlot, ViewCountColumn).AsInteger();
}

TDateTime TImageTableAdapter::GetDate() const {
    // The whole part of a TDateTime counts days and the fraction is the time of day: 45000.75
    // gives 45000.
    return std::trunc(Field(DateSlot, DateColumn).AsFloat());
}

TDateTime TImageTableAdapter::GetTime() const {
    const double value = Field(TimeSlot, TimeColumn).AsFloat();
    // The other half of the split: 45000.75 gives 0.75, which is 18:00.
    return value - std::trunc(value);
}

TDateTime TImageTableAdapter::GetDateUpdated() const {
    return Field(DateUpdatedSlot, DateUpdatedColumn).AsFloat();
}

bool TImageTableAdapter::GetInclude() const {
    return Field(IncludeSlot, IncludeColumn).AsBoolean();
}

bool TImageTableAdapter::GetIsDate() const {
    return Field(IsDateSlot, IsDateColumn).AsBoolean();
}

bool TImageTableAdapter::GetIsTime() const {
    return Field(IsTimeSlot, IsTimeColumn).AsBoolean();
}

TField& TImageTableAdapter::GetThumbField() const {
    // Hands out the field itself rather than its bytes, so the caller chooses how to read or write
    // it.
    return Field(ThumbSlot, ThumbColumn);
}

qsizetype TImageTableAdapter::ReadHistogram(std::span<quint8> buffer) const {
    const QByteArray bytes = Field(HistogramSlot, HistogramColumn).AsRawBytes();
    // The smallest of the three sizes wins: a buffer of 100 bytes gets no more than 100, however
    // much is stored. Bytes past the returned count are left as they were, so the caller must use
    // the count.
    const qsizetype count = std::min(
        {static_cast<qsizetype>(buffer.size()), bytes.size(), static_cast<qsizetype>(HistogramBlockSize)});
    // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
    if (count > 0)
        std::memcpy(buffer.data(), bytes.constData(), static_cast<std::size_t>(count));
    return count;
}

bool TImageTableAdapter::HasHistogram() const {
    // True for any stored bytes, even fewer than a whole block.
    return !Field(HistogramSlot, HistogramColumn).AsRawBytes().isEmpty();
}

void TImageTableAdapter::SetName(const QString& value) {
    // Stored as given; the trimming happens on reading.
    Field(NameSlot, NameColumn).SetValue(value);
}

void TImageTableAdapter::SetFileName(const QString& value) {
    Field(FileNameSlot, FileNameColumn).SetValue(value);
}

void TImageTableAdapter::SetComment(const QString& value) {
    Field(CommentSlot, CommentColumn).SetValue(BlankWhenEmpty(value));
}

void TImageTableAdapter::SetKeyWords(const QString& value) {
    Field(KeyWordsSlot, KeyWordsColumn).SetValue(BlankWhenEmpty(value));
}

void TImageTableAdapter::SetGroups(const QString& value) {
    Field(GroupsSlot, GroupsColumn).SetValue(BlankWhenEmpty(value));
}

void TImageTableAdapter::SetLinks(const QString& value) {
    Field(LinksSlot, LinksColumn).SetValue(BlankWhenEmpty(value));
}

void TImageTableAdapter::SetImageHash(const QString& value) {
    // A hash of 120 units reads back as its first 100, so a full one must be cut the same way
    // before the two are compared.
    Field(ImageHashSlot, ImageHashColumn).SetValue(ImageHashToStored(value));
}

void TImageTableAdapter::SetColors(const QString& value) {
    Field(ColorsSlot, ColorsColumn).SetValue(value);
}

void TImageTableAdapter::SetFileSize(qint64 value) {
    Field(FileSizeSlot, FileSizeColumn).SetValue(value);
}

void TImageTableAdapter::SetRating(qint32 value) {
    // The number setters check no range; the value goes to the field as it is.
    Field(RatingSlot, RatingColumn).SetValue(value);
}

void TImageTableAdapter::SetRotation(qint32 value) {
    Field(RotationSlot, RotationColumn).SetValue(value);
}

void TImageTableAdapter::SetAccess(qint32 value) {
    Field(AccessSlot, AccessColumn).SetValue(value);
}

void TImageTableAdapter::SetAttr(qint32 value) {
    Field(AttrSlot, AttrColumn).SetValue(value);
}

void TImageTableAdapter::SetWidth(qint32 value) {
    Field(WidthSlot, WidthColumn).SetValue(value);
}

void TImageTableAdapter::SetHeight(qint32 value) {
    Field(HeightSlot, HeightColumn).SetValue(value);
}

void TImageTableAdapter::SetViewCount(qint32 value) {
    Field(ViewCountSlot, ViewCountColumn).SetValue(value);
}

void TImageTableAdapter::SetDate(TDateTime value) {
    // The time of day is dropped before storing, so two moments of one day give the same value.
    Field(DateSlot, DateColumn).SetValue(std::trunc(value));
}

void TImageTableAdapter::SetTime(TDateTime value) {
    // Stored with any day part it has, which GetTime takes off: 45000.75 set here reads back as
    // 0.75.
    Field(TimeSlot, TimeColumn).SetValue(value);
}

void TImageTableAdapter::SetDateUpdated(TDateTime value) {
    Field(DateUpdatedSlot, DateUpdatedColumn).SetValue(value);
}

void TImageTableAdapter::SetInclude(bool value) {
    Field(IncludeSlot, IncludeColumn).SetValue(value);
}

void TImageTableAdapter::SetIsDate(bool value) {
    // Kept apart from the date: SetDate does not touch this flag, so a caller changing both must
    // set both.
    Field(IsDateSlot, IsDateColumn).SetValue(value);
}

void TImageTableAdapter::SetIsTime(bool value) {
    // Likewise independent of SetTime.
    Field(IsTimeSlot, IsTimeColumn).SetValue(value);
}
