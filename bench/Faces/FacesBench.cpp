// Face detection as the service runs it against OpenCV doing the same work: 100 decoded 2000 x 1500
// photo-like pictures, each with the portrait of tests/data/faces pasted in at its own place. Ours is
// the service's reduction to the pixel limit ("Options"\"FaceDetectionSize", 300000 pixels) and
// FacesDetection without the cache; theirs is cv::resize (area) to the same sizes and a bare
// detectMultiScale with the same settings, on the same thread count. Each iteration times both over
// all pictures; the counters give the medians, "ratio" = ours / OpenCV's and the faces each found.
// Goal: at most 1.2. Sizes divide by LUMORIA_BENCH_SCALE_DOWN. Run in Release.
#include "../BenchPictures.h"
#include "uFaceDetection.h"
#include "uFaceDetectionThread.h"
#include "uJPEGImage.h"
#include "uJpegUtils.h"

#include <QFile>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

constexpr int PictureCount = 100;
const QString Cascade = QStringLiteral("haarcascade_frontalface_alt.xml");
constexpr qint64 PixelLimit = 300000;

QImage Portrait() {
    QFile file(QStringLiteral(FACE_TEST_DATA "/astronaut.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(file.readAll());
    QImage bitmap;
    AssignJpeg(bitmap, jpeg);
    return bitmap;
}

const std::vector<QImage>& Pictures() {
    static const std::vector<QImage> pictures = [] {
        const int width = 2000 / ScaleDown(), height = 1500 / ScaleDown();
        const QImage base = PhotoLike(width, height);
        const QImage portrait = Portrait();
        const int side = height * 2 / 3;
        std::vector<QImage> list;
        for (int i = 0; i < PictureCount; ++i) {
            QImage picture = base.copy();
            QPainter painter(&picture);
            const int x = (width - side) * (i % 10) / 9, y = (height - side) * (i / 10) / 9;
            painter.drawImage(QRect(x, y, side, side), portrait);
            painter.end();
            list.push_back(picture);
        }
        return list;
    }();
    return pictures;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point from, TClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void BM_FaceDetectionAgainstOpenCV(benchmark::State& state) {
    const std::vector<QImage>& pictures = Pictures();
    TFaceDetectionManager& manager = FaceDetectionManager();
    cv::CascadeClassifier cascade((manager.CascadesDirectory() + Cascade).toStdString());
    if (cascade.empty()) {
        state.SkipWithError("the cascade of opencv-data is missing");
        return;
    }
    std::vector<cv::Size> sizes;
    for (const QImage& picture : pictures) {
        const QSize size = ReducedFaceDetectionSize(picture.size(), PixelLimit);
        sizes.emplace_back(size.width(), size.height());
    }
    std::vector<double> oursTimes, theirTimes;
    qint64 ourFaces = 0, theirFaces = 0;
    for (auto _ : state) {
        ourFaces = theirFaces = 0;
        const auto start = TClock::now();
        for (const QImage& picture : pictures) {
            QImage bitmap = picture;
            ReduceForFaceDetection(bitmap, PixelLimit);
            TFaceDetectionResult result;
            manager.FacesDetection(bitmap, 0, result, Cascade);
            ourFaces += result.GetCount();
        }
        const auto middle = TClock::now();
        for (size_t i = 0; i < pictures.size(); ++i) {
            const QImage& picture = pictures[i];
            const cv::Mat source(picture.height(), picture.width(), CV_8UC3,
                                 const_cast<uchar*>(picture.constBits()),
                                 static_cast<size_t>(picture.bytesPerLine()));
            cv::Mat small;
            if (sizes[i] != source.size())
                cv::resize(source, small, sizes[i], 0, 0, cv::INTER_AREA);
            else
                small = source;
            std::vector<cv::Rect> faces;
            cascade.detectMultiScale(small, faces, 1.2, 2, cv::CASCADE_DO_CANNY_PRUNING,
                                     cascade.getOriginalWindowSize());
            theirFaces += static_cast<qint64>(faces.size());
        }
        const auto end = TClock::now();
        oursTimes.push_back(Seconds(start, middle));
        theirTimes.push_back(Seconds(middle, end));
    }
    const double ours = Median(oursTimes), theirs = Median(theirTimes);
    state.counters["ours_s"] = ours;
    state.counters["opencv_s"] = theirs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["our_faces"] = static_cast<double>(ourFaces);
    state.counters["opencv_faces"] = static_cast<double>(theirFaces);
}

} // namespace

BENCHMARK(BM_FaceDetectionAgainstOpenCV)->Unit(benchmark::kMillisecond)->Iterations(3);
