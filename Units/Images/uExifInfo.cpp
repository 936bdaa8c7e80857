/*
 * Turns a picture's metadata into an ordered list of captioned, translated lines for display.
 * BuildExifInfoLines picks the source: EXIF and XMP through AddExifLines, else the RAW records,
 * else a single notice. Values from the first two pass through AddLine, which trims them, drops
 * blank ones and translates the caption. LoadExifInfo does not call the builder directly but asks
 * the hook for the installed one, then wraps the plain lines in a TExifInfo, which looks them up
 * by key.
 */
#include "uExifInfo.h"

#include "UnitLinksSupport.h"
#include "uExifData.h"
#include "uExifUtils.h"
#include "uFormatDateTime.h"
#include "uFormatEx.h"
#include "uFormatFloat.h"
#include "uGroups.h"
#include "uICCProfiles.h"
#include "uPersons.h"
#include "uRawExif.h"
#include "uTranslate.h"

#include <QLocale>

#include <algorithm>

// A null line is dropped here, so Find can dereference every stored line without a check.
void TExifInfo::Add(std::shared_ptr<IExifInfoLine> line) {
    if (line)
        FLines.push_back(std::move(line));
}

// The pointer still belongs to FLines, so it must not outlive the line there. When two lines share
// an ID, the earlier one hides the later.
const IExifInfoLine* TExifInfo::Find(const QString& id) const {
    for (const auto& line : FLines)
        if (line->GetID() == id)
            return line.get();
    return nullptr;
}

QString TExifInfo::GetValueByID(const QString& id) const {
    const IExifInfoLine* line = Find(id);
    return line ? line->GetValue() : QString();
}

QString TExifInfo::GetNameByID(const QString& id) const {
    const IExifInfoLine* line = Find(id);
    return line ? line->GetName() : QString();
}

namespace {

const QString PropertiesScope = QStringLiteral("PropertiesForm");
const QString ExifScope = QStringLiteral("EXIF");
const QString DatePicture = QStringLiteral("yyyy/mm/dd HH:MM:SS");

// A line of the hook's value form seen as an IExifInfoLine.
class TExifInfoLineValue : public IExifInfoLine {
public:
    explicit TExifInfoLineValue(TExifInfoLine line) : FLine(std::move(line)) {}
    QString GetID() const override { return FLine.ID; }
    QString GetName() const override { return FLine.Name; }
    QString GetValue() const override { return FLine.Value; }

private:
    TExifInfoLine FLine;
};

// Held for the whole run, released also when a reader raises.
struct TTranslateBatch {
    // Begin and End must pair up exactly, which is why copying is deleted: a copy would call
    // EndTranslate a second time.
    TTranslateBatch() { TTranslateManager::Instance().BeginTranslate(); }
    ~TTranslateBatch() { TTranslateManager::Instance().EndTranslate(); }
    TTranslateBatch(const TTranslateBatch&) = delete;
    TTranslateBatch& operator=(const TTranslateBatch&) = delete;
};

// The result of the first lookup is the input of the second, so swapping the scopes could change
// the text.
QString T(const QString& text) {
    return TranslateText(TranslateText(text, PropertiesScope), ExifScope);
}

// Leading and trailing blanks and control characters go; a blank value adds no line.
QString TrimValue(const QString& value) {
    // The text kept is the half-open range from first to last. For an all-blank value first runs
    // up to last, the second loop stops at once and the result is empty.
    qsizetype first = 0;
    qsizetype last = value.size();
    while (first < last && value.at(first).unicode() <= 32)
        ++first;
    while (last > first && value.at(last - 1).unicode() <= 32)
        --last;
    return value.mid(first, last - first);
}

void AddLine(TExifInfoLines& lines, const QString& id, const QString& caption, const QString& value,
             const QString& suffix = {}) {
    // The blank test comes before the suffix is added, so an empty exposure gives no line instead
    // of a lone "s". Only the caption is translated here; callers translate words in the value and
    // the suffix themselves.
    const QString trimmed = TrimValue(value);
    if (trimmed.isEmpty())
        return;
    lines.append({id, T(caption), trimmed + suffix});
}

// The first character of the locale's short pattern that is no letter, else the fallback.
QChar PatternSeparator(const QString& pattern, QChar fallback) {
    // A short pattern such as "dd.MM.yyyy" gives '.', and "HH:mm" gives ':'. Quotes and spaces are
    // skipped because they do not separate the fields.
    for (const QChar ch : pattern)
        if (!ch.isLetter() && ch != u'\'' && !ch.isSpace())
            return ch;
    return fallback;
}

// The date picture with the system's date and time separators.
QString LocalDatePicture() {
    const QLocale locale;
    QString picture = DatePicture;
    // With '.' as the locale's date separator and ':' for the time, the picture becomes
    // "yyyy.mm.dd HH:MM:SS". The order of the fields stays fixed whatever the locale.
    picture.replace(u'/', PatternSeparator(locale.dateFormat(QLocale::ShortFormat), u'/'));
    picture.replace(u':', PatternSeparator(locale.timeFormat(QLocale::ShortFormat), u':'));
    return picture;
}

// "", n alone when d is 1, else n/d; "" when d is 0.
QString FractionText(quint32 n, quint32 d) {
    if (d == 0)
        return {};
    if (d == 1)
        return QString::number(n);
    return QStringLiteral("%1/%2").arg(n).arg(d);
}

QString ExposureText(const TExifRational& value) {
    const auto n = quint32(value.Numerator);
    const auto d = quint32(value.Denominator);
    // Keeps zeros out of both divisions below: 0/1 shows "0", 0/10 shows "0/10", and a zero
    // denominator gives empty text, for which AddLine adds no line.
    if (n == 0 || d == 0)
        return FractionText(n, d);
    // Brings the fraction to a numerator of one: 10/1250 gives 1250 / 10 = 125 and so "1/125".
    if (n <= d)
        return QStringLiteral("1/") + FormatFloat(QStringLiteral("0"), double(d) / double(n));
    // Longer than a second: the seconds themselves, where "1/x" would say 1/1 or 1/0.
    return FormatFloat(QStringLiteral("0.#"), double(n) / double(d));
}

QString QuotientText(const TExifRational& value) {
    const auto n = quint32(value.Numerator);
    const auto d = quint32(value.Denominator);
    // A zero denominator gives empty text and so no line; otherwise 28/10 becomes "2.8".
    if (d == 0)
        return FractionText(n, d);
    return FormatFloat(QStringLiteral("0.0"), double(n) / double(d));
}

QString CoordinateText(const TGPSCoordinate& c) {
    // The caller must have checked MissingOrInvalid, since a reference of 0 would put a null
    // character into the text. Degrees 52/1, minutes 30/1 and seconds 1234/100 with 'N' give
    // 52°30'12.34" N.
    return QStringLiteral("%1°%2'%3\" %4")
        .arg(FormatFloat(QStringLiteral("0.##"), c.Degrees.Quotient()),
             FormatFloat(QStringLiteral("0.##"), c.Minutes.Quotient()),
             FormatFloat(QStringLiteral("0.##"), c.Seconds.Quotient()), QString(QChar(c.Reference)));
}

// Unnamed entries are left out so that no doubled commas appear; when none has a name the result
// is empty and AddLine adds no line.
QString JoinNames(const QStringList& names) {
    QStringList kept;
    for (const QString& name : names)
        if (!name.isEmpty())
            kept << name;
    return kept.join(QStringLiteral(", "));
}

// The order of the calls is the order of the lines shown. Tag readers run only under hasExif,
// while the XMP readers run in between for every picture, which is why the hasExif block is closed
// and reopened several times. The IDs are lookup keys and stay untranslated.
void AddExifLines(TExifData& exif, TExifInfoLines& lines) {
    const bool hasExif = exif.HasExifTags();
    const TXMPPacket& xmp = exif.XMPPacket();
    if (hasExif) {
        AddLine(lines, QStringLiteral("CameraMake"), QStringLiteral("Make"), exif.TagText("Exif.Image.Make"));
        AddLine(lines, QStringLiteral("CameraModel"), QStringLiteral("Model"),
                exif.TagText("Exif.Image.Model"));
        AddLine(lines, QStringLiteral("Copyright"), QStringLiteral("Copyright"),
                exif.TagText("Exif.Image.Copyright"));
        const TDateTime stamp = GetExifDateTime(exif);
        if (stamp > 0)
            AddLine(lines, QStringLiteral("DateTimeOriginal"), QStringLiteral("Date and time"),
                    FormatDateTime(LocalDatePicture(), stamp));
        AddLine(lines, QStringLiteral("ImageDescription"), QStringLiteral("Description"),
                exif.TagText("Exif.Image.ImageDescription"));
        AddLine(lines, QStringLiteral("Software"), QStringLiteral("Software"),
                exif.TagText("Exif.Image.Software"));
        static const char* const orientations[] = {"Normal", "Right", "180°", "Left"};
        // An absent tag reads as 0 and counts as no rotation, so a picture with EXIF gets an
        // orientation line in either case. The clamp below keeps any other result inside the four
        // words.
        const qint32 rotation = exif.Orientation() == 0 ? 0 : ExifOrientationToRotation(exif.Orientation());
        AddLine(lines, QStringLiteral("Orientation"), QStringLiteral("Orientation"),
                T(QString::fromUtf8(orientations[std::clamp(rotation, 0, 3)])));
        TExifRational rational;
        if (exif.TagRational("Exif.Photo.ExposureTime", rational))
            AddLine(lines, QStringLiteral("ExposureTime"), QStringLiteral("Exposure"), ExposureText(rational),
                    T(QStringLiteral("s")));
        // A bias of zero is not worth a line, and a zero denominator cannot be shown as a
        // fraction. The parts are narrowed to signed integers because a bias can be negative.
        if (exif.TagRational("Exif.Photo.ExposureBiasValue", rational) && rational.Numerator != 0 &&
            rational.Denominator != 0)
            AddLine(lines, QStringLiteral("ExposureBiasValue"), QStringLiteral("Exposure bias"),
                    FractionToUnicodeString(qint32(rational.Numerator), qint32(rational.Denominator)));
        AddLine(lines, QStringLiteral("ISOSpeedRatings"), QStringLiteral("ISO"),
                exif.TagText("Exif.Photo.ISOSpeedRatings"));
        if (exif.TagRational("Exif.Photo.FocalLength", rational))
            AddLine(lines, QStringLiteral("FocalLength"), QStringLiteral("Focal length"),
                    QuotientText(rational), T(QStringLiteral("mm")));
        if (exif.TagRational("Exif.Photo.FNumber", rational))
            AddLine(lines, QStringLiteral("FNumber"), QStringLiteral("F number"), QuotientText(rational));
    }
    // The XMP lens name wins, and the EXIF lens model only fills in when it is empty. The line
    // stands outside the EXIF block so that a picture with XMP alone can show its lens.
    QString lens = GetXMPLens(xmp);
    if (lens.isEmpty() && hasExif)
        lens = exif.TagText("Exif.Photo.LensModel");
    AddLine(lines, QStringLiteral("Lens"), QStringLiteral("Lens"), lens);
    if (hasExif) {
        // The lowest bit of the Flash tag tells whether it fired: 25 & 1 is 1 and shows "On", 16 &
        // 1 is 0 and shows "Off". An absent tag reads as 0 and also shows "Off".
        const bool fired = (exif.TagInteger("Exif.Photo.Flash", 0) & 1) != 0;
        AddLine(lines, QStringLiteral("Flash"), QStringLiteral("Flash"),
                T(fired ? QStringLiteral("On") : QStringLiteral("Off")));
        const qint64 width = exif.TagInteger("Exif.Photo.PixelXDimension", 0);
        const qint64 height = exif.TagInteger("Exif.Photo.PixelYDimension", 0);
        // An absent tag reads as 0, so the size appears only when both sides are known.
        if (width > 0 && height > 0) {
            AddLine(lines, QStringLiteral("Width"), QStringLiteral("Width"),
                    QString::number(width) + QStringLiteral("px."));
            AddLine(lines, QStringLiteral("Height"), QStringLiteral("Height"),
                    QString::number(height) + QStringLiteral("px."));
        }
        QString author = exif.TagText("Exif.Image.Artist");
        // Uses the same trimming as AddLine, so the Windows author tag steps in exactly when the
        // artist would have given no line.
        if (TrimValue(author).isEmpty())
            author = exif.TagText("Exif.Image.XPAuthor");
        AddLine(lines, QStringLiteral("Author"), QStringLiteral("Author"), author);
    }
    // Other programs keep these in IPTC and XMP too, in photos without any EXIF.
    AddLine(lines, QStringLiteral("Comments"), QStringLiteral("Comments"), ReadPhotoComment(exif));
    AddLine(lines, QStringLiteral("Keywords"), QStringLiteral("Keywords"), ReadPhotoKeywords(exif));
    if (hasExif) {
        AddLine(lines, QStringLiteral("Subject"), QStringLiteral("Subject"),
                exif.TagText("Exif.Image.XPSubject"));
        AddLine(lines, QStringLiteral("Title"), QStringLiteral("Title"), exif.TagText("Exif.Image.XPTitle"));
        const qint32 rating = exif.UserRating();
        // UserRating gives 0 for an unrated picture, and values outside 1 to 5 are no star count,
        // so neither gets a line.
        if (rating >= 1 && rating <= 5)
            AddLine(lines, QStringLiteral("UserRating"), QStringLiteral("User Rating"),
                    QString::number(rating));
        const TGPSCoordinate latitude = exif.GPSLatitude();
        const TGPSCoordinate longitude = exif.GPSLongitude();
        // One coordinate without the other is no position, so both must be usable. The check also
        // ensures the reference letter that CoordinateText prints.
        if (!latitude.MissingOrInvalid() && !longitude.MissingOrInvalid()) {
            AddLine(lines, QStringLiteral("GPSLatitude"), QStringLiteral("Latitude"),
                    CoordinateText(latitude));
            AddLine(lines, QStringLiteral("GPSLongitude"), QStringLiteral("Longitude"),
                    CoordinateText(longitude));
        }
        const QByteArray profile = exif.ICCProfile();
        if (!profile.isEmpty())
            AddLine(lines, QStringLiteral("ICCProfile"), QStringLiteral("ICC profile"),
                    GetIccProfileName(profile));
    }
    // Only the exception is shown: a picture for which GetXMPInclude is true gets no line.
    if (!GetXMPInclude(xmp))
        AddLine(lines, QStringLiteral("Base search"), QStringLiteral("Base search"), T(QStringLiteral("No")));
    const QString groups = GetXMPGroups(xmp);
    if (!groups.isEmpty()) {
        const TGroups list = TGroups::CreateFromString(groups);
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.Items(i).GroupName;
        AddLine(lines, QStringLiteral("Groups"), QStringLiteral("Groups"), JoinNames(names));
    }
    const QString linksText = GetXMPLinks(xmp);
    if (!linksText.isEmpty()) {
        TLinksInfo links;
        ParseLinksInfo(linksText, links);
        QStringList names;
        for (const TLinkInfo& link : links)
            names << link.LinkName;
        AddLine(lines, QStringLiteral("Links"), QStringLiteral("Links"), JoinNames(names));
    }
    const QString people = GetXMPPeople(xmp);
    if (!people.isEmpty()) {
        const std::unique_ptr<TPersonAreaCollection> areas = XMLToPersonAreas(people);
        QStringList names;
        // A null collection skips the loop, leaving no names and therefore no line.
        for (int i = 0; areas && i < areas->Count(); ++i)
            names << areas->Items(i).PersonName;
        AddLine(lines, QStringLiteral("People"), QStringLiteral("People on photo"), JoinNames(names));
    }
    if (GetXMPAccess(xmp) == 1)
        AddLine(lines, QStringLiteral("Private"), QStringLiteral("Private"), T(QStringLiteral("Yes")));
}

} // namespace

bool BuildExifInfoLines(TExifData* exif, TRAWExif* rawExif, TExifInfoLines& lines) {
    // Cleared before the null check, so a caller that reuses its list never sees the lines of the
    // previous picture.
    lines.clear();
    if (!exif)
        return false;
    TTranslateBatch batch;
    // RAW records are a substitute, not an addition: once EXIF tags or XMP exist they are not
    // consulted, even if few lines come out.
    if (exif->HasExifTags() || exif->HasXMP()) {
        AddExifLines(*exif, lines);
    } else if (rawExif && rawExif->Count() > 0) {
        for (int i = 0; i < rawExif->Count(); ++i) {
            const TRAWExifRecord& record = rawExif->GetValueByIndex(i);
            AddLine(lines, record.Key, record.Description, record.Value);
        }
    } else {
        lines.append(
            {QStringLiteral("Info"), T(QStringLiteral("Info")), T(QStringLiteral("Exif header not found."))});
    }
    return true;
}

std::shared_ptr<IExifInfo> LoadExifInfo(TExifData* exif, TRAWExif* rawExif) {
    TExifInfoLines lines;
    // The overload with three arguments is the hook's, so this gives nullptr until a builder is
    // installed, and also without EXIF data.
    if (!LoadExifInfo(exif, rawExif, lines))
        return nullptr;
    auto info = std::make_shared<TExifInfo>();
    for (const TExifInfoLine& line : lines)
        info->Add(std::make_shared<TExifInfoLineValue>(line));
    return info;
}
