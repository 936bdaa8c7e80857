#pragma once
// Pictures with metadata for the EXIF tests: small JPEGs made by the test, their metadata written by
// exiv2 itself, and encrypted copies.

#include "uBitmap.h"
#include "uCryptFileFormat.h"
#include "uJPEGImage.h"
#include "uPixelFormat.h"

#include <QColor>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// exiv2 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

inline QByteArray SmallJpeg(const QColor& color = QColor(40, 120, 200)) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, 16, 8);
    picture.fill(color);
    TJPEGImage jpeg;
    EXPECT_TRUE(jpeg.Assign(TBitmap(picture)));
    return jpeg.Bytes();
}

// Only the size field is checked when a profile is read: the first four bytes, big-endian.
inline QByteArray ValidProfile() {
    QByteArray profile(128, '\x2A');
    profile.replace(0, 4, QByteArray("\0\0\0\x80", 4));
    return profile;
}

inline QByteArray Utf16WithTerminator(const QString& text) {
    QByteArray bytes;
    for (const QChar c : text + QChar(0)) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

inline void SetBytes(Exiv2::ExifData& exif, const char* key, const QByteArray& bytes) {
    Exiv2::DataValue value(Exiv2::unsignedByte);
    value.read(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), static_cast<long>(bytes.size()),
               Exiv2::littleEndian);
    exif.add(Exiv2::ExifKey(key), &value);
}

inline void SetRationals(Exiv2::ExifData& exif, const char* key, const char* rationals) {
    Exiv2::URationalValue value;
    value.read(rationals);
    exif.add(Exiv2::ExifKey(key), &value);
}

struct TMetadata {
    Exiv2::ExifData Exif;
    Exiv2::IptcData Iptc;
    Exiv2::XmpData Xmp;
    QByteArray Profile;
};

using TFiller = std::function<void(TMetadata&)>;

// One dataset more of the key (IPTC repeats keywords), the text's bytes as they are.
inline void AddDataset(Exiv2::IptcData& iptc, const char* key, const std::string& bytes) {
    Exiv2::StringValue value(bytes);
    iptc.add(Exiv2::IptcKey(key), &value);
}

// An XMP bag (dc:subject) of the words.
inline void SetBag(Exiv2::XmpData& xmp, const char* key, const std::vector<std::string>& words) {
    Exiv2::XmpArrayValue bag(Exiv2::xmpBag);
    for (const std::string& word : words)
        bag.read(word);
    xmp.add(Exiv2::XmpKey(key), &bag);
}

// A small JPEG with what the filler sets, written by exiv2.
inline QString WriteFixture(const QString& folder, const QString& name, const TFiller& fill,
                            const QByteArray& picture = SmallJpeg()) {
    const QString path = folder + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(picture);
    file.close();
    TMetadata metadata;
    fill(metadata);
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->setExifData(metadata.Exif);
    image->setIptcData(metadata.Iptc);
    image->setXmpData(metadata.Xmp);
    if (!metadata.Profile.isEmpty()) {
        Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(metadata.Profile.constData()),
                               static_cast<long>(metadata.Profile.size()));
        image->setIccProfile(profile, false);
    }
    image->writeMetadata();
    return path;
}

inline QString EncryptFile(const QString& source, const QString& dest, const QString& password) {
    QFile in(source);
    QFile out(dest);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_TRUE(EncryptStreamV3(in, out, password));
    return dest;
}
