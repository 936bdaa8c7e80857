#include "HostilePictureSupport.h"
#include "LogTestSupport.h"
#include "uDecodeHelper.h"
#include "uFreeImageFormats.h"
#include "uFreeImageImage.h"
#include "uPixelBudget.h"
#include "uPixelFormat.h"
#include "uProcess.h"
#include "uRAWImage.h"
#include "uSanitizer.h"
#include "uSettings.h"
#include "uTiffImage.h"

#include <FreeImage.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cctype>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

QImage Pattern(int width, int height) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(30 * x, 40 * y, 200 - x - y));
    return picture;
}

// FreeImage's compressed Photoshop writer leaks; uncompressed files are made cleanly.
QByteArray Saved(int format, const QImage& picture) {
    TFreeImageBitmap bitmap = PictureToFreeImage(picture);
    return FreeImageSaveToBytes(format, bitmap.get(), format == FIF_PSD ? PSD_NONE : 0);
}

bool Running(qint64 id) {
    return WaitForProcessExit(id, 0) == TProcessWait::TimedOut;
}

class DecodeHelperTest : public testing::Test {
protected:
    void SetUp() override {
        FLimits = TDecodePool::Instance().Limits();
        TDecodeLimits limits = FLimits;
        limits.ProcessorSeconds = 2;
        limits.WallSeconds = 10;
        TDecodePool::Instance().SetLimits(limits);
    }
    void TearDown() override {
        TDecodePool::Instance().Shutdown();
        TDecodePool::Instance().SetLimits(FLimits);
    }

    TDecodeLimits FLimits;
};

// The helper's address-space limit and sanitizer options follow this check; clang and GCC tell it
// differently.
TEST(SanitizerCheck, AgreesWithTheBuild) {
    EXPECT_EQ(LUMORIA_ASAN, LUMORIA_TEST_ASAN_BUILD);
}

TEST_F(DecodeHelperTest, DecodesWithTheClassInTheHelper) {
    const QImage pattern = Pattern(6, 4);
    TPSDGraphic psd;
    ASSERT_TRUE(psd.LoadFromBytes(Saved(FIF_PSD, pattern)));
    EXPECT_EQ(psd.Image().convertToFormat(QImage::Format_RGB32),
              pattern.convertToFormat(QImage::Format_RGB32));
    const std::vector<qint64> helpers = TDecodePool::Instance().HelperIds();
    ASSERT_EQ(helpers.size(), 1u);
    EXPECT_NE(helpers.front(), GetCurrentProcessId());
    // A warm helper serves the next file.
    TTiffImage tiff;
    ASSERT_TRUE(tiff.LoadFromBytes(Saved(FIF_TIFF, pattern)));
    EXPECT_EQ(tiff.Image().convertToFormat(QImage::Format_RGB32),
              pattern.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(TDecodePool::Instance().HelperIds(), helpers);
}

TEST_F(DecodeHelperTest, ThreadsShareAFewHelpers) {
    const QImage pattern = Pattern(6, 4);
    const QByteArray bytes = Saved(FIF_PSD, pattern);
    std::atomic<int> loaded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                TPSDGraphic psd;
                if (psd.LoadFromBytes(bytes) && psd.Image().convertToFormat(QImage::Format_RGB32) ==
                                                    pattern.convertToFormat(QImage::Format_RGB32))
                    ++loaded;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(loaded, 40);
    const std::vector<qint64> helpers = TDecodePool::Instance().HelperIds();
    EXPECT_GE(helpers.size(), 1u);
    EXPECT_LE(helpers.size(), 4u);
}

// A damaged TIFF read from its file: the line the log gets names the file, not only "Can't load tiff image!".
TEST_F(DecodeHelperTest, ATiffThatDoesNotLoadIsLoggedWithItsFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("damaged.tif"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("II*\0\x08\0\0\0\x01\0\xFF\xFF", 12));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TLogCapture log;
    TTiffImage tiff;
    EXPECT_THROW(tiff.LoadFromStreamEx(file, 0), std::exception);
    const QStringList lines = log.Lines().filter(QStringLiteral("Could not load the picture"));
    EXPECT_EQ(lines.size(), 1) << log.Text().toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(path)) << line.toStdString();
}

TEST_F(DecodeHelperTest, AFailingHelperIsACleanFailureAndLoadsGoOn) {
    const QByteArray psdBytes = Saved(FIF_PSD, Pattern(6, 4));
    for (const QString& kind : {DecodeTestAbort, DecodeTestLoop, DecodeTestAllocate}) {
        SCOPED_TRACE(kind.toStdString());
        TPSDGraphic before;
        ASSERT_TRUE(before.LoadFromBytes(psdBytes));
        const std::vector<qint64> helpers = TDecodePool::Instance().HelperIds();
        ASSERT_EQ(helpers.size(), 1u);

        TLogCapture log;
        QElapsedTimer timer;
        timer.start();
        const TDecodeReply reply = TDecodePool::Instance().Decode({kind, {}, 0, QByteArray("x")});
        EXPECT_LT(timer.elapsed(), 10'000 + 1'000);
        EXPECT_FALSE(reply.Loaded);
        EXPECT_TRUE(reply.Picture.isNull());
        EXPECT_EQ(log.Text().count(QStringLiteral("Could not load the picture")), 1)
            << log.Text().toStdString();
        if (kind == DecodeTestAllocate && !reply.HelperFailed) {
            // The address-space limit reaches the helper as a failed allocation, which it reports and
            // lives on (the sanitizers' allocator ends it instead).
            EXPECT_TRUE(reply.Error.contains(QStringLiteral("more memory"))) << reply.Error.toStdString();
            EXPECT_TRUE(Running(helpers.front()));
        } else {
            EXPECT_TRUE(reply.HelperFailed);
            EXPECT_FALSE(Running(helpers.front()));
        }

        TPSDGraphic after;
        EXPECT_TRUE(after.LoadFromBytes(psdBytes));
    }
    const std::vector<qint64> left = TDecodePool::Instance().HelperIds();
    TDecodePool::Instance().Shutdown();
    EXPECT_TRUE(TDecodePool::Instance().HelperIds().empty());
    for (qint64 id : left)
        EXPECT_FALSE(Running(id));
}

// A decode the caller no longer waits for ends its helper at once, unlogged, and the next file gets a
// fresh helper; without a scope the same decode runs into the helper's processor limit.
TEST_F(DecodeHelperTest, ACancelledDecodeEndsItsHelperAndTheNextFileLoads) {
    const QByteArray psdBytes = Saved(FIF_PSD, Pattern(6, 4));
    TPSDGraphic before;
    ASSERT_TRUE(before.LoadFromBytes(psdBytes));
    const std::vector<qint64> helpers = TDecodePool::Instance().HelperIds();
    ASSERT_EQ(helpers.size(), 1u);

    TLogCapture log;
    std::atomic<int> asked{0};
    TDecodeReply reply;
    {
        const TDecodeCancelScope scope([&] { return ++asked >= 3; });
        reply = TDecodePool::Instance().Decode({DecodeTestLoop, {}, 0, QByteArray("x")});
    }
    EXPECT_EQ(asked.load(), 3);
    EXPECT_TRUE(reply.Cancelled);
    EXPECT_FALSE(reply.Loaded);
    EXPECT_FALSE(reply.HelperFailed);
    EXPECT_FALSE(Running(helpers.front()));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Could not load the picture"))) << log.Text().toStdString();

    // The scope is gone: this one is left to the limits.
    const TDecodeReply limited = TDecodePool::Instance().Decode({DecodeTestLoop, {}, 0, QByteArray("x")});
    EXPECT_FALSE(limited.Cancelled);
    EXPECT_TRUE(limited.HelperFailed);
    EXPECT_EQ(asked.load(), 3);

    TPSDGraphic after;
    EXPECT_TRUE(after.LoadFromBytes(psdBytes));
    EXPECT_EQ(after.Image().size(), QSize(6, 4));
}

// Files under 200 bytes that make FreeImage follow a wild pointer or copy a negative size: the load
// fails (the helper crashes on them or FreeImage refuses them, depending on the build), costs at most
// one line in the log, and the next file loads.
TEST_F(DecodeHelperTest, FilesThatCrashFreeImageFailAndLoadsGoOn) {
    struct TCase {
        const char* Name;
        std::unique_ptr<TGraphic> Picture;
        QString ClassName;
        QByteArray Bytes;
    };
    TCase cases[] = {
        {"PCX", std::make_unique<TPCXGraphic>(), TPCXGraphic::GraphicClass().Name(), HostilePictures::CrashingPcx()},
        {"PSD", std::make_unique<TPSDGraphic>(), TPSDGraphic::GraphicClass().Name(), HostilePictures::CrashingPsd()},
        {"CUT", std::make_unique<TCUTGraphic>(), TCUTGraphic::GraphicClass().Name(), HostilePictures::CrashingCut()},
    };
    const QByteArray good = Saved(FIF_PSD, Pattern(6, 4));
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray& bytes = c.Bytes;
        TLogCapture log;
        EXPECT_FALSE(c.Picture->LoadFromBytes(bytes));
        EXPECT_TRUE(c.Picture->Empty());
        EXPECT_LE(log.Text().count(QStringLiteral("Could not load the picture")), 1)
            << log.Text().toStdString();
        // The same through the pool: a failure of the helper is the helper's, a refusal is the class's.
        const TDecodeReply reply = TDecodePool::Instance().Decode({c.ClassName, {}, 0, bytes});
        EXPECT_FALSE(reply.Loaded);
        EXPECT_TRUE(reply.Picture.isNull());
        if (reply.HelperFailed)
            EXPECT_TRUE(
                reply.Error.startsWith(QStringLiteral("Could not load the picture: the decoding helper")))
                << reply.Error.toStdString();
        for (qint64 helper : TDecodePool::Instance().HelperIds())
            EXPECT_NE(helper, GetCurrentProcessId());
        TPSDGraphic after;
        EXPECT_TRUE(after.LoadFromBytes(good));
    }
}

// Headers of a few dozen bytes that declare millions of pixels: FreeImage filled their canvases for
// seconds (the Photoshop one until the helper's processor limit). They are refused from the header, by
// the helper that stays; a picture that packs its pixels as tightly as its format allows still loads.
TEST_F(DecodeHelperTest, TinyFilesOfHugeCanvasesAreRefusedByTheHelperThatStays) {
    const struct {
        const char* Name;
        QString ClassName;
        QByteArray Bytes;
        const char* Refusal;
    } cases[] = {
        {"Truevision", TTargaGraphic::GraphicClass().Name(), HostilePictures::HugeCanvasTga(),
         "The picture's header gives 4112 x 4112 pixels, more than its 64 bytes of data can hold"},
        {"Photoshop", TPSDGraphic::GraphicClass().Name(), HostilePictures::HugeCanvasPsd(),
         "The picture's header gives 1792 x 65024 pixels, more than its 57 bytes of data can hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDecodeReply first = TDecodePool::Instance().Decode({c.ClassName, {}, 0, QByteArray("x")});
        ASSERT_FALSE(first.HelperFailed) << first.Error.toStdString();
        const std::vector<qint64> helpers = TDecodePool::Instance().HelperIds();
        ASSERT_EQ(helpers.size(), 1u);

        const TDecodeReply reply =
            TDecodePool::Instance().Decode({c.ClassName, {}, 0, c.Bytes});
        EXPECT_FALSE(reply.Loaded);
        EXPECT_FALSE(reply.HelperFailed) << reply.Error.toStdString();
        EXPECT_EQ(reply.Error.toStdString(), c.Refusal);
        EXPECT_EQ(TDecodePool::Instance().HelperIds(), helpers);
        EXPECT_TRUE(Running(helpers.front()));
    }
    // One colour run-length coded: the densest a Truevision file gets.
    QImage plain = NewBitmap(TPixelFormat::pf24bit, 2000, 2000);
    plain.fill(qRgb(10, 200, 30));
    const QByteArray dense =
        FreeImageSaveToBytes(FIF_TARGA, PictureToFreeImage(plain).get(), TARGA_SAVE_RLE);
    ASSERT_LT(dense.size() * 16, qsizetype(2000) * 2000);
    TTargaGraphic back;
    ASSERT_TRUE(back.LoadFromBytes(dense));
    EXPECT_EQ(back.Image().size(), QSize(2000, 2000));
    EXPECT_EQ(back.Image().pixel(1999, 1999), plain.pixel(1999, 1999));
}

// A file the fuzzer found slow, kept in tests/fuzz/regressions/<Corpus>/, and the refusal its decoder
// gives from the header alone.
struct TSlowFile {
    const char* Name;
    const char* Refusal;
};

struct TSlowCorpus {
    const char* Corpus;
    TGraphicClass (*GraphicClass)();
};

void PrintTo(const TSlowFile& file, std::ostream* out) {
    *out << file.Name;
}

class SlowFileTest : public DecodeHelperTest, public testing::WithParamInterface<TSlowFile> {};

QByteArray SlowFileBytes(const char* corpus, const char* name) {
    QFile file(QStringLiteral(PICTURE_REGRESSIONS "/%1/%2").arg(QLatin1String(corpus), QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// They kept a helper decoding grey canvases of nothing for seconds, until its time limit ended it. The
// helper that got the file refuses it from its header and stays for the next one.
void ExpectRefusedByTheHelperThatStays(const TSlowCorpus& corpus, const TSlowFile& file) {
    const QString className = corpus.GraphicClass().Name();
    const QByteArray bytes = SlowFileBytes(corpus.Corpus, file.Name);
    ASSERT_FALSE(bytes.isEmpty()) << file.Name;
    const TDecodeReply first = TDecodePool::Instance().Decode({className, {}, 0, QByteArray("x")});
    ASSERT_FALSE(first.HelperFailed) << first.Error.toStdString();
    const std::vector<qint64> helpers = TDecodePool::Instance().HelperIds();
    ASSERT_EQ(helpers.size(), 1u);

    const TDecodeReply reply =
        TDecodePool::Instance().Decode({className, QLatin1String(file.Name), 0, bytes});
    EXPECT_FALSE(reply.Loaded);
    EXPECT_TRUE(reply.Picture.isNull());
    EXPECT_FALSE(reply.HelperFailed) << reply.Error.toStdString();
    EXPECT_EQ(reply.Error.toStdString(), file.Refusal);
    EXPECT_EQ(TDecodePool::Instance().HelperIds(), helpers);
    EXPECT_TRUE(Running(helpers.front()));
}

class SlowTiffTest : public SlowFileTest {};
class SlowPhotoshopTest : public SlowFileTest {};

TEST_P(SlowTiffTest, IsRefusedFromItsHeaderByTheHelperThatStays) {
    ExpectRefusedByTheHelperThatStays({"picture-tif", &TTiffImage::GraphicClass}, GetParam());
}

TEST_P(SlowPhotoshopTest, IsRefusedFromItsHeaderByTheHelperThatStays) {
    ExpectRefusedByTheHelperThatStays({"picture-psd", &TPSDGraphic::GraphicClass}, GetParam());
}

std::string SlowFileName(const testing::TestParamInfo<TSlowFile>& info) {
    std::string name;
    for (const char* c = info.param.Name; *c && *c != '.'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

#define SHORT_DATA(width, height, bytes)                                                                     \
    "The picture's header gives " #width " x " #height " pixels, more than its " #bytes                      \
    " bytes of data can hold"

const TSlowFile SlowTiffs[] = {
    {"deflated-10000x10000-of-380-bytes.tif", SHORT_DATA(10000, 10000, 380)},
    {"fax-10000x14000-of-380-bytes.tif", SHORT_DATA(10000, 14000, 380)},
    {"lzw-12000x12000-of-380-bytes.tif", SHORT_DATA(12000, 12000, 380)},
    {"packbits-1200x100000-of-380-bytes.tif", SHORT_DATA(1200, 100000, 380)},
    // A Photoshop canvas under a TIFF name is held to what its own reader checks.
    {"photoshop-1792x65024-of-57-bytes.tif", SHORT_DATA(1792, 65024, 57)},
    {"planes-1000x100000-of-380-bytes.tif", SHORT_DATA(1000, 100000, 380)},
    {"rgb-strips-5000x20000-of-380-bytes.tif", SHORT_DATA(5000, 20000, 380)},
    // 64 strips on the same 500 bytes: the file holds no more data than its size.
    {"shared-strips-10000x12800-of-600-bytes.tif", SHORT_DATA(10000, 12800, 600)},
    {"strips-10000x10000-of-380-bytes.tif", SHORT_DATA(10000, 10000, 380)},
    // An 8 x 8 page whose thumbnail, read with it, would be a canvas of 140 MB.
    {"thumbnail-10000x14000-of-482-bytes.tif", SHORT_DATA(10000, 14000, 482)},
    {"strips-100x1000000-of-380-bytes.tif", SHORT_DATA(100, 1000000, 380)},
};
INSTANTIATE_TEST_SUITE_P(Kept, SlowTiffTest, testing::ValuesIn(SlowTiffs), SlowFileName);

// Under a camera's name the same files go to the RAW class, which decodes right here in the program,
// without a helper's time limit: they are refused from their headers just the same, in preview mode
// (the explorer's) as in full.
class SlowTiffAsRawTest : public testing::TestWithParam<TSlowFile> {};

TEST_P(SlowTiffAsRawTest, IsRefusedFromItsHeaderInTheProgram) {
    const QByteArray bytes = SlowFileBytes("picture-tif", GetParam().Name);
    ASSERT_FALSE(bytes.isEmpty());
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        TRAWImage raw;
        raw.SetIsPreview(preview);
        raw.SetPreviewMaxSize(preview ? 160 : 0);
        TakeFreeImageRefusal();
        EXPECT_FALSE(raw.LoadFromBytes(bytes));
        EXPECT_TRUE(raw.Empty());
        EXPECT_EQ(TakeFreeImageRefusal().toStdString(), GetParam().Refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(Kept, SlowTiffAsRawTest, testing::ValuesIn(SlowTiffs), SlowFileName);

const TSlowFile SlowPhotoshopFiles[] = {
    {"canvas-1792x65024-of-57-bytes.psd", SHORT_DATA(1792, 65024, 57)},
};
INSTANTIATE_TEST_SUITE_P(Kept, SlowPhotoshopTest, testing::ValuesIn(SlowPhotoshopFiles), SlowFileName);

#undef SHORT_DATA

// Every kept file has its row above, so a new one cannot go untested.
TEST(SlowFiles, EveryKeptFileHasItsCase) {
    const struct {
        const char* Corpus;
        const char* Pattern;
        const TSlowFile* Begin;
        const TSlowFile* End;
    } corpora[] = {
        {"picture-tif", "*.tif", std::begin(SlowTiffs), std::end(SlowTiffs)},
        {"picture-psd", "*.psd", std::begin(SlowPhotoshopFiles), std::end(SlowPhotoshopFiles)},
    };
    for (const auto& corpus : corpora) {
        SCOPED_TRACE(corpus.Corpus);
        QStringList cases;
        for (const TSlowFile* file = corpus.Begin; file != corpus.End; ++file)
            cases << QLatin1String(file->Name);
        cases.sort();
        EXPECT_EQ(QDir(QStringLiteral(PICTURE_REGRESSIONS "/") + QLatin1String(corpus.Corpus))
                      .entryList({QLatin1String(corpus.Pattern)}, QDir::Files, QDir::Name),
                  cases);
    }
}

// FreeImage read this 85-byte bitmap's width as -8, made a bitmap 8 wide and read rows of 536870911
// bytes into it: the read callback wrote past its end and the helper died. It is refused now, by the
// helper that stays.
TEST_F(DecodeHelperTest, ABitmapWiderThanAnIntIsRefusedAndTheHelperStays) {
    const struct {
        const char* Name;
        QByteArray Header;
    } cases[] = {
        {"bitmap", "P4\n4294967288 1\n"},
        {"pixmap", "P6\n4294967295 1\n255\n"},
    };
    const QByteArray good = Saved(FIF_PPMRAW, Pattern(6, 4));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray bytes = c.Header + QByteArray(85 - c.Header.size(), '\x55');
        ASSERT_EQ(bytes.size(), 85);
        const TDecodeReply reply =
            TDecodePool::Instance().Decode({TPPMGraphic::GraphicClass().Name(), {}, 0, bytes});
        EXPECT_FALSE(reply.Loaded);
        EXPECT_FALSE(reply.HelperFailed) << reply.Error.toStdString();
        EXPECT_EQ(reply.Error, QStringLiteral("The picture's header gives sizes out of range"));
        TPPMGraphic ppm;
        EXPECT_FALSE(ppm.LoadFromBytes(bytes));
        EXPECT_TRUE(ppm.Empty());
        TPPMGraphic after;
        ASSERT_TRUE(after.LoadFromBytes(good));
        EXPECT_EQ(after.Image().size(), QSize(6, 4));
    }
}

TEST_F(DecodeHelperTest, AMissingHelperFailsTheLoad) {
    TDecodePool::Instance().SetHelperPath(QStringLiteral("/nonexistent/lumoria-decode"));
    TLogCapture log;
    TPSDGraphic psd;
    EXPECT_FALSE(psd.LoadFromBytes(Saved(FIF_PSD, Pattern(6, 4))));
    TDecodePool::Instance().SetHelperPath(QStringLiteral(LUMORIA_DECODE_HELPER));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("did not start"))) << log.Text().toStdString();
}

TEST_F(DecodeHelperTest, TheHelperKeepsToThePixelBudget) {
    const QImage pattern = Pattern(10, 10);
    SetPixelBudget(99);
    const QString refusal = PixelBudgetMessage(10, 10);
    TLogCapture log;
    TPSDGraphic psd;
    EXPECT_FALSE(psd.LoadFromBytes(Saved(FIF_PSD, pattern)));
    TTiffImage tiff;
    EXPECT_THROW(
        try { tiff.LoadFromBytes(Saved(FIF_TIFF, pattern)); } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), refusal);
            throw;
        },
        std::exception);
    SetPixelBudget(100);
    EXPECT_TRUE(psd.LoadFromBytes(Saved(FIF_PSD, pattern)));
    SetPixelBudget(DefaultPixelBudget);
    EXPECT_TRUE(log.Text().contains(refusal)) << log.Text().toStdString();
}

// A short pixmap must not make our read callback write beyond what the file gave (the PNM reader asks
// for more than its buffer holds). Other readers crash on cut files by themselves: those are the
// helper's to contain. What a cut file gives is no load at all, or the picture at its full size with
// every row the file still held as it was.
TEST(FreeImageReading, ShortPixmapsStayInTheirBuffers) {
    // Back to the helper however the test ends: the next tests decode there.
    struct TDecodeHere {
        TDecodeHere() { SetDecodesInThisProcess(true); }
        ~TDecodeHere() { SetDecodesInThisProcess(false); }
    } here;
    const QImage pattern = Pattern(40, 30);
    const struct {
        const char* Name;
        int Format;
        int BytesPerPixel;
        const char* Magic;
    } formats[] = {{"PPM", FIF_PPMRAW, 3, "P6"}, {"PGM", FIF_PGMRAW, 1, "P5"}};
    for (const auto& format : formats) {
        SCOPED_TRACE(format.Name);
        // FreeImage writes a grey map only of a grey picture.
        TFreeImageBitmap bitmap = PictureToFreeImage(pattern);
        if (format.BytesPerPixel == 1)
            bitmap.reset(FreeImage_ConvertToGreyscale(bitmap.get()));
        const QByteArray whole = FreeImageSaveToBytes(format.Format, bitmap.get(), 0);
        ASSERT_TRUE(whole.startsWith(format.Magic));
        const qsizetype rowBytes = qsizetype(pattern.width()) * format.BytesPerPixel;
        const qsizetype header = whole.size() - rowBytes * pattern.height();
        ASSERT_GT(header, 0);
        TFreeImageImage complete;
        ASSERT_TRUE(complete.LoadFromBytes(whole));
        const QImage reference = complete.Image().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(reference.size(), pattern.size());
        if (format.BytesPerPixel == 3) {
            EXPECT_EQ(reference, pattern.convertToFormat(QImage::Format_RGB32));
        } else {
            // FreeImage keeps its rows bottom up.
            for (int y = 0; y < pattern.height(); ++y) {
                const BYTE* grey = FreeImage_GetScanLine(bitmap.get(), pattern.height() - 1 - y);
                for (int x = 0; x < pattern.width(); ++x)
                    ASSERT_EQ(reference.pixel(x, y), qRgb(grey[x], grey[x], grey[x]))
                        << "at " << x << "," << y;
            }
        }
        for (qsizetype cut : {qsizetype(20), whole.size() / 2, whole.size() - 1}) {
            SCOPED_TRACE(testing::Message() << cut << " of " << whole.size() << " bytes");
            TFreeImageImage picture;
            const bool loaded = picture.LoadFromBytes(whole.left(cut));
            EXPECT_EQ(loaded, !picture.Empty());
            if (!loaded)
                continue;
            const QImage pixels = picture.Image().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(pixels.size(), pattern.size());
            const int rows = int(std::max<qsizetype>(0, cut - header) / rowBytes);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < pixels.width(); ++x)
                    ASSERT_EQ(pixels.pixel(x, y), reference.pixel(x, y)) << "at " << x << "," << y;
        }
    }
}

} // namespace

namespace {

TEST(DecodeLimitSettings, ComeFromTheOptions) {
    const QString section = QStringLiteral("Options"), value = QStringLiteral("PixelBudgetMegapixels");
    const QString seconds = QStringLiteral("DecodeSeconds");
    const TDecodeLimits before = TDecodePool::Instance().Limits();
    AppSettings().WriteInteger(section, value, 20);
    AppSettings().WriteInteger(section, seconds, 3);
    LoadDecodeLimitSettings();
    EXPECT_EQ(PixelBudget(), 20'000'000);
    EXPECT_EQ(TDecodePool::Instance().Limits().ProcessorSeconds, 3);
    EXPECT_EQ(TDecodePool::Instance().Limits().WallSeconds, 3);
    AppSettings().WriteInteger(section, value, 0);
    AppSettings().WriteInteger(section, seconds, 0);
    LoadDecodeLimitSettings();
    EXPECT_EQ(PixelBudget(), DefaultPixelBudget);
    EXPECT_EQ(TDecodePool::Instance().Limits().ProcessorSeconds, DefaultDecodeSeconds);
    EXPECT_EQ(TDecodePool::Instance().Limits().WallSeconds, DefaultDecodeSeconds);
    TDecodePool::Instance().SetLimits(before);
}

} // namespace
