/*
 * Checks the web album client in two layers. The first tests call the rules directly: reading
 * album, item and user entries from XML, converting dates, building addresses and composing
 * request bodies. The fixture then runs the whole provider against a stub server and looks at both
 * the returned objects and the requests that arrived. Its setup order matters: the proxy lookup is
 * replaced, the stub writes its settings, and only then is the configuration read and the provider
 * built from it.
 */
#include "SettingsTestSupport.h"
#include "uAlbumServiceProvider.h"
#include "uAlbumServiceStub.h"
#include "uInternetProxy.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

class AlbumServiceOnStub : public testing::Test {
protected:
    void SetUp() override {
        // Replaces the proxy detection with one that reports nothing found, so the result does not
        // depend on the machine. The cache is emptied next, or an earlier answer could still be
        // used.
        FSavedDetector = SetProxyDetector([](const QString&, TProxyInfo&) { return 0; });
        ClearProxyCache();
        ASSERT_TRUE(Stub.Server().IsListening());
        // Must come before the configuration is read, since the settings written here lead the
        // provider to the stub.
        Stub.WriteSettings();
        Config = ReadAlbumServiceConfig();
        SignIn = std::make_shared<TStubSignIn>();
        // The test keeps its own pointer to the sign-in object, so it can change the code or read
        // the number of sign-ins after the provider has been built.
        Provider = std::make_shared<TAlbumServiceProvider>(Config, SignIn);
    }
    void TearDown() override {
        // Puts back the detector found at the start and empties the cache again, so that later
        // tests see nothing of this one.
        SetProxyDetector(FSavedDetector);
        ClearProxyCache();
    }

    // Members are built in this order and destroyed in reverse, so the settings files exist before
    // the stub and outlast the provider.
    TScopedSettingsFiles Settings;
    TAlbumServiceStub Stub;
    TAlbumServiceConfig Config;
    std::shared_ptr<TStubSignIn> SignIn;
    std::shared_ptr<TAlbumServiceProvider> Provider;

private:
    TProxyDetector FSavedDetector;
};

// Declares the prefixes used in the samples. A reader that knows namespaces would reject an
// element such as gphoto:id with an undeclared prefix.
const QString Gphoto = QStringLiteral("xmlns='http://www.w3.org/2005/Atom' xmlns:gphoto='g' xmlns:media='m'");

QString Entry(const QString& inner) {
    return QStringLiteral("<entry ") + Gphoto + u'>' + inner + QStringLiteral("</entry>");
}

} // namespace

// A missing or unknown access word counts as public; only the two known words restrict the album.
TEST(AlbumServiceRules, ReadingAlbumEntries) {
    const struct {
        const char* Name;
        const char* Inner;
        int Access;
    } cases[] = {
        {"private", "<gphoto:access>private</gphoto:access>", AccessPrivate},
        {"protected", "<gphoto:access>protected</gphoto:access>", AccessProtected},
        {"missing", "", AccessPublic},
        {"other word", "<gphoto:access>secret</gphoto:access>", AccessPublic},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadAlbumEntry(Entry(QString::fromLatin1(c.Inner))).Access, c.Access) << c.Name;

    // Holds a value for each field at once. The title supplies the album's name, while gphoto:name
    // only goes into the address.
    const TAlbumServiceAlbumFields full = ReadAlbumEntry(
        Entry(QStringLiteral("<gphoto:id>42</gphoto:id><title>Trip &amp; more</title><summary>s</summary>"
                             "<gphoto:timestamp>86400000</gphoto:timestamp><gphoto:name>Trip</gphoto:name>"
                             "<author><uri>https://a.test/u</uri></author>"
                             "<media:group><media:thumbnail url='https://a.test/t.jpg'/></media:group>")));
    EXPECT_EQ(full.AlbumID, QStringLiteral("42"));
    EXPECT_EQ(full.Name, QStringLiteral("Trip & more"));
    EXPECT_EQ(full.Description, QStringLiteral("s"));
    // Days are counted so that 25569 is 1 January 1970. 86400000 milliseconds are one day, which
    // gives 25570.
    EXPECT_DOUBLE_EQ(full.Date, 25570.0);
    EXPECT_EQ(full.Url, QStringLiteral("https://a.test/u/Trip"));
    EXPECT_EQ(full.ThumbnailUrl, QStringLiteral("https://a.test/t.jpg"));
    EXPECT_TRUE(ReadAlbumEntry(Entry(QStringLiteral("<author><uri>u</uri></author>"))).Url.isEmpty())
        << "an address needs both the author's uri and the name";

    // A timestamp that is no number falls back to the current time. The clock moves on during the
    // test, so the date is held between a reading before and one after the call.
    const TDateTime before = Now();
    const TDateTime date =
        ReadAlbumEntry(Entry(QStringLiteral("<gphoto:timestamp>abc</gphoto:timestamp>"))).Date;
    EXPECT_GE(date, before);
    EXPECT_LE(date, Now());

    // Unusable text gives empty fields and no exception. The last sample defines an entity of its
    // own; the name must stay empty and not become the entity's text.
    for (const char* bad :
         {"<feed/>", "not xml", "<!DOCTYPE entry [<!ENTITY x 'y'>]><entry><title>&x;</title></entry>"})
        EXPECT_TRUE(ReadAlbumEntry(QString::fromLatin1(bad)).Name.isEmpty()) << bad;
}

TEST(AlbumServiceRules, ReadingItemsAndTheUserFeed) {
    const QString canonical = QStringLiteral("rel#canonical");
    const TAlbumServiceItemFields item = ReadItemEntry(
        Entry(QStringLiteral(
            "<title>a.jpg</title><gphoto:size>12345678901</gphoto:size><gphoto:width>x</gphoto:width>"
            "<gphoto:height>480</gphoto:height><link rel='alternate' href='https://a/alt'/>"
            "<link rel='rel#canonical' href='https://a/can1'/><link rel='rel#canonical' "
            "href='https://a/can2'/><link rel='alternate' href='https://a/alt2'/>")),
        canonical);
    EXPECT_EQ(item.Name, QStringLiteral("a.jpg"));
    // Larger than 32 bits can hold, so a size read as int would fail here.
    EXPECT_EQ(item.Size, 12345678901ll);
    // A width that is no number becomes 0 and does not spoil the other fields, as the height of
    // 480 shows.
    EXPECT_EQ(item.Width, 0);
    EXPECT_EQ(item.Height, 480);
    EXPECT_EQ(item.Url, QStringLiteral("https://a/can2")) << "the last canonical link wins over alternates";
    // Without a canonical link the last alternate counts. In the sample above an alternate also
    // follows the canonical links, but it must not replace them.
    EXPECT_EQ(ReadItemEntry(Entry(QStringLiteral("<link rel='alternate' href='https://a/alt'/>"
                                                 "<link rel='alternate' href='https://a/alt2'/>")),
                            canonical)
                  .Url,
              QStringLiteral("https://a/alt2"));

    const auto feed = [](const QString& inner) {
        return QStringLiteral("<feed ") + Gphoto + u'>' + inner + QStringLiteral("</feed>");
    };
    const TAlbumServiceUserFields user = ReadUserFeed(feed(QStringLiteral(
        "<author><name>Ann</name><uri>https://a/ann</uri></author><icon>https://a/i.png</icon>"
        "<gphoto:quotalimit>1000</gphoto:quotalimit><gphoto:quotacurrent>250</gphoto:quotacurrent>")));
    EXPECT_EQ(user.DisplayName, QStringLiteral("Ann"));
    EXPECT_EQ(user.HomeUrl, QStringLiteral("https://a/ann"));
    EXPECT_EQ(user.PictureUrl, QStringLiteral("https://a/i.png"));
    // Free space is the limit minus what is used: 1000 - 250 = 750. When either number is missing
    // the result is 0, so a limit alone does not count as free space.
    EXPECT_EQ(user.AvailableSpace, 750);
    EXPECT_EQ(
        ReadUserFeed(feed(QStringLiteral("<gphoto:quotalimit>1000</gphoto:quotalimit>"))).AvailableSpace, 0);
    EXPECT_EQ(ReadUserFeed(feed(QString())).AvailableSpace, 0);
}

TEST(AlbumServiceRules, DatesAndAddresses) {
    EXPECT_EQ(DateToServiceMilliseconds(25569.0), 0);
    // One and a half days after the start of 1970: 1.5 * 86400000 = 129600000. Earlier dates do
    // not go negative but end at 0.
    EXPECT_EQ(DateToServiceMilliseconds(25570.5), 129600000);
    EXPECT_EQ(DateToServiceMilliseconds(20000.0), 0) << "before 1970";
    EXPECT_DOUBLE_EQ(ServiceMillisecondsToDate(QStringLiteral("129600000")), 25570.5);
    // The address of the user feed names its port even when it is the default 443, and a slash at
    // the end of the base does not double. The creation and upload addresses below keep the base
    // as it was given.
    EXPECT_EQ(UserFeedUrl(QStringLiteral("https://a.test")),
              QStringLiteral("https://a.test:443/data/feed/api/user/default"));
    EXPECT_EQ(UserFeedUrl(QStringLiteral("http://127.0.0.1:8080/")),
              QStringLiteral("http://127.0.0.1:8080/data/feed/api/user/default"));
    EXPECT_EQ(AlbumCreationUrl(QStringLiteral("https://a.test")),
              QStringLiteral("https://a.test/data/feed/api/user/default"));
    // An empty album ID stands for the default album.
    EXPECT_EQ(UploadUrl(QStringLiteral("https://a.test"), QString()),
              QStringLiteral("https://a.test/data/feed/api/user/default/albumid/default"));
    // The slash in the ID is escaped, so the ID remains one segment of the path. Unescaped, the
    // two dots would lead out of albumid to another address.
    EXPECT_EQ(UploadUrl(QStringLiteral("https://a.test"), QStringLiteral("../x")),
              QStringLiteral("https://a.test/data/feed/api/user/default/albumid/..%2Fx"));
    // HTTPS is accepted for any host, plain HTTP only for the machine itself, and other schemes or
    // an empty address are refused.
    const struct {
        const char* Address;
        bool Allowed;
    } addresses[] = {{"https://a.test/x", true}, {"http://127.0.0.1:5/x", true}, {"http://localhost/", true},
                     {"http://a.test/x", false}, {"ftp://a.test/", false},       {"", false}};
    for (const auto& a : addresses)
        EXPECT_EQ(IsAllowedServiceAddress(QString::fromLatin1(a.Address)), a.Allowed) << a.Address;
}

TEST(AlbumServiceRules, BodiesAreEscapedAndInOrder) {
    TAlbumServiceConfig config;
    config.PhotoNamespace = QStringLiteral("ns");
    config.KindScheme = QStringLiteral("scheme");
    config.AlbumKind = QStringLiteral("album");
    config.PhotoKind = QStringLiteral("photo");
    // The title contains characters that XML reserves and also a word in braces. The word must
    // come out as typed, even though the body has a date of its own to fill in.
    const QString body = QString::fromUtf8(AlbumEntryBody(config, QStringLiteral("A & <B> {date}"),
                                                          QStringLiteral("d"), 25570.0, AccessProtected));
    EXPECT_TRUE(body.contains(QStringLiteral("<title type='text'>A &amp; &lt;B&gt; {date}</title>")))
        << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("<gphoto:access>protected</gphoto:access>")));
    EXPECT_TRUE(body.contains(QStringLiteral("<gphoto:timestamp>86400000</gphoto:timestamp>")));
    EXPECT_TRUE(body.contains(QStringLiteral("<gphoto:location></gphoto:location>")));
    EXPECT_TRUE(body.contains(QStringLiteral("<category scheme='scheme' term='album'>")));
    // No byte order mark here, unlike the multipart body in the next test, which begins with one.
    EXPECT_FALSE(body.startsWith(QStringLiteral("\uFEFF")));
    EXPECT_EQ(AccessWord(AccessPublic), QStringLiteral("public"));
    EXPECT_EQ(AccessWord(AccessPrivate), QStringLiteral("private"));
}

// Fixes the body byte for byte, including the line ends. The entry is followed by an empty line,
// the media by a single line end, and the media bytes go in as they are, without encoding.
TEST(AlbumServiceRules, GoldenMultipartBody) {
    const QByteArray media("0123456789", 10);
    const QByteArray entry("<entry/>");
    const QByteArray expected =
        QByteArrayLiteral("\xEF\xBB\xBF") +
        "Content-Length: 3\r\nMIME-version: 1.0\r\n\r\nMedia multipart posting\r\n"
        "--END_OF_PART\r\nContent-Type: application/atom+xml\r\n\r\n<entry/>\r\n\r\n"
        "--END_OF_PART\r\nContent-Type: image/jpeg\r\n\r\n0123456789\r\n--END_OF_PART--\r\n";
    EXPECT_EQ(MultipartUploadBody(entry, QStringLiteral("image/jpeg"), media), expected);
}

TEST_F(AlbumServiceOnStub, TheConfigurationFromTheSettingsIsComplete) {
    EXPECT_TRUE(IsAlbumServiceConfigComplete(Config));
    // Works on copies, so that one changed field at a time decides the answer and the fixture's
    // configuration stays whole.
    TAlbumServiceConfig missing = Config;
    missing.PhotoKind.clear();
    EXPECT_FALSE(IsAlbumServiceConfigComplete(missing));
    TAlbumServiceConfig plain = Config;
    plain.ServiceUrl = QStringLiteral("http://album.test");
    EXPECT_FALSE(IsAlbumServiceConfigComplete(plain)) << "plain HTTP only to the loopback host";
    EXPECT_TRUE(Provider->IsFeatureSupported(QStringLiteral("{7258EB96-A9FE-4E63-8035-2F94680EC320}")));
    EXPECT_FALSE(Provider->IsFeatureSupported(QStringLiteral("{00000000-0000-0000-0000-000000000000}")));
    EXPECT_EQ(Provider->GetProviderName(), QStringLiteral("Web albums"));
    QImage logo;
    EXPECT_TRUE(Provider->GetProviderImage(logo));
    EXPECT_EQ(logo.size(), QSize(32, 32));
}

TEST_F(AlbumServiceOnStub, UserInfoAndAlbums) {
    TPhotoServiceAlbums albums;
    // No albums is a success with an empty list. That differs from the unusable feed at the end of
    // this test, which makes the call fail.
    EXPECT_TRUE(Provider->GetAlbumList(albums)) << "an empty feed is a list of none";
    EXPECT_TRUE(albums.isEmpty());
    EXPECT_EQ(SignIn->Asked, 1);

    Stub.AddAlbum({"a1", QStringLiteral("Summer"), "private"});
    Stub.AddAlbum({"a2", QStringLiteral("Winter"), "public"});
    ASSERT_TRUE(Provider->GetAlbumList(albums));
    ASSERT_EQ(albums.size(), 2);
    EXPECT_EQ(albums[0]->GetAlbumID(), QStringLiteral("a1"));
    EXPECT_EQ(albums[0]->GetAccess(), AccessPrivate);
    EXPECT_EQ(albums[1]->GetName(), QStringLiteral("Winter"));
    EXPECT_EQ(albums[1]->GetUrl(), Stub.BaseUrl() + QStringLiteral("/home/stub/a2"));
    QImage thumbnail;
    EXPECT_TRUE(albums[1]->GetPreview(thumbnail, nullptr));
    EXPECT_EQ(thumbnail.size(), QSize(48, 36));

    TPhotoServiceUserInfoPtr info;
    ASSERT_TRUE(Provider->GetUserInfo(info));
    EXPECT_EQ(info->GetUserDisplayName(), QStringLiteral("Stub User"));
    // The expected value is 512 MiB in bytes, the difference between limit and usage that the stub
    // reports.
    EXPECT_EQ(info->GetAvailableSpace(), 536870912);
    QImage avatar;
    EXPECT_TRUE(info->GetUserAvatar(avatar));
    // The list calls, the preview and the user information together needed one sign-in. Asking
    // again for each request would raise this count.
    EXPECT_EQ(SignIn->Asked, 1) << "the token is kept between calls";

    const auto requests = Stub.Server().Requests();
    // The checks inside the loop prove nothing if no request matches, so the flag makes sure that
    // at least one did.
    bool sawFeed = false;
    for (const TStubRequest& request : requests)
        if (request.Path == "/data/feed/api/user/default" && request.Method == "GET") {
            sawFeed = true;
            EXPECT_EQ(request.Header("GData-Version"), "2");
            EXPECT_TRUE(request.Header("Authorization").startsWith("OAuth stub-access-"));
        }
    EXPECT_TRUE(sawFeed);

    Stub.SetEmptyFeed(true);
    EXPECT_FALSE(Provider->GetUserInfo(info));
    EXPECT_FALSE(Provider->GetAlbumList(albums));
}

TEST_F(AlbumServiceOnStub, WithoutASignInNothingIsSent) {
    // Without a code the sign-in gives no access. Both calls must fail before anything reaches the
    // network, hence the count of 0 requests.
    SignIn->Code.clear();
    TPhotoServiceAlbums albums;
    TPhotoServiceAlbumPtr album;
    EXPECT_FALSE(Provider->GetAlbumList(albums));
    EXPECT_FALSE(Provider->CreateAlbum(QStringLiteral("x"), QString(), Now(), AccessPublic, album));
    EXPECT_EQ(Stub.Server().RequestCount(), 0);
}

TEST_F(AlbumServiceOnStub, CreatingAlbumsAndUploading) {
    TPhotoServiceAlbumPtr album;
    ASSERT_TRUE(
        Provider->CreateAlbum(QStringLiteral("Tom & Jerry"), QString(), 25570.0, AccessPrivate, album));
    EXPECT_EQ(album->GetAlbumID(), QStringLiteral("9001"));
    ASSERT_EQ(Stub.Albums().size(), 1);
    EXPECT_EQ(Stub.Albums()[0].Name, QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(Stub.Albums()[0].Access, "private");
    // The stub hands back the decoded name, so the raw request is looked at as well to see that
    // the ampersand was escaped on the wire.
    for (const TStubRequest& request : Stub.Server().Requests())
        if (request.Method == "POST" && request.Path == "/data/feed/api/user/default") {
            EXPECT_TRUE(request.Body.contains("Tom &amp; Jerry"));
            EXPECT_EQ(request.Header("Content-Type"), "application/atom+xml");
        }

    QByteArray bytes("0123456789", 10);
    // The buffer reads straight from bytes and does not own them, so bytes has to live until the
    // upload is over.
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TPhotoServiceItemPtr item;
    ASSERT_TRUE(album->UploadItem(QStringLiteral("/pictures/my photo.jpg"), QStringLiteral("my photo.jpg"),
                                  QString(), Now(), QStringLiteral("image/jpeg"), stream, nullptr, item));
    ASSERT_EQ(Stub.Uploads().size(), 1);
    const TStubUpload upload = Stub.Uploads()[0];
    EXPECT_EQ(upload.Path, "/data/feed/api/user/default/albumid/9001");
    // The name travels in a request header, where the space is written as %20.
    EXPECT_EQ(upload.Slug, "my%20photo.jpg");
    EXPECT_EQ(upload.ContentType, "image/jpeg");
    EXPECT_EQ(upload.Media, bytes);
    EXPECT_TRUE(upload.Body.endsWith("0123456789\r\n--END_OF_PART--\r\n"));
    // The boundary announced here has to be the same word that separates the parts in the body, or
    // the server could not split it.
    for (const TStubRequest& request : Stub.Server().Requests())
        if (request.Path.startsWith("/data/feed/api/user/default/albumid/"))
            EXPECT_EQ(request.Header("Content-Type"), "multipart/related; boundary=END_OF_PART");
    EXPECT_EQ(item->GetUrl(), Stub.BaseUrl() + QStringLiteral("/photo/1"));
    EXPECT_EQ(item->GetSize(), 10);
}

TEST_F(AlbumServiceOnStub, RepliesWithoutOrWithStrangeIDs) {
    // A reply without an ID is a failure although the server accepted the request, since nothing
    // could be uploaded to such an album. The result must then stay null.
    Stub.SetCreateWithoutID(true);
    TPhotoServiceAlbumPtr album;
    EXPECT_FALSE(Provider->CreateAlbum(QStringLiteral("x"), QString(), Now(), AccessPublic, album));
    EXPECT_EQ(album, nullptr);

    Stub.SetCreateWithoutID(false);
    // Album IDs come from the server and may hold characters with a meaning in addresses. The
    // album is still usable, but the upload must escape the slash and stay below albumid.
    Stub.SetCreatedID("../x");
    ASSERT_TRUE(Provider->CreateAlbum(QStringLiteral("x"), QString(), Now(), AccessPublic, album));
    QByteArray bytes("abc");
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TPhotoServiceItemPtr item;
    ASSERT_TRUE(album->UploadItem(QStringLiteral("a.jpg"), QStringLiteral("a.jpg"), QString(), Now(),
                                  QStringLiteral("image/jpeg"), stream, nullptr, item));
    ASSERT_EQ(Stub.Uploads().size(), 1);
    EXPECT_EQ(Stub.Uploads()[0].Path, "/data/feed/api/user/default/albumid/..%2Fx");
}
