#include "uExifPatch.h"

#include "uCryptFileFormat.h"
#include "uDBContext.h"
#include "uDateTime.h"
#include "uExceptions.h"
#include "uExifUtils.h"
#include "uExifWriting.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uPeopleRepository.h"
#include "uRecordUpdate.h"

#include "CmpUnit.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Writes the value when it is wanted and differs from the file's; true when it did.
template <class TValue, class TWrite>
bool Update(bool wanted, const TValue& inFile, const TValue& value, TWrite&& write) {
    if (!wanted || inFile == value)
        return false;
    write(value);
    return true;
}

// The record's time as the windows show it beside its date; midnight without one.
QTime StoredTime(const TExifPatchInfo& info) {
    if (!info.Context || info.ID <= 0)
        return QTime(0, 0);
    const std::unique_ptr<TMediaItem> item = info.Context->MediaRepository()->LoadItemByID(info.ID);
    return item && item->IsTime ? TimeOfDateTime(item->Time) : QTime(0, 0);
}

// The date and time the user gave the picture, into the moment it was taken. Only an edit of them
// writes: the record of a file just added took them from the file, or from its age when it has none.
// A date or time taken off the record leaves the file's own.
bool ApplyDateChange(TExifData& exif, const TExifPatchInfo& info) {
    const TEventValues& values = info.Values;
    const bool dateGiven = info.Params.ContainsAny({cfDate, cfIsDate}) && values.IsDate;
    const bool timeGiven = info.Params.ContainsAny({cfTime, cfIsTime}) && values.IsTime;
    if (!dateGiven && !timeGiven)
        return false;
    const TDateTime inFile = exif.DateTimeOriginal();
    if (!dateGiven && inFile <= 0)
        return false;
    const QDate day = DateOfDateTime(dateGiven ? values.Date : inFile);
    const QTime time = timeGiven    ? TimeOfDateTime(values.Time)
                       : inFile > 0 ? TimeOfDateTime(inFile)
                                    : StoredTime(info);
    const TDateTime wanted =
        DateTimeOfDate(day) + DateTimeOfTime(QTime(time.hour(), time.minute(), time.second()));
    if (inFile > 0 && std::abs(wanted - inFile) < 0.5 / 86400.0)
        return false;
    exif.SetDateTimeOriginal(wanted);
    return true;
}

// Every rating the file holds is the given one (0: none).
bool RatingsAre(const TExifData& exif, qint32 rating) {
    if (exif.UserRating() != rating)
        return false;
    // Exif.Image.Rating is read first: an XMP rating that says otherwise would stay unseen.
    const QString xmp = ReadXMPString(exif.XMPPacket(), TXMPNamespace::XMPBasic, QStringLiteral("Rating"));
    bool ok = false;
    const double stars = xmp.trimmed().toDouble(&ok);
    return xmp.trimmed().isEmpty() || (ok && stars == rating);
}

// A field's entries, then the other fields' ones: a phrase ("New York") one field holds stays one in the
// fields written with it.
QStringList WithPhrasesOfEveryField(const TExifData& exif, const QStringList& own) {
    QStringList entries = own;
    QStringList others = XPKeywordEntries(exif.XPKeywords());
    for (const TPhotoText field : {TPhotoText::IptcKeywords, TPhotoText::XMPSubject})
        others += exif.PhotoTexts(field);
    for (const QString& entry : std::as_const(others))
        if (!entries.contains(entry, Qt::CaseInsensitive))
            entries.append(entry);
    return entries;
}

// The keyword fields of other programs take the new keywords too: a reader of them would otherwise find
// the old ones, and the next refresh would bring them back. A write of the keywords gives them XMP
// (every format written holds it) and IPTC when the file has IPTC, which photo programs on Linux read.
bool UpdateOtherKeywords(TExifData& exif, const QString& keywords, bool create) {
    bool changed = false;
    for (const TPhotoText field : {TPhotoText::IptcKeywords, TPhotoText::XMPSubject}) {
        const QStringList entries = exif.PhotoTexts(field);
        const bool added = create && (field == TPhotoText::XMPSubject || exif.HasIptc());
        if (entries.isEmpty() && !added)
            continue;
        const QStringList wanted = KeywordEntriesFor(WithPhrasesOfEveryField(exif, entries), keywords);
        if (wanted != entries) {
            exif.SetPhotoTexts(field, wanted);
            changed = true;
        }
    }
    return changed;
}

// Likewise the descriptions of other programs; a camera's placeholder is no description and stays, and
// ImageDescription is only kept in step, never added.
bool UpdateOtherComments(TExifData& exif, const QString& comment, bool create) {
    bool changed = false;
    const QString text = comment.trimmed();
    for (const TPhotoText field :
         {TPhotoText::IptcCaption, TPhotoText::XMPDescription, TPhotoText::ImageDescription}) {
        const QStringList entries = exif.PhotoTexts(field);
        const bool added =
            create && !text.isEmpty() &&
            (field == TPhotoText::XMPDescription || (field == TPhotoText::IptcCaption && exif.HasIptc()));
        if (entries.isEmpty() && !added)
            continue;
        if (!entries.isEmpty() && entries.first() == text)
            continue;
        if (field == TPhotoText::ImageDescription && IsCameraPlaceholder(entries.first()))
            continue;
        exif.SetPhotoTexts(field, text.isEmpty() ? QStringList() : QStringList{text});
        changed = true;
    }
    return changed;
}

// The file holds some rating of its own (a "rejected" -1 or an out-of-range value included).
bool HoldsRating(const TExifData& exif) {
    return exif.UserRating() != 0 ||
           !ReadXMPString(exif.XMPPacket(), TXMPNamespace::XMPBasic, QStringLiteral("Rating"))
                .trimmed()
                .isEmpty();
}

bool HoldsKeywords(const TExifData& exif) {
    return !exif.XPKeywords().trimmed().isEmpty() || !exif.PhotoTexts(TPhotoText::IptcKeywords).isEmpty() ||
           !exif.PhotoTexts(TPhotoText::XMPSubject).isEmpty();
}

bool HoldsComment(const TExifData& exif) {
    if (!exif.Comments().trimmed().isEmpty())
        return true;
    for (const TPhotoText field :
         {TPhotoText::IptcCaption, TPhotoText::XMPDescription, TPhotoText::ImageDescription}) {
        const QStringList entries = exif.PhotoTexts(field);
        if (!entries.isEmpty() && !entries.first().trimmed().isEmpty() &&
            !IsCameraPlaceholder(entries.first()))
            return true;
    }
    return false;
}

// Both comment tags hold the text, or neither holds any for an empty one: another program may have
// rewritten one of them only, and readers differ in the one they show.
bool CommentsAre(const TExifData& exif, const QString& comment) {
    return exif.CommentTexts() == (comment.isEmpty() ? QStringList() : QStringList{comment, comment});
}

// The changes of the fields; true when one of them differed from the file. A picture just added gives
// the file only what it lacks: its record was read from the file (or left empty when the options say
// not to read it), so writing it all back would replace what other programs wrote with the one value
// the collection kept, or with nothing.
bool ApplyChanges(TExifData& exif, const TExifPatchInfo& info) {
    const TEventValues& values = info.Values;
    TXMPPacket& packet = exif.XMPPacket();
    const bool adding = info.Params.Contains(cfAdded);
    const auto wanted = [&](TChangedField field, bool fileHolds) {
        return info.Params.Contains(field) || (adding && !fileHolds);
    };
    bool changed = false;
    if (wanted(cfRating, HoldsRating(exif))) {
        const qint32 rating = RatingToExifRating(values.Rating);
        if (!RatingsAre(exif, rating)) {
            exif.SetUserRating(rating);
            changed = true;
        }
    }
    if (wanted(cfRotation, exif.Orientation() != 0)) {
        const qint32 orientation = RotationToExifOrientation(values.Rotation);
        if (!IsSameOrientation(exif.Orientation(), orientation)) {
            exif.SetOrientation(orientation);
            changed = true;
        }
    }
    // Other programs' fields are added only along with a write of the program's own: a save that
    // changes nothing leaves the file as it is.
    if (wanted(cfKeyWords, HoldsKeywords(exif))) {
        const QString keywords = values.KeyWords.trimmed();
        const QStringList inFile = XPKeywordEntries(exif.XPKeywords());
        const QStringList entries = KeywordEntriesFor(WithPhrasesOfEveryField(exif, inFile), keywords);
        const bool written = inFile != entries;
        if (written) {
            exif.SetXPKeywords(XPKeywordsText(entries));
            changed = true;
        }
        changed |= UpdateOtherKeywords(exif, keywords, written);
    }
    if (wanted(cfComment, HoldsComment(exif))) {
        const bool written = !CommentsAre(exif, values.Comment);
        if (written)
            exif.SetComments(values.Comment);
        changed |= written;
        changed |= UpdateOtherComments(exif, values.Comment, written);
    }
    changed |= Update(wanted(cfGroups, !GetXMPGroups(packet).isEmpty()), GetXMPGroups(packet), values.Groups,
                      [&](const QString& groups) { SetXMPGroups(packet, groups); });
    changed |= Update(wanted(cfLinks, !GetXMPLinks(packet).isEmpty()), GetXMPLinks(packet), values.Links,
                      [&](const QString& links) { SetXMPLinks(packet, links); });
    changed |= Update(wanted(cfAccess, GetXMPAccess(packet) != 0), GetXMPAccess(packet), values.Access,
                      [&](qint32 access) { SetXMPAccess(packet, access); });
    changed |= Update(wanted(cfInclude, !GetXMPInclude(packet)), GetXMPInclude(packet), values.Include,
                      [&](bool include) { SetXMPInclude(packet, include); });
    changed |= ApplyDateChange(exif, info);
    if (info.Params.Contains(cfPersons) && info.Context) {
        const std::shared_ptr<IPeopleRepository> people = info.Context->PeopleRepository();
        const std::unique_ptr<TPersonAreaCollection> areas = people->GetAreasOnImage(info.ID);
        const QString xml = areas ? PersonAreasToXML(*areas, *people) : QString();
        if (GetXMPPeople(packet) != xml) {
            SetXMPPeople(packet, xml);
            changed = true;
        }
    }
    return changed;
}

// Another program may have changed the file since the record read it, and the watcher not have told
// the record yet: the record takes that edit first, so that neither the record nor a later write-back
// puts the old values back over it. The user's own fields are written as they are.
void TakeInOutsideEdit(const QString& fileName, const TExifData& exif, const TExifPatchInfo& info) {
    if (!info.Context || info.ID <= 0 || info.Params.Contains(cfAdded))
        return;
    try {
        if (const std::unique_ptr<TMediaItem> item = info.Context->MediaRepository()->LoadItemByID(info.ID))
            TakeInOutsideMetadata(info.Context, *item, fileName, exif, info.Params);
    } catch (const std::exception& e) {
        // The write itself may still go ahead.
        EventLogException(e);
    }
}

} // namespace

TExifPatchInfo::TExifPatchInfo(std::shared_ptr<IDBContext> context, qint32 id, const TChangedFields& params,
                               const TEventValues& values)
    : ID(id), Params(params), Values(values), Context(std::move(context)) {
    // The raiser's picture and group live only as long as its call.
    Values.JPEGImage = nullptr;
    Values.Data = nullptr;
}

qint32 RotationToExifOrientation(qint32 rotation) {
    switch (rotation) {
    case 1:
        return 6;
    case 2:
        return 3;
    case 3:
        return 8;
    default:
        return 1;
    }
}

bool IsSameOrientation(qint32 first, qint32 second) {
    return (first == 0 ? 1 : first) == (second == 0 ? 1 : second);
}

QStringList KeywordEntriesFor(const QStringList& entries, const QString& keywords) {
    const QStringList words = KeywordList(keywords);
    QStringList kept;
    QStringList covered;
    for (const QString& entry : entries) {
        // An entry of several words ("new york") stays while all of them are kept, spelt as the record
        // spells them; one saying only what others said (a case twin) goes, and so does one holding ';',
        // which the keywords read as two.
        const QStringList entryWords = KeywordList(entry);
        const bool stays =
            !entryWords.isEmpty() && !entry.contains(u';') &&
            std::all_of(entryWords.cbegin(), entryWords.cend(),
                        [&](const QString& word) { return words.contains(word, Qt::CaseSensitive); }) &&
            std::any_of(entryWords.cbegin(), entryWords.cend(),
                        [&](const QString& word) { return !covered.contains(word, Qt::CaseSensitive); });
        if (!stays)
            continue;
        kept.append(entry);
        AddKeywords(entryWords, covered);
    }
    for (const QString& word : words)
        if (!covered.contains(word, Qt::CaseSensitive))
            kept.append(word);
    return kept;
}

qint32 RatingToExifRating(qint32 rating) {
    return rating >= 1 && rating <= 5 ? rating : 0;
}

bool ExifPatch(const QString& fileName, const TExifPatchInfo& info, QString* refusal) {
    try {
        // An encrypted file is never patched: its metadata is not readable in place. A file gone since
        // the change refuses nothing: its record is the synchronisation's to follow.
        if (!CanSaveEXIF(fileName) || !QFileInfo::exists(fileName) || IsEncryptedFile(fileName))
            return false;
        TExifData exif;
        exif.LoadFromFile(fileName);
        TakeInOutsideEdit(fileName, exif, info);
        if (!ApplyChanges(exif, info))
            return true;
        MarkXMPChanged(exif.XMPPacket());
        try {
            SaveExifToFile(exif, fileName);
        } catch (const EExifError& e) {
            // The file or its folder said no: expected, and told to the user, so one line is enough.
            const QString reason = ExceptionMessage(e);
            EventLogFileFailure(fileName, reason);
            if (refusal)
                *refusal = reason;
            return false;
        }
        try {
            MarkRecordWritten(info.Context, info.ID, fileName);
        } catch (const std::exception& e) {
            // The file is written; the record's size is the next refresh's to follow.
            EventLogException(e);
        }
        return true;
    } catch (const std::exception& e) {
        // A damaged or vanished file: as expected as a refusal, and told to the user the same way.
        EventLogFileFailure(fileName, e);
        if (refusal)
            *refusal = ExceptionMessagesText(e);
    } catch (...) {
        EventLogFileFailure(fileName, QStringLiteral("the metadata could not be written"));
        if (refusal)
            *refusal = QStringLiteral("the metadata could not be written");
    }
    return false;
}
