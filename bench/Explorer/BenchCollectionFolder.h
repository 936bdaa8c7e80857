#pragma once
// A large folder of the collection for the explorer's benches: N small 160 x 120 JPEGs
// (LUMORIA_BENCH_FOLDER_FILES, 10,000 by default), all in a collection made once with their stored
// 200 x 150 thumbnails, and an empty folder beside it to leave the large one for.
#include "../BenchCollection.h"
#include "../BenchPictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

inline int FolderFiles() {
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_FOLDER_FILES");
    return count > 0 ? count : 10000;
}

inline QByteArray Jpeg(const QImage& picture, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", quality);
    return bytes;
}

struct TFolderPlace {
    static constexpr int CellSize = 200; // the collection's thumbnail size
    std::unique_ptr<BenchCollection::TBenchCollection> Collection;
    QString Folder, Empty;
    int Count = FolderFiles();

    TFolderPlace() {
        using namespace BenchCollection;
        Collection = std::make_unique<TBenchCollection>(QString(), 0);
        Folder = Collection->Dir.filePath(QStringLiteral("Pictures"));
        Empty = Collection->Dir.filePath(QStringLiteral("Empty"));
        QDir().mkpath(Folder);
        QDir().mkpath(Empty);
        const QImage picture = PhotoLike(160, 120);
        const QByteArray file = Jpeg(picture, 85);
        const QList<QByteArray> thumbnails{Jpeg(picture.scaled(CellSize, 150), 70),
                                           Jpeg(picture.mirrored().scaled(CellSize, 150), 70)};
        QStringList names;
        for (int i = 0; i < Count; ++i) {
            names << QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QChar(u'0'));
            QFile out(Folder + u'/' + names.back());
            if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
                qFatal("a bench picture could not be written");
        }
        Collection->Context.reset();
        RemoveConnectionsForFile(Collection->File, true);
        InsertFolderRecords(Collection->File, Folder, names, thumbnails, 160, 120);
        std::shared_ptr<IDBContext> context;
        DBManagerInstance().SetDataBase(Collection->File, context);
    }
};
