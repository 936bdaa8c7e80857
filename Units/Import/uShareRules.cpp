/*
 * Makes the share windows' decisions from plain values, without touching a widget. TakeShareItems
 * picks the files and reaches the user only through the callbacks it is given. The other functions
 * convert settings, place cards, format percentages and read or rewrite the service link within an
 * item's link text. Unknown settings and indices of the size list fall back to a default or an
 * invalid size.
 */
#include "uShareRules.h"

#include "uFormatEx.h"
#include "uPhotoShareInterfaces.h"
#include "uTextFormats.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

TShareTaking TakeShareItems(const QList<TShareCandidate>& candidates,
                            const std::function<QString(QString)>& translate,
                            const std::function<void(const QString&)>& warn,
                            const std::function<bool(const QString&)>& askOkCancel) {
    TShareTaking result;
    for (int i = 0; i < candidates.size(); ++i) {
        // Counts the files taken, so skipped ones use up no place. Exactly 100 candidates pass
        // without a warning; with 100 taken, one more candidate brings it up and ends the loop.
        if (result.Taken.size() == MaxShareItems) {
            warn(translate(QStringLiteral("You can share maximum 100 files at one time!")));
            break;
        }
        const TShareCandidate& candidate = candidates[i];
        // A file of exactly 104857600 bytes is still taken. OK skips a bigger one and goes on;
        // Cancel returns at once with the earlier indices still in Taken, so a caller has to look
        // at Cancelled first.
        if (candidate.Size > MaxShareFileSize) {
            const QString text =
                FormatEx(translate(QStringLiteral(
                             "Maximum file size for sharing is {0}, skipping file \"{1}\", {2}!")),
                         {SizeInText(MaxShareFileSize), QFileInfo(candidate.FileName).fileName(),
                          SizeInText(candidate.Size)});
            if (!askOkCancel(text)) {
                result.Cancelled = true;
                return result;
            }
            continue;
        }
        result.Taken.append(i);
        // Reached only for a file that is taken: an encrypted one skipped for its size does not
        // make the album private.
        if (candidate.EncryptedPicture)
            result.ForcePrivate = true;
    }
    if (result.ForcePrivate)
        warn(translate(QStringLiteral("Some files are encrypted! Album access is changed to \"private\"!")));
    return result;
}

int AlbumAccessFromSetting(int setting) {
    if (setting == 1)
        return AccessProtected;
    if (setting == 2)
        return AccessPrivate;
    return AccessPublic;
}

int SettingFromAlbumAccess(int access) {
    if (access == AccessProtected)
        return 1;
    if (access == AccessPrivate)
        return 2;
    return 0;
}

QRect NewAlbumCardRect(int boxWidth) {
    return QRect(0, 0, boxWidth - 5, NewAlbumCardHeight);
}

QRect AlbumCardRect(int index, int boxWidth) {
    // Cards follow in steps of 41 + 5 = 46 below the new-album card: index 0 starts at 65, index 1
    // at 111.
    const int top = NewAlbumCardHeight + 5 + index * (ShareCardHeight + 5);
    return QRect(0, top, boxWidth - 5, ShareCardHeight);
}

QRect ItemCardRect(int index, int boxWidth) {
    return QRect(0, 3 + index * (ShareCardHeight + 3), boxWidth - 5, ShareCardHeight);
}

int ClampAlbumsSplitter(int width) {
    return std::clamp(width, AlbumsSplitterMin, AlbumsSplitterMax);
}

QString AlbumCacheFileName(const QString& albumID) {
    if (albumID.isEmpty())
        return QString();
    // isLetterOrNumber accepts letters of other scripts too, hence the limit of 128. Without dots
    // and slashes the id cannot lead to another folder: "a_1" gives "a_1.bmp", "a/1" gives "".
    for (const QChar c : albumID)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
            return QString();
    return albumID + QStringLiteral(".bmp");
}

QString WholePercentText(qint64 done, qint64 total) {
    if (total == 0)
        return QString();
    // Halves round up: 1 of 8 is 12.5 and gives "13%". Working in double keeps the fraction and
    // avoids an integer overflow for large files.
    return QString::number(qRound64(100.0 * double(done) / double(total))) + u'%';
}

QString PercentWithDecimal(qint64 done, qint64 total) {
    const double percent = total == 0 ? 0.0 : 100.0 * double(done) / double(total);
    return FormatEx(QStringLiteral("{0:0.#}"), {percent});
}

QSize ShareSizePreset(int index) {
    static const QSize presets[] = {{1920, 1080}, {1280, 720}, {1024, 768}, {800, 600}, {640, 480}};
    // Custom has no preset; the invalid size tells ApplySizeRule to leave the fields alone.
    if (index < 0 || index >= ShareSizeCustom)
        return QSize();
    return presets[index];
}

int ShareSizeIndex(int stored) {
    return stored >= 0 && stored <= ShareSizeCustom ? stored : 0;
}

TShareSizeState ShareSizeState(bool resize, int index) {
    TShareSizeState state;
    state.ListEnabled = resize;
    state.FieldsEnabled = resize && index == ShareSizeCustom;
    return state;
}

namespace {

bool IsServiceLink(const TLinkInfo& link) {
    return link.LinkType == ServiceLinkType && link.LinkName == ServiceLinkName;
}

} // namespace

QString GetServiceLink(const QString& links) {
    TLinksInfo parsed;
    ParseLinksInfo(links, parsed);
    for (const TLinkInfo& link : parsed)
        if (IsServiceLink(link))
            return link.LinkValue;
    return QString();
}

QString SetServiceLink(const QString& links, const QString& address) {
    TLinksInfo parsed;
    ParseLinksInfo(links, parsed);
    bool replaced = false;
    // Changes the first match only, which is the one GetServiceLink returns.
    for (TLinkInfo& link : parsed)
        if (IsServiceLink(link)) {
            link.LinkValue = address;
            replaced = true;
            break;
        }
    if (!replaced) {
        TLinkInfo link;
        link.LinkType = ServiceLinkType;
        link.LinkName = ServiceLinkName;
        link.LinkValue = address;
        parsed.append(link);
    }
    QString text;
    CodeLinksInfo(parsed, text);
    return text;
}

bool IsOpenableServiceAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host is required besides the scheme, so relative text and bare schemes are refused.
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// An address containing ";" may be opened but is not stored.
bool IsStorableServiceAddress(const QString& address) {
    return IsOpenableServiceAddress(address) && !address.contains(u';');
}
