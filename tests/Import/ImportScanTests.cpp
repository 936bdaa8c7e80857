/*
 * Runs the import scan thread and the series preview thread against real files in a temporary
 * folder, read once as a plain directory and once as a camera. A fake target takes the place of
 * the import window and logs the calls it receives, so the tests can check batch sizes and call
 * order. Each run starts a thread and processes events until the thread manager counts none, and
 * only then is the log read. The target's Root has to be set before names are recorded, because
 * paths are logged relative to it.
 */
#include "DirectoryCameraSupport.h"
#include "ImportTestSupport.h"
#include "WaitSupport.h"
#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.Init.h"
#include "uDBThreadManager.h"
#include "uDevicePaths.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uExplorerProvidersInit.h"
#include "uFileAssociations.h"
#include "uGUIDUtils.h"
#include "uImportScanThread.h"
#include "uImportSeriesPreview.h"
#include "uManagerObjects.h"
#include "uNeighbourServices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QObject>
#include <QTemporaryDir>

#include <cmath>

using namespace ImportTest;

namespace {

// The import window as the threads see it: what they delivered, in order.
class TFakeScanTarget : public QObject, public IImportScanTarget {
public:
    // The target is listed in the object manager for exactly as long as it lives. The destructor
    // takes it out again, so that no pointer to a dead target stays behind.
    TFakeScanTarget() : FState(GetGUID()), FSubState(GetGUID()) { GOM().AddObj(static_cast<QObject*>(this)); }
    ~TFakeScanTarget() override { GOM().RemoveObj(static_cast<QObject*>(this)); }

    QObject* OwnerObject() override { return this; }
    // Two ids count as current. NewState replaces only FState, so work holding the old FState
    // becomes stale while the sub-state id stays valid.
    bool IsActualState(const TGUID& state) override { return state == FState || state == FSubState; }
    bool IsActiveForm() override { return false; }
    TGUID GetStateID() override { return FState; }
    void RegisterThread(TThreadEx*) override {}
    TGUID GetSubStateID() override { return FSubState; }

    void ShowLoadingSign() override { Calls.append(QStringLiteral("loading")); }
    void AddScanItems(const std::vector<TScanItem>& items) override {
        QStringList names;
        for (const TScanItem& item : items) {
            names.append(Name(item.Item->GetPath()));
            // The key is the name just appended, so Sizes and Dates use the same relative names as
            // the batch text in Calls.
            Sizes[names.last()] = item.Size;
            Dates[names.last()] = item.Date;
        }
        Calls.append(QStringLiteral("batch ") + names.join(u','));
        // The hook runs after the batch is logged, so a test that changes the state here still
        // finds this batch in Calls.
        if (OnBatch)
            OnBatch();
    }
    void ScanFinished(bool terminated) override {
        // The flag is written as a number: a scan that ran to its end logs "finished 0".
        Calls.append(QStringLiteral("finished %1").arg(terminated));
    }
    void AddPreviewItems(std::vector<std::unique_ptr<Zarvik::TPathItem>>& items,
                         const std::vector<QImage>& icons) override {
        // The count has to be taken before the items are moved out and the vector is cleared
        // below.
        IconBatches.append(int(items.size()));
        EXPECT_EQ(items.size(), icons.size());
        for (const QImage& icon : icons)
            EXPECT_EQ(icon.width(), 48);
        // Ownership passes to Kept. Moving leaves null pointers behind, so the caller's vector is
        // emptied afterwards.
        Kept.insert(Kept.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        items.clear();
    }
    void ReplacePreview(const QString& path, const QImage& thumbnail) override {
        Thumbnails.append(Name(path));
        // 125 is the size that Preview passes to the thread. Both sides are checked because either
        // one may be the longer.
        EXPECT_LE(thumbnail.width(), 125);
        EXPECT_LE(thumbnail.height(), 125);
    }
    // After this, IsActualState refuses the id that a running scan was started with, which is how
    // a test makes that scan outdated.
    void NewState() { FState = GetGUID(); }
    // The path below the root with "/" between levels (a device path separates them with "\\").
    QString Name(const QString& path) const {
        // Cuts the root and the one separator after it: with root "/tmp/x", "/tmp/x/deep/a.jpg"
        // becomes "deep/a.jpg". A path outside the root is kept whole.
        QString name = path.startsWith(Root) ? path.mid(Root.size() + 1) : path;
        return name.replace(u'\\', u'/');
    }

    QString Root;
    QStringList Calls;
    std::map<QString, qint64> Sizes;
    std::map<QString, TDateTime> Dates;
    std::function<void()> OnBatch;
    QList<int> IconBatches;
    std::vector<std::unique_ptr<Zarvik::TPathItem>> Kept;
    QStringList Thumbnails;

private:
    TGUID FState;
    TGUID FSubState;
};

// Supplies the temporary folder, the target and the helpers that start a thread and wait for it.
// Formats, file associations and path providers are registered once for the suite, and the
// associations are unset again after its last test.
class ImportScan : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterBasicPictureFormats();
        SetFileAssociations(TFileAssociations::SharedInstance());
        Zarvik::RegisterPathProviders();
    }
    static void TearDownTestSuite() { SetFileAssociations(nullptr); }
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(FDir.isValid());
        FTarget.Root = FDir.path();
    }
    void Write(const QString& relative, const QByteArray& bytes) {
        const QString path = FDir.filePath(relative);
        // Missing parent folders are created first, so a test can write "deep/er/clip.avi"
        // directly. A fatal assertion here leaves only this helper, not the calling test.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(WriteFile(path, bytes));
    }
    void Scan(bool onlyImages, const QString& folder = QString()) {
        // An empty folder argument means the whole temporary folder; otherwise the name is taken
        // relative to it.
        const Zarvik::TDirectoryItem source(folder.isEmpty() ? FDir.path() : FDir.filePath(folder),
                                            Zarvik::PATH_LOAD_NO_IMAGE, 0);
        ScanFrom(onlyImages, source);
    }
    void ScanFrom(bool onlyImages, const Zarvik::TPathItem& source) {
        TImportScanThread::Start(&FTarget, onlyImages, source);
        // Events are processed while waiting, so calls queued for the target can arrive before the
        // test looks at its log.
        ASSERT_TRUE(ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; }));
    }
    void Preview(std::vector<std::unique_ptr<Zarvik::TPathItem>> items) {
        TImportSeriesPreview::Start(&FTarget, 125, std::move(items));
        ASSERT_TRUE(ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; }));
    }
    // Every batch's names, sorted, without the batch marks.
    QStringList Found() const {
        // Skips the six characters of "batch " and splits the rest at commas. Sorting makes the
        // result independent of the order in which the scan visits folders. Duplicates stay in, so
        // a file delivered twice shows up.
        QStringList names;
        for (const QString& call : FTarget.Calls)
            if (call.startsWith(QStringLiteral("batch ")))
                names += call.mid(6).split(u',');
        names.sort();
        return names;
    }

    // Members are destroyed in reverse order, so the target and the items it keeps go before the
    // folder is deleted.
    QTemporaryDir FDir;
    TFakeScanTarget FTarget;
};

TEST_F(ImportScan, EmptySourceOnlyFinishes) {
    Scan(false);
    // With nothing to deliver there is no empty batch, only the start and the end of the scan.
    EXPECT_EQ(FTarget.Calls, (QStringList{"loading", "finished 0"}));
}

TEST_F(ImportScan, FindsFilesBelowWithSizesDropsEmptyOnes) {
    Write(QStringLiteral("a.jpg"), JpegWithExifTexts({{306, "2012:07:15 14:05:33"}}));
    Write(QStringLiteral("empty.jpg"), QByteArray());
    Write(QStringLiteral("deep/er/clip.avi"), "video");
    Write(QStringLiteral("deep/notes.txt"), "notes");
    Scan(false);
    EXPECT_EQ(Found(), (QStringList{"a.jpg", "deep/er/clip.avi", "deep/notes.txt"}));
    // "video" is five bytes long.
    EXPECT_EQ(FTarget.Sizes["deep/er/clip.avi"], 5);
    // The expected value is the day from the Exif text, without its 14:05:33. The file was written
    // during the test, so its own time could not give 2012.
    EXPECT_DOUBLE_EQ(FTarget.Dates["a.jpg"], Day(2012, 7, 15));
    EXPECT_EQ(FTarget.Calls.last(), QStringLiteral("finished 0"));
}

TEST_F(ImportScan, OnlyImagesLeavesOtherFilesOut) {
    Write(QStringLiteral("a.jpg"), JpegBytes());
    Write(QStringLiteral("clip.avi"), "video");
    Scan(true);
    EXPECT_EQ(Found(), (QStringList{"a.jpg"}));
}

TEST_F(ImportScan, ANewStateEndsTheOldScanUndelivered) {
    // Twenty-five files are more than two batches of ten, so there is still work left when the
    // first batch changes the state.
    for (int i = 0; i < 25; ++i)
        Write(QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0')), "x");
    FTarget.OnBatch = [this] { FTarget.NewState(); };
    Scan(false);
    ASSERT_EQ(FTarget.Calls.size(), 2);
    EXPECT_EQ(FTarget.Calls[0], QStringLiteral("loading"));
    // Ten names are joined by nine commas, hence the added one. The log holds just the loading
    // call and this batch: neither the other 15 files nor the finishing call arrive once the state
    // is replaced.
    EXPECT_EQ(FTarget.Calls[1].count(u',') + 1, 10);
}

TEST_F(ImportScan, ALinkLoopEnds) {
    Write(QStringLiteral("a/b.txt"), "x");
    // The first link leads from inside "a" back to "a", the second up to the root. A scan that
    // went through either would come back to b.txt, and Found would list it again.
    ASSERT_TRUE(QFile::link(FDir.filePath(QStringLiteral("a")), FDir.filePath(QStringLiteral("a/loop"))));
    ASSERT_TRUE(QFile::link(FDir.path(), FDir.filePath(QStringLiteral("a/up"))));
    Scan(false);
    EXPECT_EQ(Found(), (QStringList{"a/b.txt"}));
}

TEST_F(ImportScan, PreviewSendsIconsByTensThenThumbnails) {
    std::vector<std::unique_ptr<Zarvik::TPathItem>> items;
    for (int i = 0; i < 25; ++i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar(u'0'));
        // Only the first two files hold a picture. The other 23 have the extension but content
        // that cannot be decoded.
        Write(name, i < 2 ? JpegBytes(300, 200) : QByteArray("not a picture"));
        items.push_back(
            std::make_unique<Zarvik::TFileItem>(FDir.filePath(name), Zarvik::PATH_LOAD_NO_IMAGE, 0));
    }
    Preview(std::move(items));
    // The first item comes alone, then groups of up to ten: 1 + 10 + 10 + 4 = 25. Undecodable
    // files still get an icon, but just the two real pictures get a thumbnail.
    EXPECT_EQ(FTarget.IconBatches, (QList<int>{1, 10, 10, 4}));
    ASSERT_EQ(FTarget.Kept.size(), 25u);
    // The last item kept is the last one passed in, so the grouping preserves the order.
    EXPECT_EQ(FTarget.Kept[24]->GetPath(), FDir.filePath(QStringLiteral("p24.jpg")));
    EXPECT_EQ(FTarget.Thumbnails, (QStringList{"p00.jpg", "p01.jpg"}));
}

// The test folder seen as a camera through libgphoto2's directory driver (which lists only files of types
// it knows); names are taken below the camera's storage.
class ImportScanDevice : public ImportScan {
protected:
    void SetUp() override {
        // The base class checks the folder and sets Root; the camera is then installed on that
        // same folder.
        ImportScan::SetUp();
        InstallDirectoryCamera(FDir.path());
        RegisterExplorerProviders();
    }
    void TearDown() override { RemoveDirectoryCamera(FDir.path()); }
    // The camera's one storage; the names the target records start below it.
    std::unique_ptr<Zarvik::TPathItem> Storage() {
        TPortableDeviceProvider provider;
        TPortableDeviceItem device(DevicesPathPrefix + DirectoryCameraModel, Zarvik::PATH_LOAD_NO_IMAGE, 0);
        Zarvik::TPathItemCollection storages;
        provider.InternalFillChildList(nullptr, &device, storages, Zarvik::PATH_LOAD_NO_IMAGE, 0, 100, {});
        // Tests treat null as failure: the names below are only meaningful when the camera shows
        // exactly one storage.
        if (storages.Count() != 1)
            return nullptr;
        // The copy is made before the collection frees its own items, so the returned storage does
        // not depend on them.
        std::unique_ptr<Zarvik::TPathItem> storage = storages[0]->Copy();
        storages.FreeItems();
        // CameraItem builds its paths from this Root. Tests therefore call Storage() first, even
        // when they do not use the item it returns.
        FTarget.Root = storage->GetPath();
        return storage;
    }
    std::unique_ptr<Zarvik::TPathItem> CameraItem(const QString& name) {
        return Zarvik::PathProviderManager().CreatePathItem(FTarget.Root + u'\\' + name);
    }
};

TEST_F(ImportScanDevice, FindsTheCameraFolderItemsWithSizesDropsEmptyOnes) {
    Write(QStringLiteral("top.jpg"), JpegBytes(40, 30));
    Write(QStringLiteral("DCIM/a.jpg"), JpegBytes());
    Write(QStringLiteral("DCIM/empty.jpg"), QByteArray());
    Write(QStringLiteral("DCIM/100CAM/clip.avi"), "video");
    // The file is dated to noon of a past day, so the date found can't be confused with the moment
    // of writing.
    ASSERT_TRUE(SetFileTime(FDir.filePath(QStringLiteral("DCIM/100CAM/clip.avi")),
                            QDateTime(QDate(2012, 7, 15), QTime(12, 0))));
    const auto storage = Storage();
    ASSERT_NE(storage, nullptr);
    ScanFrom(false, *storage);
    EXPECT_EQ(Found(), (QStringList{"DCIM/100CAM/clip.avi", "DCIM/a.jpg", "top.jpg"}));
    EXPECT_EQ(FTarget.Sizes["DCIM/100CAM/clip.avi"], 5);
    EXPECT_EQ(FTarget.Sizes["top.jpg"], JpegBytes(40, 30).size());
    // Only the day is compared: floor drops the fraction that a time of day adds, which is 0.5 for
    // noon.
    EXPECT_DOUBLE_EQ(std::floor(FTarget.Dates["DCIM/100CAM/clip.avi"]), Day(2012, 7, 15));
    EXPECT_EQ(FTarget.Calls.first(), QStringLiteral("loading"));
    EXPECT_EQ(FTarget.Calls.last(), QStringLiteral("finished 0"));
}

TEST_F(ImportScanDevice, OnlyImagesOfASubfolder) {
    Write(QStringLiteral("top.jpg"), JpegBytes());
    Write(QStringLiteral("DCIM/a.jpg"), JpegBytes());
    Write(QStringLiteral("DCIM/clip.avi"), "video");
    ASSERT_NE(Storage(), nullptr);
    const auto folder = CameraItem(QStringLiteral("DCIM"));
    ASSERT_NE(folder, nullptr);
    ScanFrom(true, *folder);
    // Both limits are at work: top.jpg is an image but lies outside the folder, and clip.avi lies
    // inside but is no image.
    EXPECT_EQ(Found(), (QStringList{"DCIM/a.jpg"}));
}

TEST_F(ImportScanDevice, PreviewSendsIconsByTensThenThumbnails) {
    for (int i = 0; i < 25; ++i)
        Write(QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar(u'0')),
              i < 2 ? JpegBytes(300, 200) : QByteArray("not a picture"));
    ASSERT_NE(Storage(), nullptr);
    std::vector<std::unique_ptr<Zarvik::TPathItem>> items;
    for (int i = 0; i < 25; ++i) {
        items.push_back(CameraItem(QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar(u'0'))));
        ASSERT_NE(items.back(), nullptr) << i;
    }
    Preview(std::move(items));
    EXPECT_EQ(FTarget.IconBatches, (QList<int>{1, 10, 10, 4}));
    ASSERT_EQ(FTarget.Kept.size(), 25u);
    // The items that come back from the preview are still device items, not plain file items.
    EXPECT_NE(dynamic_cast<TPortableFSItem*>(FTarget.Kept[24].get()), nullptr);
    EXPECT_EQ(FTarget.Name(FTarget.Kept[24]->GetPath()), QStringLiteral("p24.jpg"));
    EXPECT_EQ(FTarget.Thumbnails, (QStringList{"p00.jpg", "p01.jpg"}));
}

} // namespace
