/*
 * Checks the face detection service from its cache files to the answers its callers receive. A
 * request carries a picture, a media item and a caller; processing it detects faces or reads them
 * from an XML cache, joins them with the person areas stored in the database, and hands the result
 * to the caller. The tests take these steps apart first and then run whole requests, either by
 * hand on the test thread or through the manager's worker. Cache files and application settings
 * are shared between tests, so tests use file names of their own and write changed settings back.
 */
#include "FaceTestSupport.h"
#include "RepositoryTestSupport.h"
#include "uBitmap.h"
#include "uBitmapUtils.h"
#include "uCRC32.h"
#include "uDBFiles.h"
#include "uFaceDetectionThread.h"
#include "uJPEGImage.h"
#include "uJpegUtils.h"
#include "uManagerObjects.h"
#include "uPeopleRepository.h"
#include "uPersonCache.h"
#include "uPixelFormat.h"
#include "uSettings.h"
#include "uSpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// One even colour, so the detector has no face to find, and whatever arrives at a caller must come
// from somewhere else.
QImage Plain(int width, int height) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    picture.fill(QColor(90, 100, 110));
    return picture;
}

// Requests take over a TGraphic, so each one needs a new object.
std::unique_ptr<TGraphic> Graphic(const QImage& picture) {
    return std::make_unique<TBitmap>(picture);
}

// A window that takes faces: it keeps copies of what it was given.
class TFaceReceiver : public QObject, public IFaceResultForm {
public:
    // The receiver is registered from construction to destruction. Destroying it while a request
    // is open therefore plays the part of a window that the user has closed.
    TFaceReceiver() { GOM().AddObj(this); }
    ~TFaceReceiver() override { GOM().RemoveObj(this); }
    QObject* GetObject() override { return this; }
    void UpdateFaces(const QString& fileName, const TFaceDetectionResult* faces) override {
        FileNames.append(fileName);
        // The faces belong to the sender, and the tests use one result object for several
        // requests, so keeping the pointer would show later data. Assign also copies the person
        // areas attached to the faces.
        auto copy = std::make_unique<TFaceDetectionResult>();
        copy->Assign(*faces);
        Results.push_back(std::move(copy));
    }

    QStringList FileNames;
    std::vector<std::unique_ptr<TFaceDetectionResult>> Results;
};

// With the default ID of 0 the item stands for a picture that is not in the collection, and a
// rotation of 0 means that it is not turned.
std::unique_ptr<TMediaItem> Item(const QString& fileName, qint32 id = 0, qint32 rotation = 0) {
    auto item = std::make_unique<TMediaItem>();
    item->FileName = fileName;
    item->ID = id;
    item->Rotation = rotation;
    return item;
}

// Gives the person area attached to a face, or null if the face has none. The face keeps
// ownership, so the pointer must not outlive it.
TPersonArea* Area(const TFaceDetectionResultItem& face) {
    return face.Data.get();
}

} // namespace

// --- cache paths ---

TEST(FaceCachePaths, FolderAndNameAreCutAndKeptApartByTheirChecksum) {
    const QString root = GetAppDataDirectory() + QStringLiteral("/CVCache/Face/");
    const QString picture = QStringLiteral("/home/u/Pictures/a:b\\c.jpg");
    const QString folder = QStringLiteral("_home_u_Pictures");
    // The checksum is taken over the folder name after its slashes have become underscores, and
    // over the whole of it, before any shortening.
    const quint32 crc = StringCRC(folder);
    // The two lowest bytes of the checksum name two directory levels, which spreads the folders
    // out. A checksum of 305419896 (0x12345678) would give "120/86/305419896/" before the folder
    // name.
    EXPECT_EQ(GetCacheDirectory(picture), root + QString::number(crc & 255) + u'/' +
                                              QString::number((crc >> 8) & 255) + u'/' +
                                              QString::number(crc) + u'/' + folder + u'/');
    // Only the slash separates folders here. The colon and the backslash are part of the file name
    // and are kept.
    EXPECT_EQ(GetXmlFileName(picture), QStringLiteral("a:b\\c.jpg.xml"));
    EXPECT_EQ(GetCacheFileName(FrontalFace, picture),
              GetCacheDirectory(picture) + FrontalFace + QStringLiteral("/a:b\\c.jpg.xml"));
    // A picture directly in the root has the folder "/", which becomes a single underscore and not
    // an empty name.
    EXPECT_TRUE(GetCacheDirectory(QStringLiteral("/a.jpg")).endsWith(QStringLiteral("/_/")));

    // Two long folders that differ only past the cut.
    const QString longFolder = u'/' + QString(300, u'x');
    // The folder names have 302 characters and differ only in the last, while 250 are kept. The
    // last directory is therefore the same for both, and only the checksum in the path keeps their
    // cache files apart.
    const QString first = GetCacheDirectory(longFolder + QStringLiteral("1/a.jpg"));
    const QString second = GetCacheDirectory(longFolder + QStringLiteral("2/a.jpg"));
    EXPECT_NE(first, second);
    EXPECT_EQ(QDir(first).dirName().size(), 250);
    EXPECT_EQ(QDir(first).dirName(), QDir(second).dirName());

    // Names of many-byte letters stay within a file name's 255 bytes and are cut between letters.
    const QString letters = QString(200, QChar(0x0416));                      // two bytes each
    // 80 of these make 320 bytes but 160 QChars, as each one is a surrogate pair. A cut that
    // counted characters would leave the name too long, and one inside a pair would break it.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(80); // four bytes each
    for (const QString& name : {letters, emoji}) {
        const QString path = u'/' + name + u'/' + name + QStringLiteral(".jpg");
        const QByteArray xmlName = GetXmlFileName(path).toUtf8();
        const QByteArray folderName = QDir(GetCacheDirectory(path)).dirName().toUtf8();
        EXPECT_LE(xmlName.size(), 255);
        // The lower bound catches a cut that throws away more than it has to: stopping between
        // four-byte letters costs at most three bytes.
        EXPECT_GE(xmlName.size(), 250);
        EXPECT_LE(folderName.size(), 250);
        // Decoding turns a damaged sequence into the replacement character, so the bytes would
        // differ after this round trip.
        EXPECT_EQ(QString::fromUtf8(xmlName).toUtf8(), xmlName); // no broken character
        EXPECT_FALSE(QString::fromUtf8(folderName).contains(QChar::ReplacementCharacter));
    }
}

TEST(FaceCachePaths, TheMethodIsABareXmlName) {
    struct TCase {
        const char* Name;
        const char* Setting;
        const char* Method;
    };
    // The setting becomes part of a path, so it has to be a plain file name with the xml extension
    // and something before it. Otherwise the frontal face cascade is used. Ampersands are taken
    // out before the name is used.
    const TCase cases[] = {
        {"another cascade", "haarcascade_profileface.xml", "haarcascade_profileface.xml"},
        {"menu ampersand removed", "haarcascade_&profileface.xml", "haarcascade_profileface.xml"},
        {"a folder part", "../../etc/x.xml", "haarcascade_frontalface_alt.xml"},
        {"no xml", "haarcascade_profileface", "haarcascade_frontalface_alt.xml"},
        {"only the extension", ".xml", "haarcascade_frontalface_alt.xml"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AppSettings().WriteString(QStringLiteral("Face"), QStringLiteral("DetectionMethod"),
                                  QString::fromUtf8(c.Setting));
        EXPECT_EQ(GetDetectionMethod(), QString::fromUtf8(c.Method));
    }
    // Settings outlive this test, and later ones look for their cache files under FrontalFace. The
    // loop uses only EXPECT checks, so this line is reached even if a case fails.
    AppSettings().WriteString(QStringLiteral("Face"), QStringLiteral("DetectionMethod"), FrontalFace);
}

// --- cache files ---

TEST(FaceCacheFiles, AnEmptyResultRoundTripsWithTheZeroDate) {
    const QString file = GetCacheFileName(FrontalFace, QStringLiteral("/p/empty.jpg"));
    TFaceDetectionResult empty;
    ASSERT_TRUE(SaveFaceDetectionResult(empty, file));
    // Saving records the path in the result, which later lets the cache be rewritten or deleted
    // without passing the path again.
    EXPECT_EQ(empty.FileName, file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray xml = written.readAll();
    // Date zero is 30 December 1899. Its midnight is written with the hour 12, and the check below
    // shows that it is read back as 0.0.
    EXPECT_TRUE(xml.contains("<faces Size=\"0\" DateModified=\"1899.12.30 12:00\"/>")) << xml.toStdString();
    // Only the owner may read or write the file. Qt reports the current user's rights beside the
    // owner's, so both pairs of flags are expected.
    EXPECT_EQ(QFile::permissions(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);

    TFaceDetectionResult read;
    read.AddFace(1, 1, 1, 1, 1, 1, 0);
    read.Clear();
    EXPECT_TRUE(LoadFaceDetectionResult(read, file));
    EXPECT_EQ(read.GetCount(), 0);
    EXPECT_EQ(read.DateModified, 0.0);
    // A stored result without faces is still an answer. If it counted as missing, pictures without
    // people would be detected again each time they are opened.
    EXPECT_FALSE(NeedsDetection(file, read));
}

TEST(FaceCacheFiles, ReadsFacesSkipsIncompleteOnesAndRefusesDamage) {
    const QString file = GetCacheFileName(FrontalFace, QStringLiteral("/p/faces.jpg"));
    TFaceDetectionResult result;
    result.AddFace(10, 20, 30, 40, 640, 480, 0);
    result.AddFace(1, 2, 3, 4, 5, 6, 0);
    // Larger than 4294967295, so a size kept in 32 bits would not survive the round trip.
    result.Size = 123456789012;
    // A whole day: the file holds the date only to the minute, so a finer time could not be
    // compared exactly after reading.
    result.DateModified = 45000.0;
    ASSERT_TRUE(SaveFaceDetectionResult(result, file));
    TFaceDetectionResult read;
    ASSERT_TRUE(LoadFaceDetectionResult(read, file));
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_TRUE(read[0].EqualsTo(result[0]));
    EXPECT_TRUE(read[1].EqualsTo(result[1]));
    EXPECT_EQ(read.Size, 123456789012);
    EXPECT_EQ(read.DateModified, 45000.0);

    struct TCase {
        const char* Name;
        const char* Xml;
        bool Loads;
        int Faces;
        int Page;
    };
    // A face that lacks one of its attributes is skipped and the load still succeeds. An attribute
    // that is there but is no number counts as 0. XML that is broken, empty or cut short makes the
    // load fail.
    const TCase cases[] = {
        {"a face lacks a number", "<faces><face X='1' Y='2' Width='3' Height='4' ImageWidth='5'/></faces>",
         true, 0, 0},
        {"any element name, a page, no number",
         "<faces Page='2'><f X='a' Y='2' Width='3' Height='4' ImageWidth='5' ImageHeight='6'/></faces>", true,
         1, 2},
        {"a page that is no number", "<faces Page='x'/>", true, 0, 0},
        {"cut short", "<faces><face X='1'", false, 0, 0},
        {"no root", "", false, 0, 0},
        {"not xml", "\x01\x02 garbage", false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile out(file);
        // Truncating matters because the cases share one file, and the rest of a longer earlier
        // text would otherwise follow the new one.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.Xml);
        out.close();
        TFaceDetectionResult loaded;
        EXPECT_EQ(LoadFaceDetectionResult(loaded, file), c.Loads);
        if (!c.Loads)
            continue;
        ASSERT_EQ(loaded.GetCount(), c.Faces);
        EXPECT_EQ(loaded.Page, c.Page);
        if (c.Faces > 0) {
            EXPECT_EQ(loaded[0].X, 0);
            // The page is written once on the root element and is given to each face on loading.
            EXPECT_EQ(loaded[0].Page, c.Page);
        }
    }
    TFaceDetectionResult missing;
    // A missing cache file is an ordinary case and is reported as false, not by an exception.
    EXPECT_FALSE(LoadFaceDetectionResult(missing, file + QStringLiteral(".none")));
}

TEST(FaceCacheFiles, RemovingAFaceRewritesTheFileAndDeletingForgetsIt) {
    const QString file = GetCacheFileName(FrontalFace, QStringLiteral("/p/remove.jpg"));
    TFaceDetectionResult result;
    result.AddFace(10, 20, 30, 40, 640, 480, 0);
    TFaceDetectionResultItem& second = result.AddFace(1, 2, 3, 4, 5, 6, 0);
    ASSERT_TRUE(SaveFaceDetectionResult(result, file));
    // Takes no path: it writes to the file recorded in the result by the save above. The second
    // face is taken out of the result here, so the reference to it is not used afterwards.
    RemoveFaceAndSaveCache(result, &second);
    TFaceDetectionResult read;
    ASSERT_TRUE(LoadFaceDetectionResult(read, file));
    EXPECT_EQ(read.GetCount(), 1);
    // Works on the loaded result, which shows that loading records the file's path just as saving
    // does.
    DeleteFaceCacheFile(read);
    EXPECT_FALSE(QFile::exists(file));
}

TEST(FaceCacheFiles, TurningFollowsTheRotationCodeForEveryMethod) {
    const QString picture = QStringLiteral("/p/turned.jpg");
    struct TCase {
        const char* Name;
        int Rotation;
        TRect Rect;
        QSize ImageSize;
    };
    // Right and bottom are position plus size. Code 2 turns the 100 x 80 face at (10, 20) by half
    // a circle: 640 - 10 - 100 = 530 and 480 - 20 - 80 = 380, with the picture size unchanged.
    // Code 10 is binary 1010, whose two lowest bits are again 2.
    const TCase cases[] = {{"code 1 once right", 1, {380, 10, 460, 110}, {480, 640}},
                           {"code 2 twice right", 2, {530, 380, 630, 460}, {640, 480}},
                           {"code 3 once left", 3, {20, 530, 100, 630}, {480, 640}},
                           {"code 0 unchanged", 0, {10, 20, 110, 100}, {640, 480}},
                           {"code 10 counts its low bits", 10, {530, 380, 630, 460}, {640, 480}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The files are written anew for each case, or the turns would add up. Both methods get
        // one because a single call has to turn all cached results of the picture, not just those
        // of the current method.
        for (const QString& method : {FrontalFace, QStringLiteral("haarcascade_profileface.xml")}) {
            TFaceDetectionResult result;
            result.AddFace(10, 20, 100, 80, 640, 480, 0);
            ASSERT_TRUE(SaveFaceDetectionResult(result, GetCacheFileName(method, picture)));
        }
        RotateCacheData(picture, c.Rotation);
        for (const QString& method : {FrontalFace, QStringLiteral("haarcascade_profileface.xml")}) {
            TFaceDetectionResult read;
            ASSERT_TRUE(LoadFaceDetectionResult(read, GetCacheFileName(method, picture)));
            ASSERT_EQ(read.GetCount(), 1);
            EXPECT_EQ(read[0].GetRect(), c.Rect);
            EXPECT_EQ(read[0].GetImageSize(), c.ImageSize);
        }
    }
}

// --- merging ---

TEST(FaceMerge, AnAreaJoinsTheFaceItCoversMoreThan80PercentOf) {
    struct TCase {
        const char* Name;
        int AreaWidth; // the face is 100 x 100 at (0, 0); the area starts at its left
        int Faces;
    };
    // An area 85 wide covers 8500 of the face's 10000 pixels, which is above the limit, so the two
    // become one. At 75 it covers 7500 and becomes a face of its own.
    const TCase cases[] = {{"85%", 85, 1}, {"75%", 75, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFaceDetectionResult result;
        result.AddFace(0, 0, 100, 100, 1000, 1000, 0);
        TPersonAreaCollection areas;
        auto area = std::make_unique<TPersonArea>();
        area->Width = c.AreaWidth;
        area->Height = 100;
        // The same picture size as the face's, so the coordinates can be compared without scaling.
        area->FullWidth = 1000;
        area->FullHeight = 1000;
        area->PersonID = 7;
        areas.Add(std::move(area));
        MergeFacesWithPersonAreas(result, areas);
        // The areas are moved out of the collection into the faces, so the caller must not expect
        // to find them there afterwards.
        EXPECT_EQ(areas.Count(), 0);
        ASSERT_EQ(result.GetCount(), c.Faces);
        if (c.Faces == 1) {
            ASSERT_TRUE(Area(result[0]));
            EXPECT_EQ(Area(result[0])->PersonID, 7);
            // The joined face keeps the detected rectangle; only the person comes from the area.
            EXPECT_EQ(result[0].Width, 100);
        } else {
            EXPECT_FALSE(Area(result[0]));
            ASSERT_TRUE(Area(result[1]));
            EXPECT_EQ(result[1].Width, c.AreaWidth);
        }
    }
}

TEST(FaceMerge, OfTwoFacesInTheSameAreaTheOneWithAPersonStays) {
    struct TCase {
        const char* Name;
        bool SecondHasArea;
        int Left; // X of the face that stays
    };
    // Face 1 covers more than 80% of face 0.
    const TCase cases[] = {{"face 1 with a person drops face 0", true, 5},
                           {"otherwise face 1 goes", false, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFaceDetectionResult result;
        result.AddFace(0, 0, 100, 100, 1000, 1000, 0);
        // Moved by 5, it shares 95 x 100 pixels with face 0, which is 95%.
        TFaceDetectionResultItem& second = result.AddFace(5, 0, 100, 100, 1000, 1000, 0);
        // A face with a person must not lose to one without, or the link to the person would
        // vanish from the result.
        if (c.SecondHasArea)
            second.SetData(std::make_unique<TPersonArea>());
        // No stored areas, so this run only compares the faces with one another.
        TPersonAreaCollection none;
        MergeFacesWithPersonAreas(result, none);
        ASSERT_EQ(result.GetCount(), 1);
        EXPECT_EQ(result[0].X, c.Left);
    }
}

// --- the service ---

class FaceDetectionService : public TRepositoryTest {
protected:
    void SetUp() override {
        // The person cache lives longer than one test while the collection does not, so it is
        // cleared before the new collection is made and again before the old one goes.
        ClearPersonCache();
        TRepositoryTest::SetUp();
        // Fixes the method, because the tests below look for their cache files under FrontalFace.
        AppSettings().WriteString(QStringLiteral("Face"), QStringLiteral("DetectionMethod"), FrontalFace);
    }
    void TearDown() override {
        ClearPersonCache();
        TRepositoryTest::TearDown();
    }

    QString PicturePath(const QString& name) const { return FFolder.filePath(name); }
};

TEST_F(FaceDetectionService, OnlyTheLastRequestOfACallerWaitsAndEachCallerIsAnswered) {
    // With false the manager starts no worker, so requests stay in the queue until the test takes
    // them and the counts can be checked.
    TFaceDetectionDataManager manager(false);
    TFaceReceiver viewer, preview;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
        std::unique_ptr<TGraphic> graphic = Graphic(Plain(64, 64));
        manager.RequestFaceDetection(&viewer, FContext, *Item(PicturePath(QString::fromUtf8(name))), graphic);
        // The manager has taken over the picture and left the caller's pointer empty, even if the
        // request is replaced a moment later.
        EXPECT_FALSE(graphic);
    }
    std::unique_ptr<TGraphic> none;
    // A request without a picture is ignored and does not push out the waiting one, which is why
    // 3.jpg and not 4.jpg is answered below.
    manager.RequestFaceDetection(&viewer, FContext, *Item(PicturePath(QStringLiteral("4.jpg"))), none);
    EXPECT_EQ(manager.WaitingCount(), 1);
    std::unique_ptr<TGraphic> graphic = Graphic(Plain(64, 64));
    // A second caller has its own place in the queue, so its request does not replace the
    // viewer's.
    manager.RequestFaceDetection(&preview, FContext, *Item(PicturePath(QStringLiteral("p.jpg"))), graphic);
    EXPECT_EQ(manager.WaitingCount(), 2);

    TFaceDetectionResult result;
    // TakeRequest returns null when the queue is empty, which ends the loop. The request belongs
    // to the test and is destroyed after each pass.
    while (std::unique_ptr<TFaceDetectionData> request = manager.TakeRequest())
        ProcessFaceDetectionRequest(*request, result);
    EXPECT_EQ(viewer.FileNames, QStringList{PicturePath(QStringLiteral("3.jpg"))});
    EXPECT_EQ(preview.FileNames, QStringList{PicturePath(QStringLiteral("p.jpg"))});
}

TEST_F(FaceDetectionService, TheWorkerAnswersOnTheGuiThreadAndAClosedCallerGetsNothing) {
    // With true the manager runs its worker thread, so from the first request on, work goes on
    // beside the test.
    TFaceDetectionDataManager manager(true);
    TFaceReceiver viewer;
    auto closed = std::make_unique<TFaceReceiver>();
    std::unique_ptr<TGraphic> first = Graphic(Plain(64, 64));
    manager.RequestFaceDetection(closed.get(), FContext, *Item(PicturePath(QStringLiteral("c.jpg"))), first);
    // The caller goes away right after asking, whether its request is still waiting or already
    // being worked on. The manager must cope with both.
    closed.reset();
    std::unique_ptr<TGraphic> second = Graphic(Plain(64, 64));
    manager.RequestFaceDetection(&viewer, FContext, *Item(PicturePath(QStringLiteral("v.jpg"))), second);
    // Waits at most 400 times 10 ms, about four seconds. The answer is delivered on this thread,
    // so it arrives only while the loop processes messages; sleeping alone would never bring it.
    for (int i = 0; i < 400 && (viewer.FileNames.isEmpty() || manager.WaitingCount() > 0); ++i) {
        ProcessMessagesAndSync();
        QThread::msleep(10);
    }
    EXPECT_EQ(viewer.FileNames, QStringList{PicturePath(QStringLiteral("v.jpg"))});
    EXPECT_EQ(manager.WaitingCount(), 0);
}

TEST_F(FaceDetectionService, StoredAreasAreDeliveredWhereNoFaceIsFound) {
    const QString path = PicturePath(QStringLiteral("plain.jpg"));
    // The areas refer to the image by its ID, so its row has to exist before they are added.
    const qint32 imageId = InsertImage(FFile, path, FolderPathCRC(path, true));
    const std::shared_ptr<IPeopleRepository> people = FContext->PeopleRepository();
    TPerson anna;
    anna.Name = QStringLiteral("Anna");
    ASSERT_GT(people->CreatePerson(anna), 0);
    // The areas cover 10 to 110 and 300 to 400 across. They do not overlap, so merging cannot join
    // them and two faces must come out.
    for (int x : {10, 300}) {
        TPersonArea area;
        area.X = x;
        area.Y = 20;
        area.Width = 100;
        area.Height = 100;
        area.FullWidth = 640;
        area.FullHeight = 480;
        area.ImageID = imageId;
        area.PersonID = anna.ID;
        ASSERT_TRUE(people->AddPersonToPhoto(nullptr, area));
    }

    TFaceReceiver viewer;
    // Filled by hand and processed directly, so the answer is there when the call returns. The
    // three caller fields all have to name the same receiver.
    TFaceDetectionData request;
    request.Context = FContext;
    request.Graphic = Graphic(Plain(640, 480));
    request.Item = Item(path, imageId);
    request.Caller = &viewer;
    request.CallerObject = &viewer;
    request.CallerGuard = &viewer;
    TFaceDetectionResult result;
    ProcessFaceDetectionRequest(request, result);
    ASSERT_EQ(viewer.Results.size(), 1u);
    const TFaceDetectionResult& faces = *viewer.Results[0];
    ASSERT_EQ(faces.GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Area(faces[i]));
        EXPECT_EQ(Area(faces[i])->PersonID, anna.ID);
    }
    TFaceDetectionResult cached;
    ASSERT_TRUE(LoadFaceDetectionResult(cached, GetCacheFileName(FrontalFace, path)));
    // The cache holds only what the detector found. The people come from the database on each
    // request, so changing them does not make the cache file outdated.
    EXPECT_EQ(cached.GetCount(), 0);

    // The stored areas turn with the picture.
    ASSERT_TRUE(RotateDBData(FContext, imageId, 1));
    // Read again from the database after the turn. One quarter turn swaps the sides of the 640 x
    // 480 picture, so the full width is now 480.
    const std::unique_ptr<TPersonAreaCollection> turned = people->GetAreasOnImage(imageId);
    ASSERT_EQ(turned->Count(), 2);
    EXPECT_EQ(turned->Items(0).FullWidth, 480);
}

TEST_F(FaceDetectionService, ALargePictureIsDetectedReducedAndTurned) {
    // The portrait scaled to 1500 high on a 2000 x 1500 canvas, turned a quarter left as a camera
    // held upright would store it; the item's rotation code 1 turns it back.
    QImage canvas = Plain(2000, 1500);
    {
        QPainter painter(&canvas);
        // The square portrait fills the height and leaves 250 pixels free on each side.
        painter.drawImage(QRect(250, 0, 1500, 1500), LoadAstronaut());
    }
    // The canvas is now 1500 x 2000, as the file would hold it. The request has to turn it upright
    // before detecting, as a lying face would not be found where the test expects it.
    Rotate270(canvas);
    const QString path = PicturePath(QStringLiteral("large.jpg"));
    TFaceReceiver viewer;
    TFaceDetectionData request;
    request.Graphic = Graphic(canvas);
    // The ID is 0 and the request has no context, so there are no stored areas and the faces come
    // from the detector alone.
    request.Item = Item(path, 0, 1);
    request.Caller = &viewer;
    request.CallerObject = &viewer;
    request.CallerGuard = &viewer;
    TFaceDetectionResult result;
    ProcessFaceDetectionRequest(request, result);
    ASSERT_EQ(viewer.Results.size(), 1u);
    const TFaceDetectionResult& faces = *viewer.Results[0];
    // The reduced, upscaled copy gives the detector a second, false face too: what binds is the size
    // the faces carry and the portrait's face at about (172, 62), 104 px, scaled by 474 / 512 and moved
    // by the margin.
    ASSERT_GE(faces.GetCount(), 1);
    int portraitFaces = 0;
    for (int i = 0; i < faces.GetCount(); ++i) {
        // Faces are measured in the reduced upright picture, not in the original. Whoever draws
        // them has to scale them by the size they carry.
        EXPECT_EQ(faces[i].GetImageSize(), QSize(632, 474));
        // The margin of 250 shrinks to 250 x 474 / 1500 = 79. The face's corner moves to 172 x 474
        // / 512 = 159 and 62 x 474 / 512 = 57. Eight pixels of play allow for the detector's
        // rounding.
        if (std::abs(faces[i].X - (79 + 159)) <= 8 && std::abs(faces[i].Y - 57) <= 8)
            ++portraitFaces;
    }
    EXPECT_EQ(portraitFaces, 1);

    // A second request reads the cache: the same faces without detecting.
    TFaceDetectionResult cached;
    ASSERT_TRUE(LoadFaceDetectionResult(cached, GetCacheFileName(FrontalFace, path)));
    ASSERT_EQ(cached.GetCount(), faces.GetCount());
    EXPECT_TRUE(cached[0].EqualsTo(faces[0]));
}

TEST(FaceDetectionInput, PicturesThatCanBeDetected) {
    // The smallest square that is accepted. The next picture shows that a side of 20 is too short
    // even when the other one is longer.
    const std::unique_ptr<TGraphic> normal = Graphic(Plain(21, 21));
    const std::unique_ptr<TGraphic> tiny = Graphic(Plain(20, 40));
    const std::unique_ptr<TGraphic> empty = std::make_unique<TBitmap>();
    EXPECT_TRUE(CanDetectFacesOnImage(QStringLiteral("/p/a.jpg"), normal.get()));
    EXPECT_FALSE(CanDetectFacesOnImage(QStringLiteral("/p/a.jpg"), tiny.get()));
    EXPECT_FALSE(CanDetectFacesOnImage(QStringLiteral("/p/a.jpg"), empty.get()));
    EXPECT_FALSE(CanDetectFacesOnImage(QStringLiteral("/p/a.jpg"), nullptr));
    // The picture is the same one that was accepted above, so here the path alone decides: files
    // on a connected device are left out.
    EXPECT_FALSE(CanDetectFacesOnImage(QStringLiteral("Devices\\Cam\\a.jpg"), normal.get()));

    struct TCase {
        const char* Name;
        QSize Size;
        QSize Reduced;
    };
    // Both sides shrink by the root of limit / pixels. For 2000 x 1500 that is the root of 0.1,
    // about 0.316, giving 632 x 474. A picture of exactly 300000 pixels is left alone. For 1000 x
    // 4000 the sides are 273.9 and 1095.4, rounded to 274 x 1095, which is 300030 pixels, so
    // rounding can pass the limit slightly.
    const TCase cases[] = {{"2000 x 1500", {2000, 1500}, {632, 474}},
                           {"at the limit", {600, 500}, {600, 500}},
                           {"tall", {1000, 4000}, {274, 1095}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage bitmap = Plain(c.Size.width(), c.Size.height());
        ReduceForFaceDetection(bitmap, 300000);
        EXPECT_EQ(bitmap.size(), c.Reduced);
    }
    EXPECT_EQ(FaceDetectionPixelLimit(), 300000);
    AppSettings().WriteInteger(QStringLiteral("Options"), QStringLiteral("FaceDetectionSize"), 0);
    // A setting of 0 still gives a limit of 100000 pixels; a limit of zero would leave no picture
    // to search.
    EXPECT_EQ(FaceDetectionPixelLimit(), 100000);
    // The setting stays for the rest of the run, and a test that expects pictures reduced to 632 x
    // 474 needs the limit of 300000.
    AppSettings().WriteInteger(QStringLiteral("Options"), QStringLiteral("FaceDetectionSize"), 3);
}
