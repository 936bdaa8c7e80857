// An action file replayed through one editor, as the item menu's "Apply actions" runs it: N different
// photo-like 4000 x 3000 JPEGs (20 by default, LUMORIA_BENCH_FILES; LUMORIA_BENCH_SCALE_DOWN divides the
// sides), each opened forced, ExecuteActionsFile of "rotate right, then Lanczos3 into 1600 x 1200 with the
// aspect kept", SaveImageToFile(jpg, true) and WaitForActions; against a plain loop of the same steps
// (LoadImageFromPath, RotateCopy90, Stretch with Lanczos3, the editor's JPEG writer with the same settings
// and EXIF), file by file in turn; the sums and the median file of each side. Goal: the editor's time
// <= 1.3 x the plain loop's, and the same pixels.
#include "BenchPhotoFiles.h"
#include "BenchTiming.h"
#include "EffectsGeometry.h"
#include "ResizeToolUnit.h"
#include "RotateToolUnit.h"
#include "uActionFiles.h"
#include "uEditorManager.h"
#include "uEditorSaving.h"
#include "uFileAssociations.h"
#include "uImageEditor.h"
#include "uImageLoading.h"
#include "uMediaItem.h"
#include "uPictureConversion.h"
#include "uRuntime.h"
#include "uStretch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>
#include <vector>

using namespace BenchPhotoFiles;

namespace {

int Count() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_FILES", &ok);
    return ok && count > 0 ? count : 20;
}

QImage Decoded(const QString& file) {
    return QImage(file).convertToFormat(QImage::Format_BGR888);
}

// The plain loop's one file; false when a step failed.
bool PlainSteps(const QString& file, const QString& out, QSize box) {
    std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(file);
    std::shared_ptr<ILoadImageInfo> info;
    if (!LoadImageFromPath(*item, -1, QString(), ilfGraphic | ilfICCProfile | ilfEXIF, info) || !info)
        return false;
    std::unique_ptr<TGraphic> graphic = info->ExtractGraphic();
    if (!graphic)
        return false;
    QImage picture;
    AssignGraphic(picture, *graphic);
    picture = picture.convertToFormat(QImage::Format_BGR888);
    QImage turned;
    RotateCopy90(picture, turned);
    TResizeChoice choice;
    choice.Mode = TResizeChoice::Custom;
    choice.CustomWidth = box.width();
    choice.CustomHeight = box.height();
    choice.KeepAspect = true;
    QImage resized(ResizeTargetSize(choice, turned.size()), QImage::Format_BGR888);
    const TResampleFilter& lanczos = ResampleFilters()[5];
    Stretch(turned, resized, lanczos.Filter, lanczos.Support);
    TEditorEncodeOptions options;
    options.LoadInfo = info.get();
    return WriteEditorPicture(resized, out, options).isEmpty();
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
    SetProcessorCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    RegisterRotateTool();
    RegisterResizeTool();

    const int count = Count();
    const QImage base = PhotoLike(4000 / ScaleDown(), 3000 / ScaleDown());
    QDir(folder.path()).mkdir(QStringLiteral("pictures"));
    QDir(folder.path()).mkdir(QStringLiteral("editor"));
    QDir(folder.path()).mkdir(QStringLiteral("plain"));
    QStringList files;
    for (int i = 0; i < count; ++i)
        files.append(folder.filePath(QStringLiteral("pictures/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
    RunOnAllProcessors(count, [&](int i) { WritePicture(base, i, files[i]); });
    const QSize box(1600 / ScaleDown(), 1200 / ScaleDown());

    const QString actions = folder.filePath(QStringLiteral("steps.dbact"));
    const QString rotate = QStringLiteral("{") + TRotateToolPanelClass::ToolID +
                           QStringLiteral("}[Angle=0;Action=3;BkColor=0;]");
    const QString resize =
        QStringLiteral("{") + TResizeToolPanelClass::ToolID +
        QStringLiteral("}[ResizeTo100x100=false;ResizeTo200x200=false;ResizeTo600x800=false;"
                       "ResizeToCustom=true;SaveProportions=true;ResizeToPercent=false;"
                       "ResizeMethod=8;CustomWidth=%1;CustomHeight=%2;PercentValue=100;]")
            .arg(box.width())
            .arg(box.height());
    if (!SaveActionsToFile(actions, {rotate, resize}))
        return 1;

    auto outName = [&](const QString& kind, const QString& file) {
        return folder.filePath(kind + u'/' + QFileInfo(file).fileName());
    };

    QPointer<TImageEditor> editor(EditorsManager().NewEditor());
    editor->SetCloseOnFailure(false);
    editor->resize(900, 640);
    editor->show();
    // File by file, the editor and the plain loop in turns (each goes first every other file), so a
    // change in the machine's load falls on both.
    int editorDone = 0, plainDone = 0;
    double editorSeconds = 0, openSeconds = 0, plainSeconds = 0;
    // File by file too: on a loaded machine a stall of either side spoils the sums, not the medians.
    std::vector<double> editorFiles, plainFiles;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        const QString& file = files[i];
        const auto viaEditor = [&] {
            timer.start();
            const bool opened = editor->OpenFileName(file, true);
            openSeconds += timer.nsecsElapsed() / 1e9;
            if (opened && editor->ExecuteActionsFile(actions)) {
                editor->SaveImageToFile(outName(QStringLiteral("editor"), file), true);
                if (editor->WaitForActions())
                    ++editorDone;
            }
            editorFiles.push_back(timer.nsecsElapsed() / 1e9);
            editorSeconds += editorFiles.back();
        };
        const auto plain = [&] {
            timer.start();
            if (PlainSteps(file, outName(QStringLiteral("plain"), file), box))
                ++plainDone;
            plainFiles.push_back(timer.nsecsElapsed() / 1e9);
            plainSeconds += plainFiles.back();
        };
        if (i % 2 == 0) {
            viaEditor();
            plain();
        } else {
            plain();
            viaEditor();
        }
    }
    delete editor.data();

    int same = 0;
    for (const QString& file : files) {
        const QImage a = Decoded(outName(QStringLiteral("editor"), file));
        if (!a.isNull() && a == Decoded(outName(QStringLiteral("plain"), file)))
            ++same;
    }
    std::printf("files %d (%dx%d into %dx%d)\n", count, base.width(), base.height(), box.width(),
                box.height());
    std::printf("editor replay: %.3f s (%d done; opening %.3f s); plain loop: %.3f s (%d done); same pixels "
                "%d of %d\n",
                editorSeconds, editorDone, openSeconds, plainSeconds, plainDone, same, count);
    if (plainSeconds > 0)
        std::printf("ratio editor/plain: %.2f (goal <= 1.30)\n", editorSeconds / plainSeconds);
    const double editorMedian = BenchTiming::Median(editorFiles);
    const double plainMedian = BenchTiming::Median(plainFiles);
    if (plainMedian > 0)
        std::printf("median file: editor %.1f ms, plain %.1f ms, ratio %.2f\n", editorMedian * 1e3,
                    plainMedian * 1e3, editorMedian / plainMedian);
    return editorDone == count && plainDone == count && same == count ? 0 : 1;
}
