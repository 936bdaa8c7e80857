#pragma once
// Pictures as they come from cameras and photo tools, made by the test: a JPEG whose XMP packet repeats
// a property (the toolkit refuses it whole), a JPEG with a camera's maker notes, a TIFF with EXIF and a
// PNG with XMP; and what another program reads back from a file with exiv2, its complaints included.

#include <QFile>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// exiv2 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace RealPhoto {

// xmp:CreatorTool twice (as an attribute and as an element) and a second description: the toolkit says
// "XMP Toolkit error 203: Duplicate property or field node".
inline std::string RepeatedPropertyPacket() {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
           "    xmp:CreatorTool=\"Tool A\">\n"
           "   <xmp:CreatorTool>Tool B</xmp:CreatorTool>\n"
           "  </rdf:Description>\n"
           "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
           "    dc:format=\"image/jpeg\"/>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>";
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Opens the file, lets `change` edit it and writes it, all with exiv2.
template <class TChange> void EditWithExiv2(const QString& path, TChange&& change) {
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        change(*image);
        image->writeMetadata();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "exiv2 could not write " << path.toStdString() << ": " << e.what();
    }
}

// The fields photo managers write keywords and descriptions into: one IPTC dataset more, the XMP
// subject bag, and a Windows text tag (XPKeywords, XPComment) as UTF-16 with its terminator.
inline void AddIptc(Exiv2::IptcData& iptc, const char* key, const std::string& text) {
    Exiv2::StringValue value(text);
    iptc.add(Exiv2::IptcKey(key), &value);
}

inline void AddSubject(Exiv2::XmpData& xmp, const QStringList& words) {
    Exiv2::XmpArrayValue bag(Exiv2::xmpBag);
    for (const QString& word : words)
        bag.read(word.toStdString());
    xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), &bag);
}

inline void SetWindowsText(Exiv2::ExifData& exif, const char* key, const QString& text) {
    Exiv2::DataValue bytes(reinterpret_cast<const Exiv2::byte*>(text.utf16()), long((text.size() + 1) * 2),
                           Exiv2::invalidByteOrder, Exiv2::unsignedByte);
    exif.add(Exiv2::ExifKey(key), &bytes);
}

// Every dataset of the key taken out.
inline void EraseIptc(Exiv2::IptcData& iptc, const char* key) {
    for (auto found = iptc.findKey(Exiv2::IptcKey(key)); found != iptc.end();
         found = iptc.findKey(Exiv2::IptcKey(key)))
        iptc.erase(found);
}

inline void SetCameraTags(Exiv2::ExifData& exif) {
    exif["Exif.Image.Make"] = "OLYMPUS IMAGING CORP.";
    exif["Exif.Image.Model"] = "E-M1";
    exif["Exif.Image.Artist"] = "Ann Example";
    exif["Exif.Photo.DateTimeOriginal"] = "2021:05:01 10:20:30";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
}

// The JPEG with camera EXIF and the packet that repeats a property, as the file's own XMP.
inline QString RepeatedXMPJpeg(const QString& path, const QByteArray& jpeg) {
    EXPECT_TRUE(WriteBytes(path, jpeg));
    EditWithExiv2(path, [](Exiv2::Image& image) {
        SetCameraTags(image.exifData());
        image.writeXmpFromPacket(true);
        image.xmpPacket() = RepeatedPropertyPacket();
    });
    return path;
}

// The JPEG with a Canon maker note that exiv2 builds.
inline QString MakerNoteJpeg(const QString& path, const QByteArray& jpeg) {
    EXPECT_TRUE(WriteBytes(path, jpeg));
    EditWithExiv2(path, [&jpeg](Exiv2::Image& image) {
        Exiv2::ExifData& exif = image.exifData();
        exif["Exif.Image.Make"] = "Canon";
        exif["Exif.Image.Model"] = "Canon EOS 5D";
        exif["Exif.Photo.DateTimeOriginal"] = "2021:05:01 10:20:30";
        exif["Exif.Canon.OwnerName"] = "Ann Example";
        exif["Exif.Canon.FirmwareVersion"] = "Firmware 1.1.1";
        // Cameras put a small JPEG of the picture into IFD1.
        const QByteArray thumbnail = jpeg;
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                                static_cast<long>(thumbnail.size()));
    });
    return path;
}

// An RGB TIFF from libtiff (12 x 6 unless asked), without metadata.
inline void PlainTiff(const QString& path, int width = 12, int height = 6) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_NE(tiff, nullptr);
    if (tiff == nullptr)
        return;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<uint8_t> row(size_t(width) * 3, 90);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    TIFFClose(tiff);
}

// That TIFF with camera EXIF from exiv2.
inline QString ExifTiff(const QString& path, int width = 12, int height = 6) {
    PlainTiff(path, width, height);
    EditWithExiv2(path, [](Exiv2::Image& image) { SetCameraTags(image.exifData()); });
    return path;
}

inline QStringList& TiffWarnings() {
    static QStringList lines;
    return lines;
}

inline void CollectTiffWarning(const char* module, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    TiffWarnings().append(QString::fromUtf8(module ? module : "") + QStringLiteral(": ") +
                          QString::fromUtf8(text));
}

// Whether libtiff reads the pixels of every directory without a warning (what it warns of, other
// programs warn of too).
inline bool TiffDecodes(const QString& path) {
    TiffWarnings().clear();
    const TIFFErrorHandler previous = TIFFSetWarningHandler(CollectTiffWarning);
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (tiff == nullptr) {
        TIFFSetWarningHandler(previous);
        return false;
    }
    bool decoded = true;
    do {
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        std::vector<uint32_t> pixels(size_t(width) * height);
        decoded = decoded && width > 0 && height > 0 &&
                  TIFFReadRGBAImage(tiff, width, height, pixels.data(), 1) == 1;
    } while (decoded && TIFFReadDirectory(tiff) == 1);
    TIFFClose(tiff);
    TIFFSetWarningHandler(previous);
    // libtiff does not know the Windows rating tags, which Windows itself writes into TIFFs.
    TiffWarnings().removeIf([](const QString& line) {
        return line.contains(QLatin1String("Unknown field with tag 18246 ")) ||
               line.contains(QLatin1String("Unknown field with tag 18249 "));
    });
    EXPECT_TRUE(TiffWarnings().isEmpty())
        << path.toStdString() << ": " << TiffWarnings().join(u'\n').toStdString();
    return decoded && TiffWarnings().isEmpty();
}

// A 12 x 6 PNG from Qt with an XMP packet (title and creator tool) from exiv2.
inline QString XMPPng(const QString& path) {
    QImage picture(12, 6, QImage::Format_RGB32);
    picture.fill(QColor(20, 140, 60));
    EXPECT_TRUE(picture.save(path, "PNG"));
    EditWithExiv2(path, [](Exiv2::Image& image) {
        image.xmpData()["Xmp.xmp.CreatorTool"] = "Tool A";
        image.xmpData()["Xmp.dc.title"] = "lang=x-default Harbour";
    });
    return path;
}

// What exiv2 reads back: every EXIF tag and XMP property as text, the raw packet, and what the library
// complained about while reading.
struct TReadBack {
    bool Opened = false;
    QMap<QString, QString> Exif;
    QMap<QString, QString> Xmp;
    QMap<QString, QStringList> Iptc; // the datasets of each key, in the file's order
    std::string Packet;
    QStringList Complaints;
    QString Tag(const char* key) const { return Exif.value(QString::fromLatin1(key)); }
    QString Property(const char* key) const { return Xmp.value(QString::fromLatin1(key)); }
    QStringList Datasets(const char* key) const { return Iptc.value(QString::fromLatin1(key)); }
};

inline QStringList& Complaints() {
    static QStringList lines;
    return lines;
}

inline void CollectComplaint(int, const char* message) {
    Complaints().append(QString::fromUtf8(message).trimmed());
}

inline TReadBack ReadBack(const QString& path) {
    TReadBack result;
    const Exiv2::LogMsg::Handler previous = Exiv2::LogMsg::handler();
    Exiv2::LogMsg::setHandler(CollectComplaint);
    Complaints().clear();
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        result.Opened = true;
        for (const Exiv2::Exifdatum& tag : image->exifData())
            result.Exif.insert(QString::fromStdString(tag.key()), QString::fromStdString(tag.toString()));
        for (const Exiv2::Xmpdatum& property : image->xmpData())
            result.Xmp.insert(QString::fromStdString(property.key()),
                              QString::fromStdString(property.toString()));
        for (const Exiv2::Iptcdatum& dataset : image->iptcData())
            result.Iptc[QString::fromStdString(dataset.key())].append(
                QString::fromStdString(dataset.toString()));
        result.Packet = image->xmpPacket();
    } catch (const std::exception& e) {
        Complaints().append(QString::fromUtf8(e.what()));
    }
    Exiv2::LogMsg::setHandler(previous);
    result.Complaints = Complaints();
    return result;
}

// Every tag of `before` is in `after` with the same value, but those the change is allowed to touch.
inline void ExpectExifKept(const TReadBack& before, const TReadBack& after, const QStringList& changed = {}) {
    // Where the blocks lie changes with every rewrite; what they hold is compared tag by tag.
    static const QStringList Offsets = {QStringLiteral("Exif.Image.ExifTag"),
                                        QStringLiteral("Exif.Image.GPSTag"),
                                        QStringLiteral("Exif.MakerNote.Offset"),
                                        QStringLiteral("Exif.Photo.MakerNote"),
                                        QStringLiteral("Exif.Image.StripOffsets"),
                                        QStringLiteral("Exif.Image.StripByteCounts"),
                                        QStringLiteral("Exif.Thumbnail.JPEGInterchangeFormat")};
    // A changed name that ends in "." stands for its whole group ("Exif.Thumbnail.").
    const auto allowed = [&](const QString& key) {
        return std::any_of(changed.cbegin(), changed.cend(), [&](const QString& name) {
            return name.endsWith(u'.') ? key.startsWith(name) : key == name;
        });
    };
    for (auto it = before.Exif.cbegin(); it != before.Exif.cend(); ++it) {
        if (allowed(it.key()) || Offsets.contains(it.key()))
            continue;
        EXPECT_EQ(after.Exif.value(it.key()).toStdString(), it.value().toStdString())
            << it.key().toStdString() << " was lost or changed";
    }
}

} // namespace RealPhoto

#pragma GCC diagnostic pop
