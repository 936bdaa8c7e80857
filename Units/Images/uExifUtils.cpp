/*
 * Moves metadata between photo files and collection records. On the reading side LoadExifFromFile
 * fills a TExifData, from which FillMediaItemFromExif completes a record, merging the keyword and
 * comment fields of several programs into one value each. On the writing side the XMP setters and
 * PersonAreasToXML prepare values in memory, and saving them is left to the caller. Getters and
 * setters share their property names, and the people XML is written and parsed with the same
 * element and attribute names. Most reading failures are logged and turned into an empty or zero
 * value instead of being raised.
 */
#include "uExifUtils.h"

#include "CmpUnit.h"
#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uDevicePaths.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uPeopleRepository.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uTranslate.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>

namespace {

const QString ExifScope = QStringLiteral("Exif");
const QString CantDecryptFileText = QStringLiteral("Can't decrypt file {0}!");

// These names form the stored format of the people XML: a changed name would make the areas in
// files already written unreadable.
const QString PeopleElement = QStringLiteral("people");
const QString PersonElement = QStringLiteral("person");
const QString PersonXAttribute = QStringLiteral("X");
const QString PersonYAttribute = QStringLiteral("Y");
const QString PersonWidthAttribute = QStringLiteral("Width");
const QString PersonHeightAttribute = QStringLiteral("Height");
const QString PersonImageWidthAttribute = QStringLiteral("ImageWidth");
const QString PersonImageHeightAttribute = QStringLiteral("ImageHeight");
const QString PersonPageAttribute = QStringLiteral("Page");
const QString PersonIdAttribute = QStringLiteral("PersonId");
const QString PersonNameAttribute = QStringLiteral("PersonName");

// The marker of a value read from the file but not taken into the collection.
constexpr qint32 NotTakenFactor = -10;

// The year of a date-time value.
int YearOf(TDateTime value) {
    return QDateTimeFromDateTime(value).date().year();
}

// Only a whole position counts: both coordinates there, neither marked missing.
bool SetPositionFromExif(TMediaItem& item, const TExifData& exif) {
    const TGPSCoordinate latitude = exif.GPSLatitude();
    const TGPSCoordinate longitude = exif.GPSLongitude();
    if (latitude.MissingOrInvalid() || longitude.MissingOrInvalid())
        return false;
    item.SetGeoLocation(GPSCoordinateToDegrees(latitude), GPSCoordinateToDegrees(longitude));
    return true;
}

bool ReadInfoFromExif() {
    return AppSettings().Exif().ReadInfoFromExif();
}

// The property's text, raising what the packet raises.
QString BasicPropertyText(const TXMPPacket& packet, const QString& name) {
    return packet.PropertyText(TXMPNamespace::XMPBasic, name).trimmed();
}

void LogPropertyError(const QString& name, const std::exception& e) {
    EventLog(QStringLiteral("XMP property \"%1\" could not be read: %2").arg(name, ExceptionMessage(e)));
}

qint32 NumberAttribute(const QXmlStreamAttributes& attributes, const QString& name) {
    bool ok = false;
    const qint32 value = attributes.value(name).toString().trimmed().toInt(&ok);
    // Text that is no number, or one too large for 32 bits, gives 0, so such an attribute does not
    // reject the whole area.
    return ok ? value : 0;
}

// An area for a "person" element that has all seven numbers; null otherwise.
std::unique_ptr<TPersonArea> AreaFromAttributes(const QXmlStreamAttributes& attributes) {
    static const std::array<const QString*, 7> required = {
        &PersonXAttribute,      &PersonYAttribute,          &PersonWidthAttribute,
        &PersonHeightAttribute, &PersonImageWidthAttribute, &PersonImageHeightAttribute,
        &PersonPageAttribute};
    // The person's id and name are not required; when absent they are read as empty strings.
    for (const QString* name : required)
        if (!attributes.hasAttribute(*name))
            return nullptr;
    auto area = std::make_unique<TPersonArea>();
    area->X = NumberAttribute(attributes, PersonXAttribute);
    area->Y = NumberAttribute(attributes, PersonYAttribute);
    area->Width = NumberAttribute(attributes, PersonWidthAttribute);
    area->Height = NumberAttribute(attributes, PersonHeightAttribute);
    area->FullWidth = NumberAttribute(attributes, PersonImageWidthAttribute);
    area->FullHeight = NumberAttribute(attributes, PersonImageHeightAttribute);
    area->Page = NumberAttribute(attributes, PersonPageAttribute);
    // Only the UniqID and the name come from the file. PersonID is not set here, so the person has
    // to be found through these.
    area->PersonUniqID = attributes.value(PersonIdAttribute).toString();
    area->PersonName = attributes.value(PersonNameAttribute).toString();
    return area;
}

} // namespace

bool LoadExifFromFile(TExifData& exif, const QString& fileName, bool raiseOnError) {
    // Cleared first, so that a device path or a failed load never leaves the values of an earlier
    // file behind. A device path returns false even when raiseOnError is set.
    exif.Clear();
    if (IsDevicePath(fileName))
        return false;
    try {
        if (IsEncryptedFile(fileName)) {
            QByteArray plain;
            QBuffer memory(&plain);
            memory.open(QIODevice::ReadWrite);
            if (!DecryptFileToMemory(fileName, SessionPasswords().FindForFile(fileName), memory)) {
                // Raised inside the try, this passes through the handler below, which clears exif
                // and raises it again. Without raiseOnError a failed decryption returns false and
                // adds no log line here.
                if (raiseOnError)
                    throw EExifError(FormatEx(TranslateText(CantDecryptFileText, ExifScope), {fileName}));
                return false;
            }
            return exif.LoadFromBytes(plain, fileName);
        }
        return exif.LoadFromFile(fileName);
    } catch (const std::exception& e) {
        exif.Clear();
        if (raiseOnError)
            throw;
        EventLogFileFailure(fileName, e);
        return false;
    }
}

TDateTime GetExifDateTime(const TExifData& exif) {
    const TDateTime original = exif.DateTimeOriginal();
    // The original date counts only from 1901 on; otherwise DateTime is returned as it is, without
    // that check.
    if (original > 0 && YearOf(original) > 1900)
        return original;
    return exif.DateTime();
}

// The mirrored orientations 4, 5 and 7 share the rotation of 3, 6 and 8, since a rotation cannot
// express mirroring. Going back through RotationToExifOrientation gives only 1, 3, 6 or 8:
// orientation 5 becomes rotation 1, and that becomes orientation 6.
qint32 ExifOrientationToRotation(qint32 orientation) {
    switch (orientation) {
    case 3:
    case 4:
        return 2;
    case 5:
    case 6:
        return 1;
    case 7:
    case 8:
        return 3;
    default: // 1, 2, 9, and what is no orientation
        return 0;
    }
}

qint32 ExifRatingToRating(const TExifData& exif) {
    if (exif.Empty())
        return 0;
    const qint32 rating = exif.UserRating();
    // A "rejected" -1 or an out-of-range 99 reads as unrated, by the same range RatingToExifRating
    // applies when writing.
    return rating >= 1 && rating <= 5 ? rating : 0;
}

double GPSCoordinateToDegrees(const TGPSCoordinate& coordinate) {
    // Minutes and seconds are fractions of a degree, and south and west are negative: 12 degrees
    // 30 minutes 36 seconds S is 12 + 0.5 + 0.01, so -12.51.
    const double degrees = coordinate.Degrees.Quotient() + coordinate.Minutes.Quotient() / 60.0 +
                           coordinate.Seconds.Quotient() / 3600.0;
    return coordinate.Reference == u'S' || coordinate.Reference == u'W' ? -degrees : degrees;
}

bool IsCameraPlaceholder(const QString& text) {
    static const QStringList placeholders = {QStringLiteral("OLYMPUS DIGITAL CAMERA"),
                                             QStringLiteral("SONY DSC"),
                                             QStringLiteral("DIGITAL CAMERA"),
                                             QStringLiteral("KODAK Digital Still Camera"),
                                             QStringLiteral("MINOLTA DIGITAL CAMERA"),
                                             QStringLiteral("SAMSUNG DIGITAL CAMERA"),
                                             QStringLiteral("Default")};
    const QString trimmed = text.trimmed();
    if (placeholders.contains(trimmed, Qt::CaseInsensitive))
        return true;
    // Other makers write their name before it ("KONICA MINOLTA DIGITAL CAMERA"): a name in capitals
    // of a few words, which a description typed by a person hardly is.
    static const QRegularExpression makerPlaceholder(
        QStringLiteral("^[A-Z0-9&.-]+( [A-Z0-9&.-]+){0,2} DIGITAL (STILL )?CAMERA$"),
        QRegularExpression::CaseInsensitiveOption);
    // The expression ignores case, so the maker's part is checked for capitals separately. "KONICA
    // MINOLTA DIGITAL CAMERA" is cut at 14 and its left part is all capitals, so it is a
    // placeholder; "Konica Minolta Digital Camera" matches the expression but fails the capitals
    // test.
    const qsizetype cut = trimmed.lastIndexOf(QStringLiteral(" DIGITAL "), -1, Qt::CaseInsensitive);
    return cut > 0 && trimmed.left(cut) == trimmed.left(cut).toUpper() &&
           makerPlaceholder.match(trimmed).hasMatch();
}

// The first spelling wins: adding "Sea" to a list that holds "sea" changes nothing. Existing
// entries keep their place, so the order of calls decides both spelling and order.
void AddKeywords(const QStringList& words, QStringList& list) {
    for (const QString& word : words)
        if (!list.contains(word, Qt::CaseInsensitive))
            list.append(word);
}

QStringList KeywordList(const QString& keywords) {
    // ';' parts keywords in the Windows field; within a keyword it would read differently per field, so
    // it parts them everywhere.
    QString text = keywords;
    QStringList words;
    // The replacement changes only the local copy. "New York;new sea" gives New, York and sea, the
    // second "new" being a case twin.
    SplitWords(text.replace(u';', u' '), words);
    QStringList once;
    AddKeywords(words, once);
    return once;
}

QStringList XPKeywordEntries(const QString& text) {
    // Only a text with ';' can hold phrases: "New York; sea" gives "New York" and "sea", while
    // "New York sea" gives three single words.
    if (!text.contains(u';'))
        return KeywordList(text);
    QStringList entries;
    for (const QString& part : text.split(u';')) {
        const QString entry = part.simplified();
        if (!entry.isEmpty() && !entries.contains(entry, Qt::CaseInsensitive))
            entries.append(entry);
    }
    return entries;
}

QString XPKeywordsText(const QStringList& entries) {
    QStringList kept;
    // Parts are joined by ';' alone, so an entry must not contain one itself; KeywordEntriesFor
    // drops such entries before they get here.
    for (const QString& entry : entries)
        if (const QString trimmed = entry.simplified(); !trimmed.isEmpty())
            kept.append(trimmed);
    return kept.join(u';');
}

namespace {

bool SameKeywords(const QStringList& words, const QStringList& recorded) {
    // Equal sizes and one-way containment are enough because both lists come from KeywordList and
    // hold no case twins. Order does not matter.
    if (words.size() != recorded.size())
        return false;
    return std::all_of(words.cbegin(), words.cend(),
                       [&](const QString& word) { return recorded.contains(word, Qt::CaseInsensitive); });
}

// The fields still holding the record's value give way when another field was edited.
template <class TField, class TSame>
QList<TField> EditedFields(const QList<TField>& fields, bool haveRecord, TSame&& same) {
    // With nothing recorded there is no telling old values from edited ones, so all the fields are
    // merged.
    if (!haveRecord)
        return fields;
    QList<TField> edited;
    bool stale = false;
    for (const TField& field : fields) {
        if (same(field))
            stale = true;
        else
            edited.append(field);
    }
    // Fields are left out only if some match the record and others differ. When all match, edited
    // is empty and the full list is returned; when none match, edited is the full list anyway.
    return stale && !edited.isEmpty() ? edited : fields;
}

} // namespace

QString MergedPhotoKeywords(const QList<QStringList>& fields, const QString& recorded) {
    QList<QStringList> words;
    // Empty fields are left out before the comparison, so a field without keywords does not count
    // as an edit that removed them.
    for (const QStringList& field : fields)
        if (QStringList list = KeywordList(field.join(u' ')); !list.isEmpty())
            words.append(list);
    const QStringList recordedWords = KeywordList(recorded);
    QStringList merged;
    // With "sea" recorded, fields "sea" and "sun" give only sun: the first is stale, so the word
    // another program removed does not return. With nothing recorded the same fields give sea and
    // sun.
    for (const QStringList& field :
         EditedFields(words, !recordedWords.isEmpty(),
                      [&](const QStringList& list) { return SameKeywords(list, recordedWords); }))
        AddKeywords(field, merged);
    QString text;
    JoinWords(merged, text);
    return text;
}

QString MergedPhotoComment(const QStringList& texts, const QString& recorded) {
    QStringList given;
    for (const QString& text : texts)
        if (const QString trimmed = text.trimmed(); !trimmed.isEmpty())
            given.append(trimmed);
    const QString record = recorded.trimmed();
    QStringList distinct;
    // Texts are compared exactly, case included, unlike keywords. With "Beach" recorded, the texts
    // "Beach", "Beach" and "Beach at dusk" leave just the last; with nothing recorded, "Beach" and
    // "Beach at dusk" are both kept, parted by a blank line.
    for (const QString& text :
         EditedFields(given, !record.isEmpty(), [&](const QString& text) { return text == record; }))
        if (!distinct.contains(text))
            distinct.append(text);
    return distinct.join(QStringLiteral("\n\n"));
}

QString ReadPhotoKeywords(const TExifData& exif, const QString& recorded) {
    // The order of the fields matters: where two of them spell a word differently, the spelling of
    // the earlier one is kept.
    return MergedPhotoKeywords({XPKeywordEntries(exif.XPKeywords()),
                                exif.PhotoTexts(TPhotoText::IptcKeywords),
                                exif.PhotoTexts(TPhotoText::XMPSubject)},
                               recorded);
}

QString ReadPhotoComment(const TExifData& exif, const QString& recorded) {
    QStringList texts = exif.CommentTexts();
    // Only the first entry of each field is used; value(0) gives an empty string when there is
    // none, which the merge drops.
    for (const TPhotoText field : {TPhotoText::IptcCaption, TPhotoText::XMPDescription})
        texts.append(exif.PhotoTexts(field).value(0));
    // Cameras fill ImageDescription with text of their own, which describes nothing; what a person
    // wrote there joins the others, as a write of the comment replaces it too.
    const QString description = exif.PhotoTexts(TPhotoText::ImageDescription).value(0);
    if (!IsCameraPlaceholder(description))
        texts.append(description);
    return MergedPhotoComment(texts, recorded);
}

bool CanUpdateFromExif(const TMediaItem& item) {
    if (IsDevicePath(item.FileName))
        return false;
    // A record with both a rating and a rotation counts as filled and is not read again, even if
    // its keywords or comment are empty.
    if (item.Rating > 0 && item.Rotation != 0)
        return false;
    return ReadInfoFromExif();
}

bool FillMediaItemFromExif(TMediaItem& item, const TExifData& exif, bool takeValues, bool readGroups) {
    if (!CanUpdateFromExif(item) || exif.Empty())
        return false;
    // With takeValues off, numbers are stored as negative markers: a rating of 4 becomes -40 and a
    // rotation of 1 becomes -10, while 0 stays 0. Texts, links, groups and the position do not use
    // the factor and are taken either way.
    const qint32 factor = takeValues ? 1 : NotTakenFactor;
    const TXMPPacket& packet = exif.XMPPacket();
    // Only an unset rating is filled, so a value the user gave stays. A marked value such as -40
    // is not above 0 and counts as unset too.
    if (item.Rating <= 0)
        item.Rating = ExifRatingToRating(exif) * factor;
    if (item.Rotation == 0 || item.Rotation == -1)
        item.Rotation = ExifOrientationToRotation(exif.Orientation()) * factor;
    if (item.KeyWords.isEmpty())
        item.KeyWords = ReadPhotoKeywords(exif);
    if (item.Comment.isEmpty())
        item.Comment = ReadPhotoComment(exif);
    // Unlike the other texts, groups are replaced even when the record has some, also by an empty
    // value, so readGroups decides alone.
    if (readGroups)
        item.Groups = GetXMPGroups(packet);
    if (item.Links.isEmpty())
        item.Links = GetXMPLinks(packet);
    if (item.Access == 0)
        item.Access = GetXMPAccess(packet) * factor;
    // A file can switch an included item off, never an excluded one on.
    if (item.Include)
        item.Include = GetXMPInclude(packet);
    // A whole position in the file replaces the record's; without one the record keeps its own,
    // and the result stays true.
    SetPositionFromExif(item, exif);
    return true;
}

bool UpdateImageRecordFromExif(TMediaItem& item, bool takeValues, bool readGroups) {
    if (!CanUpdateFromExif(item))
        return false;
    try {
        TExifData exif;
        // Raising is asked for so that a failure reaches the handlers below and is logged there,
        // in one place.
        LoadExifFromFile(exif, item.FileName, true);
        FillMediaItemFromExif(item, exif, takeValues, readGroups);
    } catch (const std::exception& e) {
        // A damaged or vanished file is an expected failure: one line, no stack.
        EventLogFileFailure(item.FileName, e);
    } catch (...) {
        EventLog(QStringLiteral("EXIF of %1 could not be read").arg(item.FileName));
    }
    // True means that reading was allowed and tried, not that the file could be read or that a
    // field changed.
    return true;
}

bool UpdateImageGeoInfoFromExif(TMediaItem& item, const TExifData& exif) {
    // CanUpdateFromExif is not asked here, so a record that already has a rating and a rotation
    // still gets its position.
    if (!ReadInfoFromExif() || exif.Empty())
        return false;
    SetPositionFromExif(item, exif);
    // True also when the file holds no whole position; the record's own then stays.
    return true;
}

bool UpdateFileGeoInfo(TMediaItem& item) {
    if (!ReadInfoFromExif())
        return false;
    try {
        TExifData exif;
        // A load that fails without raising leaves exif empty, which makes the next call return
        // false.
        LoadExifFromFile(exif, item.FileName, false);
        return UpdateImageGeoInfoFromExif(item, exif);
    } catch (const std::exception& e) {
        EventLogException(e);
    } catch (...) {
        EventLog(QStringLiteral("The position of %1 could not be read").arg(item.FileName));
    }
    return false;
}

QString ReadXMPString(const TXMPPacket& packet, TXMPNamespace schema, const QString& name) {
    try {
        return packet.PropertyText(schema, name);
    } catch (const std::exception& e) {
        LogPropertyError(name, e);
        // A caller cannot tell an unreadable property from a missing one: both come back empty,
        // and only the log shows the difference.
        return {};
    }
}

qint32 ReadXMPInteger(const TXMPPacket& packet, const QString& name) {
    try {
        const QString text = BasicPropertyText(packet, name);
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const qint32 value = text.toInt(&ok);
        // Raised to the handler just below, so that bad text is logged like a packet failure and
        // also gives 0.
        if (!ok)
            throw EExifError(QStringLiteral("\"%1\" is no integer").arg(text));
        return value;
    } catch (const std::exception& e) {
        LogPropertyError(name, e);
        return 0;
    }
}

bool ReadXMPBool(const TXMPPacket& packet, const QString& name, bool defaultValue) {
    try {
        const QString text = BasicPropertyText(packet, name);
        // The default stands only for a missing or blank property. Text that is neither True nor
        // False is logged and gives false, whatever defaultValue is.
        if (text.isEmpty())
            return defaultValue;
        if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
            return false;
        throw EExifError(QStringLiteral("\"%1\" is no Boolean").arg(text));
    } catch (const std::exception& e) {
        LogPropertyError(name, e);
        return false;
    }
}

qint32 GetXMPAccess(const TXMPPacket& packet) {
    return ReadXMPInteger(packet, XMPAccessProperty);
}

QString GetXMPGroups(const TXMPPacket& packet) {
    return ReadXMPString(packet, TXMPNamespace::XMPBasic, XMPGroupsProperty);
}

QString GetXMPLinks(const TXMPPacket& packet) {
    return ReadXMPString(packet, TXMPNamespace::XMPBasic, XMPLinksProperty);
}

bool GetXMPInclude(const TXMPPacket& packet) {
    // A file without the property counts as included, so only an explicit false, or a value that
    // cannot be read, excludes the picture.
    return ReadXMPBool(packet, XMPIncludeProperty, true);
}

QString GetXMPPeople(const TXMPPacket& packet) {
    return ReadXMPString(packet, TXMPNamespace::XMPBasic, XMPPeopleProperty);
}

QString GetXMPLens(const TXMPPacket& packet) {
    // The lens is looked up in the ExifAux namespace, while the other properties read here are in
    // XMPBasic.
    return ReadXMPString(packet, TXMPNamespace::ExifAux, XMPLensProperty);
}

// The setters change only the packet in memory. ExifPatch compares the values first, and the file
// changes when it saves.
void SetXMPAccess(TXMPPacket& packet, qint32 value) {
    packet.SetPropertyInteger(TXMPNamespace::XMPBasic, XMPAccessProperty, value);
}

void SetXMPGroups(TXMPPacket& packet, const QString& value) {
    packet.SetPropertyText(TXMPNamespace::XMPBasic, XMPGroupsProperty, value);
}

void SetXMPLinks(TXMPPacket& packet, const QString& value) {
    packet.SetPropertyText(TXMPNamespace::XMPBasic, XMPLinksProperty, value);
}

void SetXMPInclude(TXMPPacket& packet, bool value) {
    packet.SetPropertyBool(TXMPNamespace::XMPBasic, XMPIncludeProperty, value);
}

void SetXMPPeople(TXMPPacket& packet, const QString& value) {
    packet.SetPropertyText(TXMPNamespace::XMPBasic, XMPPeopleProperty, value);
}

void MarkXMPChanged(TXMPPacket& packet) {
    // ExifPatch calls this after ApplyChanges reports a difference and before it saves, whichever
    // field was changed.
    packet.MarkChanged();
}

QString PersonAreasToXML(const TPersonAreaCollection& areas, IPeopleRepository& people) {
    // No areas give an empty string rather than an empty document. GetXMPPeople also returns that
    // for a file without the property, so ApplyChanges sees no difference and leaves such a file
    // alone.
    if (areas.Count() == 0)
        return {};
    try {
        QString xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartDocument();
        writer.writeStartElement(PeopleElement);
        for (int i = 0; i < areas.Count(); ++i) {
            const TPersonArea& area = areas.Items(i);
            writer.writeStartElement(PersonElement);
            // A deleted person leaves an empty element: the area's place in the list stays.
            const std::unique_ptr<TPerson> person = people.GetPersonByID(area.PersonID, false);
            // The attributes are written only for a person who is found and is not new.
            // XMLToPersonAreas skips the empty element otherwise left, because its required
            // numbers are missing.
            if (person && !person->IsNew) {
                writer.writeAttribute(PersonXAttribute, QString::number(area.X));
                writer.writeAttribute(PersonYAttribute, QString::number(area.Y));
                writer.writeAttribute(PersonWidthAttribute, QString::number(area.Width));
                writer.writeAttribute(PersonHeightAttribute, QString::number(area.Height));
                writer.writeAttribute(PersonImageWidthAttribute, QString::number(area.FullWidth));
                writer.writeAttribute(PersonImageHeightAttribute, QString::number(area.FullHeight));
                writer.writeAttribute(PersonPageAttribute, QString::number(area.Page));
                // Id and name come from the person's record, so a renamed person is written with
                // the current name even if the area holds an older one.
                writer.writeAttribute(PersonIdAttribute, person->UniqID);
                writer.writeAttribute(PersonNameAttribute, person->Name);
            }
            writer.writeEndElement();
        }
        writer.writeEndElement();
        writer.writeEndDocument();
        return xml;
    } catch (const std::exception& e) {
        EventLogException(e);
        return {};
    }
}

std::unique_ptr<TPersonAreaCollection> XMLToPersonAreas(const QString& xml) {
    // The result is never null: empty, refused or damaged XML still gives a collection, possibly
    // an empty one.
    auto areas = std::make_unique<TPersonAreaCollection>();
    // A file without people holds no XML at all: nothing to parse, nothing to report.
    if (xml.trimmed().isEmpty())
        return areas;
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // Declarations could expand entities or reach outside files: such a document is not ours.
            EventLog(QStringLiteral("People XML with a document type definition refused"));
            areas->Clear();
            return areas;
        case QXmlStreamReader::StartElement:
            ++depth;
            // The root element is depth 1, so only its direct children are areas; a "person"
            // element nested deeper is ignored. The root's own name is not checked.
            if (depth == 2 && reader.qualifiedName() == PersonElement)
                if (std::unique_ptr<TPersonArea> area = AreaFromAttributes(reader.attributes()))
                    areas->Add(std::move(area));
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // The reader also counts as at its end after an error, which stops the loop. Areas completed
    // before the damaged place are kept and returned.
    if (reader.hasError())
        EventLogException(EExifError(QStringLiteral("People XML could not be read: %1 (line %2, column %3)")
                                         .arg(reader.errorString())
                                         .arg(reader.lineNumber())
                                         .arg(reader.columnNumber())));
    return areas;
}
