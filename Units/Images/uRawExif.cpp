/*
 * Reads the metadata tags of a picture into records of description, key and display text.
 * LoadFromFile, which decrypts into memory where needed, and LoadFromStream both go through
 * LoadFrom, where FreeImage opens the picture without its pixels. ReadMetadata then walks the
 * metadata models and adds a record for each tag with a description. MetadataValueToText picks the
 * formatter by model, since tag numbers mean different things in different models. GetDateTime
 * works on the finished records, so it needs a load before it.
 */
#include "uRawExif.h"

#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uExceptions.h"
#include "uFIRational.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uFreeImageImage.h"
#include "uLogger.h"
#include "uLooseDateParser.h"
#include "uSessionPasswords.h"
#include "uStringUtils.h"
#include "uTranslate.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QStringDecoder>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

namespace {

// Two translation scopes that differ in letter case: this one for the tag texts, the next for the
// message about decryption.
const QString ExifScope = QStringLiteral("EXIF");
const QString DecryptScope = QStringLiteral("Exif");
const QString CantDecryptFileText = QStringLiteral("Can't decrypt file {0}!");
const QString DateTimeKey = QStringLiteral("DateTime");

// The most bytes of a tag that become its text.
constexpr DWORD MaxTextBytes = 512;
// FreeImage numbers its models from -1, so the range starts below zero.
constexpr int FirstModel = FIMD_NODATA;
constexpr int LastModel = FIMD_EXIF_RAW;
constexpr int FreeImageTypeFifteen = 15; // no type of FreeImage's, read as text like the untyped ones

// Cameras write their texts in whatever code page they were made for; UTF-8 is the only one that
// tells itself apart.
QString From8BitText(QByteArrayView bytes) {
    // Stateless makes an incomplete sequence at the end count as an error instead of being kept
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder returns a lazy object, and the conversion runs when it is assigned to a QString.
    // With auto here, hasError below would be asked before anything was decoded.
    QString text = utf8(bytes);
    // One invalid sequence sends the whole text to Windows-1252: a lone byte 0xE9 is no UTF-8 and
    // becomes "é".
    return utf8.hasError() ? FromWindows1252(bytes) : text;
}

QString FromCString(const char* text) {
    return text == nullptr ? QString() : From8BitText(QByteArrayView(text, qsizetype(std::strlen(text))));
}

// The tag's value bytes; empty for a tag without value.
QByteArrayView TagBytes(FITAG* tag) {
    const void* value = FreeImage_GetTagValue(tag);
    if (value == nullptr)
        return {};
    // The view points into the tag's own memory and is valid only as long as the tag.
    return QByteArrayView(static_cast<const char*>(value), qsizetype(FreeImage_GetTagLength(tag)));
}

// Copies the bytes instead of casting the pointer, as they need not be aligned for T. Fewer bytes
// than T needs give no value; further values after the first are ignored.
template <class T> std::optional<qint64> ReadFirst(QByteArrayView bytes) {
    T value;
    if (bytes.size() < qsizetype(sizeof(value)))
        return std::nullopt;
    std::memcpy(&value, bytes.data(), sizeof(value));
    return qint64(value);
}

// The first value of a numeric tag; none for a damaged or non-numeric one.
std::optional<qint64> TagInteger(FITAG* tag) {
    const QByteArrayView bytes = TagBytes(tag);
    // Signed and unsigned types are kept apart because the tables compare whole numbers: the short
    // 0xFFFF must arrive as 65535, which ColorSpaceTexts lists, and not as -1.
    switch (FreeImage_GetTagType(tag)) {
    case FIDT_BYTE:
    case FIDT_UNDEFINED:
        return ReadFirst<quint8>(bytes);
    case FIDT_SBYTE:
        return ReadFirst<qint8>(bytes);
    case FIDT_SHORT:
        return ReadFirst<quint16>(bytes);
    case FIDT_SSHORT:
        return ReadFirst<qint16>(bytes);
    case FIDT_LONG:
    case FIDT_IFD:
        return ReadFirst<quint32>(bytes);
    case FIDT_SLONG:
        return ReadFirst<qint32>(bytes);
    case FIDT_LONG8:
    case FIDT_IFD8:
    case FIDT_SLONG8:
        return ReadFirst<qint64>(bytes);
    case FIDT_RATIONAL:
    case FIDT_SRATIONAL:
        return TFIRational(tag).IntValue();
    default:
        return std::nullopt;
    }
}

QString TagValueToText(FITAG* tag) {
    // Lets through the types that can hold text and those beyond FreeImage's last known one; a
    // numeric type such as FIDT_SHORT gives an empty text.
    const int type = FreeImage_GetTagType(tag);
    if (type != FIDT_NOTYPE && type != FIDT_ASCII && type != FIDT_UNDEFINED && type != FreeImageTypeFifteen &&
        type <= FIDT_IFD8)
        return {};
    QByteArrayView bytes = TagBytes(tag);
    // The limit is applied before the zero is removed, so a longer text is cut at 512 bytes and
    // then loses a zero only if one happens to be there.
    bytes = bytes.first(qMin(bytes.size(), qsizetype(MaxTextBytes)));
    if (!bytes.empty() && bytes.back() == '\0')
        bytes.chop(1);
    return From8BitText(bytes);
}

// GPS tags

constexpr WORD TagGPSLatitude = 2;
constexpr WORD TagGPSLongitude = 4;
constexpr WORD TagGPSTimeStamp = 7;
// Three rationals of two 32-bit numbers: 3 * 8 = 24 bytes.
constexpr DWORD ThreeRationalsLength = 24;
// The seconds show up to two decimals and drop trailing zeros.
const QString GPSPattern = QStringLiteral("{0}:{1}:{2:0.##}");

QString GPSTagValueToText(FITAG* tag) {
    // Latitude, longitude and time share one layout of three rationals. Other GPS tags, and values
    // of another length, give an empty text.
    const WORD id = FreeImage_GetTagID(tag);
    if (id != TagGPSLatitude && id != TagGPSLongitude && id != TagGPSTimeStamp)
        return {};
    const QByteArrayView bytes = TagBytes(tag);
    if (bytes.size() != qsizetype(ThreeRationalsLength))
        return {};
    quint32 parts[6];
    std::memcpy(parts, bytes.data(), sizeof(parts));
    const auto part = [&](int i) {
        // A zero denominator makes the part 0 instead of dividing by it.
        return parts[2 * i + 1] == 0 ? 0.0 : double(parts[2 * i]) / parts[2 * i + 1];
    };
    // Joining the parts into seconds and splitting them again carries fractions downwards. 52,
    // 30.5 and 0 make 189030 seconds, which split into 52, 30 and 30 and give "52:30:30". For a
    // coordinate the first number is degrees.
    const double seconds = part(0) * 3600 + part(1) * 60 + part(2);
    const auto hours = qint64(std::trunc(seconds / 3600));
    const auto minutes = qint64(std::trunc(seconds / 60)) - hours * 60;
    return FormatEx(GPSPattern, {hours, minutes, seconds - double(hours) * 3600 - double(minutes) * 60});
}

// EXIF tags

struct TValueText {
    // Plain character pointers let the tables be compile-time constants. The texts are read as
    // Latin-1 and double as the keys for translation, so changing one loses its translation.
    qint64 Value;
    const char* Text;
};
using TValueTexts = std::span<const TValueText>;

// The listed text of the value; a null text when the value is not listed.
QString Listed(TValueTexts texts, qint64 value) {
    // Callers tell a missing value by isNull, not isEmpty.
    for (const TValueText& entry : texts) {
        if (entry.Value == value)
            return QString::fromLatin1(entry.Text);
    }
    return {};
}

QString TranslatedOrEmpty(TValueTexts texts, qint64 value) {
    // An unlisted value gives an empty text; no number is shown for it.
    const QString text = Listed(texts, value);
    return text.isNull() ? QString() : TRAWExif::TranslateEXIF(text);
}

// The unknown value's text is filled in first, then looked up as a whole.
QString TranslatedOrFilled(TValueTexts texts, qint64 value, const QString& unknownPattern) {
    const QString text = Listed(texts, value);
    // For the value 7 and the pattern "Unknown mode ({0})", the translator is asked for "Unknown
    // mode (7)", number included.
    return TRAWExif::TranslateEXIF(text.isNull() ? FormatEx(unknownPattern, {value}) : text);
}

// The unknown value's pattern is translated, filled in, and the result looked up once more.
QString TranslatedTwice(TValueTexts texts, qint64 value, const QString& unknownPattern) {
    const QString text = Listed(texts, value);
    if (!text.isNull())
        return TRAWExif::TranslateEXIF(text);
    // For the value 12 the pattern "Unknown program ({0})" is translated first, then filled in to
    // "Unknown program (12)", and that is passed to the translator too.
    return TRAWExif::TranslateEXIF(FormatEx(TRAWExif::TranslateEXIF(unknownPattern), {value}));
}

// The numbers are the TIFF and EXIF tag numbers that FreeImage_GetTagID returns.
constexpr WORD TagCompression = 259;
constexpr WORD TagOrientation = 274;
constexpr WORD TagXResolution = 282;
constexpr WORD TagYResolution = 283;
constexpr WORD TagResolutionUnit = 296;
constexpr WORD TagExposureTime = 33434;
constexpr WORD TagFNumber = 33437;
constexpr WORD TagExposureProgram = 34850;
constexpr WORD TagISOSpeedRatings = 34855;
constexpr WORD TagComponentsConfiguration = 37121;
constexpr WORD TagCompressedBitsPerPixel = 37122;
constexpr WORD TagShutterSpeedValue = 37377;
constexpr WORD TagApertureValue = 37378;
constexpr WORD TagBrightnessValue = 37379;
constexpr WORD TagExposureBiasValue = 37380;
constexpr WORD TagMaxApertureValue = 37381;
constexpr WORD TagSubjectDistance = 37382;
constexpr WORD TagMeteringMode = 37383;
constexpr WORD TagLightSource = 37384;
constexpr WORD TagFlash = 37385;
constexpr WORD TagFocalLength = 37386;
constexpr WORD TagUserComment = 37510;
constexpr WORD TagColorSpace = 40961;
constexpr WORD TagFocalPlaneXResolution = 41486;
constexpr WORD TagFocalPlaneYResolution = 41487;
constexpr WORD TagFocalPlaneResolutionUnit = 41488;
constexpr WORD TagExposureMode = 41986;
constexpr WORD TagWhiteBalance = 41987;
constexpr WORD TagFocalLengthIn35mmFilm = 41989;
constexpr WORD TagSceneCaptureType = 41990;
constexpr WORD TagContrast = 41992;
constexpr WORD TagSaturation = 41993;
constexpr WORD TagSharpness = 41994;
constexpr WORD TagSubjectDistanceRange = 41996;

// Each text has a place for the value itself, so 5 shows as "LZW (5)". These texts are not
// translated.
constexpr TValueText CompressionTexts[] = {
    {1, "dump mode ({0})"},
    {2, "CCITT modified Huffman RLE ({0})"},
    {3, "CCITT Group 3 fax encoding ({0})"},
    {4, "CCITT Group 4 fax encoding ({0})"},
    {5, "LZW ({0})"},
    {6, "!6.0 JPEG ({0})"},
    {7, "JPEG ({0})"},
    {8, "Adobe Deflate [compression] ({0})"},
    {32766, "NeXT 2-bit RLE ({0})"},
    {32771, "CCITTRLEW ({0})"},
    {32773, "PackBits Macintosh RLE ({0})"},
    {32809, "ThunderScan RLE ({0})"},
    {32908, "Pixar companded 10bit LZW ({0})"},
    {32909, "Pixar companded 11bit ZIP ({0})"},
    {32946, "Deflate [compression] ({0})"},
    {32947, "Kodak DCS encoding ({0})"},
    {34661, "ISO JBIG ({0})"},
    {34676, "SGI Log Luminance RLE ({0})"},
    {34677, "SGI Log 24-bit packed ({0})"},
    {34712, "Leadtools JPEG2000 ({0})"},
    {34925, "LZMA2 ({0})"},
};
const QString UnknownTypePattern = QStringLiteral("Unknown type ({0})");

// The first side named is where the stored first row lies, the second where the first column lies.
constexpr TValueText OrientationTexts[] = {
    {1, "top, left side"}, {2, "top, right side"}, {3, "bottom, right side"}, {4, "bottom, left side"},
    {5, "left side, top"}, {6, "right side, top"}, {7, "right side, bottom"}, {8, "left side, bottom"},
};

constexpr TValueText ResolutionUnitTexts[] = {{1, "(No unit)"}, {2, "inches"}, {3, "cm"}};

const QString SecText = QStringLiteral("sec");
// One decimal at most: 2.8 gives "F2.8" and 4 gives "F4".
const QString FNumberPattern = QStringLiteral("F{0:0.#}");

constexpr TValueText ExposureProgramTexts[] = {
    {1, "Manual control"},
    {2, "Program normal"},
    {3, "Aperture priority"},
    {4, "Shutter priority"},
    {5, "Program creative (slow program)"},
    {6, "Program action (high-speed program)"},
    {7, "Portrait mode"},
    {8, "Landscape mode"},
};
const QString UnknownProgramPattern = QStringLiteral("Unknown program ({0})");

// Values below this are taken as a coded speed and multiplied by ISOFactor: 2 shows as 400, while
// 50 and above show unchanged.
constexpr qint64 LeastRealISO = 50;
constexpr qint64 ISOFactor = 200;

// Indexed by the component number minus 1.
const QString ComponentLetters[] = {QStringLiteral("Y"), QStringLiteral("Cb"), QStringLiteral("Cr"),
                                    QStringLiteral("R"), QStringLiteral("G"),  QStringLiteral("B")};
constexpr qsizetype MaxComponents = 4;

const QString BitPerPixelText = QStringLiteral("bit/pixel");
const QString BitsPerPixelText = QStringLiteral("bits/pixel");

const QString ShutterSpeedPattern = QStringLiteral("1/{0} sec");
// Keeps the shift in the shutter speed text small and the result a plausible fraction; 2 to the
// power of 30 already exceeds a thousand million.
constexpr qint32 MaxShutterSpeedPower = 30;

const QString InfinityText = QStringLiteral("Infinity");
const QString DistanceUnknownText = QStringLiteral("Distance unknown");
const QString MetersPattern = QStringLiteral("{0:###} meters");

constexpr TValueText MeteringModeTexts[] = {
    {0, "Unknown"}, {1, "Average"},    {2, "Center weighted average"},
    {3, "Spot"},    {4, "Multi-spot"}, {5, "Multi-segment"},
    {6, "Partial"}, {255, "(Other)"},
};

constexpr TValueText LightSourceTexts[] = {
    {0, "Unknown"},
    {1, "Daylight"},
    {2, "Fluorescent"},
    {3, "Tungsten (incandescent light)"},
    {4, "Flash"},
    {9, "Fine weather"},
    {10, "Cloudy weather"},
    {11, "Shade"},
    {12, "Daylight fluorescent (D 5700 - 7100K)"},
    {13, "Day white fluorescent (N 4600 - 5400K)"},
    {14, "Cool white fluorescent (W 3900 - 4500K)"},
    {15, "White fluorescent (WW 3200 - 3700K)"},
    {17, "Standard light A"},
    {18, "Standard light B"},
    {19, "Standard light C"},
    {20, "D55"},
    {21, "D65"},
    {22, "D75"},
    {23, "D50"},
    {24, "ISO studio tungsten"},
    {255, "(Other)"},
};

// The value is a set of bits, yet it is looked up as a whole. 1 means fired, 24 auto mode and 64
// red-eye reduction, so 89 = 64 + 24 + 1 is "Flash fired, auto mode, red-eye reduction mode". A
// combination that is not listed gets UnknownPattern.
constexpr TValueText FlashTexts[] = {
    {0, "Flash did not fire"},
    {1, "Flash fired"},
    {5, "Strobe return light not detected"},
    {7, "Strobe return light detected"},
    {9, "Flash fired, compulsory flash mode"},
    {13, "Flash fired, compulsory flash mode, return light not detected"},
    {15, "Flash fired, compulsory flash mode, return light detected"},
    {16, "Flash did not fire, compulsory flash mode"},
    {24, "Flash did not fire, auto mode"},
    {25, "Flash fired, auto mode"},
    {29, "Flash fired, auto mode, return light not detected"},
    {31, "Flash fired, auto mode, return light detected"},
    {32, "No flash function"},
    {65, "Flash fired, red-eye reduction mode"},
    {69, "Flash fired, red-eye reduction mode, return light not detected"},
    {71, "Flash fired, red-eye reduction mode, return light detected"},
    {73, "Flash fired, compulsory flash mode, red-eye reduction mode"},
    {77, "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected"},
    {79, "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected"},
    {89, "Flash fired, auto mode, red-eye reduction mode"},
    {93, "Flash fired, auto mode, return light not detected, red-eye reduction mode"},
    {95, "Flash fired, auto mode, return light detected, red-eye reduction mode"},
};
const QString UnknownPattern = QStringLiteral("Unknown ({0})");

const QString MillimetresRealPattern = QStringLiteral("{0:0.#} mm");
const QString MillimetresPattern = QStringLiteral("{0} mm");

// The character code ("ASCII\0\0\0", "UNICODE\0" ...) that leads a user comment.
constexpr qsizetype UserCommentPrefixLength = 8;

// 65535 is matched only because TagInteger reads shorts as unsigned.
constexpr TValueText ColorSpaceTexts[] = {{1, "sRGB"}, {65535, "Undefined"}};
const QString UnknownColorSpaceText = QStringLiteral("Unknown");

constexpr TValueText ExposureModeTexts[] = {
    {0, "Auto exposure"}, {1, "Manual exposure"}, {2, "Auto bracket"}};
const QString UnknownModePattern = QStringLiteral("Unknown mode ({0})");
constexpr TValueText WhiteBalanceTexts[] = {{0, "Auto white balance"}, {1, "Manual white balance"}};
constexpr TValueText SceneCaptureTypeTexts[] = {
    {0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night scene"}};
constexpr TValueText ContrastTexts[] = {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}};
constexpr TValueText SaturationTexts[] = {{0, "Normal"}, {1, "Low saturation"}, {2, "High saturation"}};
constexpr TValueText SubjectDistanceRangeTexts[] = {
    {0, "unknown"}, {1, "Macro"}, {2, "Close view"}, {3, "Distant view"}};

QString ComponentsText(FITAG* tag) {
    const QByteArrayView bytes = TagBytes(tag);
    QString text;
    // The bytes 1, 2, 3, 0 give "YCbCr" and 4, 5, 6, 0 give "RGB". A zero stands for no component,
    // and it and unknown numbers are skipped.
    for (qsizetype i = 0; i < qMin(bytes.size(), MaxComponents); ++i) {
        const auto value = static_cast<unsigned char>(bytes[i]);
        if (value >= 1 && value <= 6)
            text += ComponentLetters[value - 1];
    }
    return text;
}

// Cameras pad the comment with zero bytes; those are no characters of it.
QString UserCommentText(FITAG* tag) {
    QByteArrayView bytes = TagBytes(tag);
    // A value no longer than the character code holds no comment, and the slice below needs the
    // length to be checked.
    if (bytes.size() <= UserCommentPrefixLength)
        return {};
    bytes = bytes.sliced(UserCommentPrefixLength);
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.chop(1);
    return FromWindows1252(bytes);
}

QString RationalText(FITAG* tag) {
    return TFIRational(tag).ToString();
}

QString ExifTagValueToText(FITAG* tag) {
    const WORD id = FreeImage_GetTagID(tag);
    // Tags are sorted out in three steps. This switch formats those whose text comes from a
    // rational or from raw bytes; the next one separates the integer tags from the rest, which
    // become plain text; the last formats the integers. A new integer tag must be added to both
    // later switches: missing from the second it is treated as text, missing from the third it is
    // empty.
    switch (id) {
    case TagXResolution:
    case TagYResolution:
    case TagBrightnessValue:
    case TagExposureBiasValue:
    case TagFocalPlaneXResolution:
    case TagFocalPlaneYResolution:
        return RationalText(tag);
    case TagExposureTime:
        return RationalText(tag) + u' ' + TRAWExif::TranslateEXIF(SecText);
    case TagFNumber:
        return FormatEx(FNumberPattern, {TFIRational(tag).AsDouble()});
    case TagCompressedBitsPerPixel: {
        const QString text = RationalText(tag);
        // The singular is chosen by the formatted text, so it applies when the rational prints as
        // exactly "1".
        return text + u' ' + TRAWExif::TranslateEXIF(text == u"1" ? BitPerPixelText : BitsPerPixelText);
    }
    case TagShutterSpeedValue: {
        // Exposures of a second or longer have negative values: no "1/n" text fits them.
        const qint32 power = TFIRational(tag).IntValue();
        // The tag holds the power of two by which a second is divided: 7 gives "1/128 sec".
        if (power < 0 || power > MaxShutterSpeedPower)
            return {};
        return FormatEx(TRAWExif::TranslateEXIF(ShutterSpeedPattern), {qint64(1) << power});
    }
    case TagApertureValue:
    case TagMaxApertureValue:
        // The aperture is stored as a logarithm; the f-number is the square root of 2 raised to
        // it. 4 gives "F4", and 5 gives 5.657, shown as "F5.7".
        return FormatEx(FNumberPattern, {std::pow(std::sqrt(2.0), TFIRational(tag).AsDouble())});
    case TagSubjectDistance: {
        const TFIRational distance(tag);
        // EXIF marks infinity by a numerator of 0xFFFFFFFF, which is -1 as a signed number, and an
        // unknown distance by 0. Both must be caught before the division gives a meaningless
        // number of meters.
        if (distance.Numerator() == -1)
            return TRAWExif::TranslateEXIF(InfinityText);
        if (distance.Numerator() == 0)
            return TRAWExif::TranslateEXIF(DistanceUnknownText);
        return FormatEx(TRAWExif::TranslateEXIF(MetersPattern), {distance.AsDouble()});
    }
    case TagFocalLength:
        return FormatEx(TRAWExif::TranslateEXIF(MillimetresRealPattern), {TFIRational(tag).AsDouble()});
    case TagComponentsConfiguration:
        return ComponentsText(tag);
    case TagUserComment:
        return UserCommentText(tag);
    default:
        break;
    }

    // The tags named here go on to be read as integers. The others leave through default as text,
    // which is empty for numeric types.
    switch (id) {
    case TagCompression:
    case TagOrientation:
    case TagResolutionUnit:
    case TagFocalPlaneResolutionUnit:
    case TagExposureProgram:
    case TagISOSpeedRatings:
    case TagMeteringMode:
    case TagLightSource:
    case TagFlash:
    case TagColorSpace:
    case TagExposureMode:
    case TagWhiteBalance:
    case TagFocalLengthIn35mmFilm:
    case TagSceneCaptureType:
    case TagContrast:
    case TagSharpness:
    case TagSaturation:
    case TagSubjectDistanceRange:
        break;
    default:
        return TagValueToText(tag);
    }
    // A damaged tag without a number has no text.
    const std::optional<qint64> read = TagInteger(tag);
    if (!read)
        return {};
    const qint64 value = *read;
    switch (id) {
    case TagCompression: {
        const QString pattern = Listed(CompressionTexts, value);
        // The value is passed for known and unknown types alike, as both patterns have a place for
        // it.
        return FormatEx(pattern.isNull() ? UnknownTypePattern : pattern, {value});
    }
    case TagOrientation:
        return TranslatedOrEmpty(OrientationTexts, value);
    case TagResolutionUnit:
    case TagFocalPlaneResolutionUnit:
        return TranslatedOrEmpty(ResolutionUnitTexts, value);
    case TagExposureProgram:
        return TranslatedTwice(ExposureProgramTexts, value, UnknownProgramPattern);
    case TagISOSpeedRatings:
        // A coded 2 becomes 2 * 200 = 400; 100 stays 100.
        return QString::number(value < LeastRealISO ? value * ISOFactor : value);
    case TagMeteringMode:
        return TranslatedOrEmpty(MeteringModeTexts, value);
    case TagLightSource:
        return TranslatedOrEmpty(LightSourceTexts, value);
    case TagFlash:
        return TranslatedTwice(FlashTexts, value, UnknownPattern);
    case TagColorSpace: {
        // Neither the listed texts nor the fallback go through translation here, unlike those of
        // the neighbouring tags.
        const QString text = Listed(ColorSpaceTexts, value);
        return text.isNull() ? UnknownColorSpaceText : text;
    }
    case TagExposureMode:
        return TranslatedOrFilled(ExposureModeTexts, value, UnknownModePattern);
    case TagWhiteBalance:
        return TranslatedOrFilled(WhiteBalanceTexts, value, UnknownPattern);
    case TagFocalLengthIn35mmFilm:
        return FormatEx(TRAWExif::TranslateEXIF(MillimetresPattern), {value});
    case TagSceneCaptureType:
        return TranslatedOrFilled(SceneCaptureTypeTexts, value, UnknownPattern);
    // Sharpness shares the contrast table, as 0, 1 and 2 have the same three texts.
    case TagContrast:
    case TagSharpness:
        return TranslatedOrFilled(ContrastTexts, value, UnknownPattern);
    case TagSaturation:
        return TranslatedOrFilled(SaturationTexts, value, UnknownPattern);
    case TagSubjectDistanceRange:
        return TranslatedOrFilled(SubjectDistanceRangeTexts, value, UnknownPattern);
    default:
        return {};
    }
}

// Dates

constexpr qsizetype DatePartLength = 10;
// In "2012:07:15 14:05:33" the date fills positions 0 to 9, the separator is at 10 and the time
// starts at 11.
constexpr qsizetype TimePartPosition = 11; // 0-based: the 12th character
constexpr qsizetype TimePartLength = 8;
// Both limits are excluded, so the years 1991 to 2049 are accepted by the fixed-position reading.
constexpr int LeastYearAfter = 1990;
constexpr int YearBefore = 2050;

int NumberAt(const QString& text, qsizetype position, qsizetype length) {
    bool ok = false;
    const int value = text.mid(position, length).trimmed().toInt(&ok);
    // A part that is no number becomes 0, which the range tests on year, month and day then
    // reject.
    return ok ? value : 0;
}

TDateTime DatePart(const QString& text) {
    TLooseDateTime value;
    // 0 means no date was read; RawDateStringToDate relies on it to try its next reading.
    return TryLooseStrToDateTime(text, value) ? value.Date : 0;
}

TDateTime TimePart(const QString& text) {
    TLooseDateTime value;
    // 0 stands both for an unreadable time and for midnight, so RawDateStringToTime makes its
    // second try for midnight as well, which does no harm.
    return TryLooseStrToDateTime(text, value) ? value.Time : 0;
}

// Encrypted files

// The plain bytes of an encrypted file; false when the password does not open it or the file is
// damaged (which is logged).
struct TMetadataSearchCloser {
    // Lets unique_ptr end the FreeImage search however the loop is left. It is not called for a
    // null search.
    void operator()(FIMETADATA* search) const noexcept { FreeImage_FindCloseMetadata(search); }
};

} // namespace

TRAWExif::TRAWExif() {
    // FreeImage has to be ready before the loading methods call it.
    EnsureFreeImage();
}

void TRAWExif::LoadFromFile(const QString& fileName) {
    // The decrypted bytes stay in memory and no plain file is written. A failed decryption is
    // logged and adds no records; a plain file that cannot be opened adds none either, without a
    // message.
    if (IsEncryptedFile(fileName)) {
        QByteArray bytes;
        QBuffer decrypted(&bytes);
        decrypted.open(QIODevice::ReadWrite);
        // Without a password that opens it, or when decryption fails, nothing is read.
        if (!DecryptFileToMemory(fileName, SessionPasswords().FindForFile(fileName), decrypted)) {
            EventLog(FormatEx(TranslateText(CantDecryptFileText, DecryptScope), {fileName}));
            return;
        }
        // The first buffer stands where writing ended. A second one over the same bytes starts
        // reading at 0.
        QBuffer plain(&bytes);
        plain.open(QIODevice::ReadOnly);
        // The name of the encrypted file is passed on, so that its extension can still tell the
        // type when the signature does not.
        LoadFrom(plain, fileName);
        return;
    }
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly))
        LoadFrom(file, fileName);
}

void TRAWExif::LoadFromStream(QIODevice& stream) {
    // With an empty name the type can come from the signature alone.
    LoadFrom(stream, QString());
}

void TRAWExif::LoadFrom(QIODevice& stream, const QString& fileName) {
    int format = FreeImageFormatOfStream(stream);
    if (format < 0 && !fileName.isEmpty())
        format = FreeImageFormatOfName(fileName);
    // An unknown type is no error for the caller; it simply yields no records.
    if (format < 0)
        return;
    // Leaving out the pixels spares the decode, since the tags are what is wanted.
    const TFreeImageBitmap bitmap = FreeImageLoad(format, stream, FIF_LOAD_NOPIXELS);
    ReadMetadata(bitmap.get());
}

void TRAWExif::ReadMetadata(FIBITMAP* bitmap) {
    if (bitmap == nullptr)
        return;
    for (int model = FirstModel; model <= LastModel; ++model) {
        FITAG* tag = nullptr;
        const std::unique_ptr<FIMETADATA, TMetadataSearchCloser> search(
            FreeImage_FindFirstMetadata(FREE_IMAGE_MDMODEL(model), bitmap, &tag));
        // A model without tags has no search to continue or to close.
        if (search == nullptr)
            continue;
        // The first tag was already delivered by the call that opened the search, so it is handled
        // before the next is asked for.
        do {
            const QString description = FromCString(FreeImage_GetTagDescription(tag));
            // The description is the record's label, so a tag without one is skipped. A tag whose
            // value has no text still gets its record, with an empty value.
            if (!description.isEmpty())
                AddRecord(description, FromCString(FreeImage_GetTagKey(tag)),
                          MetadataValueToText(model, tag));
        } while (FreeImage_FindNextMetadata(search.get(), &tag));
    }
}

void TRAWExif::AddRecord(const QString& description, const QString& key, const QString& value) {
    // Records are appended in the order of the models and of the tags within them. GetDateTime
    // depends on that order when a key occurs twice.
    FRecords.push_back({description, key, value});
}

TDateTime TRAWExif::GetDateTime() const {
    TDateTime result = 0;
    // The loop runs to the end, so the last record with this key wins. The key must match in full:
    // "DateTimeOriginal" does not count. Date and time are added as days and a fraction of a day,
    // and 0 remains when nothing was found.
    for (const TRAWExifRecord& record : FRecords) {
        if (record.Key == DateTimeKey)
            result = RawDateStringToDate(record.Value) + RawDateStringToTime(record.Value);
    }
    return result;
}

TDateTime TRAWExif::RawDateStringToDate(const QString& text) {
    // Three readings in turn: the whole text, its first ten characters, then fixed positions. The
    // first that gives a date other than 0 is used.
    TDateTime result = DatePart(text);
    if (result == 0)
        result = DatePart(text.left(DatePartLength));
    if (result != 0)
        return result;
    // EXIF writes "2012:07:15 14:05:33", which no locale's date format reads.
    const int year = NumberAt(text, 0, 4);
    // The separators at positions 4 and 7 are stepped over without being looked at, so
    // "2012-07-15" is read the same way as "2012:07:15".
    const int month = NumberAt(text, 5, 2);
    const int day = NumberAt(text, 8, 2);
    // Also sorts out the zeros that NumberAt gives for unreadable parts.
    if (year <= LeastYearAfter || year >= YearBefore || month < 1 || month > 12 || day < 1 || day >= 32)
        return 0;
    // A damaged tag such as 2012:02:30 has no date rather than failing the whole file.
    if (!QDate::isValid(year, month, day))
        return 0;
    return EncodeDateTimeValue(QDate(year, month, day), 0);
}

TDateTime TRAWExif::RawDateStringToTime(const QString& text) {
    const TDateTime result = TimePart(text);
    // The second try takes the eight characters after the date: "14:05:33" from "2012:07:15
    // 14:05:33".
    return result != 0 ? result : TimePart(text.mid(TimePartPosition, TimePartLength));
}

QString TRAWExif::MetadataValueToText(int model, FITAG* tag) {
    if (tag == nullptr)
        return {};
    // The model has to decide before the tag number does: 2 is the latitude only within the GPS
    // model. Models without a formatter of their own give just the tags that hold text.
    switch (model) {
    case FIMD_EXIF_MAIN:
    case FIMD_EXIF_EXIF:
        return ExifTagValueToText(tag);
    case FIMD_EXIF_GPS:
        return GPSTagValueToText(tag);
    default:
        return TagValueToText(tag);
    }
}

QString TRAWExif::TranslateEXIF(const QString& text) {
    // Texts from the tables and filled-in patterns both come through here, so they share one
    // scope.
    return TranslateText(text, ExifScope);
}
