#pragma once
// Typed access to the image-table columns of the current row of any dataset that has them, so the
// media item reads and writes a row without repeating column names and conversions. Made on a
// dataset for one read or write, or kept across the rows of one open dataset, and dropped before the
// dataset closes; same thread as the dataset. Each accessor finds its column by name (letter case
// ignored) on its first call and keeps it; a missing one raises ESQLiteError.

#include "uDataSet.h"
#include "uDateTime.h"

#include <array>
#include <span>

constexpr int HistogramBlockSize = 4104;

class TImageTableAdapter {
public:
    explicit TImageTableAdapter(TDataSet& dataSet) : FDataSet(dataSet) {}
    TDataSet& DataSet() const { return FDataSet; }

    qint32 GetID() const;
    QString GetName() const;     // trimmed
    QString GetFileName() const; // FFileName as stored
    QString GetComment() const;  // trimmed: the blank an empty one is stored as reads empty
    QString GetKeyWords() const; // trimmed
    QString GetGroups() const;   // trimmed
    QString GetLinks() const;    // trimmed
    QString GetImageHash() const;
    QString GetColors() const;
    qint64 GetFileSize() const; // 64 bits: files of 4 GiB and more
    qint32 GetRating() const;
    qint32 GetRotation() const;
    qint32 GetAccess() const;
    qint32 GetAttr() const;
    qint32 GetWidth() const;
    qint32 GetHeight() const;
    qint32 GetViewCount() const;
    TDateTime GetDate() const; // whole days: the fraction cut off
    TDateTime GetTime() const; // the fraction of a day only
    TDateTime GetDateUpdated() const;
    bool GetInclude() const; // true for any non-zero value
    bool GetIsDate() const;
    bool GetIsTime() const;
    TField& GetThumbField() const;
    // Copies up to the buffer's size (at most 4,104 bytes) from the start of the histogram BLOB;
    // the rest of the buffer stays as it was. Returns the bytes copied.
    qsizetype ReadHistogram(std::span<quint8> buffer) const;
    // Whether the row holds any histogram bytes.
    bool HasHistogram() const;

    // Setters, on a dataset in edit or insert state.
    void SetName(const QString& value);
    void SetFileName(const QString& value);
    // These four NOT NULL columns get one blank for an empty text.
    void SetComment(const QString& value);
    void SetKeyWords(const QString& value);
    void SetGroups(const QString& value);
    void SetLinks(const QString& value);
    // The first 100 UTF-16 units, as the column keeps them (uImageHashStorage.h).
    void SetImageHash(const QString& value);
    void SetColors(const QString& value);
    void SetFileSize(qint64 value);
    void SetRating(qint32 value);
    void SetRotation(qint32 value);
    void SetAccess(qint32 value);
    void SetAttr(qint32 value);
    void SetWidth(qint32 value);
    void SetHeight(qint32 value);
    void SetViewCount(qint32 value);
    void SetDate(TDateTime value); // whole days of the value
    void SetTime(TDateTime value); // as given: callers pass the fraction
    void SetDateUpdated(TDateTime value);
    void SetInclude(bool value); // 0 or 1
    void SetIsDate(bool value);
    void SetIsTime(bool value);

private:
    enum TColumnSlot {
        IdSlot,
        NameSlot,
        FileNameSlot,
        CommentSlot,
        KeyWordsSlot,
        GroupsSlot,
        LinksSlot,
        ImageHashSlot,
        ColorsSlot,
        FileSizeSlot,
        RatingSlot,
        RotationSlot,
        AccessSlot,
        AttrSlot,
        WidthSlot,
        HeightSlot,
        ViewCountSlot,
        DateSlot,
        TimeSlot,
        DateUpdatedSlot,
        IncludeSlot,
        IsDateSlot,
        IsTimeSlot,
        ThumbSlot,
        HistogramSlot,
        SlotCount
    };
    // Rows are read column by column: a name is looked up once per adapter.
    TField& Field(TColumnSlot slot, const QString& name) const {
        TField*& field = FFields[slot];
        if (!field)
            field = &FDataSet.FieldByName(name);
        return *field;
    }
    TDataSet& FDataSet;
    mutable std::array<TField*, SlotCount> FFields{};
};
