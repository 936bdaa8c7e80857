/*
 * Runs the real share worker thread against a stub album service and a fake share window. A test
 * queues files with Item, lets Run start the thread and pump the event loop, and then compares
 * what the stub received with what TFakeShareTarget recorded. The worker pulls its items through
 * GetNextItem and reports back through the other IShareTarget calls, so the items and the album
 * choice must be set before the start. The thread gets a plain pointer to the target, which
 * therefore has to outlive it.
 */
#include "ImportTestSupport.h"
#include "SettingsTestSupport.h"
#include "WaitSupport.h"
#include "uAlbumServiceProvider.h"
#include "uAlbumServiceStub.h"
#include "uDBThreadManager.h"
#include "uFileAssociations.h"
#include "uGUIDUtils.h"
#include "uInternetProxy.h"
#include "uManagerObjects.h"
#include "uMediaItem.h"
#include "uNeighbourServices.h"
#include "uSettings.h"
#include "uShareImagesThread.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ImportTest;

namespace {

// The share window as the worker sees it: a list of items and what the worker reported.
class TFakeShareTarget : public QObject, public IShareTarget, public IThreadStateOwner {
public:
    TFakeShareTarget() : FState(GetGUID()) { GOM().AddObj(static_cast<QObject*>(this)); }
    ~TFakeShareTarget() override { Gone(); }
    void Gone() {
        // Makes repeated calls harmless: the cancel test may call this on several progress
        // reports, and the destructor calls it once more.
        if (FListed)
            GOM().RemoveObj(static_cast<QObject*>(this));
        FListed = false;
    }

    IThreadStateOwner* ThreadOwner() override { return this; }
    QObject* OwnerObject() override { return this; }
    bool IsActualState(const TGUID& state) override { return state == FState; }
    bool IsActiveForm() override { return false; }
    TGUID GetStateID() override { return FState; }
    void RegisterThread(TThreadEx*) override {}

    TShareAlbumChoice GetAlbumChoice() override { return Choice; }
    // The two modes walk the list differently. A preview ignores the incoming index and hands out
    // the first item not yet marked in PreviewDone; an upload continues from the index passed in,
    // so -1 gives item 0. Both return null at the end of the list. The caller owns the copy, while
    // Items keeps the original.
    std::unique_ptr<TMediaItem> GetNextItem(bool preview, int& index) override {
        if (preview) {
            for (int i = 0; i < int(Items.size()); ++i)
                if (!PreviewDone.value(i)) {
                    PreviewDone[i] = true;
                    index = i;
                    return Items[i]->Copy();
                }
            return nullptr;
        }
        ++index;
        return index < int(Items.size()) ? Items[index]->Copy() : nullptr;
    }
    void StartItem(int index) override { Log << QStringLiteral("start %1").arg(index); }
    void ItemProgress(int, qint64 done, qint64) override {
        ++ProgressCalls;
        // The hook waits for a report with bytes done, so it cannot fire before the transfer has
        // moved.
        if (done > 0 && OnProgress)
            OnProgress();
    }
    void EndItem(int index, const QString& error) override {
        // Only "ok" or "failed" goes into the log, so tests can compare the order of calls without
        // depending on the error's wording, which is kept in Errors.
        Log << QStringLiteral("end %1 %2")
                   .arg(index)
                   .arg(error.isEmpty() ? QStringLiteral("ok") : QStringLiteral("failed"));
        Errors[index] = error;
    }
    void SetItemPicture(int index, const QImage& picture) override { Pictures[index] = picture; }
    void HideNewAlbumAndReload() override { Log << QStringLiteral("reload"); }
    void ProgressMarquee() override {}
    void ProgressNormal() override {}
    void ProgressHidden() override {}
    void UploadFinished() override { Finished = true; }
    void ShowWarning(const QString& text) override { Warnings << text; }

    std::vector<std::unique_ptr<TMediaItem>> Items;
    QMap<int, bool> PreviewDone;
    TShareAlbumChoice Choice;
    QStringList Log;
    QMap<int, QString> Errors;
    QMap<int, QImage> Pictures;
    QStringList Warnings;
    std::function<void()> OnProgress;
    int ProgressCalls = 0;
    bool Finished = false;

private:
    TGUID FState;
    bool FListed = true;
};

class ShareWorkerOnStub : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }
    void SetUp() override {
        // Replaces proxy detection with a function that returns 0 and leaves the info untouched.
        // The cache is cleared here and again in TearDown so that no answer is carried from one
        // detector to the other.
        FSavedDetector = SetProxyDetector([](const QString&, TProxyInfo&) { return 0; });
        ClearProxyCache();
        ASSERT_TRUE(Dir.isValid());
        Stub.WriteSettings();
        // The configuration is read at this moment, so the stub must have written its settings
        // before.
        Provider = std::make_shared<TAlbumServiceProvider>(ReadAlbumServiceConfig(),
                                                           std::make_shared<TStubSignIn>());
        Target.Choice.Name = QStringLiteral("New album");
        Target.Choice.Date = Day(2020, 5, 1);
    }
    void TearDown() override {
        // The worker holds a pointer to Target, so the threads have to end before the fixture's
        // members are destroyed.
        ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; });
        SetProxyDetector(FSavedDetector);
        ClearProxyCache();
    }

    void Item(const QString& relative, const QByteArray& bytes) {
        const QString path = Dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(WriteFile(path, bytes));
        auto item = std::make_unique<TMediaItem>();
        item->FileName = path;
        item->FileSize = bytes.size();
        item->Date = Day(2020, 5, 1);
        Target.Items.push_back(std::move(item));
    }
    // A preview is complete once Pictures has an entry for each item; the map is keyed by index,
    // so a second picture for one item does not count twice. An upload is complete when
    // UploadFinished sets Finished, which is not reset here, so use one upload run per test.
    bool Run(bool preview) {
        TShareImagesThread::Start(&Target, preview, Provider);
        return ProcessEventsUntil(
            [&] { return preview ? Target.Pictures.size() == int(Target.Items.size()) : Target.Finished; });
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    TScopedSettingsFiles Settings;
    QTemporaryDir Dir;
    TAlbumServiceStub Stub;
    std::shared_ptr<TAlbumServiceProvider> Provider;
    TFakeShareTarget Target;

private:
    TProxyDetector FSavedDetector;
};

// Undecodable bytes give a null image of size 0 x 0, which then fails the callers' size checks.
QImage Decoded(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes);
    return image;
}

// A JPEG whose EXIF holds only the orientation (little-endian).
QByteArray JpegWithOrientation(int width, int height, quint16 orientation) {
    // TIFF header: byte order, the number 42 ('*') and the offset 8 of the first directory, which
    // follows directly. The explicit lengths are needed because the literals contain zero bytes.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\0", 2);                                              // one entry
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);                            // 0x0112 SHORT count 1
    // A SHORT fills the first two of the four value bytes, so 6 becomes 06 00 00 00. Only the low
    // byte of the orientation is written.
    tiff += char(orientation & 0xFF) + QByteArray(3, '\0') + QByteArray(4, '\0'); // value, next IFD 0
    const QByteArray block = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The segment length is big-endian and counts its own two bytes but not the marker: 26 TIFF
    // bytes + 6 for "Exif" make 32, plus 2 is 34, stored as 00 22.
    segment += char((block.size() + 2) >> 8);
    segment += char((block.size() + 2) & 0xFF);
    const QByteArray jpeg = JpegBytes(width, height);
    // The segment goes directly behind the two-byte start-of-image marker.
    return jpeg.left(2) + segment + block + jpeg.mid(2);
}

// The orientation the JPEG's EXIF gives; 0 without one.
int OrientationOf(const QByteArray& jpeg) {
    const int exif = jpeg.indexOf(QByteArray("Exif\0\0", 6));
    if (exif < 0)
        return 0;
    const QByteArray tiff = jpeg.mid(exif + 6);
    const bool little = tiff.startsWith("II");
    const auto u16 = [&](int at) {
        const auto a = quint8(tiff[at]), b = quint8(tiff[at + 1]);
        return little ? quint16(a | (b << 8)) : quint16((a << 8) | b);
    };
    const auto u32 = [&](int at) {
        return little ? quint32(u16(at) | (u16(at + 2) << 16)) : quint32((u16(at) << 16) | u16(at + 2));
    };
    // Offsets count from the TIFF header. Entries are 12 bytes each after a two-byte count, with
    // the value 8 bytes into the entry. For JpegWithOrientation the directory is at 8, its entry
    // at 10 and the value at 18.
    const int ifd = int(u32(4));
    const int count = u16(ifd);
    for (int i = 0; i < count; ++i)
        if (u16(ifd + 2 + 12 * i) == 0x0112)
            return u16(ifd + 2 + 12 * i + 8);
    return 0;
}

} // namespace

TEST_F(ShareWorkerOnStub, ATurnedPictureIsUploadedUprightWithOrientationOne) {
    // Orientation 6 means a quarter turn clockwise for display, so the stored 400 x 300 is seen as
    // 300 x 400.
    Item(QStringLiteral("turned.jpg"), JpegWithOrientation(400, 300, 6));
    ASSERT_TRUE(Run(false));
    ASSERT_EQ(Stub.Uploads().size(), 1);
    const QByteArray media = Stub.Uploads()[0].Media;
    QImage image;
    ASSERT_TRUE(image.loadFromData(media, "JPG"));
    EXPECT_EQ(image.size(), QSize(300, 400)) << "turned by its EXIF";
    // A leftover 6 would make viewers turn the upright pixels again. A missing tag would give 0
    // and fail too.
    EXPECT_EQ(OrientationOf(media), 1);
}

TEST_F(ShareWorkerOnStub, PicturesAreFittedAndTheFailuresStayAlone) {
    Item(QStringLiteral("big.jpg"), JpegBytes(4000, 3000));
    Item(QStringLiteral("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0 this is no jpeg", 20));
    Item(QStringLiteral("small.jpg"), JpegBytes(64, 48));
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(Stub.CreatedAlbums(), 1);
    // The "reload" inside item 0 shows that the album is created while the first item is handled,
    // and once for all items. The broken item ends with its own error and the next one still
    // starts.
    EXPECT_EQ(Target.Log, QStringList({"start 0", "reload", "end 0 ok", "start 1", "end 1 failed", "start 2",
                                       "end 2 ok"}));
    EXPECT_FALSE(Target.Errors[1].isEmpty());
    EXPECT_FALSE(Target.Pictures[1].isNull()) << "a failed picture shows its file icon";
    const QList<TStubUpload> uploads = Stub.Uploads();
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].Path, "/data/feed/api/user/default/albumid/9001");
    EXPECT_EQ(uploads[0].ContentType, "image/jpeg");
    // 4000 x 3000 is scaled by 0.36, which keeps the 4:3 shape.
    EXPECT_EQ(Decoded(uploads[0].Media).size(), QSize(1440, 1080));
    EXPECT_EQ(uploads[0].Slug, "big.jpg");
    EXPECT_EQ(Decoded(uploads[1].Media).size(), QSize(64, 48)) << "small pictures keep their size";
}

TEST_F(ShareWorkerOnStub, PngVideosAndItemsOfOneName) {
    AppSettings().WriteInteger(ShareSection, QStringLiteral("ImageFormat"), 1);
    AppSettings().WriteBool(ShareSection, QStringLiteral("ResizeImage"), false);
    QByteArray video(300000, '\0');
    // Since 7 is odd, the pattern runs through all 256 byte values before repeating, so lost or
    // shifted bytes show up in the comparison.
    for (int i = 0; i < video.size(); ++i)
        video[i] = char(i * 7);
    Item(QStringLiteral("a/same.jpg"), JpegBytes(300, 200));
    Item(QStringLiteral("b/same.jpg"), JpegBytes(30, 20));
    Item(QStringLiteral("clip.mp4"), video);
    ASSERT_TRUE(Run(false));
    const QList<TStubUpload> uploads = Stub.Uploads();
    ASSERT_EQ(uploads.size(), 3) << "two items of one name upload once each";
    EXPECT_EQ(uploads[0].ContentType, "image/png");
    EXPECT_TRUE(uploads[0].Media.startsWith("\x89PNG"));
    EXPECT_EQ(Decoded(uploads[0].Media).size(), QSize(300, 200));
    EXPECT_EQ(Decoded(uploads[1].Media).size(), QSize(30, 20));
    EXPECT_EQ(uploads[2].ContentType, "video/mp4");
    EXPECT_EQ(uploads[2].Media, video) << "videos go byte for byte";
}

TEST_F(ShareWorkerOnStub, PreviewsAndAnExistingAlbum) {
    Stub.AddAlbum({"77", QStringLiteral("Old"), "public"});
    TPhotoServiceAlbums albums;
    ASSERT_TRUE(Provider->GetAlbumList(albums));
    Target.Choice.Selected = albums[0];
    Item(QStringLiteral("p.jpg"), JpegBytes(400, 100));
    ASSERT_TRUE(Run(true));
    // 400 x 100 is scaled by 0.08, so the longer side becomes 32.
    EXPECT_EQ(Target.Pictures[0].size(), QSize(32, 8));
    EXPECT_TRUE(Stub.Uploads().isEmpty());
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(Stub.CreatedAlbums(), 0);
    ASSERT_EQ(Stub.Uploads().size(), 1);
    EXPECT_EQ(Stub.Uploads()[0].Path, "/data/feed/api/user/default/albumid/77");
    EXPECT_FALSE(Target.Log.contains(QStringLiteral("reload")));
}

TEST_F(ShareWorkerOnStub, WithoutAnAlbumNothingIsUploaded) {
    // The creation reply carries no album ID, so there is nothing to upload to; the worker must
    // warn and still report UploadFinished, or Run would fail.
    Stub.SetCreateWithoutID(true);
    Item(QStringLiteral("p.jpg"), JpegBytes());
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(Target.Warnings, QStringList{QStringLiteral("Can't create album!")});
    EXPECT_TRUE(Stub.Uploads().isEmpty());
}

TEST_F(ShareWorkerOnStub, AGoneWindowCancelsTheRunningUpload) {
    // Large enough that the transfer is still under way when the first progress report arrives.
    Item(QStringLiteral("clip.mp4"), QByteArray(48 * 1024 * 1024, 'v'));
    std::atomic<bool> gone = false;
    Target.OnProgress = [&] {
        // The fake's state ID stays valid, so leaving the object list is the only sign the worker
        // gets that the window is gone.
        Target.Gone();
        gone = true;
    };
    TShareImagesThread::Start(&Target, false, Provider);
    ASSERT_TRUE(ProcessEventsUntil([&] { return gone.load(); }));
    // Waits for the thread itself instead of using Run, because a cancelled worker need not report
    // to a window that is gone.
    ASSERT_TRUE(ProcessEventsUntil([&] { return DBThreadManager().ThreadCount() == 0; }));
    EXPECT_TRUE(Stub.Uploads().isEmpty()) << "the transfer was aborted before the service had it";
}
