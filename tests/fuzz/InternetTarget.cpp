// What the internet code reads from servers: update replies, token replies, page titles and the first
// bytes of downloads.

#include "FuzzSupport.h"

#include "UnitInternetUpdate.h"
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
    try {
        ParseCompactDateTime(text.left(12));
    } catch (const Exception&) {
        // An impossible date is reported by raising: expected for most inputs.
    }
    return 0;
}
