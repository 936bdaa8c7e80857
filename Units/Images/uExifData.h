#pragma once
// The metadata of a photo as exiv2 reads it from JPEG, TIFF, PSD and the other containers it knows:
// the EXIF tags, the XMP packet and the embedded colour profile, with the values the program takes
// from them. What exiv2 read is kept whole, so that it can be written back later.
// One object belongs to one thread at a time; any number of objects load in parallel.

#include "uDateTime.h"
#include "uExceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Any failure of the metadata library, and a file or buffer it could not read.
class EExifError : public Exception {
public:
    using Exception::Exception;
};

// The XMP schemas the program reads, by their namespaces.
enum class TXMPNamespace {
    XMPBasic,   // http://ns.adobe.com/xap/1.0/
    ExifAux,    // http://ns.adobe.com/exif/1.0/aux/
    Photoshop,  // http://ns.adobe.com/photoshop/1.0/
    DublinCore, // http://purl.org/dc/elements/1.1/
};

// The XMP packet of a file, its properties found by schema and name.
class TXMPPacket {
public:
    TXMPPacket();
    ~TXMPPacket();
    TXMPPacket(const TXMPPacket&) = delete;
    TXMPPacket& operator=(const TXMPPacket&) = delete;

    bool Empty() const;
    bool HasProperty(TXMPNamespace schema, const QString& name) const;
    // The property as text (a language alternative gives its default language); empty when absent.
    // Raises EExifError when the value cannot be read.
    QString PropertyText(TXMPNamespace schema, const QString& name) const;

    // Editing: the property is added when absent, else its value replaced. Booleans are stored as
    // "True" and "False". Raise EExifError when the toolkit refuses the name or value.
    void SetPropertyText(TXMPNamespace schema, const QString& name, const QString& value);
    void SetPropertyInteger(TXMPNamespace schema, const QString& name, qint32 value);
    void SetPropertyBool(TXMPNamespace schema, const QString& name, bool value);
    // Removes the property when present.
    void RemoveProperty(TXMPNamespace schema, const QString& name);
    // Drops every property; with a save the file's packet goes too.
    void Clear();
    // The properties changed: a save writes the packet from them, also for a packet the toolkit
    // refused (its properties are then those read without its repeated ones, or none).
    void MarkChanged();
    bool Changed() const;

private:
    friend class TExifData;
    struct TData;
    std::unique_ptr<TData> FData;
};

// A rational as the file holds it; the denominator may be 0 in damaged files.
struct TExifRational {
    qint64 Numerator = 0;
    qint64 Denominator = 0;
    // 0 for a zero denominator.
    double Quotient() const;
};

// GPSLatitude or GPSLongitude with its reference letter ('N'/'S', 'E'/'W'; 0 when the reference is
// missing).
struct TGPSCoordinate {
    bool Present = false; // the tag is in the file
    bool Valid = false;   // three rationals, none with a zero denominator
    TExifRational Degrees;
    TExifRational Minutes;
    TExifRational Seconds;
    char16_t Reference = 0;
    // Absent, damaged, or without its reference: no position for the program.
    bool MissingOrInvalid() const { return !Present || !Valid || Reference == 0; }
};

// Where other photo programs keep keywords and descriptions, beside the Windows tags.
enum class TPhotoText {
    IptcKeywords,     // Iptc.Application2.Keywords, one dataset per keyword
    XMPSubject,       // Xmp.dc.subject, a bag
    IptcCaption,      // Iptc.Application2.Caption (Caption-Abstract)
    XMPDescription,   // Xmp.dc.description, its default language
    ImageDescription, // Exif.Image.ImageDescription (270)
};

class TExifData {
public:
    TExifData();
    ~TExifData();
    TExifData(const TExifData&) = delete;
    TExifData& operator=(const TExifData&) = delete;

    // Replaces what the object holds by the metadata of the file (its name given to the library as the
    // exact bytes of the path) or of a picture in memory. True when EXIF, IPTC or XMP was found; a format
    // the library does not know holds none. A file that cannot be read and a damaged container raise
    // EExifError and leave the object empty. Blocks on the file.
    // An XMP packet the toolkit refuses is logged once per file and session (`sourceName` names a picture
    // in memory there), kept as it is for a save, and its properties are read without the properties it
    // repeats.
    bool LoadFromFile(const QString& fileName);
    bool LoadFromBytes(const QByteArray& bytes, const QString& sourceName = QString());
    void Clear();
    // Neither EXIF, IPTC nor XMP.
    bool Empty() const;

    // The readers give 0 or empty for a tag that is absent or that does not hold its kind of value.
    // Orientation (274) as stored, normally 1 to 8.
    qint32 Orientation() const;
    // Exif.Image.Rating, else the XMP Basic "Rating" when it is a whole number.
    qint32 UserRating() const;
    // XPKeywords (40094), UTF-16 up to its terminator.
    QString XPKeywords() const;
    // XPComment (40092) when it holds text, else the user comment (37510) in its character set;
    // trailing blanks and terminators removed.
    QString Comments() const;
    // XPComment and the user comment each, in that order, where they hold text: another program may
    // have written one of them only.
    QStringList CommentTexts() const;
    // The field's entries in the file's order, trimmed, blank ones left out; empty when the file lacks
    // it. IPTC and EXIF text is taken as UTF-8 when it is valid UTF-8, else as Latin-1.
    QStringList PhotoTexts(TPhotoText field) const;
    // DateTimeOriginal (36867), and DateTime (306) with SubSecTime (37520).
    TDateTime DateTimeOriginal() const;
    TDateTime DateTime() const;
    TGPSCoordinate GPSLatitude() const;
    TGPSCoordinate GPSLongitude() const;
    // ColorSpace (40961): 1 sRGB, 65535 uncalibrated.
    qint32 ColorSpace() const;
    // The bytes of the embedded ICC profile; empty when none.
    QByteArray ICCProfile() const;
    // The JPEG preview of IFD1, as cameras embed it; empty when there is none or it is no JPEG.
    QByteArray JPEGThumbnail() const;
    // For showing any tag by its exiv2 key ("Exif.Image.Make"): the EXIF part holds tags; the XMP
    // packet was in the file or holds properties.
    bool HasExifTags() const;
    bool HasXMP() const;
    // The file holds IPTC datasets.
    bool HasIptc() const;
    // The tag as text: ASCII and user comments decoded, the Windows XP tags from UTF-16, numbers as
    // the library prints their values; trailing blanks and terminators removed; "" when absent.
    QString TagText(const char* key) const;
    // The first rational of the tag; false when absent or not a rational.
    bool TagRational(const char* key, TExifRational& value) const;
    // The first integer of the tag; `fallback` when absent or no integer.
    qint64 TagInteger(const char* key, qint64 fallback) const;
    // Why the toolkit refused the file's XMP packet, in its words; empty when it was read or absent.
    QString XMPReadError() const;
    const TXMPPacket& XMPPacket() const { return FXMPPacket; }
    TXMPPacket& XMPPacket() { return FXMPPacket; }

    // Editing, in memory until a save. Raise EExifError for an orientation outside 0..65535 and when the
    // library refuses a value.
    void SetOrientation(qint32 orientation);
    // PixelXDimension (40962) and PixelYDimension (40963), stored as LONG.
    void SetPixelDimensions(quint32 width, quint32 height);
    // Drops the thumbnail of IFD1 and the tags that describe it.
    void RemoveThumbnail();
    // 1 to 5 stars into Exif.Image.Rating, its percent companion RatingPercent (1, 25, 50, 75, 99) and
    // the XMP Basic "Rating", so that UserRating and other programs agree; 0 (or anything outside
    // 1..5) removes all three.
    void SetUserRating(qint32 rating);
    // XPKeywords (40094) as UTF-16 with its terminator; empty text removes the tag.
    void SetXPKeywords(const QString& keywords);
    // Where Comments reads it: XPComment (40092) and the user comment (37510) in Unicode; empty text
    // removes both.
    void SetComments(const QString& comment);
    // Replaces the field's entries (a description takes the first); none removes the field. IPTC is
    // written in UTF-8 and marked so when an entry is not ASCII. Raises EExifError when the library
    // refuses a value.
    void SetPhotoTexts(TPhotoText field, const QStringList& entries);
    // DateTimeOriginal (36867) to the second, where DateTimeOriginal() reads it; 0 removes it.
    void SetDateTimeOriginal(TDateTime value);
    // GPSLatitude or GPSLongitude with its reference ('N'/'S', 'E'/'W'; 0 removes the reference).
    // Raise EExifError for a negative part or a reference of the other coordinate.
    void SetGPSLatitude(const TGPSCoordinate& coordinate);
    void SetGPSLongitude(const TGPSCoordinate& coordinate);
    // Removes the whole position: latitude, longitude, their references, altitude and its reference,
    // and their XMP copies.
    void RemoveGPSPosition();

    // Writing: the EXIF, IPTC and XMP held here replace those of the picture; its other segments (colour
    // profile, comment, pixels) stay. Unchanged XMP properties write the packet as it was read. Raise
    // EExifError and leave the picture as it was when the library cannot write into its format or the picture
    // is damaged. The picture in memory: Bytes is replaced by the new picture.
    void SaveToBytes(QByteArray& bytes) const;
    // The file, replaced atomically through a temporary file beside it (its permissions kept). Blocks.
    void SaveToFile(const QString& fileName) const;

private:
    struct TData;
    std::unique_ptr<TData> FData;
    TXMPPacket FXMPPacket;
};
