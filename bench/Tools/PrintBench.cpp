// A real-mode print page against the same work done plainly. Nine different photo-like 4000 x 3000
// JPEGs (LUMORIA_BENCH_SCALE_DOWN divides the sides) on one page of the nine-photo layout at A4 and
// 300 dpi: GenerateImage, against reading each file, decoding it whole with TurboJPEG and drawing it
// with QPainter::drawImage without smoothing into the same nine rectangles of a Format_BGR888 page.
// Alternating runs, medians of 5; goal ours <= 1.3 x plain.
#include "../BenchPhotoFiles.h"
#include "../BenchTiming.h"
#include "uFileAssociations.h"
#include "uPrintLayouts.h"

#include <QGuiApplication>
#include <QPainter>

#include <turbojpeg.h>

#include <cstdio>

using namespace BenchPhotoFiles;

using namespace BenchTiming;

namespace {

const TPrinterMetrics A4{2480, 3508, 300, 300};

// The rectangles the layout fills with pictures of this size.
std::vector<QRect> LayoutRectangles(const QSize& picture) {
    TLayoutContext context;
    context.Metrics = A4;
    context.FileCount = 9;
    const QSize page(A4.PageWidth, A4.PageHeight);
    std::vector<QRect> rectangles;
    for (const TLayoutSlot& place : LayoutSlots(PrintLayout9, page, context)) {
        const QSize turned = NeedsTurn(picture, page, place.Turn) ? picture.transposed() : picture;
        const QSize fitted = FitToBox(turned, place.Box);
        rectangles.emplace_back(place.TopLeft(fitted), fitted);
    }
    return rectangles;
}

QImage PlainPage(const QStringList& files, const std::vector<QRect>& rectangles) {
    QImage page(A4.PageWidth, A4.PageHeight, QImage::Format_BGR888);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    for (int i = 0; i < files.size(); ++i) {
        QFile file(files[i]);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
        const auto size = static_cast<unsigned long>(bytes.size());
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0)
            continue;
        QImage picture(width, height, QImage::Format_BGR888);
        if (tjDecompress2(handle.get(), data, size, picture.bits(), width, int(picture.bytesPerLine()),
                          height, TJPF_BGR, 0) != 0)
            continue;
        painter.drawImage(rectangles[size_t(i)], picture);
    }
    painter.end();
    return page;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    QGuiApplication application(argc, argv);
    RegisterBasicPictureFormats();

    const QImage base = PhotoLike(4000 / ScaleDown(), 3000 / ScaleDown());
    QStringList files;
    for (int i = 0; i < 9; ++i)
        files.append(folder.filePath(QStringLiteral("photo%1.jpg").arg(i)));
    RunOnAllProcessors(9, [&](int i) { WritePicture(base, i, files[i]); });
    const std::vector<QRect> rectangles = LayoutRectangles(base.size());

    std::vector<double> ours, plain;
    for (int run = 0; run < 5; ++run) {
        ours.push_back(Seconds([&] {
            const QImage page = GenerateImage(true, A4.PageWidth, A4.PageHeight, PrintLayout9,
                                              TPrintLayoutOptions(), A4, files, QImage());
            if (page.isNull())
                std::printf("no page\n");
        }));
        plain.push_back(Seconds([&] { PlainPage(files, rectangles); }));
    }
    const double oursMedian = Median(ours);
    const double plainMedian = Median(plain);
    std::printf(
        "print page, layout 9 photos, A4 300 dpi: ours %.3f s, plain %.3f s, ratio %.2f (goal <= 1.30)\n",
        oursMedian, plainMedian, oursMedian / plainMedian);
    return 0;
}
