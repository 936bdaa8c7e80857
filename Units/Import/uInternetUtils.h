#pragma once
// The program's HTTP client and its downloads, and the small rules of the internet code. One client
// belongs to the thread that made it and blocks that thread for each request (a local event loop runs
// meanwhile). TLS certificates are always verified; a connection not made in 15 s fails, after that
// no time limit holds. In-memory bodies are capped (64 MiB by default).

#include "uDateTimeValue.h"
#include "uExceptions.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <QStringConverter>

#include <functional>
#include <memory>
#include <utility>

class QIODevice;
class QImage;
class QNetworkAccessManager;

// A failed request: connection, TLS, protocol, an error status, a cancel or a body over the cap.
class EHTTPError : public Exception {
public:
    EHTTPError(int status, const QString& message, QByteArray body = QByteArray());
    // The HTTP status of the reply; 0 when none came.
    int Status() const { return FStatus; }
    // The body of an error reply (the service's explanation), capped like every body.
    const QByteArray& ErrorBody() const { return FErrorBody; }

private:
    int FStatus;
    QByteArray FErrorBody;
};

// (total bytes or -1, bytes done, cancel): setting cancel aborts the request, which then raises.
using THTTPProgress = std::function<void(qint64 total, qint64 done, bool& cancel)>;
using THTTPHeaders = QList<std::pair<QByteArray, QByteArray>>;

inline constexpr qint64 DefaultMaxBodySize = 64ll * 1024 * 1024;
inline const QByteArray BrowserUserAgent =
    QByteArrayLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:11.0) Gecko/20100101 Firefox/11.0");

class THTTPRequestContainer {
public:
    THTTPRequestContainer();
    ~THTTPRequestContainer();
    THTTPRequestContainer(const THTTPRequestContainer&) = delete;
    THTTPRequestContainer& operator=(const THTTPRequestContainer&) = delete;

    // Direct connections (no proxy) until a proxy is set.
    void SetProxy(const QNetworkProxy& proxy);
    const QNetworkProxy& Proxy() const { return FProxy; }
    void SetUserAgent(const QByteArray& agent) { FUserAgent = agent; }
    // Sent with each later request, in this order, after the client's own headers.
    void SetHeaders(THTTPHeaders headers) { FHeaders = std::move(headers); }
    void SetProgress(THTTPProgress progress) { FProgress = std::move(progress); }
    void SetMaxBodySize(qint64 bytes) { FMaxBodySize = bytes; }

    // Blocking, on the thread that made the container. Raise EHTTPError on any failure.
    QByteArray Get(const QString& url, const QByteArray& contentType = QByteArray());
    QByteArray Post(const QString& url, const QByteArray& contentType, const QByteArray& body);
    // GET whose body is written into the device as it arrives.
    void GetToDevice(const QString& url, QIODevice& target);

private:
    QByteArray Run(const QString& url, const QByteArray& contentType, const QByteArray* postBody,
                   QIODevice* target);

    std::unique_ptr<QNetworkAccessManager> FManager;
    QNetworkProxy FProxy{QNetworkProxy::NoProxy};
    QByteArray FUserAgent = BrowserUserAgent;
    THTTPHeaders FHeaders;
    THTTPProgress FProgress;
    qint64 FMaxBodySize = DefaultMaxBodySize;
};

// GET of the URL into the stream, through the given container or one of its own, with the proxy the
// settings give for `proxyLookupUrl` (the URL itself when empty). False, with the stream emptied,
// on any failure; never raises for network failures. Blocking.
bool DownloadToStream(const QString& url, QIODevice& stream, THTTPRequestContainer* container = nullptr,
                      const QString& proxyLookupUrl = QString());
// A JPEG or PNG picture (by its signature) into `image`; false for an empty URL, a failed download
// or any other type. Blocking.
bool LoadImageFromUrl(const QString& url, QImage& image, THTTPRequestContainer* container = nullptr,
                      const QString& proxyLookupUrl = QString());
// The body decoded with the encoding; "" on any failure. Uses the system's proxy, never the program's
// proxy settings, and never a cache. Blocking; any thread.
QString DownloadText(const QString& url, QStringConverter::Encoding encoding);

// The MIME type of a file's first bytes; "" when unknown or `size` is not more than 4.
QString MimeTypeFromSignature(const char* data, qint64 size);
// Percent-encoding of the text's UTF-8 bytes, upper-case hexadecimal.
QString UrlEncode(const QString& text);
// "yyyyMMddhhmm" (a part that is no number counts 0); 0 for any other length. Raises Exception for
// an impossible date or time.
TDateTime ParseCompactDateTime(const QString& text);
// The system's name and the processor architecture in brackets; "Error" when nothing is known.
QString GetWindowsVersionText();
// The same from given values (pure).
QString SystemVersionText(const QString& productName, const QString& architecture);
