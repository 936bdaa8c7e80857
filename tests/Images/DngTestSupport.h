/*
 * Writes a tiny two-directory DNG through libtiff, for tests that need a raw file without shipping
 * one. The first directory carries the preview in one solid colour, and the second carries 16-bit
 * mosaic samples and hangs below the first as its sub-IFD. SolidPreview feeds the JPEG form of the
 * preview, while the uncompressed form fills its rows from the same PreviewColor, so both forms
 * show the same picture. The order of calls matters: the sub-IFD slot has to be set before the
 * first directory is written, and the raw tags after it.
 */
#pragma once
// The DNG the picture tests share: a camera's layout, only tiny.

#include "uBitmap.h"
#include "uJPEGImage.h"
#include "uPixelFormat.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <vector>

// Both sizes are even, so the 2 by 2 colour pattern repeats in whole tiles: 128 across and 96
// down.
inline constexpr int RawWidth = 256;
inline constexpr int RawHeight = 192;
inline constexpr int PreviewWidth = 120;
inline constexpr int PreviewHeight = 90;
inline const QColor PreviewColor(200, 50, 20);

inline QImage SolidPreview() {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, PreviewWidth, PreviewHeight);
    picture.fill(PreviewColor);
    return picture;
}

// A DNG as a camera writes it, only tiny: the preview in IFD 0 (as a JPEG or as RGB rows), the
// Bayer data in a sub-IFD.
inline void WriteTestDng(const QString& path, bool jpegPreview) {
    TIFF* tiff = TIFFOpen(path.toUtf8().constData(), "w");
    EXPECT_NE(tiff, nullptr);
    // EXPECT_NE records the failure but goes on, so this return is what keeps a null handle from
    // libtiff.
    if (!tiff)
        return;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, PreviewWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, PreviewHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, jpegPreview ? COMPRESSION_JPEG : COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, PreviewHeight);
    TIFFSetField(tiff, TIFFTAG_MAKE, "Lumoria");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Test");
    uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Lumoria Test");
    float colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, colorMatrix);
    float neutral[3] = {1, 1, 1};
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    // The zero is a placeholder. With a count of 1, libtiff links the next directory written here
    // and puts its real offset in, instead of chaining it after the first.
    uint64_t subIfd[1] = {0};
    TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, subIfd);
    if (jpegPreview) {
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(95);
        EXPECT_TRUE(jpeg.Assign(TBitmap(SolidPreview())));
        QByteArray bytes = jpeg.Bytes();
        // The bytes are already compressed, so they bypass libtiff's encoder. One strip number is
        // enough because ROWSPERSTRIP equals the full preview height.
        TIFFWriteRawStrip(tiff, 0, bytes.data(), bytes.size());
    } else {
        std::vector<uint8_t> row(size_t(PreviewWidth) * 3);
        // Every row is the same, so one is filled and then written PreviewHeight times.
        for (int x = 0; x < PreviewWidth; ++x) {
            row[size_t(x) * 3] = uint8_t(PreviewColor.red());
            row[size_t(x) * 3 + 1] = uint8_t(PreviewColor.green());
            row[size_t(x) * 3 + 2] = uint8_t(PreviewColor.blue());
        }
        for (int y = 0; y < PreviewHeight; ++y)
            TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    }
    TIFFWriteDirectory(tiff);

    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, RawWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, RawHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, 32803); // colour filter array
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, RawHeight);
    uint16_t patternSize[2] = {2, 2};
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, patternSize);
    uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
    std::vector<uint16_t> row(RawWidth);
    for (int y = 0; y < RawHeight; ++y) {
        for (int x = 0; x < RawWidth; ++x) {
            // The parities of y and x pick the pattern entry: y = 1, x = 0 gives index 2, colour 1
            // and the sample 20000. Even rows thus alternate 40000 and 20000, odd rows 20000 and
            // 8000.
            const int colour = pattern[(y % 2) * 2 + x % 2];
            row[size_t(x)] = colour == 0 ? 40000 : colour == 1 ? 20000 : 8000;
        }
        TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    }
    TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
}
