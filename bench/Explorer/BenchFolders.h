#pragma once
// Generated folders for the explorer's benches: a temporary folder of photo-like file names with sizes
// of their own and a few sub-folders. The count comes from LUMORIA_BENCH_FILES when set.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

inline int BenchFileCount(int defaultCount) {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_FILES", &ok);
    return ok && count > 0 ? count : defaultCount;
}

// `files` files "IMG_000001.JPG"… of 1 to 64 bytes, and one sub-folder per 500 files.
inline std::unique_ptr<QTemporaryDir> MakeBenchFolder(int files) {
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        qFatal("no temporary folder");
    const QByteArray bytes(64, 'x');
    for (int i = 0; i < files; ++i) {
        QFile file(folder->filePath(QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QChar(u'0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.constData(), 1 + i % 64) < 0)
            qFatal("cannot write the bench folder");
    }
    for (int i = 0; i < files / 500; ++i)
        QDir().mkpath(folder->filePath(QStringLiteral("Folder %1").arg(i)));
    return folder;
}

// The explorer's mix: of `files` files 80 % ".jpg", 15 % ".txt" and 5 % dot files, 1 to 64 bytes each,
// and one sub-folder per 200 files (10,000 files: 8,000, 1,500, 500 and 50 folders).
inline std::unique_ptr<QTemporaryDir> MakeExplorerBenchFolder(int files) {
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        qFatal("no temporary folder");
    const QByteArray bytes(64, 'x');
    const int images = files * 80 / 100;
    const int texts = files * 15 / 100;
    for (int i = 0; i < files; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 6, 10, QChar(u'0'));
        const QString name = i < images           ? QStringLiteral("IMG_") + number + QStringLiteral(".jpg")
                             : i < images + texts ? QStringLiteral("note_") + number + QStringLiteral(".txt")
                                                  : QStringLiteral(".hidden_") + number;
        QFile file(folder->filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.constData(), 1 + i % 64) < 0)
            qFatal("cannot write the bench folder");
    }
    for (int i = 0; i < files / 200; ++i)
        QDir().mkpath(folder->filePath(QStringLiteral("Folder %1").arg(i)));
    return folder;
}
