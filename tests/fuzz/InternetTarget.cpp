// What the internet code reads from servers: update replies, token replies, page titles, the first
// bytes of downloads and the album service's feeds.

#include "FuzzSupport.h"

#include "UnitInternetUpdate.h"
#include "uAlbumServiceProvider.h"
#include "uInternetUtils.h"
#include "uOAuth2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartup();
    const QByteArray bytes = FuzzBytes(data, size);
    const QString text = QString::fromUtf8(bytes);
    ParseUpdateInfo(text, TVersionNumber{1, 0, 0, 0});
    for (const char* name : {"access_token", "expires_in", "refresh_token"})
        ExtractJsonValue(QString::fromLatin1(name), text);
    ReadSignInTitle(text, QStringLiteral("https://accounts.album.test/approval"),
                    QStringLiteral("https://accounts.album.test/o/oauth2/auth"));
    MimeTypeFromSignature(bytes.constData(), bytes.size());
    // The album service's feeds and entries.
    ReadAlbumEntry(text);
    ReadItemEntry(text, QStringLiteral("http://schemas.album.test/photos/2007#canonical"));
    ReadUserFeed(text);
    QStringList entries;
    ReadFeedEntries(text, entries);
    for (const QString& entry : entries)
        ReadAlbumEntry(entry);
    ServiceMillisecondsToDate(text);
    try {
        ParseCompactDateTime(text.left(12));
    } catch (const Exception&) {
        // An impossible date is reported by raising: expected for most inputs.
    }
    return 0;
}
