/*
 * Checks the loading of pictures and raw data that are built into the program or lie in a store
 * appended to a program file. Raw data is looked for in the appended store first and then among
 * the built-in resources, while a typed entry comes from the store alone. JNG pictures need a
 * reader installed at run time, which one test replaces and puts back. Stores for the file tests
 * are written behind a few bytes that pretend to be a program.
 */
#include "uAppendedStore.h"
#include "uResources.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray StreamBytes(const QString& name) {
    const auto stream = GetRCDATAResourceStream(name);
    // The marker stands for a null stream, so a missing resource is not mistaken for one with no
    // bytes.
    return stream ? stream->readAll() : QByteArray("<none>");
}

QByteArray StreamBytesFromFile(const QString& programFile, const QString& name) {
    const auto stream = GetRCDATAResourceStreamFromFile(programFile, name);
    return stream ? stream->readAll() : QByteArray("<none>");
}

QByteArray PngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(Resources, EveryNamedPictureComesFromItsResource) {
    const struct {
        const char* Resource;
        QImage (*Accessor)();
        QImage (*Loader)(const QString&);
        QImage::Format Format;
    } cases[] = {
        {"DIRECTORY_LARGE", GetDirectoryLargeImage, TResourceUtils::LoadPng, QImage::Format_ARGB32},
        {"EXPLORERBACKGROUND", GetExplorerBackgroundImage, TResourceUtils::LoadPng, QImage::Format_ARGB32},
        {"PRINTERPATTERN", GetPrinterPatternImage, TResourceUtils::LoadJpeg, QImage::Format_BGR888},
        {"BIGPATTERN", GetBigPatternImage, TResourceUtils::LoadJpeg, QImage::Format_BGR888},
        {"FILM_STRIP", GetFilmStripImage, TResourceUtils::LoadPng, QImage::Format_ARGB32},
        {"PATH_SEPARATOR", GetPathSeparatorImage, TResourceUtils::LoadBitmap, QImage::Format_BGR888},
        {"NO_HISTOGRAM", GetNoHistogramImage, TResourceUtils::LoadPng, QImage::Format_ARGB32},
        {"COLLECTION_SYNC", GetCollectionSyncImage, TResourceUtils::LoadPng, QImage::Format_ARGB32},
        {"NAVIGATEDOWN", GetNavigateDownImage, TResourceUtils::LoadPng, QImage::Format_ARGB32},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.Resource);
        const QImage image = c.Accessor();
        ASSERT_FALSE(image.isNull()) << c.Resource;
        EXPECT_EQ(image.format(), c.Format) << c.Resource;
        EXPECT_GE(std::min(image.width(), image.height()), 16) << c.Resource;
        // The same picture as its resource by name, so no accessor reads another one's resource.
        EXPECT_EQ(image, c.Loader(name)) << c.Resource;
        // Decoded by Qt straight from the raw bytes, as a check that does not go through the
        // loader. Only the size is compared, since the pixel format may differ.
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(StreamBytes(name))) << c.Resource;
        EXPECT_EQ(decoded.size(), image.size()) << c.Resource;
    }
}

// The JNG pictures themselves are read by the picture library's reader (its own tests); here only that
// LoadJng hands that reader the resource's bytes, and has nothing to give without it.
TEST(Resources, JngPicturesComeThroughTheInstalledReader) {
    // The reader is shared state, so the one found here is put back at the end. With none
    // installed the pictures are null.
    const TJngReader before = SetJngReader(nullptr);
    EXPECT_TRUE(GetLoadingImage().isNull());
    EXPECT_TRUE(GetLogoImage().isNull());

    QStringList read;
    // Records the bytes it is given as hex text and returns a premultiplied picture, which has to
    // come out of the loader as plain ARGB32.
    SetJngReader([&](QIODevice& stream) {
        read.append(QString::fromLatin1(stream.readAll().toHex()));
        QImage picture(2, 3, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        return picture;
    });
    const QImage loading = GetLoadingImage();
    EXPECT_EQ(loading.size(), QSize(2, 3));
    EXPECT_EQ(loading.format(), QImage::Format_ARGB32);
    EXPECT_FALSE(GetLogoImage().isNull());
    EXPECT_TRUE(TResourceUtils::LoadJng(QStringLiteral("NO_SUCH_RESOURCE")).isNull());
    // Two records for three loads: the missing resource never reaches the reader.
    EXPECT_EQ(read, (QStringList{QString::fromLatin1(StreamBytes(QStringLiteral("LOADING")).toHex()),
                                 QString::fromLatin1(StreamBytes(QStringLiteral("LOGO")).toHex())}));
    SetJngReader(before);
}

TEST(Resources, MissingOrPathLikeNamesGiveNothing) {
    // Names with a path in them must not resolve, even where they seem to lead to LOGO, which
    // exists.
    for (const char* name : {"NO_SUCH_RESOURCE", "", "../rcdata/LOGO", "rcdata/LOGO", "/LOGO"}) {
        EXPECT_EQ(GetRCDATAResourceStream(QString::fromLatin1(name)), nullptr) << name;
        EXPECT_TRUE(TResourceUtils::LoadPng(QString::fromLatin1(name)).isNull()) << name;
        EXPECT_TRUE(TResourceUtils::LoadBitmap(QString::fromLatin1(name)).isNull()) << name;
    }
}

TEST(Resources, EachCallGivesItsOwnObject) {
    QImage first = GetExplorerBackgroundImage();
    const QImage untouched = first.copy();
    first.fill(Qt::red);
    EXPECT_EQ(GetExplorerBackgroundImage(), untouched);

    auto stream = GetRCDATAResourceStream(QStringLiteral("LOGO"));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->pos(), 0);
    const QByteArray original = stream->data();
    // A write to this stream may change its own buffer only; the next stream has to start from the
    // original bytes.
    stream->write("overwritten");
    EXPECT_EQ(StreamBytes(QStringLiteral("LOGO")), original);
}

TEST(Resources, AnEntryOfAnAppendedStoreComesFirst) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("Lumoria"));
    const QByteArray programBytes("\x7F"
                                  "ELF pretend program bytes");
    QImage ownLogo(8, 8, QImage::Format_ARGB32);
    ownLogo.fill(Qt::green);
    const QByteArray ownLogoBytes = PngOf(ownLogo);
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(programBytes);
    // The store is built for the offset at which it will lie, so the first argument has to equal
    // the number of bytes written before it. The entry is named Logo and asked for as LOGO, since
    // case does not count in names.
    file.write(BuildAppendedStore(
        programBytes.size(), {{StoreTypeRCData, QStringLiteral("Logo"), 0, ownLogoBytes},
                              {StoreTypeRCData, QStringLiteral("MOBILE_STYLE"), 0, "style sheet"},
                              {QStringLiteral("VCLSTYLE"), QStringLiteral("NAVIGATEDOWN"), 0, "other"}}));
    file.close();

    EXPECT_EQ(StreamBytesFromFile(program, QStringLiteral("LOGO")), ownLogoBytes);
    EXPECT_EQ(StreamBytesFromFile(program, QStringLiteral("MOBILE_STYLE")), QByteArray("style sheet"));
    // An entry of another type is no raw data; the built-in picture stays.
    EXPECT_EQ(StreamBytesFromFile(program, QStringLiteral("NAVIGATEDOWN")),
              StreamBytes(QStringLiteral("NAVIGATEDOWN")));
    EXPECT_EQ(StreamBytesFromFile(program, QStringLiteral("NO_SUCH_RESOURCE")), QByteArray("<none>"));
    // A program file that does not exist counts as one without a store, so the built-in LOGO is
    // given.
    EXPECT_EQ(StreamBytesFromFile(dir.filePath(QStringLiteral("missing")), QStringLiteral("LOGO")),
              StreamBytes(QStringLiteral("LOGO")));
    // The test program itself carries no store.
    EXPECT_EQ(GetRCDATAResourceStream(QStringLiteral("MOBILE_STYLE")), nullptr);
}

TEST(Resources, ATypedEntryComesFromTheStoreOnlyAndWithinItsSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("Lumoria"));
    const QByteArray programBytes("pretend program");
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(programBytes);
    // Both entries have the same name and differ in type, so a lookup by name alone could give raw
    // instead of styled.
    file.write(BuildAppendedStore(
        programBytes.size(), {{StoreTypeRCData, QStringLiteral("MOBILE_STYLE"), 0, "raw"},
                              {QStringLiteral("VCLSTYLE"), QStringLiteral("MOBILE_STYLE"), 0, "styled"}}));
    file.close();
    const QString style = QStringLiteral("VCLSTYLE");
    struct TCase {
        const char* Name;
        QString Program;
        QString Type;
        QString Entry;
        qint64 MaxSize;
        // No value means not found or too large, which an empty array could not tell from an entry
        // without data.
        std::optional<QByteArray> Expected;
    };
    // The bound is inclusive: styled has 6 bytes, so a limit of 6 gives it whole, and 5 gives
    // nothing rather than the first 5 bytes. LOGO exists as a built-in resource, so the last case
    // shows that it is not used here.
    const TCase cases[] = {
        {"by type and name", program, style, QStringLiteral("MOBILE_STYLE"), 100, QByteArray("styled")},
        {"names ignore case", program, QStringLiteral("vclstyle"), QStringLiteral("mobile_style"), 100,
         QByteArray("styled")},
        {"exactly the bound", program, style, QStringLiteral("MOBILE_STYLE"), 6, QByteArray("styled")},
        {"over the bound", program, style, QStringLiteral("MOBILE_STYLE"), 5, std::nullopt},
        {"no such entry", program, style, QStringLiteral("LOGO"), 100, std::nullopt},
        {"no store: no built-in fallback", dir.filePath(QStringLiteral("missing")), StoreTypeRCData,
         QStringLiteral("LOGO"), 1 << 20, std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReadStoreResourceFromFile(c.Program, c.Type, c.Entry, c.MaxSize), c.Expected);
    }
    EXPECT_EQ(ReadStoreResource(style, QStringLiteral("MOBILE_STYLE"), 100), std::nullopt);
}

} // namespace
