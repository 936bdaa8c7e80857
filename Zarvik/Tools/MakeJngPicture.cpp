// Writes a picture (a PNG with transparency, say) as the program's own JNG picture:
//   MakeJngPicture <picture> <JNG file>
#include "Zarvik.Imaging.JngImage.h"

#include <QCoreApplication>
#include <QImage>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: MakeJngPicture <picture> <JNG file>\n");
        return 2;
    }
    const QImage source(arguments[1]);
    if (source.isNull()) {
        std::fprintf(stderr, "%s: not a picture\n", qPrintable(arguments[1]));
        return 1;
    }
    Zarvik::TJNGImage picture;
    // A picture without alpha is written fully opaque.
    picture.SetImage(source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                      : QImage::Format_RGB888)
                         .convertToFormat(QImage::Format_ARGB32));
    QSaveFile file(arguments[2]);
    // Written whole or not at all: a failed run leaves the old file.
    if (!file.open(QIODevice::WriteOnly) || !picture.SaveToStream(file) || !file.commit()) {
        std::fprintf(stderr, "%s: not written\n", qPrintable(arguments[2]));
        return 1;
    }
    return 0;
}
