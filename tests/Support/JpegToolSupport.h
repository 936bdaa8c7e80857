#pragma once
// Test JPEGs made by libjpeg-turbo's own tools (cjpeg, jpegtran from libjpeg-turbo-progs, which
// scripts/setup installs): a photo-like pattern written as PPM, encoded with the options a test
// asks for, an EXIF block and a comment spliced in after SOI, and jpegtran's lossless turn as the
// reference a test compares with.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace JpegToolSupport {

// The tool's path; empty when it is not installed (a test then fails, naming it).
inline QString Tool(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

// Runs the tool on the arguments and gives its standard output; empty when it failed.
inline QByteArray RunTool(const QString& name, const QStringList& arguments) {
    QProcess process;
    process.start(Tool(name), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// A binary PPM of smooth gradients with some texture, different for each seed.
inline QByteArray MakePPM(int width, int height, int seed = 0) {
    QByteArray ppm = QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
    uint32_t state = 2463534242u + static_cast<uint32_t>(seed) * 7919u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = static_cast<int>(state % 24);
            ppm.append(static_cast<char>((x * 255 / std::max(1, width - 1) + noise + seed * 13) & 0xFF));
            ppm.append(static_cast<char>((y * 255 / std::max(1, height - 1) + noise) & 0xFF));
            ppm.append(static_cast<char>(((x + y) * 127 / std::max(1, width + height) + 2 * noise) & 0xFF));
        }
    return ppm;
}

// cjpeg's encoding of the pattern with the given options ("-sample", "2x2", "-progressive", ...).
inline QByteArray EncodeWithCjpeg(const QString& folder, int width, int height, const QStringList& options,
                                  int seed = 0) {
    const QString ppmPath =
        QDir(folder).filePath(QStringLiteral("pattern_%1x%2_%3.ppm").arg(width).arg(height).arg(seed));
    QFile ppm(ppmPath);
    if (!ppm.open(QIODevice::WriteOnly) || ppm.write(MakePPM(width, height, seed)) < 0)
        return {};
    ppm.close();
    return RunTool(QStringLiteral("cjpeg"), QStringList(options) << ppmPath);
}

inline void AppendBigEndian16(QByteArray& bytes, int value) {
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
    bytes.append(static_cast<char>(value & 0xFF));
}

// A little-endian TIFF block with Orientation (274) in IFD0, as an APP1 "Exif" segment.
inline QByteArray ExifSegment(int orientation) {
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const auto le16 = [&tiff](int v) {
        tiff.append(static_cast<char>(v & 0xFF));
        tiff.append(static_cast<char>((v >> 8) & 0xFF));
    };
    const auto le32 = [&](int v) {
        le16(v & 0xFFFF);
        le16((v >> 16) & 0xFFFF);
    };
    le16(1);   // one entry
    le16(274); // Orientation
    le16(3);   // SHORT
    le32(1);   // one value
    le16(orientation);
    le16(0);
    le32(0); // no next IFD
    QByteArray segment("\xFF\xE1", 2);
    AppendBigEndian16(segment, static_cast<int>(tiff.size()) + 8);
    segment.append(QByteArray("Exif\0\0", 6));
    segment.append(tiff);
    return segment;
}

inline QByteArray CommentSegment(const QByteArray& text) {
    QByteArray segment("\xFF\xFE", 2);
    AppendBigEndian16(segment, static_cast<int>(text.size()) + 2);
    segment.append(text);
    return segment;
}

// The JPEG with the segments put right after SOI (and after a JFIF APP0 when there is one).
inline QByteArray InsertSegments(const QByteArray& jpeg, const QByteArray& segments) {
    qsizetype at = 2;
    if (jpeg.size() > 6 && static_cast<uint8_t>(jpeg[2]) == 0xFF && static_cast<uint8_t>(jpeg[3]) == 0xE0)
        at = 4 + ((static_cast<uint8_t>(jpeg[4]) << 8) | static_cast<uint8_t>(jpeg[5]));
    return jpeg.left(at) + segments + jpeg.mid(at);
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// jpegtran's lossless turn of the file by 90, 180 or 270 degrees, every marker copied.
inline QByteArray JpegtranRotate(const QString& path, int degrees) {
    return RunTool(QStringLiteral("jpegtran"),
                   {QStringLiteral("-rotate"), QString::number(degrees), QStringLiteral("-perfect"),
                    QStringLiteral("-copy"), QStringLiteral("all"), path});
}

} // namespace JpegToolSupport
