/*
 * Checks the download helpers and the small text rules beside them: file types read from leading
 * bytes, URL encoding, compact dates and the system version text. The pure rules run as tables of
 * input and expected output. The downloads run as real HTTP exchanges with a loopback server: a
 * test registers routes, calls the client code, then looks at the result and at the requests the
 * server recorded. The fixture swaps the process-wide proxy detector and clears the proxy cache
 * before a test, and puts the detector back afterwards, so tests do not influence one another.
 */
#include "ImportTestSupport.h"
#include "SettingsTestSupport.h"
#include "uInternetProxy.h"
#include "uInternetUtils.h"
#include "uLoopbackHttpServer.h"

#include <QBuffer>
#include <QImage>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Builds a buffer of the given size, filled with zeros behind the given values. The values are
// ints because a braced 0xD0 would be a narrowing error for a signed char. The size must be at
// least the number of values, as the loop writes by index and does not grow the buffer.
QByteArray Bytes(std::initializer_list<int> values, int size) {
    QByteArray bytes(size, '\0');
    int i = 0;
    for (int v : values)
        bytes[i++] = char(v);
    return bytes;
}

// Builds a file that starts with the compound document signature, with a word at offset 512 and a
// byte at 516. The word is stored low byte first: 0xA5EC puts 0xEC at 512 and 0xA5 at 513. A
// buffer of 516 bytes or less gets the signature alone, since offset 516 would lie outside it.
QByteArray Compound(int size, int word512, int byte516) {
    QByteArray bytes = Bytes({0xD0, 0xCF, 0x11, 0xE0}, size);
    if (size > 516) {
        bytes[512] = char(word512 & 0xFF);
        bytes[513] = char(word512 >> 8);
        bytes[516] = char(byte516);
    }
    return bytes;
}

// Passes the length along with the pointer, so zero bytes inside a signature count as data and do
// not end it.
QString Mime(const QByteArray& bytes) {
    return MimeTypeFromSignature(bytes.constData(), bytes.size());
}

// Lets Qt encode a real picture, so the signature under test is what an encoder writes. The size
// of 8 by 4 is what the download test expects back after decoding.
QByteArray PngBytes() {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A port nobody listens on: taken from the system, then given back.
quint16 ClosedPort() {
    // Port 0 lets the system choose. The number is read before the destructor closes the listener,
    // so the caller receives a valid port on which a connection is then refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Downloads go directly: the machine's own proxy settings stay out of the tests.
class InternetDownloads : public testing::Test {
protected:
    void SetUp() override {
        // The setter hands back the previous detector, which TearDown needs. The replacement
        // returns 0 and leaves the proxy info untouched.
        FSaved = SetProxyDetector([](const QString&, TProxyInfo&) { return 0; });
        // Cleared after the swap, so that no answer cached from the earlier detector is used.
        ClearProxyCache();
        // A fatal failure in SetUp skips the test body, but TearDown still runs and restores the
        // detector.
        ASSERT_TRUE(Server.IsListening());
    }
    void TearDown() override {
        SetProxyDetector(FSaved);
        ClearProxyCache();
    }
    QString At(const QString& path) const { return Server.BaseUrl() + path; }

    TScopedSettingsFiles Settings;
    TLoopbackHttpServer Server;

private:
    TProxyDetector FSaved;
};

} // namespace

TEST(InternetRules, MimeTypesBySignature) {
    // The rows also mark the limits of the rule. The zip signature gives nothing when the data is
    // just those four bytes long. A Word document needs more than 600 bytes: 600 gives no type,
    // 601 does. For the word 0xFFFD the byte at 516 decides, 28 for PowerPoint and 41 for Excel,
    // while 99 gives none. Literals that hold a zero byte carry an explicit length, because
    // QByteArray would otherwise stop at the zero.
    const struct {
        const char* Case;
        QByteArray Bytes;
        const char* Mime;
    } cases[] = {
        {"zip", Bytes({0x50, 0x4B, 0x03, 0x04}, 8), "application/zip"},
        {"rar", Bytes({0x52, 0x61, 0x72, 0x21}, 8), "application/x-rar-compressed"},
        {"gif 89a", QByteArray("GIF89a\x01\x00", 8), "image/gif"},
        {"pdf", QByteArray("%PDF-1.4"), "application/pdf"},
        {"png", PngBytes(), "image/png"},
        {"wma", Bytes({0x30, 0x26, 0xB2, 0x75}, 8), "audio/x-ms-wma"},
        {"7z", Bytes({0x37, 0x7A, 0xBC, 0xAF}, 8), "application/x-7z-compressed"},
        {"tiff II", Bytes({0x49, 0x49, 0x2A, 0x00}, 8), "image/tiff"},
        {"tiff MM", Bytes({0x4D, 0x4D, 0x00, 0x2A}, 8), "image/tiff"},
        {"big tiff MM", Bytes({0x4D, 0x4D, 0x00, 0x2B}, 8), "image/tiff"},
        {"gzip", Bytes({0x1F, 0x8B, 0x08}, 8), "application/gzip"},
        {"tiff I I", Bytes({0x49, 0x20, 0x49}, 8), "image/tiff"},
        {"bzip2", QByteArray("BZh91AY&"), "application/bzip2"},
        {"jpeg", ImportTest::JpegBytes(), "image/jpeg"},
        {"bmp", QByteArray("BMxxxxxx"), "image/bmp"},
        {"four bytes of a known signature", Bytes({0x50, 0x4B, 0x03, 0x04}, 4), ""},
        {"unknown", QByteArray("hello world"), ""},
        {"word of 600 bytes", Compound(600, 0xA5EC, 0), ""},
        {"word of 601 bytes", Compound(601, 0xA5EC, 0), "application/msword"},
        {"powerpoint", Compound(700, 0xFFFD, 28), "application/vnd.ms-powerpoint"},
        {"excel", Compound(700, 0xFFFD, 41), "application/vnd.ms-excel"},
        {"other compound", Compound(700, 0xFFFD, 99), ""},
        {"other compound word", Compound(700, 0x1234, 16), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // A null and an empty QString compare equal, so an expected "" accepts either.
        EXPECT_EQ(Mime(c.Bytes), QString::fromLatin1(c.Mime));
    }
    // A null pointer gives no type even with a length of 10; the length must not lead to a read.
    EXPECT_EQ(MimeTypeFromSignature(nullptr, 10), QString());
}

TEST(InternetRules, UrlEncoding) {
    // The rows pin a set of plain characters that differs from Qt's own percent encoding:
    // underscore and tilde are escaped here, while parentheses, the exclamation mark, dollar,
    // quote, asterisk and comma stay as they are. Replacing the function by
    // QUrl::toPercentEncoding with its defaults would break them. Hex digits are upper case.
    const struct {
        const char* Text;
        const char* Encoded;
    } cases[] = {
        {"a b", "a%20b"},
        {"under_score", "under%5Fscore"},
        {"til~de", "til%7Ede"},
        {"(Abc019)!$'*,-.", "(Abc019)!$'*,-."},
        {"\"#%&+/:;<=>?@[\\]^`{|}", "%22%23%25%26%2B%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
        {"\x7F\t", "%7F%09"},
        {"\xC3\xA9", "%C3%A9"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The text is decoded from UTF-8 first, so the two bytes C3 A9 arrive as one character and
        // the encoder has to turn it back into two escapes, %C3%A9.
        EXPECT_EQ(UrlEncode(QString::fromUtf8(c.Text)), QString::fromLatin1(c.Encoded));
    }
}

TEST(InternetRules, CompactDates) {
    const QDate day(2013, 1, 31);
    // The time of day goes in as milliseconds: 15 * 60 + 30 is 930 minutes, times 60000 gives
    // 55,800,000.
    const TDateTime moment = EncodeDateTimeValue(day, (15 * 60 + 30) * 60000.0);
    EXPECT_DOUBLE_EQ(ParseCompactDateTime(QStringLiteral("201301311530")), moment);
    EXPECT_DOUBLE_EQ(ParseCompactDateTime(QStringLiteral("201301310000")), EncodeDateTimeValue(day, 0));
    EXPECT_DOUBLE_EQ(ParseCompactDateTime(QStringLiteral("2013013115xx")),
                     EncodeDateTimeValue(day, 15 * 3600000.0))
        << "a part that is no number counts 0";
    // Texts of 10, 0 and 13 characters: a length other than 12 gives 0 and does not raise.
    for (const char* shortOrLong : {"2013013115", "", "2013013115300"})
        EXPECT_EQ(ParseCompactDateTime(QString::fromLatin1(shortOrLong)), 0) << shortOrLong;
    // Twelve characters that form no real moment raise: month 13, 30 February, hour 24, minute 61.
    // A year that is no number raises too, unlike the minutes above.
    for (const char* impossible :
         {"201313011530", "201302301530", "201301312430", "201301311561", "xxxx01311530"})
        EXPECT_THROW(ParseCompactDateTime(QString::fromLatin1(impossible)), Exception) << impossible;
}

TEST(InternetRules, SystemVersionText) {
    // The architecture is appended in parentheses, even behind a name that ends in parentheses
    // itself. Without an architecture nothing is added, and without a name the answer is "Error"
    // whatever the architecture.
    EXPECT_EQ(SystemVersionText(QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("x86_64")),
              QStringLiteral("Debian GNU/Linux 12 (bookworm) (x86_64)"));
    EXPECT_EQ(SystemVersionText(QStringLiteral("Linux"), QString()), QStringLiteral("Linux"));
    EXPECT_EQ(SystemVersionText(QString(), QStringLiteral("x86_64")), QStringLiteral("Error"));
    // The real text depends on the machine that runs the test, so it is just required not to be
    // empty.
    EXPECT_FALSE(GetWindowsVersionText().isEmpty());
}

TEST_F(InternetDownloads, MainPathsOfTheDownloads) {
    // The route below captures its own copy of these bytes, so the handler does not depend on this
    // local.
    const QByteArray jpeg = ImportTest::JpegBytes(32, 16);
    Server.Route("GET", "/text", [](const TStubRequest&) {
        return TLoopbackHttpServer::Reply(200, QStringLiteral("Grüße").toUtf8());
    });
    Server.Route("GET", "/picture.jpg",
                 [jpeg](const TStubRequest&) { return TLoopbackHttpServer::Reply(200, jpeg, "image/jpeg"); });
    Server.Route("GET", "/picture.png", [](const TStubRequest&) {
        return TLoopbackHttpServer::Reply(200, PngBytes(), "image/png");
    });

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    EXPECT_TRUE(DownloadToStream(At(QStringLiteral("/text")), stream));
    // The stream receives the raw UTF-8 bytes, seven for these five characters, while DownloadText
    // decodes them with the encoding it is given.
    EXPECT_EQ(stream.buffer(), QStringLiteral("Grüße").toUtf8());
    EXPECT_EQ(DownloadText(At(QStringLiteral("/text")), QStringConverter::Utf8), QStringLiteral("Grüße"));

    // One container serves both pictures, and the same QImage is loaded twice, so the second size
    // also shows that the first picture was replaced.
    THTTPRequestContainer container;
    QImage image;
    ASSERT_TRUE(LoadImageFromUrl(At(QStringLiteral("/picture.jpg")), image, &container));
    EXPECT_EQ(image.size(), QSize(32, 16));
    ASSERT_TRUE(LoadImageFromUrl(At(QStringLiteral("/picture.png")), image, &container));
    EXPECT_EQ(image.size(), QSize(8, 4));
    EXPECT_FALSE(LoadImageFromUrl(QString(), image));

    const auto requests = Server.Requests();
    // An ASSERT, because the lines below index into the list. The indexes follow the order of the
    // calls above: 0 is DownloadToStream and 1 is DownloadText, which name different user agents.
    // A download added before them would shift the numbers.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("User-Agent"), BrowserUserAgent);
    EXPECT_EQ(requests[1].Header("User-Agent"), "Lumoria 4.5 on " + GetWindowsVersionText().toUtf8());
}

TEST_F(InternetDownloads, FailuresGiveEmptyAnswersAndNeverRaise) {
    Server.Route("GET", "/picture.gif", [](const TStubRequest&) {
        return TLoopbackHttpServer::Reply(200, QByteArray("GIF89a\x01\x00\x01\x00", 10), "image/gif");
    });
    // The body has 1000 bytes, but the reply announces one byte more than the default cap. The
    // refusal therefore comes from the announced length and not from the amount received.
    Server.Route("GET", "/huge", [](const TStubRequest&) {
        TStubResponse response = TLoopbackHttpServer::Reply(200, QByteArray(1000, 'x'));
        response.ClaimedLength = DefaultMaxBodySize + 1;
        return response;
    });
    Server.Route("GET", "/big",
                 [](const TStubRequest&) { return TLoopbackHttpServer::Reply(200, QByteArray(5000, 'x')); });
    const QString closed = QStringLiteral("http://127.0.0.1:%1/text").arg(ClosedPort());
    const struct {
        const char* Case;
        QString Url;
    } cases[] = {
        {"closed port", closed},
        {"not found", At(QStringLiteral("/missing"))},
        {"announced over the cap", At(QStringLiteral("/huge"))},
        {"not a web address", QStringLiteral("file:///etc/passwd")},
    };
    // Each address goes through the three helpers, which must report failure by their result; an
    // exception leaving one of them would fail the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        // Old content makes the clearing visible: a failed download must leave the stream at size
        // 0, not at the 3 bytes written here.
        stream.write("old");
        EXPECT_FALSE(DownloadToStream(c.Url, stream));
        EXPECT_EQ(stream.size(), 0);
        EXPECT_EQ(DownloadText(c.Url, QStringConverter::Utf8), QString());
        QImage image;
        EXPECT_FALSE(LoadImageFromUrl(c.Url, image));
    }
    QImage image;
    EXPECT_FALSE(LoadImageFromUrl(At(QStringLiteral("/picture.gif")), image)) << "only JPEG and PNG";

    THTTPRequestContainer small;
    // The cap belongs to the container: the 5000 bytes of /big exceed these 4096, and passing the
    // container as third argument puts the cap in force.
    small.SetMaxBodySize(4096);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    EXPECT_FALSE(DownloadToStream(At(QStringLiteral("/big")), stream, &small))
        << "a body over the cap as it comes";
}

TEST_F(InternetDownloads, AnErrorReplyRaisesWithItsStatusAndBody) {
    Server.Route("POST", "/token", [](const TStubRequest&) {
        return TLoopbackHttpServer::Reply(400, "{\"error\":\"invalid_grant\"}", "application/json");
    });
    THTTPRequestContainer client;
    try {
        // Called directly, the container raises on an error status, where the download helpers
        // above turn a 404 into false. The exception keeps the reply's body, so a caller can read
        // the service's reason.
        client.Post(At(QStringLiteral("/token")), "application/x-www-form-urlencoded", "a=b");
        // Reached when Post returns normally; without it a missing exception would go unnoticed.
        ADD_FAILURE() << "no error raised";
    } catch (const EHTTPError& e) {
        EXPECT_EQ(e.Status(), 400);
        EXPECT_EQ(e.ErrorBody(), "{\"error\":\"invalid_grant\"}");
    }
}

TEST_F(InternetDownloads, CancellingInTheProgressAbortsAnUpload) {
    Server.Route("POST", "/upload",
                 [](const TStubRequest&) { return TLoopbackHttpServer::Reply(200, "done"); });
    THTTPRequestContainer client;
    int calls = 0;
    // The callback cancels through its reference parameter, and not before some bytes have been
    // reported as done, so an upload already under way is what gets aborted.
    client.SetProgress([&calls](qint64, qint64 done, bool& cancel) {
        ++calls;
        if (done > 0)
            cancel = true;
    });
    EXPECT_THROW(
        client.Post(At(QStringLiteral("/upload")), "application/octet-stream", QByteArray(8 << 20, 'u')),
        EHTTPError);
    EXPECT_GT(calls, 0);

    // Without the cancel the same upload goes through.
    client.SetProgress({});
    // The container that was just aborted is used again, so a cancel must leave it fit for the
    // next request.
    EXPECT_EQ(
        client.Post(At(QStringLiteral("/upload")), "application/octet-stream", QByteArray(1 << 20, 'u')),
        "done");
}

TEST_F(InternetDownloads, AContainerServesOnlyItsOwnThread) {
    Server.Route("GET", "/text", [](const TStubRequest&) { return TLoopbackHttpServer::Reply(200, "ok"); });
    THTTPRequestContainer client;
    bool raised = false;
    // The container was made on the test's thread, so its use in here must raise. The exception
    // has to be caught inside the lambda, as one that leaves a thread's function ends the process.
    // The join makes reading the plain bool afterwards well defined.
    std::thread([&] {
        try {
            client.Get(At(QStringLiteral("/text")));
        } catch (const Exception&) {
            raised = true;
        }
    }).join();
    EXPECT_TRUE(raised);
    // A worker's own container works there.
    QString onWorker;
    // The test's thread is blocked in join while the worker downloads, so the server has to answer
    // without this thread's event loop.
    std::thread([&] { onWorker = DownloadText(At(QStringLiteral("/text")), QStringConverter::Utf8); }).join();
    EXPECT_EQ(onWorker, QStringLiteral("ok"));
}

TEST(InternetTls, ASelfSignedCertificateIsRefused) {
    const QString data = QStringLiteral(LUMORIA_INTERNET_DATA);
    TLoopbackHttpServer server(TStubTls{data + QStringLiteral("/loopback-selfsigned.crt"),
                                        data + QStringLiteral("/loopback-selfsigned.key")});
    ASSERT_TRUE(server.IsListening());
    server.Route("GET", "/text",
                 [](const TStubRequest&) { return TLoopbackHttpServer::Reply(200, "secret"); });
    // This test runs without the fixture, so it swaps the proxy detector itself and restores it at
    // the end.
    const TProxyDetector saved = SetProxyDetector([](const QString&, TProxyInfo&) { return 0; });
    const QString url = server.BaseUrl() + QStringLiteral("/text");
    // Over plain http no certificate would be checked, and the refusals below would prove nothing.
    ASSERT_TRUE(url.startsWith(QStringLiteral("https://")));
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    EXPECT_FALSE(DownloadToStream(url, stream));
    EXPECT_EQ(DownloadText(url, QStringConverter::Utf8), QString());
    // The count tells a refused certificate from a reply that was fetched and then dropped: zero
    // means the request itself was not sent.
    EXPECT_EQ(server.RequestCount(), 0) << "no request crosses a refused handshake";
    SetProxyDetector(saved);
}
