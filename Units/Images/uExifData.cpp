/*
 * Reads, edits and writes the EXIF, IPTC and XMP metadata of pictures through exiv2. A load clears
 * the object, tests the format and copies the library's containers, raw XMP packet, comment and
 * colour profile into it; readers decode single values from these copies, and edits change them in
 * memory. Saving puts the containers into a picture's bytes and reuses the raw packet as long as
 * no XMP change is flagged. Library exceptions leave loads and saves as EExifError, while the
 * value readers log them and return a default.
 */
#include "uExifData.h"

#include "uAtomicFile.h"
#include "uDateTime.h"
#include "uLogger.h"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// exiv2 0.27 hands its images out as std::auto_ptr, deprecated under C++20; this file is the only
// one that sees it.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

const char* const OrientationKey = "Exif.Image.Orientation";
const char* const RatingKey = "Exif.Image.Rating";
const char* const XPKeywordsKey = "Exif.Image.XPKeywords";
const char* const XPCommentKey = "Exif.Image.XPComment";
const char* const UserCommentKey = "Exif.Photo.UserComment";
const char* const DateTimeOriginalKey = "Exif.Photo.DateTimeOriginal";
const char* const DateTimeKey = "Exif.Image.DateTime";
const char* const SubSecTimeKey = "Exif.Photo.SubSecTime";
const char* const GPSLatitudeKey = "Exif.GPSInfo.GPSLatitude";
const char* const GPSLatitudeRefKey = "Exif.GPSInfo.GPSLatitudeRef";
const char* const GPSLongitudeKey = "Exif.GPSInfo.GPSLongitude";
const char* const GPSLongitudeRefKey = "Exif.GPSInfo.GPSLongitudeRef";
const char* const GPSAltitudeKey = "Exif.GPSInfo.GPSAltitude";
const char* const GPSAltitudeRefKey = "Exif.GPSInfo.GPSAltitudeRef";
const char* const RatingPercentKey = "Exif.Image.RatingPercent";
// The position's copies in the XMP EXIF schema.
const char* const XMPPositionKeys[] = {"Xmp.exif.GPSLatitude", "Xmp.exif.GPSLongitude",
                                       "Xmp.exif.GPSAltitude", "Xmp.exif.GPSAltitudeRef"};
const char* const ColorSpaceKey = "Exif.Photo.ColorSpace";
const char* const PixelXDimensionKey = "Exif.Photo.PixelXDimension";
const char* const PixelYDimensionKey = "Exif.Photo.PixelYDimension";
const QString XMPRatingName = QStringLiteral("Rating");
const char* const ImageDescriptionKey = "Exif.Image.ImageDescription";
const char* const IptcKeywordsKey = "Iptc.Application2.Keywords";
const char* const IptcCaptionKey = "Iptc.Application2.Caption";
const char* const IptcCharacterSetKey = "Iptc.Envelope.CharacterSet";
// ISO 2022 for UTF-8, as IPTC marks its text.
const char* const IptcUtf8Marker = "\x1B%G";
const QString XMPSubjectName = QStringLiteral("subject");
const QString XMPDescriptionName = QStringLiteral("description");

// The 8-byte character set prefixes of the user comment.
const std::string CommentAscii("ASCII\0\0\0", 8);
// The length of 8 is passed because these constants hold zeros: a string built from the bare
// literal would end at the first one, and the comparison with an 8-byte prefix would fail.
const std::string CommentUnicode("UNICODE\0", 8);
const std::string CommentJis("JIS\0\0\0\0\0", 8);
constexpr std::size_t CommentPrefixSize = 8;

// ---- library set-up ---------------------------------------------------------------------------

std::once_flag LibraryInitialised;
// Serialises the XMP toolkit's namespace registry, which several threads reach while they parse.
std::recursive_mutex XMPToolkitLock;

// The toolkit calls this with true before it touches its registry and with false afterwards. The
// mutex is recursive, so a thread that already holds it can enter again without blocking itself.
void LockXMPToolkit(void*, bool lock) {
    if (lock)
        XMPToolkitLock.lock();
    else
        XMPToolkitLock.unlock();
}

// ---- what the library says ------------------------------------------------------------------

// The library reports through one process-wide handler. What it says about a file it read anyway is
// its own chatter (debug level). While a call of ours runs, what it says on that thread is collected, so that
// an unreadable XMP packet can be told once per file and a failure can name the reason the library gave only
// in its log.
class TLibraryMessages {
public:
    TLibraryMessages();
    // What is left goes on to the enclosing collector, or to the log.
    ~TLibraryMessages();
    // The thread's pointer holds this object's address and the destructor passes its lines on, so
    // a copy would restore the outer collector twice and hand on the same lines twice.
    TLibraryMessages(const TLibraryMessages&) = delete;
    TLibraryMessages& operator=(const TLibraryMessages&) = delete;

    // Static because the library's handler is a plain function without an object; it finds the
    // collector through the thread's pointer.
    static void Add(const QString& line);
    // Takes out the lines about a packet the XMP toolkit could not parse.
    QStringList TakeXMPDecodeLines();
    // The reason for a failure whose exception says nothing: the last line said, taken out.
    QString TakeLastLine();
    // Leaves the list empty, so the destructor has none of these lines left to pass on.
    QStringList TakeAll() { return std::exchange(FLines, {}); }

private:
    QStringList FLines;
    // The collector that was current when this one was made, null for the outermost. Collectors
    // must end in the reverse order of their construction, as local variables do; otherwise
    // CurrentMessages would point at a dead object.
    TLibraryMessages* FOuter;
};

// One pointer a thread, so the lists need no lock and a message reaches the call that caused it,
// not a load running at the same time elsewhere.
thread_local TLibraryMessages* CurrentMessages = nullptr;

TLibraryMessages::TLibraryMessages() : FOuter(CurrentMessages) {
    CurrentMessages = this;
}

TLibraryMessages::~TLibraryMessages() {
    // Restored before the loop, so that anything said while lines are passed on goes to the
    // enclosing collector and not into the list being walked.
    CurrentMessages = FOuter;
    for (const QString& line : std::as_const(FLines)) {
        if (FOuter != nullptr)
            FOuter->FLines.append(line);
        else
            LibraryLog(line, QStringLiteral("EXIF: ") + line);
    }
}

void TLibraryMessages::Add(const QString& line) {
    if (CurrentMessages != nullptr)
        CurrentMessages->FLines.append(line);
    else
        LibraryLog(line, QStringLiteral("EXIF: ") + line);
}

// Recognises the lines by how exiv2 words their beginning, so it depends on the library's message
// texts. The prefix test works because LogLibraryMessage trims each line before it is collected.
bool IsXMPDecodeLine(const QString& line) {
    return line.startsWith(QLatin1String("XMP Toolkit error")) ||
           line.startsWith(QLatin1String("Failed to decode XMP"));
}

QStringList TLibraryMessages::TakeXMPDecodeLines() {
    QStringList taken;
    for (auto it = FLines.begin(); it != FLines.end();) {
        if (IsXMPDecodeLine(*it)) {
            taken.append(*it);
            // erase gives the position of the following line; the old iterator may not be used any
            // more.
            it = FLines.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

QString TLibraryMessages::TakeLastLine() {
    return FLines.isEmpty() ? QString() : FLines.takeLast();
}

// The level argument is ignored, so warnings and errors are collected alike. Trimming takes off
// the line break at the end, which lets lines be compared for equality and joined into one log
// line later.
void LogLibraryMessage(int, const char* message) {
    TLibraryMessages::Add(QString::fromUtf8(message).trimmed());
}

// Before the first parse on any thread: the XMP toolkit's own initialisation is not thread-safe.
void InitLibrary() {
    // Threads that arrive meanwhile wait until the set-up is done. The handler goes in first, so
    // what the toolkit says during its own initialisation already passes through it. A failed
    // initialisation is only logged and not tried again, since the call returns normally.
    std::call_once(LibraryInitialised, [] {
        Exiv2::LogMsg::setHandler(LogLibraryMessage);
        if (!Exiv2::XmpParser::initialize(LockXMPToolkit, nullptr))
            EventLog(QStringLiteral("EXIF: the XMP toolkit could not be initialised"));
    });
}

QString LibraryMessage(const std::exception& e) {
    return QString::fromUtf8(e.what()).trimmed();
}

// Some of the library's errors carry no text (an XMP packet it refuses); their reason is what it
// logged just before, else their code.
QString FailureReason(const std::exception& e, TLibraryMessages& messages) {
    QString reason = LibraryMessage(e);
    if (!reason.isEmpty())
        return reason;
    // Taken out and not just read: the line becomes part of the exception's text, and the
    // collector's destructor would otherwise log it a second time.
    reason = messages.TakeLastLine();
    if (!reason.isEmpty())
        return reason;
    // AnyError is the base of exiv2's error types, so the code can be asked without knowing which
    // of them was thrown.
    if (const auto* library = dynamic_cast<const Exiv2::AnyError*>(&e))
        return QStringLiteral("exiv2 error %1").arg(library->code());
    return QStringLiteral("an unexplained failure of the metadata library");
}

// Runs a call into the library; whatever it throws comes out as EExifError with a reason.
template <class TCall> auto Guarded(const QString& context, TCall&& call) -> decltype(call()) {
    // Declared outside the try block, so the collector still lives in the handlers below and can
    // supply the reason for an exception without text.
    TLibraryMessages messages;
    try {
        // Also serves calls without a result, because a function returning void may return a void
        // expression.
        return call();
    } catch (const EExifError&) {
        // An error of our own already says what failed; wrapping it again would put a second
        // context in front of its text.
        throw;
    } catch (const std::exception& e) {
        throw EExifError(context + QStringLiteral(": ") + FailureReason(e, messages));
    } catch (...) {
        const QString said = messages.TakeLastLine();
        throw EExifError(
            context + QStringLiteral(": ") +
            (said.isEmpty() ? QStringLiteral("an unexplained failure of the metadata library") : said));
    }
}

// For the value readers: a damaged value reads as the default and is logged, never raised.
template <class TResult, class TCall> TResult ReadOr(TResult fallback, const char* what, TCall&& call) {
    // EExifError is caught here too if it derives from std::exception, and by the last handler if
    // not, so a reader may use members that go through Guarded, as UserRating does. The caller
    // names TResult, and the call's result is converted to it.
    try {
        return call();
    } catch (const std::exception& e) {
        EventLog(QStringLiteral("EXIF: %1 could not be read: %2")
                     .arg(QString::fromLatin1(what), LibraryMessage(e)));
    } catch (...) {
        EventLog(QStringLiteral("EXIF: %1 could not be read").arg(QString::fromLatin1(what)));
    }
    return fallback;
}

// ---- EXIF values ------------------------------------------------------------------------------

const Exiv2::Exifdatum* FindTag(const Exiv2::ExifData& exif, const char* key) {
    // Finds the first tag of that key. ExifKey throws for a name it does not know, so callers run
    // inside ReadOr or Guarded. The pointer leads into the container and must not be used after a
    // tag is added or erased.
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found != exif.end() ? &*found : nullptr;
}

// Keeps rationals, floats and text out of the integer readers: toLong would turn a rational 3/2
// into 1, and the caller could not tell it from a real integer.
bool IsIntegerType(Exiv2::TypeId type) {
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        return true;
    default:
        return false;
    }
}

std::optional<qint32> FirstInteger(const Exiv2::Exifdatum* tag) {
    if (tag == nullptr || tag->count() < 1 || !IsIntegerType(tag->typeId()))
        return std::nullopt;
    // Only the first component counts. Where long has 64 bits, an unsigned 4294967295 is clamped
    // to 2147483647; the bare cast would make it -1.
    const long value = tag->toLong(0);
    return static_cast<qint32>(
        std::clamp<long>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// The value's bytes; integers of more than one byte come out little-endian.
std::string RawBytes(const Exiv2::Exifdatum& tag) {
    const long size = tag.size();
    if (size <= 0)
        return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // copy gets no buffer length and writes as much as size() announced, so the string must have
    // that length before the call. It is then cut to what was really written.
    const long written = tag.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
    bytes.resize(static_cast<std::size_t>(std::clamp<long>(written, 0, size)));
    return bytes;
}

// UTF-16 code units up to the first 0 unit; an odd last byte is dropped.
QString DecodeUtf16(const std::string& bytes, bool bigEndian) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() / 2));
    // The bytes 41 00 42 00 00 00 read as little-endian give "AB" and stop at the 0 unit. Testing
    // i + 1 rather than i keeps the pair inside the string, also for an empty one or an odd
    // length.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Through quint8 because char may be signed: 0xE9 would be extended to a negative number,
        // and its set high bits would spoil the other half of the unit.
        const auto first = static_cast<quint8>(bytes[i]);
        const auto second = static_cast<quint8>(bytes[i + 1]);
        const auto unit = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

// Up to the first 0 byte: UTF-8 when the bytes are valid UTF-8, else Latin-1.
QString DecodeEightBit(const std::string& bytes) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    const QByteArray data = QByteArray::fromStdString(text);
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call. So C3 A9 gives "é" as UTF-8, while a lone E9 is an error and gives "é" as
    // Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(data);
    return utf8.hasError() ? QString::fromLatin1(data) : decoded;
}

QString DecodeJis(const std::string& bytes) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    QStringDecoder decoder("Shift_JIS");
    // A decoder asked for by name exists only where Qt supports that encoding. Without it, and for
    // bytes it cannot decode, the text is read as UTF-8 or Latin-1, so some text comes out in
    // either case.
    if (!decoder.isValid())
        return DecodeEightBit(text);
    const QString decoded = decoder(QByteArray::fromStdString(text));
    return decoder.hasError() ? DecodeEightBit(text) : decoded;
}

QString TrimEnd(QString text) {
    qsizetype end = text.size();
    // The 0 character is tested separately because it is not white space. Padding of mixed spaces
    // and zeros goes as a whole; blanks at the start stay.
    while (end > 0 && (text.at(end - 1).isSpace() || text.at(end - 1).isNull()))
        --end;
    text.truncate(end);
    return text;
}

QString DecodeUserComment(const Exiv2::Exifdatum& tag) {
    const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&tag.value());
    // A value of exiv2's comment type gives its stored bytes with the 8-byte prefix still in
    // front. A tag stored with another type is taken as raw bytes; its text order is then not
    // known and counts as little-endian unless a mark says otherwise.
    const std::string bytes = comment != nullptr ? comment->value_ : RawBytes(tag);
    // Shorter than the prefix means there is no text. The test also guards the substr below, which
    // throws for a start beyond the end.
    if (bytes.size() < CommentPrefixSize)
        return {};
    const std::string prefix = bytes.substr(0, CommentPrefixSize);
    const std::string body = bytes.substr(CommentPrefixSize);
    if (prefix == CommentUnicode) {
        // The mark itself is skipped and overrides the order of the block: FE FF 00 41 gives "A",
        // and so does FF FE 41 00.
        if (body.size() >= 2 && quint8(body[0]) == 0xFE && quint8(body[1]) == 0xFF)
            return DecodeUtf16(body.substr(2), true);
        if (body.size() >= 2 && quint8(body[0]) == 0xFF && quint8(body[1]) == 0xFE)
            return DecodeUtf16(body.substr(2), false);
        // Without a byte-order mark the comment is in the byte order of its EXIF block.
        const bool bigEndian = comment != nullptr && comment->byteOrder_ == Exiv2::bigEndian;
        return DecodeUtf16(body, bigEndian);
    }
    if (prefix == CommentJis)
        return DecodeJis(body);
    // ASCII, undefined (zeros) and unknown prefixes.
    return DecodeEightBit(body);
}

// Digits separated by one other character each: "2024:05:01 13:45:10", "2024-05-01T13:45".
// 0 for a blank, partial or impossible date.
TDateTime ParseExifDateTime(const std::string& text, double subSeconds) {
    // Fields that are missing after the day stay 0: "2024:05:01 13:45:10" fills all six, while
    // "2024-05-01T13:45" leaves the seconds at 0. Both give a date, since only year, month and day
    // are required.
    int numbers[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    while (i < text.size() && count < 6) {
        std::size_t digits = 0;
        int value = 0;
        // Reads at most five digits, one more than allowed: the fifth shows that the run is too
        // long, and the limit keeps the value far from overflowing.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 5) {
            value = value * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }
        // The first number must be a year of four digits, so "05:01:2024" ends here with nothing
        // read. A break at a later field keeps the numbers before it: "2024:05:01 xx" still gives
        // that day at midnight.
        if (digits == 0 || digits > 4 || (count == 0 && digits != 4))
            break;
        numbers[count++] = value;
        if (i >= text.size() || text[i] == '\0')
            break;
        ++i; // the separator
    }
    // A template of blanks and colons fails at its first field and ends here with a count of 0.
    if (count < 3)
        return 0.0;
    const QDate date(numbers[0], numbers[1], numbers[2]);
    const QTime time(numbers[3], numbers[4], numbers[5]);
    // "0000:00:00 00:00:00" has all six numbers and passes the count, but month 0 is no valid
    // date. An hour of 24 likewise makes the whole value 0, not only its time.
    if (!date.isValid() || !time.isValid())
        return 0.0;
    return EncodeDateTimeValue(date, time.msecsSinceStartOfDay() + subSeconds * 1000.0);
}

// "123" is 0.123 s; anything after the leading digits is ignored.
double ParseSubSeconds(const std::string& text) {
    // Each digit is worth a tenth of the one before: "123" adds 0.1, 0.02 and 0.003, and "05"
    // gives 0.05 because a leading zero counts as a place. After nine digits the rest would be
    // below a nanosecond and is left out.
    double fraction = 0.0;
    double scale = 0.1;
    for (std::size_t i = 0; i < text.size() && i < 9 && text[i] >= '0' && text[i] <= '9'; ++i) {
        fraction += (text[i] - '0') * scale;
        scale /= 10.0;
    }
    return fraction;
}

// Instantiated for signed and unsigned rationals, since exiv2 keeps them in unrelated value
// classes. With another type or fewer than three parts it returns false before it writes to
// `parts`; parts after the third are ignored.
template <class TRationalValue> bool ReadRationals(const Exiv2::Value& value, TExifRational (&parts)[3]) {
    const auto* rationals = dynamic_cast<const TRationalValue*>(&value);
    if (rationals == nullptr || rationals->value_.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        parts[i].Numerator = rationals->value_[static_cast<std::size_t>(i)].first;
        parts[i].Denominator = rationals->value_[static_cast<std::size_t>(i)].second;
    }
    return true;
}

TGPSCoordinate ReadCoordinate(const Exiv2::ExifData& exif, const char* key, const char* referenceKey,
                              char positive, char negative) {
    TGPSCoordinate coordinate;
    const Exiv2::Exifdatum* tag = FindTag(exif, key);
    if (tag == nullptr)
        return coordinate;
    // Set before the value is looked at, so a tag of a wrong type or with too few parts is
    // reported as present but not valid, which callers can tell from a missing position.
    coordinate.Present = true;
    TExifRational parts[3];
    if (ReadRationals<Exiv2::URationalValue>(tag->value(), parts) ||
        ReadRationals<Exiv2::RationalValue>(tag->value(), parts)) {
        coordinate.Degrees = parts[0];
        coordinate.Minutes = parts[1];
        coordinate.Seconds = parts[2];
        // One denominator of 0 makes the coordinate invalid, for example 48/1, 51/1, 0/0. The
        // parts are kept as read all the same.
        coordinate.Valid = std::all_of(std::begin(parts), std::end(parts),
                                       [](const TExifRational& part) { return part.Denominator != 0; });
    }
    if (const Exiv2::Exifdatum* reference = FindTag(exif, referenceKey)) {
        const std::string text = reference->toString();
        // Leading blanks are skipped, and only one of the two letters for this axis is taken over.
        // Anything else leaves Reference as it was constructed, without touching Valid.
        const std::size_t letter = text.find_first_not_of(' ');
        if (letter != std::string::npos && (text[letter] == positive || text[letter] == negative))
            coordinate.Reference = static_cast<char16_t>(text[letter]);
    }
    return coordinate;
}

// ---- XMP --------------------------------------------------------------------------------------

std::string XMPKey(TXMPNamespace schema, const QString& name) {
    const char* prefix = "xmp";
    switch (schema) {
    case TXMPNamespace::XMPBasic:
        prefix = "xmp";
        break;
    case TXMPNamespace::ExifAux:
        prefix = "aux";
        break;
    case TXMPNamespace::Photoshop:
        prefix = "photoshop";
        break;
    case TXMPNamespace::DublinCore:
        prefix = "dc";
        break;
    }
    return std::string("Xmp.") + prefix + "." + name.toStdString();
}

const Exiv2::Xmpdatum* FindProperty(const Exiv2::XmpData& xmp, TXMPNamespace schema, const QString& name) {
    // Compared as text: a name the toolkit would not accept as a key is simply not there.
    const std::string key = XMPKey(schema, name);
    const auto found = std::find_if(xmp.begin(), xmp.end(),
                                    [&](const Exiv2::Xmpdatum& property) { return property.key() == key; });
    return found != xmp.end() ? &*found : nullptr;
}

QString PropertyValueText(const Exiv2::Xmpdatum& property) {
    const Exiv2::Value& value = property.value();
    if (const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&value))
        return QString::fromStdString(text->value_);
    if (const auto* alternatives = dynamic_cast<const Exiv2::LangAltValue*>(&value)) {
        if (alternatives->value_.empty())
            return {};
        // The default language wins; without it the first entry in the map's order is taken. The
        // test for an empty map above is needed, because begin() of an empty one must not be read.
        const auto standard = alternatives->value_.find("x-default");
        return QString::fromStdString(
            standard != alternatives->value_.end() ? standard->second : alternatives->value_.begin()->second);
    }
    return QString::fromStdString(value.toString());
}

// ---- an XMP packet the toolkit refuses -----------------------------------------------------------

const QString RDFNamespace = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString XMLNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

bool IsRDF(const QDomElement& element, const char* name) {
    return element.namespaceURI() == RDFNamespace && element.localName() == QLatin1String(name);
}

// Names are compared by namespace address, not by prefix, so one property written under two
// prefixes counts as repeated. No XML name contains a space, so the joined text cannot mean two
// different pairs.
QString PropertyName(const QString& namespaceURI, const QString& localName) {
    return namespaceURI + u' ' + localName;
}

// Declared ahead because it and CleanValue call each other while they go down into nested values.
bool DropRepeated(QDomElement node, QSet<QString>& seen);

// The fields of a structure and the items of an array have their own names.
bool CleanValue(const QDomElement& property) {
    // With this attribute the property's children are themselves the fields of a structure. Each
    // structure gets a fresh set, so a field may have the same name as one in another structure or
    // as an outer property.
    if (property.attributeNS(RDFNamespace, QStringLiteral("parseType")) == QLatin1String("Resource")) {
        QSet<QString> fields;
        return DropRepeated(property, fields);
    }
    bool removed = false;
    for (QDomElement child = property.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (IsRDF(child, "Description")) {
            QSet<QString> fields;
            removed |= DropRepeated(child, fields);
        } else if (IsRDF(child, "Bag") || IsRDF(child, "Seq") || IsRDF(child, "Alt")) {
            // The items of an array share one element name, so DropRepeated must not see them as
            // siblings: it would keep the first item and delete the rest. Only what is inside each
            // item is cleaned.
            for (QDomElement item = child.firstChildElement(); !item.isNull();
                 item = item.nextSiblingElement())
                removed |= CleanValue(item);
        }
    }
    return removed;
}

// Properties of a node, as attributes or elements, after the first of their name go.
bool DropRepeated(QDomElement node, QSet<QString>& seen) {
    bool removed = false;
    // Removal waits until the loop is over, because taking an attribute out while counting through
    // the map would shift the rest and skip one.
    std::vector<QDomAttr> repeatedAttributes;
    const QDomNamedNodeMap attributes = node.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        const QString space = attribute.namespaceURI();
        // Attributes without a namespace and those of RDF and XML, such as rdf:about or xml:lang,
        // describe the node and are no properties. They neither count as seen nor get removed.
        if (space.isEmpty() || space == RDFNamespace || space == XMLNamespace)
            continue;
        const QString name = PropertyName(space, attribute.localName());
        if (seen.contains(name))
            repeatedAttributes.push_back(attribute);
        else
            seen.insert(name);
    }
    for (QDomAttr& attribute : repeatedAttributes)
        node.removeAttributeNode(attribute);
    removed = !repeatedAttributes.empty();
    // Attributes were entered into `seen` first, so a property given both ways keeps its
    // attribute: with xmp:Rating="3" on the node, a child element xmp:Rating holding 4 is removed.
    for (QDomElement child = node.firstChildElement(); !child.isNull();) {
        // Fetched before the child may be removed, since a removed element has no next sibling and
        // the walk would end early.
        const QDomElement next = child.nextSiblingElement();
        const QString name = PropertyName(child.namespaceURI(), child.localName());
        if (seen.contains(name)) {
            node.removeChild(child);
            removed = true;
        } else {
            seen.insert(name);
            // Only a property that stays is searched for repeats inside its own value.
            removed |= CleanValue(child);
        }
        child = next;
    }
    return removed;
}

// Photo tools write packets that repeat a property; the toolkit refuses such a packet whole. The packet
// with only the first of each repeated property, or "" when it is no XML or repeats nothing.
std::string WithoutRepeatedProperties(const std::string& packet) {
    QDomDocument document;
    // The second argument turns on namespace processing. Without it namespaceURI() and localName()
    // would be empty and no element would be recognised as RDF.
    if (!document.setContent(QByteArray::fromStdString(packet), true))
        return {};
    bool removed = false;
    const QDomNodeList graphs = document.elementsByTagNameNS(RDFNamespace, QStringLiteral("RDF"));
    for (int i = 0; i < graphs.count(); ++i) {
        // The toolkit merges the descriptions of one graph: a name is repeated across them too.
        QSet<QString> seen;
        const QDomElement graph = graphs.item(i).toElement();
        for (QDomElement node = graph.firstChildElement(); !node.isNull(); node = node.nextSiblingElement())
            if (IsRDF(node, "Description"))
                removed |= DropRepeated(node, seen);
    }
    // An indent of -1 adds no white space, so the text inside the properties is not changed by the
    // rewriting. An empty result tells TakeMetadata that a second parse would only meet the same
    // packet again.
    return removed ? document.toByteArray(-1).toStdString() : std::string();
}

// Parsed quietly: the packet's trouble is told once, by the caller.
bool DecodeQuietly(Exiv2::XmpData& properties, const std::string& packet) {
    TLibraryMessages messages;
    try {
        // decode returns 0 for success. On failure `properties` may be partly filled, so the
        // caller must use it only when this function returned true. Lines that are not about the
        // refused packet still reach the enclosing collector.
        const bool decoded = Exiv2::XmpParser::decode(properties, packet) == 0;
        messages.TakeXMPDecodeLines();
        return decoded;
    } catch (const std::exception&) {
        messages.TakeXMPDecodeLines();
        return false;
    }
}

// True the first time in this session; a file read again and again tells its trouble once.
bool FirstReport(const QString& key) {
    // Shared by all threads under the lock. Two kinds of key go in: a source with the hash of its
    // packet for refused packets, and a source with nothing after the line break for general
    // remarks, so one report does not suppress the other.
    static std::mutex lock;
    static QSet<QString> reported;
    const std::lock_guard<std::mutex> guard(lock);
    if (reported.contains(key))
        return false;
    reported.insert(key);
    return true;
}

void ReportUnreadableXMP(const QString& source, const std::string& packet, const QString& reason,
                         bool rebuilt) {
    // The packet's hash is part of the key, so a file whose packet has changed since is reported
    // again, while the same packet read repeatedly is not.
    if (!FirstReport(source + u'\n' + QString::number(qHash(QByteArray::fromStdString(packet)))))
        return;
    EventLog(
        QStringLiteral("EXIF: the XMP packet of %1 cannot be read (%2); it is kept as it is%3")
            .arg(source, reason,
                 rebuilt ? QStringLiteral(", its properties taken without the repeated ones") : QString()));
}

// The toolkit's own words about a refused packet; its summary line only when it said nothing else.
QString DecodeFailureReason(const QStringList& lines) {
    // A line the toolkit repeats is listed once. The result may be empty only when `lines` is
    // empty; TakeMetadata does not call it then, so XMPReadError is set after each refusal.
    QStringList toolkit;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("XMP Toolkit error")) && !toolkit.contains(line))
            toolkit.append(line);
    if (!toolkit.isEmpty())
        return toolkit.join(QStringLiteral("; "));
    return lines.isEmpty() ? QString() : lines.first();
}

// ---- loading ----------------------------------------------------------------------------------

struct TLoadedMetadata {
    // References into the object being loaded, so TakeMetadata fills it directly and this bundle
    // must not outlive it. An exception on the way leaves the object half filled, which the load
    // methods answer with Clear().
    Exiv2::ExifData& Exif;
    Exiv2::IptcData& Iptc;
    Exiv2::XmpData& Xmp;
    std::string& Packet;
    std::string& Comment;
    QByteArray& Profile;
    QString& XMPReadError;
};

// Reads the image's metadata into `loaded`. A packet the toolkit refused is told once per file, and
// its properties come from the packet without its repeated properties when that parses.
void TakeMetadata(Exiv2::Image& image, const TLoadedMetadata& loaded, const QString& source);

// The format tests of exiv2 throw on some plain files: that is no format we know either.
template <class TGetType> bool IsKnownFormat(TGetType&& getType) {
    // Other exceptions, such as one for lack of memory, pass through and are turned into
    // EExifError by Guarded.
    try {
        return getType() != Exiv2::ImageType::none;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

// A damaged colour profile costs only itself: in a JPEG exiv2 raises it after EXIF and XMP are read, and
// what another format read before it stays.
void ReadMetadata(Exiv2::Image& image) {
    try {
        image.readMetadata();
    } catch (const Exiv2::AnyError& e) {
        if (e.code() != Exiv2::kerInvalidIccProfile)
            throw;
        // Added to the collector of the calling function, so it appears among the file's remarks
        // and not as a separate log line.
        TLibraryMessages::Add(QStringLiteral("the embedded colour profile is left out: ") +
                              LibraryMessage(e));
        // Leaves no damaged profile behind for TakeMetadata to copy or for a later writeMetadata
        // to put back into the picture.
        image.clearIccProfile();
    }
}

// Repeats are dropped before counting: five different remarks give the first three and "(and 2
// more remarks of the metadata library)", while one remark said fifty times gives just itself.
QString RemarksLine(const QString& source, const QStringList& remarks) {
    constexpr qsizetype Shown = 3;
    QStringList distinct;
    for (const QString& remark : remarks)
        if (!distinct.contains(remark))
            distinct.append(remark);
    QString line =
        QStringLiteral("EXIF: %1: %2").arg(source, distinct.mid(0, Shown).join(QStringLiteral("; ")));
    if (distinct.size() > Shown)
        line += QStringLiteral(" (and %1 more remarks of the metadata library)").arg(distinct.size() - Shown);
    return line;
}

void TakeMetadata(Exiv2::Image& image, const TLoadedMetadata& loaded, const QString& source) {
    // Must exist before the read, since the library tells of a refused packet only through its log
    // and not by an exception.
    TLibraryMessages messages;
    ReadMetadata(image);
    // Copied, because the image and its containers end with the load while the object lives on.
    loaded.Exif = image.exifData();
    loaded.Iptc = image.iptcData();
    loaded.Xmp = image.xmpData();
    loaded.Packet = image.xmpPacket();
    loaded.Comment = image.comment();
    const Exiv2::DataBuf* icc = image.iccProfile();
    if (icc != nullptr && icc->pData_ != nullptr && icc->size_ > 0)
        loaded.Profile = QByteArray(reinterpret_cast<const char*>(icc->pData_), icc->size_);
    // Taken out before the general remarks are collected, so that the refusal is not logged twice,
    // once in the remarks line and once in its own report.
    const QStringList refused = messages.TakeXMPDecodeLines();
    // The library's other remarks on the file's metadata (one per odd tag, often dozens): one line for the
    // file, once a session, with the first of them.
    if (const QStringList remarks = messages.TakeAll(); !remarks.isEmpty() && FirstReport(source + u'\n'))
        EventLog(RemarksLine(source, remarks));
    // The repair is tried only when the toolkit complained, there is a packet to repair and no
    // property came out of it. Properties the library did read are not replaced.
    if (refused.isEmpty() || loaded.Packet.empty() || !loaded.Xmp.empty())
        return;
    // Stays set even when the repair below succeeds: the file still holds the refused packet.
    // SaveToBytes therefore also asks whether there are properties.
    loaded.XMPReadError = DecodeFailureReason(refused);
    const std::string repaired = WithoutRepeatedProperties(loaded.Packet);
    Exiv2::XmpData properties;
    const bool rebuilt = !repaired.empty() && DecodeQuietly(properties, repaired);
    if (rebuilt)
        loaded.Xmp = properties;
    ReportUnreadableXMP(source, loaded.Packet, loaded.XMPReadError, rebuilt);
}

// ---- writing ----------------------------------------------------------------------------------

// Larger files are no photo the library could hold in memory anyway.
constexpr qint64 MaxPictureFileSize = std::numeric_limits<qint32>::max();

// The picture with the given metadata in place of its own; its colour profile and comment stay.
QByteArray WriteMetadataInto(const QByteArray& picture, const Exiv2::ExifData& exif,
                             const Exiv2::IptcData& iptc, const Exiv2::XmpData& xmp,
                             const std::string& packet, bool xmpChanged) {
    InitLibrary();
    if (picture.isEmpty())
        throw EExifError(QStringLiteral("empty picture"));
    const auto* data = reinterpret_cast<const Exiv2::byte*>(picture.constData());
    const auto size = static_cast<long>(picture.size());
    if (!IsKnownFormat([&] { return Exiv2::ImageFactory::getType(data, size); }))
        throw EExifError(QStringLiteral("not a picture format that holds metadata"));
    // The test above comes first because opening unknown data throws, while here it should fail
    // with a message that says what is wrong.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, size);
    if (image.get() == nullptr)
        throw EExifError(QStringLiteral("not a picture format that holds metadata"));
    {
        TLibraryMessages messages;
        // The picture's own metadata is read although most of it is replaced: what is not set
        // below, its comment and its colour profile, has to be in the image for writeMetadata to
        // write it back.
        ReadMetadata(*image);
        // The picture's own packet is replaced below; a packet refused was told when it was read.
        messages.TakeXMPDecodeLines();
    }
    image->setExifData(exif);
    image->setIptcData(iptc);
    // Unchanged properties keep their packet byte for byte, also one the toolkit cannot parse.
    if (xmpChanged) {
        // From here exiv2 builds a new packet out of the properties when it writes, so formatting
        // and unknown parts of the old packet are not carried over.
        image->setXmpData(xmp);
    } else {
        // Without the flag exiv2 would encode a packet from its own properties and overwrite the
        // text. The flag is set first because xmpPacket() may itself encode the properties while
        // it is off.
        image->writeXmpFromPacket(true);
        image->xmpPacket() = packet;
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // The result lies in the image's memory stream, which must be opened again to be read from its
    // start.
    if (io.open() != 0)
        throw EExifError(QStringLiteral("the written picture cannot be read back"));
    const long written = static_cast<long>(io.size());
    Exiv2::DataBuf result = io.read(written);
    io.close();
    // A short read would otherwise be returned as a cut-off picture, which SaveToFile would then
    // put in place of the original.
    if (written <= 0 || result.size_ != written)
        throw EExifError(QStringLiteral("the written picture cannot be read back"));
    // A deep copy, since the library's buffer is freed on return.
    return QByteArray(reinterpret_cast<const char*>(result.pData_), static_cast<qsizetype>(result.size_));
}

// ---- editing ----------------------------------------------------------------------------------

void EraseTag(Exiv2::ExifData& exif, const char* key) {
    const Exiv2::ExifKey exifKey(key);
    // Searches anew after each erase, because erasing makes the iterator invalid and a damaged or
    // merged block can hold the same key more than once.
    for (auto found = exif.findKey(exifKey); found != exif.end(); found = exif.findKey(exifKey))
        exif.erase(found);
}

// UTF-16LE with its terminator as bytes, as the Windows tags hold text; empty text removes the tag.
void SetUtf16Tag(Exiv2::ExifData& exif, const char* key, const QString& text) {
    EraseTag(exif, key);
    if (text.isEmpty())
        return;
    std::vector<Exiv2::byte> bytes;
    // Two bytes for each unit and two for the terminator: "A" becomes 41 00 00 00. DecodeUtf16
    // with bigEndian false reads this back.
    bytes.reserve(static_cast<std::size_t>(text.size() + 1) * 2);
    for (const QChar c : text + QChar(0)) {
        bytes.push_back(static_cast<Exiv2::byte>(c.unicode() & 0xFF));
        bytes.push_back(static_cast<Exiv2::byte>(c.unicode() >> 8));
    }
    // Raw data of the byte type, since the bytes are already in their final order; a 16-bit type
    // would be swapped when the file is big-endian.
    Exiv2::DataValue value(Exiv2::unsignedByte);
    value.read(bytes.data(), static_cast<long>(bytes.size()), Exiv2::littleEndian);
    exif.add(Exiv2::ExifKey(key), &value);
}

void WriteCoordinate(Exiv2::ExifData& exif, const char* key, const char* referenceKey,
                     const TGPSCoordinate& coordinate, char positive, char negative) {
    const TExifRational parts[3] = {coordinate.Degrees, coordinate.Minutes, coordinate.Seconds};
    Exiv2::URationalValue value;
    for (const TExifRational& part : parts) {
        // The parts are held signed and wide, the tag is unsigned with 32 bits: -1/1 is refused,
        // 4294967295/1 still fits. Without the test the casts below would wrap silently. A
        // denominator of 0 is written as it is.
        if (part.Numerator < 0 || part.Denominator < 0 ||
            part.Numerator > std::numeric_limits<std::uint32_t>::max() ||
            part.Denominator > std::numeric_limits<std::uint32_t>::max())
            throw EExifError(
                QStringLiteral("%1/%2 is no unsigned rational").arg(part.Numerator).arg(part.Denominator));
        value.value_.emplace_back(static_cast<std::uint32_t>(part.Numerator),
                                  static_cast<std::uint32_t>(part.Denominator));
    }
    const char16_t reference = coordinate.Reference;
    // 0 means no reference and is allowed; the reference tag is then removed and not written
    // again.
    if (reference != 0 && reference != char16_t(positive) && reference != char16_t(negative))
        throw EExifError(
            QStringLiteral("%1 is no reference of %2").arg(QChar(reference), QString::fromLatin1(key)));
    // Erased only after both checks, so a refused coordinate throws with the old position still
    // complete.
    EraseTag(exif, key);
    EraseTag(exif, referenceKey);
    exif.add(Exiv2::ExifKey(key), &value);
    if (reference != 0)
        exif[referenceKey] = std::string(1, static_cast<char>(reference));
}

// ---- texts of other photo programs ----------------------------------------------------------

QStringList NonBlank(const QStringList& entries) {
    // Entries are trimmed as well as filtered; their order and any duplicates stay.
    QStringList kept;
    for (const QString& entry : entries) {
        const QString text = entry.trimmed();
        if (!text.isEmpty())
            kept.append(text);
    }
    return kept;
}

QStringList IptcTexts(const Exiv2::IptcData& iptc, const char* key) {
    // The key is put through IptcKey so that it is compared in the library's own spelling. IPTC
    // stores a list as repeated datasets, one for each keyword, hence the walk over all of them.
    const std::string wanted = Exiv2::IptcKey(key).key();
    QStringList texts;
    for (const Exiv2::Iptcdatum& dataset : iptc)
        if (dataset.key() == wanted)
            texts.append(DecodeEightBit(dataset.toString()));
    return NonBlank(texts);
}

void SetIptcTexts(Exiv2::IptcData& iptc, const char* key, const QStringList& entries) {
    const Exiv2::IptcKey iptcKey(key);
    // Every old dataset of this key goes first, so the new entries replace the list and an empty
    // list removes it.
    for (auto it = iptc.begin(); it != iptc.end();)
        it = it->key() == iptcKey.key() ? iptc.erase(it) : it + 1;
    bool ascii = true;
    for (const QString& entry : entries) {
        const QByteArray bytes = entry.toUtf8();
        // UTF-8 is as long as the UTF-16 text only if each character is ASCII: "é" takes 2 bytes
        // for 1 unit, a character outside the basic plane 4 bytes for 2. The marker is written
        // only when an entry needs it.
        ascii = ascii && bytes.size() == entry.size();
        Exiv2::StringValue value(bytes.toStdString());
        iptc.add(iptcKey, &value);
    }
    if (!ascii)
        iptc[IptcCharacterSetKey] = std::string(IptcUtf8Marker);
}

QStringList XMPTexts(const Exiv2::XmpData& xmp, const QString& name) {
    const Exiv2::Xmpdatum* property = FindProperty(xmp, TXMPNamespace::DublinCore, name);
    if (property == nullptr)
        return {};
    // Bags, sequences and plain alternatives give one text for each item. Any other kind, a
    // language alternative included, gives the single text PropertyValueText chooses.
    if (const auto* array = dynamic_cast<const Exiv2::XmpArrayValue*>(&property->value())) {
        QStringList texts;
        for (std::size_t i = 0; i < static_cast<std::size_t>(array->count()); ++i)
            texts.append(QString::fromStdString(array->toString(static_cast<long>(i))));
        return NonBlank(texts);
    }
    return NonBlank({PropertyValueText(*property)});
}

// Returns whether the packet changed.
bool EraseProperty(Exiv2::XmpData& xmp, const std::string& key) {
    // Tells the caller whether something went, so that the packet is flagged as changed only for a
    // real removal.
    bool erased = false;
    for (auto it = xmp.begin(); it != xmp.end();) {
        if (it->key() == key) {
            it = xmp.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

} // namespace

// ---- TXMPPacket -------------------------------------------------------------------------------

struct TXMPPacket::TData {
    Exiv2::XmpData Properties;
    // Decides in WriteMetadataInto between encoding the properties anew and writing the original
    // packet back. Code that edits Properties directly must set it, or the edit is lost when
    // saving.
    bool Changed = false;
};

TXMPPacket::TXMPPacket() : FData(std::make_unique<TData>()) {}

TXMPPacket::~TXMPPacket() = default;

bool TXMPPacket::Empty() const {
    return FData->Properties.empty();
}

bool TXMPPacket::HasProperty(TXMPNamespace schema, const QString& name) const {
    return Guarded(QStringLiteral("XMP property %1").arg(name),
                   [&] { return FindProperty(FData->Properties, schema, name) != nullptr; });
}

QString TXMPPacket::PropertyText(TXMPNamespace schema, const QString& name) const {
    return Guarded(QStringLiteral("XMP property %1").arg(name), [&] {
        const Exiv2::Xmpdatum* property = FindProperty(FData->Properties, schema, name);
        return property != nullptr ? PropertyValueText(*property) : QString();
    });
}

void TXMPPacket::SetPropertyText(TXMPNamespace schema, const QString& name, const QString& value) {
    Guarded(QStringLiteral("XMP property %1").arg(name), [&] {
        // Built before anything is erased: XmpKey throws for a name or schema it does not accept,
        // and the old value then remains.
        const Exiv2::XmpKey key(XMPKey(schema, name));
        Exiv2::XmpData& properties = FData->Properties;
        // A property of another kind (a language alternative, an array) becomes plain text.
        for (auto found = properties.findKey(key); found != properties.end(); found = properties.findKey(key))
            properties.erase(found);
        const Exiv2::XmpTextValue text(value.toStdString());
        properties.add(key, &text);
        FData->Changed = true;
    });
}

void TXMPPacket::SetPropertyInteger(TXMPNamespace schema, const QString& name, qint32 value) {
    SetPropertyText(schema, name, QString::number(value));
}

void TXMPPacket::SetPropertyBool(TXMPNamespace schema, const QString& name, bool value) {
    // XMP spells its booleans with a capital letter.
    SetPropertyText(schema, name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TXMPPacket::RemoveProperty(TXMPNamespace schema, const QString& name) {
    Guarded(QStringLiteral("XMP property %1").arg(name), [&] {
        const std::string key = XMPKey(schema, name);
        Exiv2::XmpData& properties = FData->Properties;
        for (auto it = properties.begin(); it != properties.end();) {
            if (it->key() != key) {
                ++it;
                continue;
            }
            it = properties.erase(it);
            // Flagged only when something was removed, so removing an absent property leaves the
            // original packet to be written back byte for byte.
            FData->Changed = true;
        }
    });
}

void TXMPPacket::Clear() {
    FData->Properties.clear();
    // Flagged even if there was no property: a packet the toolkit refused has none to show, yet
    // clearing has to replace it in the file.
    FData->Changed = true;
}

void TXMPPacket::MarkChanged() {
    FData->Changed = true;
}

bool TXMPPacket::Changed() const {
    return FData->Changed;
}

// ---- TExifData --------------------------------------------------------------------------------

double TExifRational::Quotient() const {
    // A denominator of 0 gives 0.0, which looks like a real zero; callers that must tell them
    // apart have to look at the denominator.
    return Denominator != 0 ? static_cast<double>(Numerator) / static_cast<double>(Denominator) : 0.0;
}

struct TExifData::TData {
    Exiv2::ExifData Exif;
    Exiv2::IptcData Iptc;
    std::string XMPPacketText; // the packet as the file holds it
    std::string Comment;       // the container's own comment (a JPEG COM segment)
    QByteArray ICCProfile;
    QString XMPReadError; // why the toolkit refused the packet
    // The properties come as an argument because they live in the TXMPPacket member and not here,
    // while a load fills both.
    TLoadedMetadata Loaded(Exiv2::XmpData& properties) {
        return {Exif, Iptc, properties, XMPPacketText, Comment, ICCProfile, XMPReadError};
    }
};

TExifData::TExifData() : FData(std::make_unique<TData>()) {}

TExifData::~TExifData() = default;

bool TExifData::LoadFromFile(const QString& fileName) {
    // Cleared before the path is even checked, so a load that fails leaves an empty object and not
    // the metadata of the file before.
    Clear();
    InitLibrary();
    const QString context = QStringLiteral("Can't read the metadata of %1").arg(fileName);
    // A 0 character would cut the path short and name another file.
    if (fileName.isEmpty() || fileName.contains(QChar(0)))
        throw EExifError(context);
    try {
        return Guarded(context, [&] {
            // A file object of its own, so that no name is ever taken for an address or for standard input.
            Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(QFile::encodeName(fileName).toStdString()));
            if (io->open() != 0)
                throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, io->path(), Exiv2::strError());
            // Opened only to report a missing or locked file with the system's reason. The library
            // opens the file itself for the format test and the read.
            io->close();
            // An unknown format is no error: the result is false and nothing is thrown.
            if (!IsKnownFormat([&] { return Exiv2::ImageFactory::getType(*io); }))
                return false;
            // Ownership of the file object passes to the image; `io` is empty afterwards and must
            // not be used.
            Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
            if (image.get() == nullptr)
                return false;
            TakeMetadata(*image, FData->Loaded(FXMPPacket.FData->Properties), fileName);
            // False as well for a readable picture without EXIF, IPTC or XMP properties, although
            // its colour profile, comment or refused packet may have been loaded and can still be
            // asked for.
            return !Empty();
        });
    } catch (...) {
        // The read may have filled some of the containers before it failed.
        Clear();
        throw;
    }
}

bool TExifData::LoadFromBytes(const QByteArray& bytes, const QString& sourceName) {
    Clear();
    InitLibrary();
    if (bytes.isEmpty())
        return false;
    try {
        // Named as a read of the file is, so that the log tells of one bad file once however it was read.
        const QString context = sourceName.isEmpty()
                                    ? QStringLiteral("Can't read the metadata of a picture in memory")
                                    : QStringLiteral("Can't read the metadata of %1").arg(sourceName);
        return Guarded(context, [&] {
            const auto* data = reinterpret_cast<const Exiv2::byte*>(bytes.constData());
            const auto size = static_cast<long>(bytes.size());
            if (!IsKnownFormat([&] { return Exiv2::ImageFactory::getType(data, size); }))
                return false;
            Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, size);
            if (image.get() == nullptr)
                return false;
            // Pictures without a source name share one name in the log, so after the first of them
            // has been reported, general remarks on the others stay out for the session.
            TakeMetadata(*image, FData->Loaded(FXMPPacket.FData->Properties),
                         sourceName.isEmpty() ? QStringLiteral("a picture in memory") : sourceName);
            return !Empty();
        });
    } catch (...) {
        Clear();
        throw;
    }
}

void TExifData::Clear() {
    FData = std::make_unique<TData>();
    // The packet gets new data too, with its Changed flag off. Otherwise an edit made to the
    // previous picture would make the next save encode the packet anew.
    FXMPPacket.FData = std::make_unique<TXMPPacket::TData>();
}

bool TExifData::Empty() const {
    return FData->Exif.empty() && FData->Iptc.empty() && FXMPPacket.Empty();
}

bool TExifData::HasIptc() const {
    return !FData->Iptc.empty();
}

qint32 TExifData::Orientation() const {
    return ReadOr<qint32>(0, "Orientation",
                          [&] { return FirstInteger(FindTag(FData->Exif, OrientationKey)).value_or(0); });
}

qint32 TExifData::UserRating() const {
    // An EXIF tag decides alone, even when its type is wrong and it reads as 0; XMP is asked only
    // if the tag is missing.
    return ReadOr<qint32>(0, "Rating", [&]() -> qint32 {
        if (const Exiv2::Exifdatum* tag = FindTag(FData->Exif, RatingKey))
            return FirstInteger(tag).value_or(0);
        const QString text = FXMPPacket.PropertyText(TXMPNamespace::XMPBasic, XMPRatingName).trimmed();
        bool ok = false;
        // "4" and "4.0" give 4, "4.5" gives 0 and "-1" stays -1. The limit of 1000 keeps the cast
        // below within range, and "nan" fails the comparison with its own truncated value.
        const double rating = text.toDouble(&ok);
        // A whole number of stars; anything else is no rating the program knows.
        if (!ok || std::abs(rating) > 1000.0 || std::trunc(rating) != rating)
            return 0;
        return static_cast<qint32>(rating);
    });
}

QString TExifData::XPKeywords() const {
    return ReadOr<QString>({}, "XPKeywords", [&] {
        const Exiv2::Exifdatum* tag = FindTag(FData->Exif, XPKeywordsKey);
        return tag != nullptr ? DecodeUtf16(RawBytes(*tag), false) : QString();
    });
}

QStringList TExifData::PhotoTexts(TPhotoText field) const {
    return ReadOr<QStringList>({}, "Photo texts", [&]() -> QStringList {
        switch (field) {
        case TPhotoText::IptcKeywords:
            return IptcTexts(FData->Iptc, IptcKeywordsKey);
        case TPhotoText::IptcCaption:
            return IptcTexts(FData->Iptc, IptcCaptionKey);
        case TPhotoText::XMPSubject:
            return XMPTexts(FXMPPacket.FData->Properties, XMPSubjectName);
        case TPhotoText::XMPDescription:
            return XMPTexts(FXMPPacket.FData->Properties, XMPDescriptionName);
        case TPhotoText::ImageDescription:
            return NonBlank({TagText(ImageDescriptionKey)});
        }
        return {};
    });
}

QString TExifData::Comments() const {
    return ReadOr<QString>({}, "Comments", [&] {
        // The Windows tag goes first. If it is missing or holds only blanks, the EXIF user comment
        // is used, so a padded empty tag does not hide a real comment.
        if (const Exiv2::Exifdatum* tag = FindTag(FData->Exif, XPCommentKey)) {
            const QString comment = TrimEnd(DecodeUtf16(RawBytes(*tag), false));
            if (!comment.isEmpty())
                return comment;
        }
        const Exiv2::Exifdatum* tag = FindTag(FData->Exif, UserCommentKey);
        return tag != nullptr ? TrimEnd(DecodeUserComment(*tag)) : QString();
    });
}

QStringList TExifData::CommentTexts() const {
    return ReadOr<QStringList>({}, "Comments", [&] {
        QStringList texts;
        if (const Exiv2::Exifdatum* tag = FindTag(FData->Exif, XPCommentKey))
            texts.append(TrimEnd(DecodeUtf16(RawBytes(*tag), false)));
        if (const Exiv2::Exifdatum* tag = FindTag(FData->Exif, UserCommentKey))
            texts.append(TrimEnd(DecodeUserComment(*tag)));
        // Both sources are given, the Windows tag first, without the blank ones. Equal texts are
        // not merged: after SetComments both entries are the same.
        texts.removeAll(QString());
        return texts;
    });
}

TDateTime TExifData::DateTimeOriginal() const {
    return ReadOr<TDateTime>(0.0, "DateTimeOriginal", [&] {
        const Exiv2::Exifdatum* tag = FindTag(FData->Exif, DateTimeOriginalKey);
        return tag != nullptr ? ParseExifDateTime(tag->toString(), 0.0) : 0.0;
    });
}

TDateTime TExifData::DateTime() const {
    return ReadOr<TDateTime>(0.0, "DateTime", [&] {
        const Exiv2::Exifdatum* tag = FindTag(FData->Exif, DateTimeKey);
        if (tag == nullptr)
            return 0.0;
        const Exiv2::Exifdatum* subSeconds = FindTag(FData->Exif, SubSecTimeKey);
        // The time tag counts whole seconds, and the separate tag adds the rest: "2024:05:01
        // 13:45:10" with "25" gives 10.25 seconds. Without that tag the fraction is 0.
        return ParseExifDateTime(tag->toString(),
                                 subSeconds != nullptr ? ParseSubSeconds(subSeconds->toString()) : 0.0);
    });
}

bool TExifData::HasExifTags() const {
    return !FData->Exif.empty();
}

bool TExifData::HasXMP() const {
    // True also for a packet that could not be read, in contrast to TXMPPacket::Empty(), which
    // only knows properties.
    return !FData->XMPPacketText.empty() || !FXMPPacket.Empty();
}

QString TExifData::TagText(const char* key) const {
    return ReadOr<QString>({}, key, [&]() -> QString {
        const Exiv2::Exifdatum* tag = FindTag(FData->Exif, key);
        if (tag == nullptr)
            return {};
        // The order of the tests matters: each special kind is decoded by its own rule, and only
        // what remains is printed by the library, a rational for example as "1/200".
        if (tag->typeId() == Exiv2::comment)
            return TrimEnd(DecodeUserComment(*tag));
        // These Windows tags are stored as plain bytes, so their type does not show that they hold
        // UTF-16 text; only the name does.
        if (QByteArrayView(key).contains(".XP"))
            return TrimEnd(DecodeUtf16(RawBytes(*tag), false));
        // Read from the bytes and not by toString(), so that text which is not valid UTF-8 can be
        // taken as Latin-1.
        if (tag->typeId() == Exiv2::asciiString)
            return TrimEnd(DecodeEightBit(RawBytes(*tag)));
        return TrimEnd(QString::fromStdString(tag->toString()));
    });
}

bool TExifData::TagRational(const char* key, TExifRational& value) const {
    return ReadOr<bool>(false, key, [&] {
        const Exiv2::Exifdatum* tag = FindTag(FData->Exif, key);
        // Each false return leaves `value` as the caller passed it. Of several components only the
        // first is read, and a denominator of 0 is handed on.
        if (tag == nullptr || tag->count() < 1)
            return false;
        // Unsigned parts above 2^31 must not pass through the signed conversion.
        if (const auto* unsignedValue = dynamic_cast<const Exiv2::URationalValue*>(&tag->value())) {
            if (unsignedValue->value_.empty())
                return false;
            value.Numerator = unsignedValue->value_[0].first;
            value.Denominator = unsignedValue->value_[0].second;
            return true;
        }
        if (tag->typeId() == Exiv2::signedRational) {
            const Exiv2::Rational r = tag->toRational(0);
            value.Numerator = r.first;
            value.Denominator = r.second;
            return true;
        }
        return false;
    });
}

qint64 TExifData::TagInteger(const char* key, qint64 fallback) const {
    return ReadOr<qint64>(fallback, key, [&]() -> qint64 {
        const Exiv2::Exifdatum* tag = FindTag(FData->Exif, key);
        if (tag == nullptr || tag->count() < 1 || !IsIntegerType(tag->typeId()))
            return fallback;
        // Not clamped to 32 bits as FirstInteger does: where long has 64 bits, 4294967295 is
        // returned as it is.
        return static_cast<qint64>(tag->toLong(0));
    });
}

TGPSCoordinate TExifData::GPSLatitude() const {
    return ReadOr<TGPSCoordinate>({}, "GPSLatitude", [&] {
        return ReadCoordinate(FData->Exif, GPSLatitudeKey, GPSLatitudeRefKey, 'N', 'S');
    });
}

TGPSCoordinate TExifData::GPSLongitude() const {
    return ReadOr<TGPSCoordinate>({}, "GPSLongitude", [&] {
        return ReadCoordinate(FData->Exif, GPSLongitudeKey, GPSLongitudeRefKey, 'E', 'W');
    });
}

qint32 TExifData::ColorSpace() const {
    return ReadOr<qint32>(0, "ColorSpace",
                          [&] { return FirstInteger(FindTag(FData->Exif, ColorSpaceKey)).value_or(0); });
}

QByteArray TExifData::ICCProfile() const {
    return FData->ICCProfile;
}

QByteArray TExifData::JPEGThumbnail() const {
    return ReadOr<QByteArray>({}, "Thumbnail", [&] {
        const Exiv2::ExifThumbC thumbnail(FData->Exif);
        // A thumbnail may also be stored as an uncompressed TIFF image; that one gives an empty
        // result here.
        if (std::string(thumbnail.mimeType()) != "image/jpeg")
            return QByteArray();
        const Exiv2::DataBuf bytes = thumbnail.copy();
        if (bytes.pData_ == nullptr || bytes.size_ <= 0)
            return QByteArray();
        return QByteArray(reinterpret_cast<const char*>(bytes.pData_), static_cast<qsizetype>(bytes.size_));
    });
}

// ---- editing and writing ----------------------------------------------------------------------

void TExifData::SetOrientation(qint32 orientation) {
    // The tag has 16 bits, and a bare cast would store 65537 as 1. Values that fit are taken
    // without asking whether they name an orientation.
    if (orientation < 0 || orientation > std::numeric_limits<quint16>::max())
        throw EExifError(QStringLiteral("Orientation %1 cannot be stored").arg(orientation));
    Guarded(QStringLiteral("Orientation"),
            [&] { FData->Exif[OrientationKey] = static_cast<std::uint16_t>(orientation); });
}

void TExifData::SetPixelDimensions(quint32 width, quint32 height) {
    Guarded(QStringLiteral("Pixel dimensions"), [&] {
        FData->Exif[PixelXDimensionKey] = static_cast<std::uint32_t>(width);
        FData->Exif[PixelYDimensionKey] = static_cast<std::uint32_t>(height);
    });
}

void TExifData::RemoveThumbnail() {
    Guarded(QStringLiteral("Thumbnail"), [&] { Exiv2::ExifThumb(FData->Exif).erase(); });
}

void TExifData::SetUserRating(qint32 rating) {
    // Indexed by the rating less one: 3 stars take Percent[2], which is 50. The range test before
    // the access keeps the index within the five entries.
    static const std::uint16_t Percent[] = {1, 25, 50, 75, 99};
    Guarded(QStringLiteral("Rating"), [&] {
        EraseTag(FData->Exif, RatingKey);
        EraseTag(FData->Exif, RatingPercentKey);
        if (rating >= 1 && rating <= 5) {
            FData->Exif[RatingKey] = static_cast<std::uint16_t>(rating);
            FData->Exif[RatingPercentKey] = Percent[rating - 1];
        }
    });
    // XMP has to follow: UserRating falls back to it when the EXIF tag is gone, so a rating
    // removed only from EXIF would come back from here. Ratings outside 1 to 5 remove it in both
    // places.
    if (rating >= 1 && rating <= 5)
        FXMPPacket.SetPropertyInteger(TXMPNamespace::XMPBasic, XMPRatingName, rating);
    else
        FXMPPacket.RemoveProperty(TXMPNamespace::XMPBasic, XMPRatingName);
}

void TExifData::SetXPKeywords(const QString& keywords) {
    Guarded(QStringLiteral("XPKeywords"), [&] { SetUtf16Tag(FData->Exif, XPKeywordsKey, keywords); });
}

void TExifData::SetComments(const QString& comment) {
    Guarded(QStringLiteral("Comments"), [&] {
        SetUtf16Tag(FData->Exif, XPCommentKey, comment);
        EraseTag(FData->Exif, UserCommentKey);
        // exiv2 takes the charset words off the front, stores the 8-byte UNICODE prefix for them
        // and converts the UTF-8 text. Both tags then say the same, so programs that read only one
        // of them agree.
        if (!comment.isEmpty())
            FData->Exif[UserCommentKey] = "charset=Unicode " + comment.toStdString();
    });
}

void TExifData::SetPhotoTexts(TPhotoText field, const QStringList& entries) {
    // Blank entries are dropped before the choice below, so a list of blanks removes the field
    // just as an empty list does.
    const QStringList kept = NonBlank(entries);
    Guarded(QStringLiteral("Photo texts"), [&] {
        Exiv2::XmpData& xmp = FXMPPacket.FData->Properties;
        switch (field) {
        case TPhotoText::IptcKeywords:
            SetIptcTexts(FData->Iptc, IptcKeywordsKey, kept);
            break;
        case TPhotoText::IptcCaption:
            // A caption is one text: only the first entry is stored, as with the two descriptions
            // below.
            SetIptcTexts(FData->Iptc, IptcCaptionKey, kept.mid(0, 1));
            break;
        case TPhotoText::XMPSubject: {
            const Exiv2::XmpKey key(XMPKey(TXMPNamespace::DublinCore, XMPSubjectName));
            // The flag is combined and not assigned, so an earlier change stays noted when there
            // was nothing to erase.
            FXMPPacket.FData->Changed |= EraseProperty(xmp, key.key());
            if (kept.isEmpty())
                break;
            // Each read appends one item to the bag, so a keyword that contains a comma stays one
            // keyword.
            Exiv2::XmpArrayValue bag(Exiv2::xmpBag);
            for (const QString& entry : kept)
                bag.read(entry.toStdString());
            xmp.add(key, &bag);
            FXMPPacket.FData->Changed = true;
            break;
        }
        case TPhotoText::XMPDescription: {
            // Every language goes: another one left behind would contradict the new text.
            const Exiv2::XmpKey key(XMPKey(TXMPNamespace::DublinCore, XMPDescriptionName));
            FXMPPacket.FData->Changed |= EraseProperty(xmp, key.key());
            if (kept.isEmpty())
                break;
            Exiv2::LangAltValue text;
            text.value_["x-default"] = kept.first().toStdString();
            xmp.add(key, &text);
            FXMPPacket.FData->Changed = true;
            break;
        }
        case TPhotoText::ImageDescription:
            EraseTag(FData->Exif, ImageDescriptionKey);
            if (!kept.isEmpty())
                FData->Exif[ImageDescriptionKey] = kept.first().toStdString();
            break;
        }
    });
}

void TExifData::SetDateTimeOriginal(TDateTime value) {
    Guarded(QStringLiteral("DateTimeOriginal"), [&] {
        EraseTag(FData->Exif, DateTimeOriginalKey);
        // 0 and negative values only remove the tag, which fits the reader's 0 for a missing date.
        // The text has whole seconds, so a fraction is lost.
        const QDateTime stamp = value > 0 ? QDateTimeFromDateTime(value) : QDateTime();
        if (stamp.isValid())
            FData->Exif[DateTimeOriginalKey] =
                stamp.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
    });
}

void TExifData::SetGPSLatitude(const TGPSCoordinate& coordinate) {
    Guarded(QStringLiteral("GPSLatitude"),
            [&] { WriteCoordinate(FData->Exif, GPSLatitudeKey, GPSLatitudeRefKey, coordinate, 'N', 'S'); });
}

void TExifData::SetGPSLongitude(const TGPSCoordinate& coordinate) {
    Guarded(QStringLiteral("GPSLongitude"),
            [&] { WriteCoordinate(FData->Exif, GPSLongitudeKey, GPSLongitudeRefKey, coordinate, 'E', 'W'); });
}

void TExifData::RemoveGPSPosition() {
    Guarded(QStringLiteral("GPS position"), [&] {
        for (const char* key : {GPSLatitudeKey, GPSLatitudeRefKey, GPSLongitudeKey, GPSLongitudeRefKey,
                                GPSAltitudeKey, GPSAltitudeRefKey})
            EraseTag(FData->Exif, key);
        Exiv2::XmpData& properties = FXMPPacket.FData->Properties;
        for (auto it = properties.begin(); it != properties.end();) {
            const std::string key = it->key();
            // The XMP copies go as well, or the place would remain readable in the saved file.
            // Only these four keys and the six EXIF tags are removed; other GPS tags stay.
            const bool position = std::any_of(std::begin(XMPPositionKeys), std::end(XMPPositionKeys),
                                              [&](const char* k) { return key == k; });
            if (!position) {
                ++it;
                continue;
            }
            it = properties.erase(it);
            FXMPPacket.FData->Changed = true;
        }
    });
}

QString TExifData::XMPReadError() const {
    return FData->XMPReadError;
}

void TExifData::SaveToBytes(QByteArray& bytes) const {
    // Nothing of a refused packet could be read: the changed properties are all it can become.
    if (FXMPPacket.FData->Changed && !FData->XMPReadError.isEmpty() && FXMPPacket.Empty())
        EventLog(QStringLiteral("EXIF: an XMP packet that cannot be read (%1) is replaced by the changed "
                                "properties")
                     .arg(FData->XMPReadError));
    // Assigned only when the call has returned, so after an exception the caller still has its
    // picture unchanged.
    bytes = Guarded(QStringLiteral("Can't write the metadata into a picture in memory"), [&] {
        return WriteMetadataInto(bytes, FData->Exif, FData->Iptc, FXMPPacket.FData->Properties,
                                 FData->XMPPacketText, FXMPPacket.FData->Changed);
    });
}

void TExifData::SaveToFile(const QString& fileName) const {
    const QString context = QStringLiteral("Can't write the metadata into %1").arg(fileName);
    if (fileName.isEmpty() || fileName.contains(QChar(0)))
        throw EExifError(context);
    // The metadata goes into the file as it is now, which need not be the one this object was
    // loaded from. The size limit also keeps the length within the library's signed type.
    const TWholeFile file = ReadWholeFile(fileName, MaxPictureFileSize);
    if (!file.Error.isEmpty())
        throw EExifError(context + QStringLiteral(": ") + file.Error);
    // A missing file is told by its stamp and not by an error text, so it needs its own test;
    // without it, an empty picture would be passed on.
    if (!file.Stamp.Exists)
        throw EExifError(context + QStringLiteral(": the file does not exist"));
    QByteArray picture = file.Bytes;
    SaveToBytes(picture);
    // The old file stays whole until the new one is complete; QSaveFile gives the copy the old one's
    // permissions.
    QSaveFile target(fileName);
    // commit() puts the new file in place only if all bytes were accepted. When one of the steps
    // fails, the temporary copy is discarded with `target` and the old file is untouched.
    if (!target.open(QIODevice::WriteOnly) || target.write(picture) != picture.size() || !target.commit())
        throw EExifError(context + QStringLiteral(": ") + target.errorString());
}
