/*
 * Tests how icons are found, loaded and cached. Locations of the form "file,index" are parsed and
 * loaded from an icon file built byte by byte; named program icons come from the resources; file
 * type icons come from a small theme made in a temporary folder, or from the program's own icons
 * when no theme helps. The last part stores image lists on disk and reads them back under a size
 * and a key. The fixtures redirect process-wide settings, so they must be in place before a test
 * asks for an icon.
 */
#include "Zarvik.Utils.SystemImageLists.h"
#include "uIconUtils.h"
#include "uImageListUtils.h"

#include "LogTestSupport.h"
#include "SettingsTestSupport.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(IconLocation, ValidLocations) {
    // The text after the last comma must be an integer, possibly negative, and the file's
    // extension must be one of the accepted kinds in either case. The extension is taken from the
    // file name, so a dot in a folder such as icons.d does not count. The largest 32-bit index is
    // refused.
    const struct {
        const char* Location;
        bool Valid;
    } cases[] = {
        {"/opt/TOOLS/ICONS.DLL,3", true},
        {"/opt/TOOLS/ICONS.DLL,x", false},
        {"/opt/tools/readme.txt,1", false},
        {"/opt/a,b/tool.exe", false}, // the text after the last comma must be an index
        {",5", false},                // a leading comma is no separator: examined whole
        {",tool.exe", true},
        {"/opt/tool.exe", true},
        {"/opt/tool.ico,-2", true},
        {"/opt/tool.ocx,2147483647", false},
        {"/opt/tool.scr,0", true},
        {"/opt/tool.ico,", false},
        {"/opt/icons.d/tool", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidIconLocation(QString::fromUtf8(c.Location)), c.Valid) << c.Location;
}

TEST(IconLocation, SnapIconSize) {
    // Sizes snap down to 48, 32 or 16, so 47 becomes 32; anything below 16 is returned as it is.
    const int cases[][2] = {{100, 48}, {48, 48}, {47, 32}, {32, 32}, {31, 16}, {16, 16}, {8, 8}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SnapIconSize(c[0]), c[1]) << c[0];
}

// An icon file of 32-bit BMP pictures, one of each size, filled with its colour.
QByteArray IconFile(const std::vector<std::pair<int, QRgb>>& pictures) {
    QByteArray images;
    QByteArray directory;
    QDataStream dir(&directory, QIODevice::WriteOnly);
    dir.setByteOrder(QDataStream::LittleEndian);
    // The file header takes 6 bytes and each directory entry 16, so with two pictures the first
    // one starts at 38.
    const int dataStart = 6 + 16 * int(pictures.size());
    for (const auto& [size, colour] : pictures) {
        QByteArray image;
        QDataStream out(&image, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        // The mask has one bit per pixel and its rows are padded to 4 bytes: 16 and 32 pixels both
        // need 4 bytes, 33 would need 8.
        const int maskRow = ((size + 31) / 32) * 4;
        // The height is doubled because the format counts the colour rows and the mask rows
        // together.
        out << quint32(40) << qint32(size) << qint32(size * 2) << quint16(1) << quint16(32) << quint32(0)
            << quint32(size * size * 4 + maskRow * size) << qint32(0) << qint32(0) << quint32(0)
            << quint32(0);
        // Bytes go out as blue, green, red, alpha. Rows are stored bottom up, which makes no
        // difference for a single colour.
        for (int i = 0; i < size * size; ++i)
            out << quint8(qBlue(colour)) << quint8(qGreen(colour)) << quint8(qRed(colour)) << quint8(255);
        image.append(QByteArray(maskRow * size, '\0'));
        // The offset is taken before this picture is appended. The 16-pixel picture has 40 + 1024
        // + 64 = 1128 bytes, so the second one starts at 38 + 1128 = 1166.
        dir << quint8(size) << quint8(size) << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << quint32(image.size()) << quint32(dataStart + images.size());
        images += image;
    }
    QByteArray file;
    QDataStream head(&file, QIODevice::WriteOnly);
    head.setByteOrder(QDataStream::LittleEndian);
    head << quint16(0) << quint16(1) << quint16(pictures.size());
    return file + directory + images;
}

TEST(IconLocation, IconFilesGiveTheirPictureNearestTheSizeAndProgramsNone) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("two.ico"));
    {
        // The inner block closes the file, which flushes it to disk before anything loads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(IconFile({{16, qRgb(255, 0, 0)}, {32, qRgb(0, 0, 255)}}));
    }
    // The flag chooses between the 32 and the 16 pixel picture; the different colours show which
    // one was really read. Both belong to icon 0, which is why index 1 finds nothing below.
    const QImage large = LoadIconFromLocation(file, true);
    const QImage small = LoadIconFromLocation(file + QStringLiteral(",0"), false);
    ASSERT_EQ(large.size(), QSize(32, 32));
    EXPECT_EQ(large.pixel(5, 5), qRgb(0, 0, 255));
    ASSERT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(small.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(small.format(), QImage::Format_ARGB32);

    // The copy holds valid icon data, so it is the program's extension, not its content, that
    // makes the load return a null image.
    QFile::copy(file, dir.filePath(QStringLiteral("tool.exe")));
    for (const QString& none : {file + QStringLiteral(",1"), dir.filePath(QStringLiteral("tool.exe")),
                                dir.filePath(QStringLiteral("missing.ico")), QString()})
        EXPECT_TRUE(LoadIconFromLocation(none, true).isNull()) << none.toStdString();
}

TEST(ProgramIcons, ExactSizesFromTheirOwnDrawingOrTheSvg) {
    const QImage png = LoadIconFromResourceEx(QStringLiteral("SIMPLEFILE"), 32, 32);
    EXPECT_EQ(png, QImage(QStringLiteral(":/Icons/SIMPLEFILE_32.png")).convertToFormat(QImage::Format_ARGB32))
        << "a drawing of that size wins";
    EXPECT_EQ(LoadIconFromResourceEx(QStringLiteral("SimpleFile"), 32), png) << "names match in any case";
    EXPECT_FALSE(LoadIconFromResourceEx(QStringLiteral("Persons"), 24).isNull());
    // No drawing is expected at 20 pixels, so the SVG is rendered to exactly that size; the
    // differing last argument does not alter the size.
    const QImage svg = LoadIconFromResourceEx(QStringLiteral("SIMPLEFILE"), 20, 4);
    EXPECT_EQ(svg.size(), QSize(20, 20));
    EXPECT_EQ(svg.format(), QImage::Format_ARGB32);
    EXPECT_EQ(IconResourceData(QStringLiteral("SIMPLEFILE"), 20).left(4), QByteArray("<svg"));
    // Unknown names, names with path parts and sizes of zero or less all give an empty result. The
    // path example would otherwise reach an existing icon by a detour.
    for (const auto& [name, size] :
         {std::pair{QStringLiteral("NO_SUCH_ICON"), 16}, std::pair{QStringLiteral("../Icons/SIMPLEFILE"), 16},
          std::pair{QStringLiteral("SIMPLEFILE"), 0}, std::pair{QStringLiteral("SIMPLEFILE"), -16}}) {
        EXPECT_TRUE(LoadIconFromResourceEx(name, size).isNull()) << name.toStdString() << size;
        EXPECT_TRUE(IconResourceData(name, size).isEmpty());
    }
}

// A tiny icon theme with a picture icon at 16 and at 48 pixels, the only theme Qt may look at.
class IconThemeTest : public testing::Test {
protected:
    void SetUp() override {
        // Qt keeps these settings for the whole process, so they are saved before anything is
        // changed. A failed assertion further down still runs TearDown, which then has the right
        // values to put back.
        FSearchPaths = QIcon::themeSearchPaths();
        FFallbackPaths = QIcon::fallbackSearchPaths();
        FTheme = QIcon::themeName();
        FFallbackTheme = QIcon::fallbackThemeName();
        const QString root = FDir.filePath(QStringLiteral("lumtest"));
        // One colour per size lets a test tell from a single pixel which of the two files was
        // used.
        for (const auto& [size, colour] : {std::pair{16, Qt::red}, std::pair{48, Qt::blue}}) {
            const QString folder = QStringLiteral("%1/%2x%2/mimetypes").arg(root).arg(size);
            QDir().mkpath(folder);
            QImage icon(size, size, QImage::Format_ARGB32);
            icon.fill(colour);
            icon.save(folder + QStringLiteral("/image-jpeg.png"));
        }
        // Qt accepts a folder as a theme only if it has this index, and finds the pictures through
        // the directories it lists.
        QFile index(root + QStringLiteral("/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=lumtest\nDirectories=16x16/mimetypes,48x48/mimetypes\n\n"
                    "[16x16/mimetypes]\nSize=16\nType=Fixed\n\n[48x48/mimetypes]\nSize=48\nType=Fixed\n");
        // The index must be on disk before Qt is pointed at the folder and reads it.
        index.close();
        QIcon::setThemeSearchPaths({FDir.path()});
        QIcon::setFallbackSearchPaths({});
        QIcon::setFallbackThemeName(QStringLiteral("lumtest"));
    }
    void TearDown() override {
        // This runs before FDir is destroyed, so Qt no longer refers to the temporary folder when
        // it is deleted.
        QIcon::setThemeSearchPaths(FSearchPaths);
        QIcon::setFallbackSearchPaths(FFallbackPaths);
        QIcon::setThemeName(FTheme);
        QIcon::setFallbackThemeName(FFallbackTheme);
    }

    QTemporaryDir FDir;
    QStringList FSearchPaths, FFallbackPaths;
    QString FTheme, FFallbackTheme;
};

TEST_F(IconThemeTest, FileTypesTakeTheThemesIconAtTheSizeAsked) {
    QIcon::setThemeName(QStringLiteral("lumtest"));
    const struct {
        // The dot is optional and case does not matter. ".JPEG" and ".jpg" share the type
        // image/jpeg, so both reach the same theme picture.
        const char* Extension;
        int Size;
        QColor Colour;
    } cases[] = {{".jpg", 16, Qt::red}, {"jpg", 48, Qt::blue}, {".JPEG", 16, Qt::red}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Extension);
        const QImage icon = GetFileTypeIcon(QString::fromLatin1(c.Extension), c.Size);
        ASSERT_EQ(icon.size(), QSize(c.Size, c.Size));
        EXPECT_EQ(icon.format(), QImage::Format_ARGB32);
        EXPECT_EQ(icon.pixelColor(c.Size / 2, c.Size / 2), c.Colour);
    }
}

TEST_F(IconThemeTest, WithoutAThemeIconOurOwnGenericOnesServe) {
    QIcon::setThemeName(QStringLiteral("lumtest"));
    // With the search path and the fallback name both leading nowhere, no theme can answer and the
    // built-in icons must.
    QIcon::setThemeSearchPaths({FDir.filePath(QStringLiteral("nothing-here"))});
    QIcon::setFallbackThemeName(QStringLiteral("nothing-here"));
    EXPECT_EQ(GetFileTypeIcon(QStringLiteral(".jpg"), 16),
              LoadIconFromResourceEx(QStringLiteral("SIMPLEFILE"), 16));
    // The temporary folder exists and gets the folder icon; a path that does not exist still gets
    // the plain file icon instead of a null image.
    EXPECT_EQ(GetFileIcon(FDir.path(), 32), LoadIconFromResourceEx(QStringLiteral("DIRECTORY"), 32));
    EXPECT_EQ(GetFileIcon(FDir.filePath(QStringLiteral("absent.txt")), 48),
              LoadIconFromResourceEx(QStringLiteral("SIMPLEFILE"), 48));
    EXPECT_TRUE(GetFileTypeIcon(QStringLiteral(".jpg"), 0).isNull());
    EXPECT_TRUE(GetFileTypeIcon(QStringLiteral(".jpg"), 257).isNull());
}

TEST_F(IconThemeTest, AFileIsTypedByItsName) {
    QIcon::setThemeName(QStringLiteral("lumtest"));
    // The file is never created, so its type can come only from the name.
    const QImage icon = GetFileIcon(FDir.filePath(QStringLiteral("holiday.jpg")), 48);
    ASSERT_EQ(icon.size(), QSize(48, 48));
    EXPECT_EQ(icon.pixelColor(24, 24), QColor(Qt::blue));
}

// --- The cached image list ---

class ImageListCacheTest : public testing::Test {
protected:
    void SetUp() override {
        // Sends the cache into the temporary folder, where it appears as Cache/<name>.imlist. It
        // has to be set before a test saves or loads a list.
        AppSettings().WriteString(QStringLiteral("Settings"), QStringLiteral("AppData"), FData.path());
    }
    TScopedSettingsFiles FSettings;
    QTemporaryDir FData;
};

TSIImageList TwoIcons() {
    TSIImageList list(4, 3);
    QImage red(4, 3, QImage::Format_ARGB32);
    red.fill(qRgba(255, 0, 0, 255));
    list.Add(red);
    // Twice as wide as the list's images, so it shrinks to 4 pixels across and keeps its
    // proportions. That leaves less than three rows of green, and the top row stays transparent.
    QImage wide(8, 3, QImage::Format_RGB32);
    wide.fill(Qt::green);
    list.Add(wide);
    return list;
}

TEST_F(ImageListCacheTest, ImagesComeBackOnlyForTheirSizeAndKey) {
    const TSIImageList saved = TwoIcons();
    EXPECT_EQ(saved.Count(), 2);
    EXPECT_EQ(saved.Image(1).size(), QSize(4, 3)) << "added images take the list's size";
    EXPECT_EQ(qAlpha(saved.Image(1).pixel(0, 0)), 0) << "fitted and centred on transparency";
    // The number is a key chosen by the caller: the same name with another key counts as a
    // different, outdated list.
    saved.SaveToCache(QStringLiteral("Two"), 77);
    EXPECT_TRUE(QFile::exists(FData.filePath(QStringLiteral("Cache/Two.imlist"))));

    TSIImageList read(4, 3);
    ASSERT_TRUE(read.LoadFromCache(QStringLiteral("Two"), 77));
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.Image(0), saved.Image(0));
    EXPECT_EQ(read.Image(1), saved.Image(1));

    // Capturing starts after the successful load, so the file name found in the log comes from the
    // refused ones.
    TLogCapture log;
    // The list still holds the two images from the load above; a refusal must drop them rather
    // than leave old ones behind.
    EXPECT_FALSE(read.LoadFromCache(QStringLiteral("Two"), 78));
    EXPECT_EQ(read.Count(), 0) << "left empty";
    TSIImageList other(16, 16);
    // The key is right this time, but the stored images are 4 x 3 and this list wants 16 x 16.
    EXPECT_FALSE(other.LoadFromCache(QStringLiteral("Two"), 77));
    EXPECT_FALSE(other.LoadFromCache(QStringLiteral("Absent"), 77));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Two.imlist")));
}

TEST_F(ImageListCacheTest, AnOversizedCountIsRefusedBeforeAnythingIsRead) {
    QDir().mkpath(FData.filePath(QStringLiteral("Cache")));
    QFile file(FData.filePath(QStringLiteral("Cache/Huge.imlist")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("LUMIMGL1", 8);
    // The header is an 8-byte mark followed by count, width, height and key. The last three match
    // the list below, so the refusal doesn't come from them. The count must be checked before it
    // is used to reserve memory or to drive a loop.
    out << quint32(0xFFFFFFFF) << quint32(4) << quint32(3) << quint32(77);
    file.close();
    TSIImageList list(4, 3);
    EXPECT_FALSE(list.LoadFromCache(QStringLiteral("Huge"), 77));
}

TEST(ImageList, DisabledImagesDrawGreyWithTheirAlpha) {
    TSIImageList list(2, 1);
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(200, 100, 50, 255));
    image.setPixel(1, 0, qRgba(200, 100, 50, 0));
    list.Add(image);
    for (bool enabled : {true, false}) {
        QImage canvas(2, 1, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        // Source mode replaces the canvas pixels instead of blending, so the alpha read back is
        // the one that was drawn.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        list.Draw(0, painter, 0, 0, enabled);
        list.Draw(5, painter, 0, 0, enabled); // outside the list: nothing
        // The painter must let go of the canvas before its pixels are read.
        painter.end();
        // Weighted luminance with weights that add up to 256: (15400 + 15100 + 1400) >> 8 = 124.
        // The second pixel is fully transparent and has to stay so in both states.
        const int grey = (77 * 200 + 151 * 100 + 28 * 50) >> 8;
        EXPECT_EQ(canvas.pixel(0, 0), enabled ? qRgba(200, 100, 50, 255) : qRgba(grey, grey, grey, 255));
        EXPECT_EQ(qAlpha(canvas.pixel(1, 0)), 0);
    }
}

} // namespace
