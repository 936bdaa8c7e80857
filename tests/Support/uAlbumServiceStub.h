#pragma once
// A stand-in album service on the loopback stub server: token endpoint, sign-in page, user feed with
// albums, album creation, uploads (keeping the bytes) and a URL shortener. Handlers run on the server's
// thread; the recorded state is read under a lock.

#include "uLoopbackHttpServer.h"
#include "uOAuth2.h"

#include <QMap>
#include <QString>

#include <mutex>

struct TStubAlbum {
    QByteArray ID;
    QString Name;
    QByteArray Access = "public";
};

struct TStubUpload {
    QByteArray Path;
    QByteArray Slug;
    QByteArray ContentType; // of the media part
    QByteArray Media;
    QByteArray Body;
};

// The stub's sign-in: hands over its code at once (none: the user refused), counting the questions.
class TStubSignIn : public IOAuthSignIn {
public:
    QString RequestCode(const QString&) override {
        ++Asked;
        return Code;
    }
    QString Code = QStringLiteral("stub-code");
    int Asked = 0;
};

class TAlbumServiceStub {
public:
    TAlbumServiceStub();

    TLoopbackHttpServer& Server() { return FServer; }
    QString BaseUrl() const { return FServer.BaseUrl(); }
    // The section "PhotoShare" values pointing at this stub.
    QList<std::pair<QString, QString>> Settings() const;
    // Writes them into the program's settings.
    void WriteSettings() const;

    void AddAlbum(const TStubAlbum& album);
    QList<TStubAlbum> Albums() const;
    QList<TStubUpload> Uploads() const;
    int CreatedAlbums() const;
    int ShortenCalls() const;

    // Replies of the user feed: an empty one ends the user info and list with false.
    void SetEmptyFeed(bool value);
    // Album creation answers an entry without an id.
    void SetCreateWithoutID(bool value);
    // The album id the next creations get.
    void SetCreatedID(const QByteArray& id);
    // The shortener answers 400 with a message.
    void SetShortenerFails(bool value);
    // Each upload answer waits this long (ms) before it is sent.
    void SetUploadDelay(int ms);
    // The user feed's quota (limit and used bytes), or none at all.
    void SetQuota(qint64 limit, qint64 used);
    void SetWithoutQuota();
    QByteArray Thumbnail() const;

    static QByteArray ShortLinkHost() { return QByteArrayLiteral("s.stub.test"); }

private:
    TStubResponse Feed() const;
    TStubResponse Create(const TStubRequest& request);
    TStubResponse Upload(const TStubRequest& request);
    TStubResponse Shorten(const TStubRequest& request);

    TLoopbackHttpServer FServer;
    mutable std::mutex FLock;
    QList<TStubAlbum> FAlbums;
    QList<TStubUpload> FUploads;
    int FCreated = 0;
    int FShortened = 0;
    int FIssued = 0;
    bool FEmptyFeed = false;
    bool FCreateWithoutID = false;
    QByteArray FCreatedID = "9001";
    bool FShortenerFails = false;
    int FUploadDelay = 0;
    bool FQuota = true;
    qint64 FQuotaLimit = 1073741824;
    qint64 FQuotaUsed = 536870912;
};
