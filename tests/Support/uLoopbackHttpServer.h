#pragma once
// An HTTP/1.1 stub server for tests on 127.0.0.1 at a port the system picks, plain or over TLS with a
// given certificate. It serves on a thread of its own (so a client that blocks the test's thread still
// gets its answer), routes by method and path, records every request (line, headers in order, body)
// and answers each on its own connection ("Connection: close"). Requests in proxy form (an absolute
// address in the request line) are routed by their path too. Handlers run on the server's thread.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using TStubHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct TStubRequest {
    QByteArray Method;
    QByteArray Target; // as the request line gives it: a path, or an absolute address (proxy form)
    QByteArray Path;   // without the query
    QByteArray Query;  // after "?", "" without one
    TStubHeaders Headers;
    QByteArray Body;
    // The first header of the name (any letter case); "" without one.
    QByteArray Header(const QByteArray& name) const;
    // The names of the headers in the order they came.
    QList<QByteArray> HeaderNames() const;
};

struct TStubResponse {
    int Status = 200;
    TStubHeaders Headers;
    QByteArray Body;
    // When not negative: the Content-Length sent instead of the body's size.
    qint64 ClaimedLength = -1;
};

using TStubHandler = std::function<TStubResponse(const TStubRequest& request)>;

struct TStubTls {
    QString CertificateFile; // PEM
    QString KeyFile;         // PEM, unencrypted
};

class TLoopbackHttpServer {
public:
    TLoopbackHttpServer();
    explicit TLoopbackHttpServer(const TStubTls& tls);
    ~TLoopbackHttpServer();
    TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
    TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

    bool IsListening() const;
    quint16 Port() const;
    // "http://127.0.0.1:<port>" (https with TLS), without a trailing "/".
    QString BaseUrl() const;

    // `path` is matched exactly, without the query; a later route of the same method and path wins.
    void Route(const QByteArray& method, const QByteArray& path, TStubHandler handler);
    // Requests no route takes; 404 with an empty body by default.
    void SetFallback(TStubHandler handler);

    std::vector<TStubRequest> Requests() const;
    int RequestCount() const;
    void ClearRequests();

    // A response with a body and its content type.
    static TStubResponse Reply(int status, const QByteArray& body,
                               const QByteArray& contentType = QByteArrayLiteral("text/plain"));

private:
    struct TState;
    std::shared_ptr<TState> FState;
};
