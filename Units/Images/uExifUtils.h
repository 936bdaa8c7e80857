#pragma once
// Reading a photo's own metadata into the collection's values: rating, rotation, keywords, comment,
// position, the date of the picture, the program's XMP properties and the face areas that travel in
// them. A value read from the file without being taken over into the collection is kept in the item
// as -10 times the value (rating, rotation, access), 0 staying 0.
// No state: every routine runs on its caller's thread; file reads block.

#include "uExifData.h"
#include "uMediaItem.h"
#include "uPersons.h"

class IPeopleRepository;

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The program's own properties, all in the XMP Basic schema.
inline const QString XMPAccessProperty = QStringLiteral("lumoria_access");
inline const QString XMPGroupsProperty = QStringLiteral("lumoria_groups");
inline const QString XMPLinksProperty = QStringLiteral("lumoria_links");
inline const QString XMPIncludeProperty = QStringLiteral("lumoria_include");
inline const QString XMPPeopleProperty = QStringLiteral("lumoria_people");
// Of the EXIF auxiliary schema, for display.
inline const QString XMPLensProperty = QStringLiteral("Lens");

// Replaces the data with the file's metadata; true when some was found. A camera or phone path gives
// false at once. An encrypted file is opened in memory with the password the session knows for it;
// without one, false and empty data, or EExifError "Can't decrypt file {0}!" (scope "Exif") with
// raiseOnError. Other failures are logged and give false, or pass with raiseOnError.
bool LoadExifFromFile(TExifData& exif, const QString& fileName, bool raiseOnError);

// DateTimeOriginal when it is set and later than the year 1900, else DateTime; 0 when neither is.
TDateTime GetExifDateTime(const TExifData& exif);
// EXIF orientation 1-9 to the rotation code 0-3; mirrored ones fall on the rotation they contain.
qint32 ExifOrientationToRotation(qint32 orientation);
// The user rating 1 to 5, else 0.
qint32 ExifRatingToRating(const TExifData& exif);
// Signed degrees: negative for the references 'S' and 'W'.
double GPSCoordinateToDegrees(const TGPSCoordinate& coordinate);

// The entries of an XPKeywords text: ';' parts them, each trimmed, so "New York" stays one; a text
// without ';' is the old form, whose blanks part them.
QStringList XPKeywordEntries(const QString& text);
// The entries as XPKeywords holds them, the Windows way: joined by ';', no blanks around them.
QString XPKeywordsText(const QStringList& entries);
// The keywords the collection takes from the fields' entries (XPKeywords, IPTC Keywords, XMP dc:subject in
// that order; an empty field says nothing): their words, each once, in the file's order, joined by blanks.
// A field whose words are the recorded ones still holds what the program knew; when another field says
// otherwise, that one is another program's edit and only the edited fields count, so the stale copies do
// not bring back what the edit removed.
QString MergedPhotoKeywords(const QList<QStringList>& fields, const QString& recorded);
// The comment from the fields' texts (the EXIF comment first): the distinct ones, joined by a blank line,
// so that nothing is lost; texts equal to the recorded comment give way to the others, as above.
QString MergedPhotoComment(const QStringList& texts, const QString& recorded);
// The photo's keywords and comment by those rules, against the record's (empty: a photo not yet read). The
// comment's fields: the EXIF comment, IPTC Caption-Abstract, XMP dc:description and ImageDescription unless
// it is a camera's placeholder ("OLYMPUS DIGITAL CAMERA").
QString ReadPhotoKeywords(const TExifData& exif, const QString& recorded = QString());
QString ReadPhotoComment(const TExifData& exif, const QString& recorded = QString());
// What cameras put into ImageDescription when the user wrote nothing: no description of the photo.
bool IsCameraPlaceholder(const QString& text);
// The words of the keywords text (';' parts them too), each once, in order; words differing only in
// case are one keyword, spelt as first met.
QStringList KeywordList(const QString& keywords);
// The words not yet in the list, compared as KeywordList does, appended.
void AddKeywords(const QStringList& words, QStringList& list);

// False on a camera or phone, when the item has a rating and a rotation already, or when reading
// from EXIF is switched off in the options.
bool CanUpdateFromExif(const TMediaItem& item);
// Fills the fields the item lacks from the metadata (takeValues false: stored as -10 times), the
// groups only with readGroups, and the position; false when nothing may or can be read.
bool FillMediaItemFromExif(TMediaItem& item, const TExifData& exif, bool takeValues, bool readGroups);
// Reads the item's file and fills the item. Never raises; false only when CanUpdateFromExif is.
bool UpdateImageRecordFromExif(TMediaItem& item, bool takeValues, bool readGroups);
// Sets the item's position when the metadata holds a whole one; false when reading from EXIF is off
// or the metadata is empty.
bool UpdateImageGeoInfoFromExif(TMediaItem& item, const TExifData& exif);
// The same from the item's file. Never raises: errors are logged and give false.
bool UpdateFileGeoInfo(TMediaItem& item);

// Property readers: a missing, empty or damaged property gives "", 0, or the default when missing or
// empty and false when damaged.
QString ReadXMPString(const TXMPPacket& packet, TXMPNamespace schema, const QString& name);
qint32 ReadXMPInteger(const TXMPPacket& packet, const QString& name);
bool ReadXMPBool(const TXMPPacket& packet, const QString& name, bool defaultValue);

qint32 GetXMPAccess(const TXMPPacket& packet);
QString GetXMPGroups(const TXMPPacket& packet);
QString GetXMPLinks(const TXMPPacket& packet);
// True when absent.
bool GetXMPInclude(const TXMPPacket& packet);
QString GetXMPPeople(const TXMPPacket& packet);
QString GetXMPLens(const TXMPPacket& packet);

// Property writers: into the XMP Basic schema, the property added when absent. The packet's errors
// (EExifError) pass to the caller.
void SetXMPAccess(TXMPPacket& packet, qint32 value);
void SetXMPGroups(TXMPPacket& packet, const QString& value);
void SetXMPLinks(TXMPPacket& packet, const QString& value);
void SetXMPInclude(TXMPPacket& packet, bool value);
void SetXMPPeople(TXMPPacket& packet, const QString& value);
// The properties changed: the next save writes the packet from them.
void MarkXMPChanged(TXMPPacket& packet);

// The people XML of the areas: a root "people" with one "person" per area in order, carrying "X", "Y",
// "Width", "Height", "ImageWidth", "ImageHeight", "Page", "PersonId" and "PersonName" when the area's
// person is found in the repository, and no attribute at all when it is not. Empty text for no areas.
// Errors are logged and give the empty text.
QString PersonAreasToXML(const TPersonAreaCollection& areas, IPeopleRepository& people);

// The face areas of the people XML: one area per "person" child of the root that carries "X", "Y",
// "Width", "Height", "ImageWidth", "ImageHeight" and "Page" (text that is no number reads 0). A
// document with a DTD is refused; a damaged one is logged and gives the areas read before the damage.
std::unique_ptr<TPersonAreaCollection> XMLToPersonAreas(const QString& xml);
