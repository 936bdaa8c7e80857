#pragma once
// The metadata of camera RAW files, which the EXIF reader does not know: every tag FreeImage finds,
// with a display text for its value. One thread at a time; the static routines are safe from any.

#include "uDateTime.h"

#include <QIODevice>
#include <QString>

#include <vector>

struct FIBITMAP;
struct FITAG;

struct TRAWExifRecord {
    QString Description; // FreeImage's, untranslated
    QString Key;         // FreeImage's, for example "DateTime"
    QString Value;       // the display text
};

// The records in the order FreeImage reports them, model by model.
class TRAWExif {
public:
    TRAWExif();

    // Reads the header only and appends its records; a file FreeImage cannot open adds none. An
    // encrypted file is decrypted into memory with the password the session knows for it, and
    // raises Exception "Can't decrypt file {0}!" when none opens it. Blocks on the file.
    void LoadFromFile(const QString& fileName);
    // The same from the stream's position, the type taken from the signature there.
    void LoadFromStream(QIODevice& stream);
    // Appends a record per tag with a description, models -1 to 11 in turn. Nothing for null.
    void ReadMetadata(FIBITMAP* bitmap);
    void AddRecord(const QString& description, const QString& key, const QString& value);

    int Count() const { return int(FRecords.size()); }
    // Raises std::out_of_range outside 0 to Count() - 1.
    const TRAWExifRecord& GetValueByIndex(int index) const { return FRecords.at(index); }
    bool IsEXIF() const { return !FRecords.empty(); }
    // Date and time of the last record keyed "DateTime"; 0 without one.
    TDateTime GetDateTime() const;

    // The date of an EXIF text in the user's date format, else of its first 10 characters, else of
    // "yyyy:mm:dd" there (years after 1990 and before 2050); 0 when none of them is a date.
    static TDateTime RawDateStringToDate(const QString& text);
    // The fraction of a day of the text in the user's time format, else of the 8 characters from the
    // 12th ("14:05:33" of "2012:07:15 14:05:33"); 0 when neither reads.
    static TDateTime RawDateStringToTime(const QString& text);
    // The display text of a tag of the metadata model (FreeImage's FREE_IMAGE_MDMODEL value).
    static QString MetadataValueToText(int model, FITAG* tag);
    // The text in the translation scope "EXIF".
    static QString TranslateEXIF(const QString& text);

private:
    void LoadFrom(QIODevice& stream, const QString& fileName);

    std::vector<TRAWExifRecord> FRecords;
};
