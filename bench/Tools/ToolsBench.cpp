// The batch window against the command-line tools on the same files. N different photo-like
// 4032 x 3024 JPEGs (quality 90, with EXIF; N from LUMORIA_BENCH_FILES, 200 by default;
// LUMORIA_BENCH_SCALE_DOWN divides the sides). (a) The window's OK path offscreen with its real workers,
// fitting into 1600 x 1600 with proportions kept, JPEG at the "ConvertImage" defaults (85), against
// vipsthumbnail --size 1600 (Q=85) in one process per processor (VIPS_CONCURRENCY=1): files per second,
// goal ours >= 0.8 x vips. (b) RotateImages (right, at once) against jpegtran -rotate 90 -perfect
// -copy all in one lane per processor, on copies: wall time, goal ours <= 1.2 x jpegtran, and every
// file of ours decodes to exactly jpegtran's pixels. LUMORIA_BENCH_ROUNDS runs each comparison that many
// times, alternating which side goes first, and prints every run and the medians.
#include "../BenchPhotoFiles.h"
#include "../BenchTiming.h"
#include "UnitSizeResizerForm.h"
#include "uFileAssociations.h"
#include "uFreeImageFormats.h"
#include "uJPEGImage.h"
#include "uRuntime.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

using namespace BenchPhotoFiles;
using BenchTiming::Median;
using BenchTiming::Rounds;

namespace {

QStringList CopyFiles(const QStringList& files, const QString& folder) {
    QDir().mkpath(folder);
    QStringList copies;
    for (const QString& file : files) {
        const QString copy = folder + u'/' + QFileInfo(file).fileName();
        QFile::copy(file, copy);
        copies.append(copy);
    }
    return copies;
}

std::unique_ptr<TMediaItemCollection> Selected(const QStringList& files) {
    auto items = std::make_unique<TMediaItemCollection>();
    for (const QString& file : files)
        items->AddFile(file).Selected = true;
    return items;
}

// Runs the window until it closes itself; seconds from OK to the close.
template <class F> double RunWindow(const F& start) {
    QPointer<TFormSizeResizer> form(CreateForm<TFormSizeResizer>());
    QElapsedTimer timer;
    timer.start();
    // The event loop waits for the workers' calls without spinning a processor beside them.
    QEventLoop loop;
    QObject::connect(form.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    start(*form);
    if (form)
        loop.exec();
    return timer.nsecsElapsed() / 1e9;
}

double RunProcesses(const QString& program, const std::vector<QStringList>& lanes,
                    const QProcessEnvironment& environment, bool& ok) {
    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QStringList& arguments : lanes) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(program, arguments);
        running.push_back(std::move(process));
    }
    ok = true;
    for (const auto& process : running)
        ok = process->waitForFinished(-1) && process->exitCode() == 0 && ok;
    return timer.nsecsElapsed() / 1e9;
}

QImage Decoded(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    TJPEGImage jpeg(in.readAll());
    jpeg.Decode();
    return jpeg.Bitmap();
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // The bench's own settings, never the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    QApplication application(argc, argv);
    RegisterBasicPictureFormats();
    RegisterFreeImagePictureFormats();
    SetProcessorCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    const int lanes = ProcessorCount();

    const int count = FileCount();
    // Whole 16 x 16 blocks, as the full size has, so every file turns perfectly also when scaled down.
    const QImage base = PhotoLike(4032 / ScaleDown() / 16 * 16, 3024 / ScaleDown() / 16 * 16);
    QDir(folder.path()).mkdir(QStringLiteral("pictures"));
    QStringList files;
    for (int i = 0; i < count; ++i)
        files.append(folder.filePath(QStringLiteral("pictures/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
    RunOnAllProcessors(count, [&](int i) { WritePicture(base, i, files[i]); });
    const int box = 1600 / ScaleDown();

    const int rounds = Rounds();

    // (a) Resizing: rounds alternate which side goes first, each of ours into a folder of its own.
    const auto items = Selected(files);
    const QString vips = folder.filePath(QStringLiteral("vips"));
    QDir().mkpath(vips);
    std::vector<QStringList> vipsLanes(static_cast<size_t>(std::min(lanes, count)));
    for (size_t p = 0; p < vipsLanes.size(); ++p) {
        vipsLanes[p] = {QStringLiteral("--size"), QString::number(box), QStringLiteral("-o"),
                        vips + QStringLiteral("/%s.jpg[Q=85]")};
        for (size_t i = p; i < size_t(count); i += vipsLanes.size())
            vipsLanes[p].append(files[int(i)]);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    std::vector<double> resizeRuns, vipsRuns;
    bool vipsOk = true;
    int written = count;
    const auto resizeOurs = [&] {
        const QString ours = folder.filePath(QStringLiteral("ours%1").arg(resizeRuns.size()));
        QDir().mkpath(ours);
        resizeRuns.push_back(RunWindow([&](TFormSizeResizer& form) {
            form.ResizeImages(nullptr, *items);
            form.findChild<QCheckBox*>(SizeResizerNames::Rotate)->setChecked(false);
            form.findChild<QComboBox*>(SizeResizerNames::ResizeList)->setCurrentIndex(13);
            form.findChild<QLineEdit*>(SizeResizerNames::Width)->setText(QString::number(box));
            form.findChild<QLineEdit*>(SizeResizerNames::Height)->setText(QString::number(box));
            form.findChild<QCheckBox*>(SizeResizerNames::AspectRatio)->setChecked(true);
            form.SetSavePath(ours);
            form.BtOkClick();
        }));
        written = std::min(written, int(QDir(ours).entryList(QDir::Files).size()));
        QDir(ours).removeRecursively();
    };
    const auto resizeVips = [&] {
        bool ok = false;
        vipsRuns.push_back(RunProcesses(QStringLiteral("vipsthumbnail"), vipsLanes, environment, ok));
        vipsOk = vipsOk && ok;
    };
    BenchTiming::Alternate(rounds, resizeOurs, resizeVips);

    // (b) Turning, alternating too; both sides turn their copies once a round, so they stay comparable.
    const QStringList turnOurs = CopyFiles(files, folder.filePath(QStringLiteral("turn-ours")));
    const QStringList turnTheirs = CopyFiles(files, folder.filePath(QStringLiteral("turn-jpegtran")));
    const auto turnItems = Selected(turnOurs);
    std::vector<QStringList> jpegtranLanes(static_cast<size_t>(std::min(lanes, count)));
    // One shell per lane runs its share one after another, as a lane of our workers does.
    for (size_t p = 0; p < jpegtranLanes.size(); ++p) {
        QString script;
        for (size_t i = p; i < size_t(count); i += jpegtranLanes.size())
            script += QStringLiteral("jpegtran -rotate 90 -perfect -copy all -outfile '%1.t' '%1' && mv "
                                     "'%1.t' '%1' || exit 1\n")
                          .arg(turnTheirs[int(i)]);
        jpegtranLanes[p] = {QStringLiteral("-c"), script};
    }
    std::vector<double> turnRuns, jpegtranRuns;
    bool jpegtranOk = true;
    const auto turnOursOnce = [&] {
        turnRuns.push_back(
            RunWindow([&](TFormSizeResizer& form) { form.RotateImages(nullptr, *turnItems, true, 1); }));
    };
    const auto turnJpegtran = [&] {
        bool ok = false;
        jpegtranRuns.push_back(RunProcesses(QStringLiteral("sh"), jpegtranLanes, environment, ok));
        jpegtranOk = jpegtranOk && ok;
    };
    BenchTiming::Alternate(rounds, turnOursOnce, turnJpegtran);
    int samePixels = 0;
    for (int i = 0; i < count; ++i) {
        const QImage a = Decoded(turnOurs[i]);
        if (!a.isNull() && a == Decoded(turnTheirs[i]))
            ++samePixels;
    }

    std::printf("files %d (%dx%d), threads %d, rounds %d\n", count, base.width(), base.height(), lanes,
                rounds);
    const auto rates = [count](const std::vector<double>& runs) {
        QString text;
        for (double seconds : runs)
            text += QStringLiteral(" %1").arg(count / seconds, 0, 'f', 1);
        return text.toStdString();
    };
    const double resizeSeconds = Median(resizeRuns);
    const double vipsSeconds = Median(vipsRuns);
    const double rate = resizeSeconds > 0 ? count / resizeSeconds : 0;
    const double vipsRate = vipsSeconds > 0 ? count / vipsSeconds : 0;
    std::printf("(a) batch resize: %.1f files/s median (%d written; runs%s); vipsthumbnail: %.1f files/s "
                "median (runs%s)%s\n",
                rate, written, rates(resizeRuns).c_str(), vipsRate, rates(vipsRuns).c_str(),
                vipsOk ? "" : " (failed)");
    if (vipsRate > 0)
        std::printf("    ratio ours/vips: %.2f (goal >= 0.80)\n", rate / vipsRate);
    const double turnSeconds = Median(turnRuns);
    const double jpegtranSeconds = Median(jpegtranRuns);
    std::printf("(b) batch turn: %.3f s median; jpegtran: %.3f s median%s; same pixels %d of %d\n",
                turnSeconds, jpegtranSeconds, jpegtranOk ? "" : " (failed)", samePixels, count);
    if (jpegtranSeconds > 0)
        std::printf("    ratio ours/jpegtran: %.2f (goal <= 1.20)\n", turnSeconds / jpegtranSeconds);
    return written == count && samePixels == count ? 0 : 1;
}
