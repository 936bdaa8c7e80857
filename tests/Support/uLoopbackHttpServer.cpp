/*
 * Runs a small HTTP server on a thread of its own. Bytes from each socket are gathered until
 * ParseRequest finds a whole request, Answer records it and picks its handler, and Serialise turns
 * the result into the reply that ends the connection. Routes, the fallback and the recorded
 * requests are shared with the calling thread and guarded by one lock. The port and the TLS flag
 * are set while the constructor runs and only read afterwards. Start and stop of the listening
 * object are posted to the server's thread and waited for.
 */
#include "uLoopbackHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <map>
#include <mutex>
#include <optional>

namespace {

// A request is complete once its headers and Content-Length bytes of body have come.
std::optional<TStubRequest> ParseRequest(const QByteArray& data) {
    // No value means "not yet": the caller keeps the bytes and parses from the start again when
    // more arrive.
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    // value() gives an empty array for a missing part, so a short request line leaves Method or
    // Target empty instead of reading out of range.
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    TStubRequest request;
    request.Method = first.value(0);
    request.Target = first.value(1);
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Skips lines without a colon and lines with nothing before it.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.Headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // The body starts 4 bytes after `end`, behind the blank line. With `end` at 40 and a
    // Content-Length of 5 the request is whole at 49 bytes. Without that header the length stays 0
    // and the body is empty.
    if (data.size() - (end + 4) < length)
        return std::nullopt;
    request.Body = data.mid(end + 4, length);
    QByteArray path = request.Target;
    if (path.startsWith("http://") || path.startsWith("https://")) {
        const qsizetype slash = path.indexOf('/', path.indexOf("//") + 2);
        path = slash < 0 ? QByteArray("/") : path.mid(slash);
    }
    const qsizetype question = path.indexOf('?');
    if (question >= 0) {
        request.Query = path.mid(question + 1);
        path = path.left(question);
    }
    request.Path = path;
    return request;
}

QByteArray ReasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

QByteArray Serialise(const TStubResponse& response) {
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.Status) + ' ' + ReasonOf(response.Status) + "\r\n";
    for (const auto& [name, value] : response.Headers)
        out += name + ": " + value + "\r\n";
    // Zero counts as a claimed length too. A claim of 100 over a body of 10 bytes makes the client
    // see the connection close before the promised bytes came.
    const qint64 length = response.ClaimedLength >= 0 ? response.ClaimedLength : response.Body.size();
    out += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    return out + response.Body;
}

} // namespace

QByteArray TStubRequest::Header(const QByteArray& name) const {
    for (const auto& [key, value] : Headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

QList<QByteArray> TStubRequest::HeaderNames() const {
    QList<QByteArray> names;
    for (const auto& header : Headers)
        names.append(header.first);
    return names;
}

struct TLoopbackHttpServer::TState {
    mutable std::mutex Lock;
    std::map<std::pair<QByteArray, QByteArray>, TStubHandler> Routes;
    TStubHandler Fallback;
    std::vector<TStubRequest> Requests;
    QThread Thread;
    QObject* Worker = nullptr;    // lives on Thread; the server's calls go through it
    QTcpServer* Server = nullptr; // lives on Thread
    quint16 Port = 0;
    bool Tls = false;

    // The handler is copied under the lock but called after its release, so a handler may itself
    // use Route or Requests without a deadlock, and a slow one does not hold up the test's thread.
    // The request is recorded first, so a client that has its answer finds the request in the
    // list.
    TStubResponse Answer(const TStubRequest& request) {
        TStubHandler handler;
        {
            std::lock_guard guard(Lock);
            Requests.push_back(request);
            const auto found = Routes.find({request.Method, request.Path});
            handler = found != Routes.end() ? found->second : Fallback;
        }
        return handler ? handler(request) : TStubResponse{404, {}, {}, -1};
    }

    // The buffer is owned by the lambda, one for each connection, and lives as long as the
    // socket's connection to it.
    void Serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const auto request = ParseRequest(*buffer);
            if (!request)
                return;
            buffer->clear();
            socket->write(Serialise(Answer(*request)));
            // Qt sends what is still waiting to be written before it closes, so the reply is not
            // cut off.
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

TLoopbackHttpServer::TLoopbackHttpServer() : TLoopbackHttpServer(TStubTls()) {}

TLoopbackHttpServer::TLoopbackHttpServer(const TStubTls& tls) : FState(std::make_shared<TState>()) {
    FState->Tls = !tls.CertificateFile.isEmpty();
    // Without a parent, since Qt does not move an object that has one to another thread.
    FState->Worker = new QObject;
    FState->Worker->moveToThread(&FState->Thread);
    FState->Thread.start();
    TState* state = FState.get();
    // Waits until the lambda has run on the server's thread. The listening object is therefore
    // created where its events are handled, and the port is known when the constructor returns.
    QMetaObject::invokeMethod(
        state->Worker,
        [state, tls] {
            if (state->Tls) {
                auto* server = new QSslServer;
                QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
                QFile certificate(tls.CertificateFile);
                QFile key(tls.KeyFile);
                if (certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
                    configuration.setLocalCertificate(QSslCertificate(certificate.readAll(), QSsl::Pem));
                    configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
                }
                server->setSslConfiguration(configuration);
                state->Server = server;
            } else {
                state->Server = new QTcpServer;
            }
            // With TLS a socket joins the queue only after its handshake. The loop empties the
            // queue, as one signal may find several sockets waiting.
            QObject::connect(state->Server, &QTcpServer::pendingConnectionAvailable, state->Server, [state] {
                while (QTcpSocket* socket = state->Server->nextPendingConnection())
                    state->Serve(socket);
            });
            // Port 0 lets the system choose. If listening fails, Port stays 0, which is what
            // IsListening tests.
            if (state->Server->listen(QHostAddress::LocalHost, 0))
                state->Port = state->Server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

// The listening object is deleted on its own thread and takes its sockets along as children.
// Worker goes last, once the thread has ended, because the first step still needs it to reach that
// thread. A handler must not destroy the server: the blocking call would wait for its own thread.
TLoopbackHttpServer::~TLoopbackHttpServer() {
    TState* state = FState.get();
    QMetaObject::invokeMethod(
        state->Worker,
        [state] {
            delete state->Server;
            state->Server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    state->Thread.quit();
    state->Thread.wait();
    delete state->Worker;
}

bool TLoopbackHttpServer::IsListening() const {
    return FState->Port != 0;
}

quint16 TLoopbackHttpServer::Port() const {
    return FState->Port;
}

QString TLoopbackHttpServer::BaseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(FState->Tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(FState->Port);
}

void TLoopbackHttpServer::Route(const QByteArray& method, const QByteArray& path, TStubHandler handler) {
    std::lock_guard guard(FState->Lock);
    FState->Routes[{method, path}] = std::move(handler);
}

void TLoopbackHttpServer::SetFallback(TStubHandler handler) {
    std::lock_guard guard(FState->Lock);
    FState->Fallback = std::move(handler);
}

// Returns a copy, so the caller can walk through it while further requests arrive.
std::vector<TStubRequest> TLoopbackHttpServer::Requests() const {
    std::lock_guard guard(FState->Lock);
    return FState->Requests;
}

int TLoopbackHttpServer::RequestCount() const {
    std::lock_guard guard(FState->Lock);
    return int(FState->Requests.size());
}

void TLoopbackHttpServer::ClearRequests() {
    std::lock_guard guard(FState->Lock);
    FState->Requests.clear();
}

// Sets no Content-Length; Serialise adds it when the reply is sent.
TStubResponse TLoopbackHttpServer::Reply(int status, const QByteArray& body, const QByteArray& contentType) {
    TStubResponse response;
    response.Status = status;
    response.Body = body;
    response.Headers.append({QByteArrayLiteral("Content-Type"), contentType});
    return response;
}
