#include "LogTestSupport.h"
#include "uDecodeHelper.h"
#include "uFreeImageFormats.h"
#include "uFreeImageImage.h"
#include "uPixelBudget.h"
#include "uPixelFormat.h"
#include "uProcess.h"
#include "uSettings.h"
#include "uTiffImage.h"

#include <FreeImage.h>

#include <QElapsedTimer>

#include <atomic>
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
        EXPECT_TRUE(reply.HelperFailed);
        EXPECT_TRUE(reply.Picture.isNull());
        EXPECT_EQ(log.Text().count(QStringLiteral("Could not load the picture")), 1)
            << log.Text().toStdString();
        EXPECT_FALSE(Running(helpers.front()));

        TPSDGraphic after;
        EXPECT_TRUE(after.LoadFromBytes(psdBytes));
    }
    const std::vector<qint64> left = TDecodePool::Instance().HelperIds();
    TDecodePool::Instance().Shutdown();
    EXPECT_TRUE(TDecodePool::Instance().HelperIds().empty());
    for (qint64 id : left)
        EXPECT_FALSE(Running(id));
}

// Files under 200 bytes on which FreeImage itself crashes (a wild pointer, a copy of negative size):
// each costs only its own load and one line in the log.
TEST_F(DecodeHelperTest, FilesThatCrashFreeImageStayInTheHelper) {
    struct TCase {
        const char* Name;
        std::unique_ptr<TGraphic> Picture;
        const char* Hex;
    };
    TCase cases[] = {
        {"PCX", std::make_unique<TPCXGraphic>(),
         "0a0501080000000000ffff00480048000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000030e0001000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000070e151cebe6b63b924a98fe5fa092"
         "24232a31383f464d5400000b16212c37424d58636e7984"},
        {"PSD", std::make_unique<TPSDGraphic>(),
         "3842505300010000000000000004000000070000000d0008000300000000000000363842494d03ed0000000000100048"
         "00000001000100480000000100013842494d03ef00000000000e00000000000000000000006400000000000800000000"
         "000000000001000e000e000e"},
        {"CUT", std::make_unique<TCUTGraphic>(), "bb59010069b678070000ca5916780700000f00"},
    };
    const QByteArray good = Saved(FIF_PSD, Pattern(6, 4));
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLogCapture log;
        EXPECT_FALSE(c.Picture->LoadFromBytes(QByteArray::fromHex(c.Hex)));
        EXPECT_EQ(log.Text().count(QStringLiteral("Could not load the picture: the decoding helper")), 1)
            << log.Text().toStdString();
        TPSDGraphic after;
        EXPECT_TRUE(after.LoadFromBytes(good));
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
// helper's to contain.
TEST(FreeImageReading, ShortPixmapsStayInTheirBuffers) {
    SetDecodesInThisProcess(true);
    const QImage pattern = Pattern(40, 30);
    for (int format : {FIF_PPMRAW, FIF_PGMRAW}) {
        const QByteArray whole = Saved(format, pattern);
        for (qsizetype cut : {qsizetype(20), whole.size() / 2, whole.size() - 1}) {
            TFreeImageImage picture;
            picture.LoadFromBytes(whole.left(cut));
        }
    }
    SetDecodesInThisProcess(false);
}

} // namespace

namespace {

TEST(PixelBudgetSetting, ComesFromTheOptions) {
    const QString section = QStringLiteral("Options"), value = QStringLiteral("PixelBudgetMegapixels");
    AppSettings().WriteInteger(section, value, 20);
    LoadPixelBudgetSetting();
    EXPECT_EQ(PixelBudget(), 20'000'000);
    AppSettings().WriteInteger(section, value, 0);
    LoadPixelBudgetSetting();
    EXPECT_EQ(PixelBudget(), DefaultPixelBudget);
}

} // namespace
