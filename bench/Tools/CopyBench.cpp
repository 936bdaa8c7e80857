// The disc export's copy step against `cp -r` of the same tree. 500 files of 2 MB in three
// folders (LUMORIA_BENCH_FILES sets the count, LUMORIA_BENCH_SCALE_DOWN divides the size), laid out
// as the export window does (the three folders added to the layout's root), copied by
// CopyToDirectory into a fresh folder, against `cp -r` of the three folders into a fresh folder.
// Alternating runs, each output removed before the next; medians of 5; goal ours <= 1.2 x cp.
#include "../BenchPhotoFiles.h"
#include "../BenchPictures.h"
#include "../BenchTiming.h"
#include "uCDIndexMapping.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace BenchTiming;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    const int count = qEnvironmentVariableIsSet("LUMORIA_BENCH_FILES") ? BenchPhotoFiles::FileCount() : 500;
    const qint64 size = (qint64(2) << 20) / ScaleDown();

    const QStringList folders = {folder.filePath(QStringLiteral("src/Rome")),
                                 folder.filePath(QStringLiteral("src/Paris")),
                                 folder.filePath(QStringLiteral("src/Berlin"))};
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator random(42);
    for (int i = 0; i < count; ++i) {
        const QString target = folders[i % folders.size()];
        QDir().mkpath(target);
        random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        QFile file(QStringLiteral("%1/IMG_%2.jpg").arg(target).arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return 1;
    }

    TCDIndexMapping layout(nullptr);
    layout.SetCDLabel(QStringLiteral("Bench"));
    layout.AddItems(folders);

    std::vector<double> ours, plain;
    bool ok = true;
    for (int run = 0; run < 5; ++run) {
        const QString oursOut = folder.filePath(QStringLiteral("ours"));
        const QString plainOut = folder.filePath(QStringLiteral("plain/Bench"));
        QDir().mkpath(oursOut);
        QDir().mkpath(plainOut);
        ours.push_back(Seconds([&] { ok = layout.CopyToDirectory(oursOut) && ok; }));
        QDir(oursOut).removeRecursively();
        plain.push_back(Seconds([&] {
            QStringList arguments = {QStringLiteral("-r")};
            arguments += folders;
            arguments.append(plainOut);
            ok = QProcess::execute(QStringLiteral("cp"), arguments) == 0 && ok;
        }));
        QDir(folder.filePath(QStringLiteral("plain"))).removeRecursively();
    }
    if (!ok)
        std::printf("a copy failed\n");
    const double oursMedian = Median(ours);
    const double plainMedian = Median(plain);
    std::printf(
        "disc export copy, %d files of %lld bytes in 3 folders: ours %.3f s, cp -r %.3f s, ratio %.2f "
        "(goal <= 1.20)\n",
        count, size, oursMedian, plainMedian, oursMedian / plainMedian);
    return ok ? 0 : 1;
}
