/*
 * Fetches http and https content while the caller waits, and holds helpers for file types, URL
 * encoding, dates and version text. Get, Post and GetToDevice all end in Run, which waits for Qt's
 * asynchronous reply in a local event loop and reports a failed transfer as an exception. The
 * download functions build on it: they set the proxy, fetch, and turn such an exception into a log
 * entry and an empty result. LoadImageFromUrl picks the decoder by the leading bytes and does
 * throw when a JPEG or PNG cannot be decoded.
 */
#include "uInternetUtils.h"

#include "uInternetProxy.h"
#include "uJPEGImage.h"
#include "uLogger.h"
#include "uPNGImage.h"
#include "uPNGUtils.h"

#include <QBuffer>
#include <QDate>
#include <QEventLoop>
#include <QFileDevice>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QSysInfo>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <array>
#include <cstring>

namespace {

constexpr int ConnectTimeoutMs = 15000;
const QByteArray TextAgentPrefix = QByteArrayLiteral("Lumoria 4.5 on ");

struct TSignature {
    const char* Bytes;
    int Size;
    const char* Mime;
};

// The longer signatures are tried first: four bytes, then three, then two.
constexpr std::array<TSignature, 15> Signatures{{
    {"\x50\x4B\x03\x04", 4, "application/zip"},
    {"\x52\x61\x72\x21", 4, "application/x-rar-compressed"},
    {"\x47\x49\x46\x38", 4, "image/gif"},
    {"\x25\x50\x44\x46", 4, "application/pdf"},
    {"\x89\x50\x4E\x47", 4, "image/png"},
    {"\x30\x26\xB2\x75", 4, "audio/x-ms-wma"},
    {"\x37\x7A\xBC\xAF", 4, "application/x-7z-compressed"},
    {"\x49\x49\x2A\x00", 4, "image/tiff"},
    {"\x4D\x4D\x00\x2A", 4, "image/tiff"},
    {"\x4D\x4D\x00\x2B", 4, "image/tiff"},
    {"\x1F\x8B\x08", 3, "application/gzip"},
    {"\x49\x20\x49", 3, "image/tiff"},
    {"\x42\x5A\x68", 3, "application/bzip2"},
    {"\xFF\xD8\xFF", 3, "image/jpeg"},
    {"\x42\x4D", 2, "image/bmp"},
}};
constexpr char CompoundDocument[] = "\xD0\xCF\x11\xE0";
// CompoundDocumentType reads as far as offset 516, so this minimum also keeps its reads inside the
// data.
constexpr qint64 CompoundMinSize = 601;

// Reads the word at 512 with its low byte first: 0xFD followed by 0xFF gives 0xFFFD. Only with
// that word does the byte at 516 decide, and a value in neither list gives an empty string.
QString CompoundDocumentType(const unsigned char* data) {
    const int word = data[512] | (data[513] << 8);
    const int kind = data[516];
    if (word == 0xA5EC)
        return QStringLiteral("application/msword");
    if (word != 0xFFFD)
        return QString();
    for (int powerPoint : {14, 28, 67})
        if (kind == powerPoint)
            return QStringLiteral("application/vnd.ms-powerpoint");
    for (int excel : {16, 31, 32, 34, 35, 40, 41})
        if (kind == excel)
            return QStringLiteral("application/vnd.ms-excel");
    return QString();
}

// The bytes UrlEncode copies unchanged.
bool IsUnreservedByte(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    // Besides letters and digits these are ! $ ' ( ) * , - and the full stop. The plus sign, 0x2B,
    // falls in the gap between the ranges and is encoded, as are the underscore and the tilde.
    return c == 0x21 || c == 0x24 || (c >= 0x27 && c <= 0x2A) || (c >= 0x2C && c <= 0x2E);
}

int CompactPart(const QString& text, int from, int length) {
    bool ok = false;
    // A part that is not a number becomes 0, which QDate rejects as a year, month or day; as an
    // hour or minute 0 is valid.
    const int value = text.mid(from, length).toInt(&ok);
    return ok ? value : 0;
}

// Takes back what a failed download had already written. Only buffers and file devices are
// emptied; another kind of device keeps its content.
void EmptyStream(QIODevice& stream) {
    if (auto* buffer = qobject_cast<QBuffer*>(&stream)) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto* file = qobject_cast<QFileDevice*>(&stream)) {
        file->resize(0);
    }
}

bool IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

} // namespace

EHTTPError::EHTTPError(int status, const QString& message, QByteArray body)
    : Exception(message), FStatus(status), FErrorBody(std::move(body)) {}

// The manager belongs to the thread that constructs the container, and Run refuses calls from any
// other.
THTTPRequestContainer::THTTPRequestContainer() : FManager(std::make_unique<QNetworkAccessManager>()) {
    FManager->setProxy(FProxy);
}

THTTPRequestContainer::~THTTPRequestContainer() = default;

void THTTPRequestContainer::SetProxy(const QNetworkProxy& proxy) {
    FProxy = proxy;
    FManager->setProxy(FProxy);
}

QByteArray THTTPRequestContainer::Get(const QString& url, const QByteArray& contentType) {
    return Run(url, contentType, nullptr, nullptr);
}

QByteArray THTTPRequestContainer::Post(const QString& url, const QByteArray& contentType,
                                       const QByteArray& body) {
    return Run(url, contentType, &body, nullptr);
}

void THTTPRequestContainer::GetToDevice(const QString& url, QIODevice& target) {
    // With a target the body goes to the device and the returned array is empty, so it is dropped.
    Run(url, QByteArray(), nullptr, &target);
}

QByteArray THTTPRequestContainer::Run(const QString& url, const QByteArray& contentType,
                                      const QByteArray* postBody, QIODevice* target) {
    if (QThread::currentThread() != FManager->thread())
        throw Exception(QStringLiteral("An HTTP client is used only by the thread that made it"));
    // Strict mode makes a malformed address invalid where the default mode would try to correct
    // it.
    const QUrl address(url, QUrl::StrictMode);
    if (!IsWebAddress(address))
        throw EHTTPError(0, QStringLiteral("Not an http(s) address: %1").arg(url));
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, FUserAgent);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    for (const auto& [name, value] : FHeaders)
        request.setRawHeader(name, value);
    // Redirects are followed, also from http to https, but not from https back to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    // Owned by this scope, so each throw below releases the reply as well.
    std::unique_ptr<QNetworkReply> reply(postBody ? FManager->post(request, *postBody)
                                                  : FManager->get(request));
    QEventLoop loop;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    bool connectTimedOut = false;
    bool overCap = false;
    bool cancelled = false;
    qint64 received = 0;
    QByteArray body;
    QByteArray errorBody;
    QNetworkReply* r = reply.get();
    // Gives 0 as long as no status has arrived, so an exception with status 0 means that no HTTP
    // answer came.
    const auto status = [r] { return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };

    // The abort makes the reply emit finished, which ends the loop below; the flag keeps the
    // reason for the checks after it.
    QObject::connect(&connectTimer, &QTimer::timeout, r, [&] {
        connectTimedOut = true;
        r->abort();
    });
    // Any sign of a made connection ends the connect time-out; a long upload or download has none.
    QObject::connect(r, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(r, &QNetworkReply::encrypted, &connectTimer, &QTimer::stop);
    // A report of 0 bytes sent does not prove a connection, so only a positive count stops the
    // timer.
    QObject::connect(r, &QNetworkReply::uploadProgress, &connectTimer, [&connectTimer](qint64 sent, qint64) {
        if (sent > 0)
            connectTimer.stop();
    });
    // Refuses a reply by its announced length before the body is stored. One that announces no
    // length is caught by the count in readyRead.
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
        connectTimer.stop();
        bool known = false;
        const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > FMaxBodySize) {
            overCap = true;
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, [&] {
        const QByteArray data = r->readAll();
        received += data.size();
        // Checked before the data is stored, so nothing beyond the limit is written, though
        // earlier parts may already be in the target.
        if (received > FMaxBodySize) {
            overCap = true;
            r->abort();
            return;
        }
        // The body of an error reply is kept apart: it travels in the EHTTPError and does not get
        // into the target or the result.
        if (status() >= 400)
            errorBody += data;
        else if (target)
            target->write(data);
        else
            body += data;
    });
    const auto progress = [&](qint64 done, qint64 total) {
        // A progress signal that still arrives after a cancel does not call FProgress again.
        if (!FProgress || cancelled)
            return;
        bool cancel = false;
        // The total comes first here, the reverse of Qt's order; for a download of unknown size Qt
        // gives -1 as the total.
        FProgress(total, done, cancel);
        if (cancel) {
            cancelled = true;
            r->abort();
        }
    };
    QObject::connect(r, &QNetworkReply::downloadProgress, r, progress);
    // A post therefore reports both its upload and the download of the reply, each with its own
    // total.
    QObject::connect(r, &QNetworkReply::uploadProgress, r, progress);
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(ConnectTimeoutMs);
    // If the reply has already finished, its signal is past and exec would never return.
    if (!r->isFinished())
        loop.exec();
    connectTimer.stop();
    // Whatever arrived after the last readyRead.
    if (!overCap && !cancelled && r->bytesAvailable() > 0) {
        const QByteArray rest = r->readAll();
        if (received + rest.size() > FMaxBodySize)
            overCap = true;
        else if (status() >= 400)
            errorBody += rest;
        else if (target)
            target->write(rest);
        else
            body += rest;
    }

    // The reasons noted above are tested before r->error(), since abort() sets an error there as
    // well and would hide them.
    if (overCap)
        throw EHTTPError(status(), QStringLiteral("The reply is larger than %1 bytes").arg(FMaxBodySize));
    if (cancelled)
        throw EHTTPError(status(), QStringLiteral("The transfer was cancelled"));
    if (connectTimedOut)
        throw EHTTPError(0, QStringLiteral("No connection within %1 s").arg(ConnectTimeoutMs / 1000));
    // Qt reports statuses of 400 and above as errors too, so the server's own error text reaches
    // the caller here.
    if (r->error() != QNetworkReply::NoError)
        throw EHTTPError(status(), r->errorString(), errorBody);
    return body;
}

bool DownloadToStream(const QString& url, QIODevice& stream, THTTPRequestContainer* container,
                      const QString& proxyLookupUrl) {
    try {
        // Keeps a container made here alive to the end of the block; one passed in stays with the
        // caller.
        std::unique_ptr<THTTPRequestContainer> own;
        if (!container) {
            own = std::make_unique<THTTPRequestContainer>();
            container = own.get();
        }
        // The proxy cache goes by the whole URL. A common proxyLookupUrl lets many addresses share
        // one entry, where each would otherwise need a detection of its own.
        ConfigureHttpProxy(*container, proxyLookupUrl.isEmpty() ? url : proxyLookupUrl);
        container->GetToDevice(url, stream);
        return true;
    } catch (const Exception& e) {
        EventLog(QStringLiteral(":DownloadToStream() %1").arg(e.Message()));
        // Part of the body may have been written before the failure, and it must not be taken for
        // a whole file.
        EmptyStream(stream);
        return false;
    }
}

bool LoadImageFromUrl(const QString& url, QImage& image, THTTPRequestContainer* container,
                      const QString& proxyLookupUrl) {
    if (url.isEmpty())
        return false;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    if (!DownloadToStream(url, buffer, container, proxyLookupUrl) || buffer.size() == 0)
        return false;
    const QByteArray& bytes = buffer.buffer();
    // The type comes from the bytes, so a wrong file extension or content type in the reply does
    // not matter.
    const QString mime = MimeTypeFromSignature(bytes.constData(), bytes.size());
    if (mime == u"image/jpeg") {
        TJPEGImage jpeg(bytes);
        // Only Failed is refused; with any other result the decoded bitmap is used.
        if (jpeg.Decode() == TJPEGDecodeResult::Failed)
            throw Exception(
                QStringLiteral("The JPEG picture of %1 does not decode: %2").arg(url, jpeg.LastError()));
        image = jpeg.Bitmap();
        return true;
    }
    if (mime == u"image/png") {
        TPNGImage png;
        if (!png.LoadFromBytes(bytes))
            throw Exception(QStringLiteral("The PNG picture of %1 does not decode").arg(url));
        AssignPNG(image, png);
        return true;
    }
    // Other types, even recognised ones such as GIF, give false and leave the image as it was.
    return false;
}

QString DownloadText(const QString& url, QStringConverter::Encoding encoding) {
    try {
        THTTPRequestContainer container;
        container.SetUserAgent(TextAgentPrefix + GetWindowsVersionText().toUtf8());
        // Asks the detector anew at each call, whatever the proxy setting says, and passes no user
        // name or password.
        container.SetProxy(SystemProxyFor(url));
        const QByteArray body = container.Get(url);
        QStringDecoder decoder(encoding);
        return decoder.decode(body);
    } catch (const std::exception& e) {
        // The caller gets an empty string here, just as for an empty reply; only the log tells the
        // two apart.
        EventLog(QStringLiteral(":DownloadText() %1").arg(ExceptionMessage(e)));
        return QString();
    }
}

QString MimeTypeFromSignature(const char* data, qint64 size) {
    // The longest signature has four bytes, so with this check no comparison reads past the end.
    if (!data || size <= 4)
        return QString();
    if (std::memcmp(data, CompoundDocument, 4) == 0)
        return size >= CompoundMinSize ? CompoundDocumentType(reinterpret_cast<const unsigned char*>(data))
                                       : QString();
    for (const TSignature& signature : Signatures)
        if (std::memcmp(data, signature.Bytes, size_t(signature.Size)) == 0)
            return QString::fromLatin1(signature.Mime);
    return QString();
}

QString UrlEncode(const QString& text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray encoded;
    // Works on the UTF-8 bytes, so one character may give several escapes: é becomes %C3%A9, and a
    // space %20. Slash and colon are encoded as well, so this suits a part of a URL and not a
    // whole address.
    for (const char byte : text.toUtf8()) {
        // A plain char may be negative; as unsigned, c >> 4 stays between 0 and 15 and fits the
        // digit table.
        const auto c = static_cast<unsigned char>(byte);
        if (IsUnreservedByte(c)) {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += Hex[c >> 4];
            encoded += Hex[c & 0x0F];
        }
    }
    return QString::fromLatin1(encoded);
}

TDateTime ParseCompactDateTime(const QString& text) {
    // Expects four digits of the year, then two each for month, day, hour and minute, so a final
    // 0930 means 9:30. Another length gives 0, while twelve characters that form no valid date or
    // time throw; callers have to handle both.
    if (text.size() != 12)
        return 0;
    const QDate date(CompactPart(text, 0, 4), CompactPart(text, 4, 2), CompactPart(text, 6, 2));
    const QTime time(CompactPart(text, 8, 2), CompactPart(text, 10, 2));
    if (!date.isValid() || !time.isValid())
        throw Exception(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return EncodeDateTimeValue(date, time.msecsSinceStartOfDay());
}

QString SystemVersionText(const QString& productName, const QString& architecture) {
    // A blank name gives "Error" even when the architecture is known.
    if (productName.trimmed().isEmpty())
        return QStringLiteral("Error");
    if (architecture.isEmpty())
        return productName;
    // The name "System" with "x86_64" gives "System (x86_64)".
    return productName + QStringLiteral(" (") + architecture + u')';
}

QString GetWindowsVersionText() {
    // Describes whatever system the program runs on, not only Windows.
    return SystemVersionText(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture());
}
