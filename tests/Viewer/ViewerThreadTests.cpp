/*
 * Drives the loading, folder scan and record refresh threads against a test collection, with a
 * recording window in place of the real one. A test makes a request, which becomes the active one
 * in the shared viewer manager, starts a thread and processes events until it ends, then reads
 * what the window recorded. A delivery counts only while its request or form state is still
 * current, and several tests change that state midway to see the result dropped. The manager, the
 * settings and the session passwords are shared between tests, so the fixture resets them around
 * each one.
 */
#include "../Database/PictureTestSupport.h"
#include "UnitSlideShowScanDirectoryThread.h"
#include "UnitSlideShowUpdateInfoThread.h"
#include "UnitViewerThread.h"
#include "ViewerTestSupport.h"
#include "uColor.h"
#include "uCryptFiles.h"
#include "uDBFiles.h"
#include "uDateTime.h"
#include "uFaceDetectionThread.h"
#include "uGraphic.h"
#include "uImageLoading.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uStoredFileNames.h"
#include "uThemesUtils.h"
#include "uThreadForm.h"
#include "uViewerTypes.h"

#include <QFileInfo>
#include <QImage>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The viewer window as the loading thread sees it: records every delivery.
class TLoadWindow : public TThreadForm, public IViewerLoadTarget, public IFaceResultForm {
public:
    // Item() dereferences FItem, so an item has to exist before the first request is made.
    TLoadWindow() { FItem = TMediaItem::CreateFromFile(QString()); }
    QString GetFormID() const override { return QStringLiteral("LoadWindow"); }

    TGUID GetRequestSID() const override { return SID; }
    bool FullScreenNow() const override { return FullScreen; }
    TMediaItem& Item() override { return *FItem; }
    void SetRealSize(int width, int height, double scale) override {
        RealWidth = width;
        RealHeight = height;
        Scale = scale;
    }
    void SetImageExists(bool value) override { ImageExists = value; }
    void UpdateInfo(const TGUID&, const TMediaItem& item) override { RecordID = item.ID; }
    void SetFullImageState(bool, int pageCount, int, double) override { PageCount = pageCount; }
    // The name comes from the window's own item, not from the delivery. A stale extra delivery
    // therefore shows as one more entry in Shown, not necessarily under another name.
    void ShowStaticImage(QImage bitmap, bool transparent) override {
        Shown << FItem->FileName;
        Bitmap = std::move(bitmap);
        Transparent = transparent;
    }
    // Only the arrival is noted; the graphic is owned by the parameter and freed when the call
    // ends.
    void ShowAnimatedImage(std::unique_ptr<TGraphic> graphic) override {
        Shown << FItem->FileName;
        Animated = graphic != nullptr;
    }
    void ShowLoadError(const QString&, const QString& text) override { Errors << text; }
    void UpdateFaceDetectionState() override { ++FaceStates; }
    void FinishDetectingFaces() override { ++FacesFinished; }
    IFaceResultForm* FaceResultForm() override { return this; }
    QObject* GetObject() override { return this; }
    void UpdateFaces(const QString&, const TFaceDetectionResult*) override {}
    void SetFolderScanPending(bool value) override { FolderScanPending = value; }
    // Listed takes bare names so it can be compared with a simple list, while CurrentListed keeps
    // the full path of the entry flagged as current.
    void ExecuteW(QObject* sender, const TMediaItemCollection& list, const QString& fileName) override {
        EXPECT_EQ(sender, this);
        Listed.clear();
        for (int i = 0; i < list.Count(); ++i) {
            Listed << QFileInfo(list.Items(i).FileName).fileName();
            if (list.Items(i).IsCurrent)
                CurrentListed = list.Items(i).FileName;
        }
        ListedFor = fileName;
    }
    void UpdateInfoFromRecord(const QString&, const TMediaItem& record) override { RecordID = record.ID; }
    // The item is only lent for the call, so a copy is kept.
    void SetItemInfo(const TMediaItem& item) override { FileInfo = item.Copy(); }

    // A new request for the file, as the window makes one.
    TViewerRequest Request(const QString& file, QSize target = {1000, 750}) {
        FItem = TMediaItem::CreateFromFile(file);
        SID = GetGUID();
        // Making the new id the current one is what retires the previous request. The forward id
        // is passed through unchanged so a preload under way stays active.
        ViewerManager().SetActiveRequests(SID, ViewerManager().ForwardThreadSID());
        TViewerRequest request;
        // The thread gets its own copy, since the window may replace FItem while the load is still
        // running.
        request.Item = std::shared_ptr<const TMediaItem>(FItem->Copy());
        request.Target = target;
        request.SID = SID;
        return request;
    }

    TGUID SID;
    bool FullScreen = false;
    std::unique_ptr<TMediaItem> FItem;
    QStringList Shown;
    QStringList Errors;
    QImage Bitmap;
    bool Transparent = false;
    bool Animated = false;
    // Starts as true so that a false can only come from a delivery. PageCount at -1 and
    // FolderScanPending at true serve the same purpose.
    bool ImageExists = true;
    int RealWidth = 0;
    int RealHeight = 0;
    double Scale = 0;
    int PageCount = -1;
    // Zero stands for no record; the refresh test waits for it to change.
    qint32 RecordID = 0;
    int FaceStates = 0;
    int FacesFinished = 0;
    bool FolderScanPending = true;
    QStringList Listed;
    QString CurrentListed;
    QString ListedFor;
    std::unique_ptr<TMediaItem> FileInfo;
};

// Answers each question with an empty password and notes the file, so a test can prove that nobody
// was asked.
class TRecordingPassword : public IRequestImagePassword {
public:
    QString ForImage(const QString& fileName) override {
        Asked << fileName;
        return {};
    }
    QStringList Asked;
};

class ViewerThread : public TViewerTest {
protected:
    void SetUp() override {
        TViewerTest::SetUp();
        FWindow = std::make_unique<TLoadWindow>();
        // The face service is the face tests' part; here every pass ends its face step at once.
        AppSettings().WriteBool(QStringLiteral("FaceDetection"), QStringLiteral("Enabled"), false);
        // The manager outlives a single test, so ids or flags left by an earlier one could release
        // or cancel a preload here.
        ViewerManager().SetActiveRequests({}, {});
        ViewerManager().SetForwardThreadExists(false);
        ViewerManager().SetForwardThreadNeeds(false);
        ViewerManager().SetForwardThreadReady(false);
    }
    void TearDown() override {
        // Clearing the ids comes first, because a preload still waiting to be needed ends only
        // once its request is no longer active. The window goes after the wait, as the threads
        // hold plain pointers to it.
        ViewerManager().SetActiveRequests({}, {});
        ViewerManager().SetForwardThreadExists(false);
        EXPECT_TRUE(ThreadsDone());
        FWindow.reset();
        SessionPasswords().ClearSession();
        TViewerTest::TearDown();
    }
    // Returns once no loader is left, so the lines after a call can read the recorded results
    // directly.
    void Run(const TViewerRequest& request) {
        TViewerThread::Start(FWindow.get(), FWindow.get(), FContext, request);
        EXPECT_TRUE(ThreadsDone());
    }
    static bool ThreadsDone() {
        // Counts the slide-show loader's threads; the inherited LoadsDone counts those of the
        // preview's loader.
        return ProcessEventsUntil([] { return TViewerThread::LiveCount() == 0; });
    }
    QString WriteAlphaPng(const QString& name) {
        QImage picture(20, 10, QImage::Format_ARGB32);
        // Fully transparent, so any colour later found in the bitmap is the background it was laid
        // over.
        picture.fill(Qt::transparent);
        EXPECT_TRUE(picture.save(Path(name), "PNG"));
        return Path(name);
    }

    std::unique_ptr<TLoadWindow> FWindow;
};

TEST_F(ViewerThread, QuickRequestsDeliverOnlyTheLast) {
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << WriteJpeg(QStringLiteral("q%1.jpg").arg(i), 64, 48, QColor(40 * i, 0, 0));
    // All five start before any event is processed. Each Request replaces the active id, so by the
    // time results can arrive only q4.jpg's request is still current.
    for (const QString& file : files)
        TViewerThread::Start(FWindow.get(), FWindow.get(), FContext, FWindow->Request(file));
    ASSERT_TRUE(ThreadsDone());
    EXPECT_EQ(FWindow->Shown, QStringList{files.last()});
    EXPECT_TRUE(FWindow->Errors.isEmpty());
    EXPECT_EQ(FWindow->RealWidth, 64);
}

TEST_F(ViewerThread, APreloadWaitsUntilNeededAndIsDroppedWhenTheWindowMovesOn) {
    const QString next = WriteJpeg(QStringLiteral("next.jpg"), 64, 48, Qt::blue);
    TViewerManager& manager = ViewerManager();
    auto preload = [&] {
        // Request makes its id the window's current one. A preload must be the forward request
        // instead, so the window gets another id and both are registered anew.
        TViewerRequest request = FWindow->Request(next);
        FWindow->SID = GetGUID(); // the shown picture is another one
        request.Forward = true;
        manager.SetActiveRequests(FWindow->SID, request.SID);
        manager.SetForwardThreadExists(true);
        // Both flags are lowered before the start, so the ready flag awaited below can only come
        // from this preload.
        manager.SetForwardThreadNeeds(false);
        manager.SetForwardThreadReady(false);
        TViewerThread::Start(FWindow.get(), FWindow.get(), FContext, request);
        // Ready means the loader has reached its waiting point, so the check for an empty Shown
        // that follows is not merely early.
        EXPECT_TRUE(ProcessEventsUntil([&] { return manager.ForwardThreadReady(); }));
        return request.SID;
    };
    preload();
    EXPECT_TRUE(FWindow->Shown.isEmpty());
    // This flag alone releases the waiting loader, which then delivers as an ordinary load does.
    manager.SetForwardThreadNeeds(true);
    ASSERT_TRUE(ThreadsDone());
    EXPECT_EQ(FWindow->Shown, QStringList{next});

    FWindow->Shown.clear();
    preload();
    // The user went elsewhere: a new preload replaces this one.
    manager.SetActiveRequests(FWindow->SID, GetGUID());
    // The preload was never marked as needed; it ends because its id is no longer held, and it
    // leaves neither a picture nor an error.
    ASSERT_TRUE(ThreadsDone());
    EXPECT_TRUE(FWindow->Shown.isEmpty());
    EXPECT_TRUE(FWindow->Errors.isEmpty());
}

TEST_F(ViewerThread, FailuresAreDeliveredAsTexts) {
    auto password = std::make_shared<TRecordingPassword>();
    // The password request is shared by the whole program, so the previous one is kept and put
    // back at the end.
    const auto saved = SetImagePasswordRequest(password);
    const QString gone = Path(QStringLiteral("gone.jpg"));
    Run(FWindow->Request(gone));
    EXPECT_EQ(FWindow->Errors, QStringList{QStringLiteral("File %1 not found!").arg(gone)});
    // A file that is not there ends the pass before the face step.
    EXPECT_EQ(FWindow->FacesFinished, 0);
    EXPECT_EQ(FWindow->FaceStates, 0);
    EXPECT_FALSE(FWindow->ImageExists);

    const QString secret = WriteJpeg(QStringLiteral("secret.jpg"), 32, 24, Qt::green);
    ASSERT_EQ(CryptGraphicFileV3(secret, QStringLiteral("Open 3"), 0), CryptResultOk);
    // In full screen a locked file is reported as an error and no password is asked for.
    FWindow->FullScreen = true;
    FWindow->Errors.clear();
    Run(FWindow->Request(secret));
    EXPECT_EQ(FWindow->Errors, QStringList{QStringLiteral("File %1 is encrypted").arg(secret)});
    EXPECT_TRUE(password->Asked.isEmpty());
    EXPECT_TRUE(FWindow->Shown.isEmpty());

    // Known in the session: it opens without a question.
    SessionPasswords().AddForSession(QStringLiteral("Open 3"));
    FWindow->Errors.clear();
    Run(FWindow->Request(secret));
    EXPECT_TRUE(FWindow->Errors.isEmpty());
    EXPECT_EQ(FWindow->Shown, QStringList{secret});
    EXPECT_TRUE(FWindow->Item().Encrypted);
    EXPECT_TRUE(password->Asked.isEmpty());
    // FacesFinished is not reset within this test, so 1 means that neither failed pass reached the
    // face step and the successful one did so once.
    EXPECT_EQ(FWindow->FacesFinished, 1);

    // The file exists and has a picture's extension, but its 300 equal bytes do not decode.
    const QString broken = WriteFile(QStringLiteral("broken.jpg"), QByteArray(300, 'x'));
    FWindow->Errors.clear();
    Run(FWindow->Request(broken));
    // Delivered once, with no reason of its own: the window words the failure, so it is not said twice.
    ASSERT_EQ(FWindow->Errors.size(), 1);
    EXPECT_TRUE(FWindow->Errors[0].isEmpty()) << FWindow->Errors[0].toStdString();
    SetImagePasswordRequest(saved);
}

TEST_F(ViewerThread, ALargeJpegReportsItsDecodeScale) {
    const QString large = WriteJpeg(QStringLiteral("large.jpg"), 4000, 3000, Qt::gray);
    struct TCase {
        const char* Name;
        bool FullImage;
        double Scale;
        int BitmapWidth;
    };
    // The default target is 1000 x 750, exactly a quarter of 4000 x 3000, so the decode scale is 4
    // and the bitmap 1000 wide. A full image ignores the target and keeps all 4000 columns.
    const TCase cases[] = {{"screen size", false, 4.0, 1000}, {"full image", true, 1.0, 4000}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TViewerRequest request = FWindow->Request(large);
        request.FullImage = c.FullImage;
        Run(request);
        EXPECT_DOUBLE_EQ(FWindow->Scale, c.Scale);
        EXPECT_EQ(FWindow->RealWidth, 4000);
        EXPECT_EQ(FWindow->RealHeight, 3000);
        EXPECT_EQ(FWindow->Bitmap.width(), c.BitmapWidth);
        // The item gets the real width, not that of the reduced bitmap.
        EXPECT_EQ(FWindow->Item().Width, 4000);
    }
}

TEST_F(ViewerThread, APngWithAlphaLiesOverBlackInFullScreenElseOverThePanel) {
    const QString png = WriteAlphaPng(QStringLiteral("alpha.png"));
    // Reduced to plain RGB so its channels can be compared with a pixel.
    const TColor panel = ColorToRGB(Theme().GetPanelColor());
    struct TCase {
        const char* Name;
        bool FullScreen;
        QColor Expected;
    };
    const TCase cases[] = {
        {"full screen", true, QColor(0, 0, 0)},
        {"window", false, QColor(GetRValue(panel), GetGValue(panel), GetBValue(panel))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FWindow->FullScreen = c.FullScreen;
        Run(FWindow->Request(png));
        ASSERT_FALSE(FWindow->Bitmap.isNull());
        // The flag still tells that the source had alpha, although the bitmap already contains its
        // background.
        EXPECT_TRUE(FWindow->Transparent);
        EXPECT_EQ(FWindow->Bitmap.pixelColor(5, 5), c.Expected);
    }
}

TEST_F(ViewerThread, AnAnimationIsHandedOverAsItsGraphicWithoutFaces) {
    const QString gif = WriteAnimatedGif(QStringLiteral("moving.gif"));
    Run(FWindow->Request(gif));
    EXPECT_TRUE(FWindow->Animated);
    // The two frames are not pages: an animation counts as one.
    EXPECT_EQ(FWindow->PageCount, 1);
    // No face detection is announced, yet the face step is still closed once, so a window waiting
    // for its end is not left hanging.
    EXPECT_EQ(FWindow->FaceStates, 0);
    EXPECT_EQ(FWindow->FacesFinished, 1);
}

TEST_F(ViewerThread, AFileFindsItsOwnRecordNeverAnotherMatchingItsName) {
    // In an SQL LIKE pattern an underscore matches any single character, so IMG_1.jpg would also
    // match IMGx1.jpg.
    const QString own = WriteJpeg(QStringLiteral("IMG_1.jpg"), 32, 24, Qt::red);
    const QString other = WriteJpeg(QStringLiteral("IMGx1.jpg"), 32, 24, Qt::red);
    // The other record comes first, as a name pattern would find it.
    const qint32 otherID = InsertImage(FFile, ToStoredFileName(other), FolderPathCRC(other, true));
    const qint32 ownID = InsertImage(FFile, ToStoredFileName(own), FolderPathCRC(own, true));
    // Equal ids would let the last check pass whichever record was found.
    ASSERT_NE(otherID, ownID);
    Run(FWindow->Request(own));
    EXPECT_EQ(FWindow->RecordID, ownID);
}

using SlideShowThreads = ViewerThread;

TEST_F(SlideShowThreads, TheFolderArrivesInNameOrderWithoutPrivatePictures) {
    QStringList names;
    // The files are written from last to first, so creation order cannot pass for name order. The
    // numbers are padded to three digits, which makes text order and number order agree.
    for (int i = 499; i >= 0; --i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        WriteJpeg(name, 4, 4, Qt::white);
        names.prepend(name);
    }
    const QString hidden = Path(QStringLiteral("p250.jpg"));
    // The file stays on disk; only its record with Access set to 1 keeps it out of the listing,
    // leaving 499 names.
    InsertImage(FFile, ToStoredFileName(hidden), FolderPathCRC(hidden, true),
                {{QStringLiteral("Access"), 1}});
    names.removeOne(QStringLiteral("p250.jpg"));
    // The thread is given the id of this state, and its listing is accepted only while the window
    // still has it.
    FWindow->NewFormState();
    const QString file = Path(QStringLiteral("p123.jpg"));
    TSlideShowScanDirectoryThread::Start(FContext, file, FWindow->GetStateID(), FWindow.get(), FWindow.get());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !FWindow->Listed.isEmpty(); }));
    EXPECT_EQ(FWindow->Listed, names);
    EXPECT_EQ(FWindow->CurrentListed, file);
    EXPECT_EQ(FWindow->ListedFor, file);
    EXPECT_FALSE(FWindow->FolderScanPending);
}

TEST_F(SlideShowThreads, AListingForAnOldStateIsDropped) {
    const QString file = WriteJpeg(QStringLiteral("a.jpg"), 4, 4, Qt::white);
    FWindow->NewFormState();
    TSlideShowScanDirectoryThread::Start(FContext, file, FWindow->GetStateID(), FWindow.get(), FWindow.get());
    // The state changes before any event is processed, so the listing is outdated whenever it
    // arrives.
    FWindow->NewFormState();
    // Nothing is going to arrive, so the wait is for the window's threads to end rather than for a
    // list.
    ASSERT_TRUE(ProcessEventsUntil([&] { return FWindow->ThreadCount() == 0; }));
    EXPECT_TRUE(FWindow->Listed.isEmpty());
    EXPECT_TRUE(FWindow->FolderScanPending);
}

TEST_F(SlideShowThreads, TheRecordRefreshReadsTheRecordElseTheFilesExif) {
    QImage picture(8, 6, QImage::Format_RGB888);
    picture.fill(Qt::white);
    const QString outside = Path(QStringLiteral("outside.jpg"));
    ASSERT_TRUE(WriteBytes(outside, Jpeg(picture, ExifSegment(6, "2021:05:06 07:08:09"))));
    FWindow->NewFormState();
    TSlideShowUpdateInfoThread::Start(FWindow.get(), FWindow.get(), outside, FContext, FWindow->GetStateID());
    ASSERT_TRUE(ProcessEventsUntil([&] { return FWindow->FileInfo != nullptr; }));
    // Still zero: without a record the answer came through SetItemInfo alone.
    EXPECT_EQ(FWindow->RecordID, 0);
    EXPECT_EQ(FWindow->FileInfo->FileName, outside);
    EXPECT_TRUE(FWindow->FileInfo->IsDate);
    // Date holds the whole day only; the 07:08:09 of the EXIF text does not appear in it.
    EXPECT_DOUBLE_EQ(FWindow->FileInfo->Date,
                     std::floor(DateTimeFromQDateTime(QDateTime(QDate(2021, 5, 6), QTime(0, 0)))));
    EXPECT_NE(FWindow->FileInfo->Rotation, 0);

    const QString inside = WriteJpeg(QStringLiteral("IMG_2.jpg"), 4, 4, Qt::white);
    const QString lookalike = WriteJpeg(QStringLiteral("IMGx2.jpg"), 4, 4, Qt::white);
    // The lookalike goes in first, so a search by pattern would meet it before the right record.
    const qint32 otherID = InsertImage(FFile, ToStoredFileName(lookalike), FolderPathCRC(lookalike, true));
    const qint32 id = InsertImage(FFile, ToStoredFileName(inside), FolderPathCRC(inside, true));
    ASSERT_NE(otherID, id);
    TSlideShowUpdateInfoThread::Start(FWindow.get(), FWindow.get(), inside, FContext, FWindow->GetStateID());
    // RecordID is still zero from the first half, so any other value belongs to this second
    // refresh.
    ASSERT_TRUE(ProcessEventsUntil([&] { return FWindow->RecordID != 0; }));
    EXPECT_EQ(FWindow->RecordID, id);
}

TEST(ViewerManager, OnlyTheTwoHeldRequestsAreActive) {
    TViewerManager manager;
    const TGUID current = GetGUID();
    const TGUID forward = GetGUID();
    // An empty id never counts as active, even before anything is set. That is why setting both
    // ids to empty cancels all requests.
    EXPECT_FALSE(manager.IsActiveRequest(GetEmptyGUID()));
    manager.SetActiveRequests(current, forward);
    EXPECT_TRUE(manager.IsActiveRequest(current));
    EXPECT_TRUE(manager.IsActiveRequest(forward));
    EXPECT_FALSE(manager.IsActiveRequest(GetGUID()));
    EXPECT_FALSE(manager.IsActiveRequest(GetEmptyGUID()));
    EXPECT_EQ(manager.ForwardThreadSID(), forward);
    // Both places now hold the same id, so the old forward request has nothing left to keep it
    // active.
    manager.SetForwardThreadSID(current);
    EXPECT_TRUE(manager.IsActiveRequest(current));
    EXPECT_FALSE(manager.IsActiveRequest(forward));
}

} // namespace
