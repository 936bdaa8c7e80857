#pragma once
// Fixtures of the repository tests: a new collection file with its context and the user's settings in
// a temporary file, rows written straight into its tables, a recorder of the collection events and a
// message box service that answers at once.

#include "SchemeTestSupport.h"
#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uMessageBoxService.h"
#include "uThreadBridge.h"

#include <QObject>
#include <QVariantMap>

#include <vector>

// A version-3 collection "Photos.lumoria" and a context on it.
class TRepositoryTest : public TCollectionTest {
protected:
    void SetUp() override {
        TCollectionTest::SetUp();
        ASSERT_TRUE(TDBScheme::CreateCollection(FFile));
        FContext = std::make_shared<TDBContext>(FFile);
    }

    TScopedUserSettings FSettings;
    TScopedUpgradeUI FUpgradeUI;
    std::shared_ptr<IDBContext> FContext;
};

// Inserts one row of the given columns (values bound) on a connection of its own; returns its ID.
inline qint64 InsertRow(const QString& fileName, const QString& table, const QVariantMap& row) {
    QStringList columns;
    QStringList placeholders;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        columns.append(u'[' + it.key() + u']');
        placeholders.append(u':' + it.key());
    }
    TSQLiteConnection connection(fileName);
    TSQLiteQuery query(connection);
    query.SetSQL(
        QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))));
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        query.SetParamByName(it.key(), it.value());
    query.ExecSQL();
    query.SetSQL(QStringLiteral("SELECT last_insert_rowid()"));
    query.Open();
    return query.Fields(0).AsInt64();
}

// An image record with every NOT NULL column filled; `values` override the defaults.
inline qint32 InsertImage(const QString& fileName, const QString& storedName, qint32 folderCrc,
                          const QVariantMap& values = {}) {
    QVariantMap row{{QStringLiteral("Name"), storedName.mid(storedName.lastIndexOf(u'/') + 1)},
                    {QStringLiteral("FFileName"), storedName},
                    {QStringLiteral("FolderCRC"), folderCrc},
                    {QStringLiteral("Thum"), QByteArray("")},
                    {QStringLiteral("StrTh"), QByteArray("")},
                    {QStringLiteral("Histogram"), QByteArray("")}};
    for (const QString& text : {QStringLiteral("Comment"), QStringLiteral("KeyWords"),
                                QStringLiteral("Groups"), QStringLiteral("Links"), QStringLiteral("Colors")})
        row.insert(text, QStringLiteral(" "));
    for (const QString& number :
         {QStringLiteral("IsDate"), QStringLiteral("DateToAdd"), QStringLiteral("Rating"),
          QStringLiteral("FileSize"), QStringLiteral("StrThCrc"), QStringLiteral("Attr"),
          QStringLiteral("Access"), QStringLiteral("Width"), QStringLiteral("Height"),
          QStringLiteral("Include"), QStringLiteral("aTime"), QStringLiteral("IsTime"),
          QStringLiteral("Rotated"), QStringLiteral("PreviewSize"), QStringLiteral("ViewCount"),
          QStringLiteral("DateUpdated")})
        row.insert(number, 0);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        row.insert(it.key(), it.value());
    return static_cast<qint32>(InsertRow(fileName, QStringLiteral("ImageTable"), row));
}

// The collection events raised while it lives, in order.
class TEventRecorder : public QObject {
public:
    struct TEvent {
        QObject* Sender;
        int ID;
        TChangedFields Fields;
        TEventValues Values;
    };

    TEventRecorder() { CollectionEvents().Subscribe(this, Handler()); }
    ~TEventRecorder() override { CollectionEvents().Unsubscribe(this, Handler()); }

    void Changed(QObject* sender, int id, const TChangedFields& fields, const TEventValues& values) {
        Events.push_back({sender, id, fields, values});
    }

    std::vector<TEvent> Events;

private:
    TDBEventHandler Handler() { return TDBEventHandler(this, &TEventRecorder::Changed); }
};

// Every box is answered OK at once and remembered, while it is installed.
class TFakeMessageBoxes : public IMessageBoxService {
public:
    int ShowMessageBox(const TMessageBoxRequest& request) override {
        Requests.append(request);
        OffMainThread = OffMainThread || !IsMainThread();
        return ID_OK;
    }
    QList<TMessageBoxRequest> Requests;
    bool OffMainThread = false;
};

class TScopedMessageBoxes {
public:
    TScopedMessageBoxes() : Boxes(std::make_shared<TFakeMessageBoxes>()) {
        FSaved = SetMessageBoxService(Boxes);
    }
    ~TScopedMessageBoxes() { SetMessageBoxService(FSaved); }
    TScopedMessageBoxes(const TScopedMessageBoxes&) = delete;
    TScopedMessageBoxes& operator=(const TScopedMessageBoxes&) = delete;

    const std::shared_ptr<TFakeMessageBoxes> Boxes;

private:
    std::shared_ptr<IMessageBoxService> FSaved;
};

// A JPEG start and frame header of a 2 x 2 picture: enough for TJPEGImage to take it.
inline QByteArray TinyJpegBytes() {
    const char bytes[] = {'\xFF', '\xD8', '\xFF', '\xC0', 0x00, 0x0B, 0x08, 0x00,
                          0x02,   0x00,   0x02,   0x01,   0x01, 0x11, 0x00};
    return QByteArray(bytes, sizeof(bytes));
}
