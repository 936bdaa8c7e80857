/*
 * Tests an icon set that decodes named resources into a colour list and a grey list and keeps both
 * in cache files. The fixture points the AppData setting at a temporary folder, and its Load
 * builds a fresh set there and returns how many decodes that took: DBIconCount means the lists
 * were rebuilt, 0 means they came from the cache. The cache tests are sequences of such loads with
 * a file spoiled or the key changed in between. The others check what a loaded set hands out by
 * index, to several threads and as a QIcon, and the last one paints the whole set on a sheet and
 * reads the pixels back.
 */
#include "UnitLoadDBKernelIconsThread.h"
#include "uDBIcons.h"
#include "uStartupLoaders.h"

#include "LogTestSupport.h"
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <set>
#include <thread>

namespace {

// The program's own resources, counting the decodes.
struct TCountingResources {
    // Atomic, so the count stays right whichever thread the set decodes on.
    std::atomic<int> Decodes{0};
    QByteArray Salt; // changes the key the icons are cached under

    // Both functions hold a pointer to this object, so it must outlive any set built from them.
    // Salt goes only into Bytes; Decode passes the program's image through unchanged and counts
    // the call, so a changed Salt alters the key and not the pictures.
    TDBIcons::TResources Resources() {
        const TDBIcons::TResources program = TDBIcons::ProgramResources();
        return {[this, program](const QString& name) { return program.Bytes(name) + Salt; },
                [this, program](const QString& name) {
                    ++Decodes;
                    return program.Decode(name);
                }};
    }
};

class DBIconsTest : public testing::Test {
protected:
    // Runs before the test body, so a set made there already finds its data folder in FData and
    // starts without cache files.
    void SetUp() override {
        ASSERT_TRUE(FData.isValid());
        AppSettings().WriteString(QStringLiteral("Settings"), QStringLiteral("AppData"), FData.path());
    }
    QString CacheFile(const QString& name) const {
        return FData.filePath(QStringLiteral("Cache/") + name + QStringLiteral(".imlist"));
    }
    // A load in a fresh set, as a new start of the program makes.
    int Load(TCountingResources& resources) {
        // Restarts the count, so the result covers this load alone even when a test passes the
        // same object several times.
        resources.Decodes = 0;
        TDBIcons icons(resources.Resources());
        icons.LoadIcons();
        // Checked on both paths: lists read from the cache must be as long as freshly decoded
        // ones.
        EXPECT_EQ(icons.ImageList().Count(), DBIconCount);
        EXPECT_EQ(icons.GrayImageList().Count(), DBIconCount);
        Last = icons.GetIconByIndex(DB_IC_RATING_STAR);
        return resources.Decodes;
    }

    TScopedSettingsFiles FSettings;
    // Removed with its content when the fixture object goes. As gtest makes a new fixture for each
    // test, no cache passes from one test to the next.
    QTemporaryDir FData;
    QImage Last;
};

// One decode per icon also fills the grey list: the first load must count DBIconCount and not
// twice that.
TEST_F(DBIconsTest, FirstStartWritesBothCachesAndTheSecondDecodesNothing) {
    TCountingResources resources;
    EXPECT_EQ(Load(resources), DBIconCount);
    EXPECT_TRUE(QFile::exists(CacheFile(TDBIcons::ImagesCacheName)));
    EXPECT_TRUE(QFile::exists(CacheFile(TDBIcons::GrayCacheName)));
    // Kept aside because the next Load overwrites Last.
    const QImage fresh = Last;
    EXPECT_EQ(Load(resources), 0);
    EXPECT_EQ(Last, fresh) << "the cache gives back the very pixels";
}

// Only one of the two files is spoiled in each case, yet the load after it must decode the full
// set and write both files again. A colour list and a grey list from different loads are never
// combined.
TEST_F(DBIconsTest, AnUnsoundCacheFileRebuildsBoth) {
    const struct {
        const char* Name;
        QString File;
        std::function<void(QFile&)> Spoil;
    } cases[] = {
        {"colour list missing", TDBIcons::ImagesCacheName, [](QFile& file) { file.remove(); }},
        {"grey list missing", TDBIcons::GrayCacheName, [](QFile& file) { file.remove(); }},
        {"empty", TDBIcons::ImagesCacheName, [](QFile& file) { file.resize(0); }},
        {"garbage", TDBIcons::GrayCacheName,
         [](QFile& file) {
             // WriteOnly truncates the file, so nothing but the 5000 bytes is left in it.
             file.open(QIODevice::WriteOnly);
             file.write(QByteArray(5000, 'x'));
         }},
        {"one byte changed", TDBIcons::ImagesCacheName,
         [](QFile& file) {
             // ReadWrite keeps the content, so just the byte at offset 100 is replaced and the
             // length stays the same. The size alone can't give this damage away.
             file.open(QIODevice::ReadWrite);
             file.seek(100);
             file.write("\x7f");
         }},
        {"cut short", TDBIcons::GrayCacheName, [](QFile& file) { file.resize(file.size() - 1); }},
    };
    TCountingResources resources;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Makes sure a sound pair of files exists before one is spoiled. Its count isn't checked
        // because it differs: the first case decodes here, later ones can read what the case
        // before left behind.
        Load(resources);
        QFile file(CacheFile(c.File));
        c.Spoil(file);
        // Flushes what the garbage and one-byte cases wrote; otherwise the next load could still
        // read the old content.
        file.close();
        // Starts after the first load, which may log about the cache as well, so the message found
        // below comes from the spoiled file.
        TLogCapture log;
        EXPECT_EQ(Load(resources), DBIconCount);
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Icon cache"))) << log.Text().toStdString();
        EXPECT_EQ(Load(resources), 0) << "both files were written again";
    }
}

TEST_F(DBIconsTest, NewArtworkChangesTheKeyAndRebuilds) {
    TCountingResources resources;
    Load(resources);
    // The cache files are whole at this point and the decoded pictures stay the same. Only the key
    // differs, and that must be enough to decode the set anew, once.
    resources.Salt = "new drawing";
    EXPECT_EQ(Load(resources), DBIconCount);
    EXPECT_EQ(Load(resources), 0);
}

TEST_F(DBIconsTest, AMissingResourceKeepsEveryLaterIndex) {
    TCountingResources resources;
    TDBIcons::TResources withHole = resources.Resources();
    // Copied before Decode is replaced. If the new function called withHole.Decode instead, it
    // would end up calling itself.
    const auto decode = withHole.Decode;
    withHole.Decode = [decode](const QString& name) {
        return name == QLatin1String("SEARCH") ? QImage() : decode(name);
    };
    TLogCapture log;
    TDBIcons icons(withHole);
    icons.LoadIcons();
    // The null image must still take up an entry, a clear 16 x 16 one. If it were left out, the
    // list would be one short and the icons after it would move down by one index.
    ASSERT_EQ(icons.ImageList().Count(), DBIconCount);
    const QImage hole = icons.GetIconByIndex(DB_IC_SEARCH);
    ASSERT_EQ(hole.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(hole.pixel(8, 8)), 0);
    EXPECT_EQ(icons.GetIconByIndex(DB_IC_EXIT), decode(QStringLiteral("EXIT")));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("SEARCH")));
}

TEST_F(DBIconsTest, IconsAreStoredOnceAndOneIconExPerIndexFromEveryThread) {
    TDBIcons icons;
    icons.LoadIcons();
    // Equal cache keys mean that both calls return images sharing the same pixel data, not two
    // copies.
    EXPECT_EQ(icons.GetIconByIndex(DB_IC_RATING_STAR).cacheKey(),
              icons.GetIconByIndex(DB_IC_RATING_STAR).cacheKey());
    // Valid indexes run from 0 to DBIconCount - 1. Just outside them the set answers with a null
    // image or a null pointer.
    EXPECT_TRUE(icons.GetIconByIndex(DBIconCount).isNull());
    EXPECT_TRUE(icons.GetIconByIndex(-1).isNull());
    EXPECT_EQ(icons.IconsExByIndex(DBIconCount), nullptr);

    constexpr int Threads = 8;
    std::vector<std::vector<TIconEx*>> seen(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < DBIconCount; ++i) {
                // Thread t starts 17 * t places along, so thread 0 begins at 0 and thread 1 at 17,
                // and they ask for different icons at the same time. The remainder wraps the index
                // round, so each thread still visits the whole set.
                TIconEx* icon = icons.IconsExByIndex((i + t * 17) % DBIconCount);
                icon->GetGrayIcon();
                // No lock is needed: the outer vector has its full size before the threads start,
                // and each thread appends only to its own list.
                seen[static_cast<size_t>(t)].push_back(icon);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    std::set<TIconEx*> distinct;
    for (const auto& list : seen)
        distinct.insert(list.begin(), list.end());
    // Eight threads collected 8 * DBIconCount pointers. They shrink to DBIconCount only if the
    // threads got the same object for the same index; a second object for any index would make the
    // set larger.
    EXPECT_EQ(distinct.size(), size_t(DBIconCount));
    TIconEx* star = icons.IconsExByIndex(DB_IC_RATING_STAR);
    EXPECT_EQ(star->Index(), DB_IC_RATING_STAR);
    EXPECT_EQ(&star->GetGrayIcon(), &star->GetGrayIcon());
    EXPECT_EQ(star->Icon().Image(), icons.GetIconByIndex(DB_IC_RATING_STAR));
    EXPECT_TRUE(star->Icon().IsLayered());
}

TEST_F(DBIconsTest, AppendedImagesFollowTheSetWithoutAGreyCopy) {
    TDBIcons icons;
    icons.LoadIcons();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // The set fills 0 to DBIconCount - 1, so the first added image gets DBIconCount. The grey list
    // doesn't grow with it, which is why the icon made for this index has no size in Disabled
    // mode.
    const int index = icons.ImageList().Add(red);
    EXPECT_EQ(index, DBIconCount);
    EXPECT_EQ(icons.GetIconByIndex(index), red);
    const QIcon icon = icons.GetQIcon(index);
    EXPECT_FALSE(icon.availableSizes(QIcon::Normal).isEmpty());
    EXPECT_TRUE(icon.availableSizes(QIcon::Disabled).isEmpty());
    EXPECT_EQ(icons.GrayImageList().Count(), DBIconCount);
}

TEST_F(DBIconsTest, DisabledMenusShowTheGreyImage) {
    TDBIcons icons;
    icons.LoadIcons();
    const QIcon icon = icons.GetQIcon(DB_IC_FAVORITE);
    // Pixmaps hold premultiplied pixels, so only opaque ones come back exactly.
    auto sameOpaquePixels = [](const QPixmap& shown, const QImage& expected) {
        const QImage image = shown.toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (qAlpha(expected.pixel(x, y)) == 255) {
                    ++opaque;
                    if (image.pixel(x, y) != expected.pixel(x, y))
                        return false;
                }
        // Without an opaque pixel nothing was compared, so that counts as a failure.
        return opaque > 0;
    };
    EXPECT_TRUE(
        sameOpaquePixels(icon.pixmap(16, 16, QIcon::Disabled), icons.GrayImageList().Image(DB_IC_FAVORITE)));
    EXPECT_TRUE(sameOpaquePixels(icon.pixmap(16, 16), icons.GetIconByIndex(DB_IC_FAVORITE)));
}

TEST_F(DBIconsTest, EveryNameResolvesToItsOwnDrawing) {
    const TDBIcons::TResources program = TDBIcons::ProgramResources();
    std::set<QByteArray> drawings;
    for (const QString& name : DBIconNames()) {
        SCOPED_TRACE(name.toStdString());
        const QImage icon = program.Decode(name);
        ASSERT_EQ(icon.size(), QSize(16, 16));
        int opaque = 0;
        // Counts the clearly visible pixels; more than 20 of the 256 must be.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += qAlpha(icon.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 20) << "drawn, not blank";
        // Copies the pixel bytes, as icon is gone after this round. Two identical drawings would
        // fall together in the set and leave it smaller than DBIconCount.
        drawings.insert(QByteArray(reinterpret_cast<const char*>(icon.constBits()), icon.sizeInBytes()));
    }
    EXPECT_EQ(drawings.size(), size_t(DBIconCount)) << "no two icons look the same";
    EXPECT_EQ(DBIconNames()[DB_IC_RATING_STAR], QStringLiteral("RATING_STAR"));
    EXPECT_EQ(DBIconNames()[DB_IC_VIEW_COUNT], QStringLiteral("VIEW_COUNT"));
}

TEST_F(DBIconsTest, TheStartUpLoaderLoadsTheProgramSet) {
    // The loader goes in before the thread is started, and Icons() is read only after
    // RequaredDBKernelIcons has returned.
    InstallDBKernelIconsLoader();
    TLoad::Instance().StartDBKernelIconsThread();
    TLoad::Instance().RequaredDBKernelIcons();
    TLoad::Instance().SetDBKernelIconsFactory({});
    EXPECT_EQ(Icons().ImageList().Count(), DBIconCount);
    EXPECT_FALSE(Icons().GetIconByIndex(DB_IC_MAINICON).isNull());
}

// Whether the 16 x 16 square at `at` of the sheet shows the icon over `background`: its opaque pixels
// as they are (or as their luminance grey when disabled), its clear ones the background. The rest mixes
// both and is left to the painter.
testing::AssertionResult ShowsIcon(const QImage& sheet, QPoint at, const QImage& icon, bool enabled,
                                   QRgb background) {
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb source = icon.pixel(x, y), shown = sheet.pixel(at.x() + x, at.y() + y);
            QRgb expected = background;
            if (qAlpha(source) == 255) {
                ++opaque;
                // The weights add up to 256, so the shift by 8 keeps white at 255. Pure red gives
                // 77 * 255 >> 8 = 76.
                const int grey = (77 * qRed(source) + 151 * qGreen(source) + 28 * qBlue(source)) >> 8;
                expected = enabled ? source : qRgb(grey, grey, grey);
            } else if (qAlpha(source) != 0) {
                continue;
            }
            // Alpha is forced to opaque on both sides, so only the colour is compared.
            if ((shown | 0xFF000000u) != (expected | 0xFF000000u))
                return testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << shown << ", not " << expected;
        }
    if (opaque == 0)
        return testing::AssertionFailure() << "the icon has no opaque pixel to show";
    return testing::AssertionSuccess();
}

bool InColour(const QImage& icon) {
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb pixel = icon.pixel(x, y);
            if (qAlpha(pixel) == 255 && (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel)))
                return true;
        }
    return false;
}

// For a person to look at: every icon in colour and grey with its index and name, on light and dark.
TEST_F(DBIconsTest, ScreenshotOfTheSet) {
    TDBIcons icons;
    icons.LoadIcons();
    constexpr int Columns = 4, CellWidth = 250, CellHeight = 22;
    const QRgb light = qRgb(255, 255, 255), dark = qRgb(0x2b, 0x2f, 0x36);
    // Rounds up, so a last row that is only partly filled still gets its place: 10 icons in 4
    // columns take 3 rows.
    const int rows = (DBIconCount + Columns - 1) / Columns;
    QImage sheet(Columns * CellWidth, rows * CellHeight, QImage::Format_ARGB32);
    sheet.fill(light);
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const auto cell = [&](int i) { return QPoint((i % Columns) * CellWidth, (i / Columns) * CellHeight); };
    const auto caption = [](int i) {
        return QStringLiteral("%1 %2").arg(i).arg(DBIconNames()[static_cast<size_t>(i)]);
    };
    for (int i = 0; i < DBIconCount; ++i) {
        const int x = cell(i).x(), y = cell(i).y();
        // The dark strip covers x + 42 to x + 82 and so lies behind the second pair of icons, at
        // 45 and 63. The checks below use the same four offsets; change them together.
        painter.fillRect(x + 42, y, 40, CellHeight, QColor(dark));
        icons.ImageList().Draw(i, painter, x + 3, y + 3, true);
        icons.ImageList().Draw(i, painter, x + 23, y + 3, false);
        icons.ImageList().Draw(i, painter, x + 45, y + 3, true);
        icons.ImageList().Draw(i, painter, x + 63, y + 3, false);
        painter.setPen(Qt::black);
        painter.drawText(QRect(x + 88, y, CellWidth - 90, CellHeight), Qt::AlignVCenter, caption(i));
    }
    painter.end();
    SaveScreenshot(sheet, QStringLiteral("icons"));

    const QFontMetrics metrics(font);
    int colouredIcons = 0;
    for (int i = 0; i < DBIconCount; ++i) {
        SCOPED_TRACE(caption(i).toStdString());
        const QPoint at = cell(i);
        const QImage icon = icons.GetIconByIndex(i);
        ASSERT_EQ(icon.size(), QSize(16, 16));
        EXPECT_TRUE(ShowsIcon(sheet, at + QPoint(3, 3), icon, true, light)) << "in colour on light";
        EXPECT_TRUE(ShowsIcon(sheet, at + QPoint(23, 3), icon, false, light)) << "grey on light";
        EXPECT_TRUE(ShowsIcon(sheet, at + QPoint(45, 3), icon, true, dark)) << "in colour on dark";
        EXPECT_TRUE(ShowsIcon(sheet, at + QPoint(63, 3), icon, false, dark)) << "grey on dark";
        colouredIcons += InColour(icon);
        // The caption in black, starting at its place and about as wide as its text.
        int left = CellWidth, right = -1;
        // Starts at 84, just right of the dark strip, whose pixels would otherwise count as text.
        // With no dark pixel found, left stays at 250 and the upper limit of 92 fails.
        for (int y = at.y(); y < at.y() + CellHeight; ++y)
            for (int x = at.x() + 84; x < at.x() + CellWidth; ++x)
                if (qGray(sheet.pixel(x, y)) < 128) {
                    left = std::min(left, x - at.x());
                    right = std::max(right, x - at.x());
                }
        EXPECT_GE(left, 88) << "the caption";
        EXPECT_LE(left, 92) << "the caption";
        EXPECT_NEAR(right - 88, metrics.horizontalAdvance(caption(i)), 6) << "the caption";
    }
    // The grey squares above hold for a grey icon too: most of the set must be in colour.
    EXPECT_GT(colouredIcons, DBIconCount / 2);
}

} // namespace
