// A picture that may hide a file: the 552-byte header record, the trailer after a JPEG's data with the
// payload before it, and the container a raster carries (a PNG or BMP file, or the bytes taken as raw
// pixels). A payload whose password check is the seeds' password is decoded too.

#include "FuzzSupport.h"

#include "uBitmap.h"
#include "uPNGImage.h"
#include "uPNGUtils.h"
#include "uStenography.h"
#include "uStrongCrypt.h"

#include <QBuffer>

#include <exception>

// The seeds' encrypted containers use it, so the fuzzer reaches the decryption.
const QString FuzzPassword = QStringLiteral("fuzz");

namespace {

void ReadContainer(const QByteArray& container) {
    TStenoHeader header;
    QByteArray payload;
    if (!SplitRasterContainer(container, header, payload))
        return;
    const QString password = header.PasswordCRC == StenoPasswordCRC(FuzzPassword) ? FuzzPassword : QString();
    StenoDataCRCMatches(header, DecodeStenoPayload(header, payload, password));
    StenoSafeFileName(header.FileName);
}

void ReadRaster(const QImage& bitmap) {
    if (bitmap.isNull())
        return;
    QByteArray container;
    QBuffer stream(&container);
    stream.open(QIODevice::WriteOnly);
    if (ExtractDataFromRaster(stream, bitmap))
        ReadContainer(container);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartup();
    InitCiphers();
    QByteArray bytes = FuzzBytes(data, size);
    try {
        TStenoHeader header;
        ReadStenoHeader(bytes, header);

        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        QByteArray payload;
        QBuffer out(&payload);
        out.open(QIODevice::WriteOnly);
        if (ExtractJpegTrailer(source, out, header)) {
            const QString password =
                header.PasswordCRC == StenoPasswordCRC(FuzzPassword) ? FuzzPassword : QString();
            DecodeStenoPayload(header, payload, password);
        }

        if (bytes.startsWith("\x89PNG")) {
            TPNGImage png;
            if (png.LoadFromBytes(bytes)) {
                QImage bitmap;
                AssignPNG(bitmap, png);
                ReadRaster(bitmap);
            }
        } else if (bytes.startsWith("BM")) {
            TBitmap bitmap;
            if (bitmap.LoadFromBytes(bytes))
                ReadRaster(bitmap.Image());
        } else if (bytes.size() >= 3 * 32 * 32) {
            // Raw pixels, 32 to a row.
            const int height = int(bytes.size() / (3 * 32));
            QImage raw(reinterpret_cast<const uchar*>(bytes.constData()), 32, height, 32 * 3,
                       QImage::Format_BGR888);
            ReadRaster(raw.copy());
        }
    } catch (const std::exception&) {
        // A cipher identity nobody registered raises ours; only a crash, a leak or a hang is a finding.
    }
    return 0;
}
