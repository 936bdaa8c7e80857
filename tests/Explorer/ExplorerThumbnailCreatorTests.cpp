/*
 * Checks the thread that makes the preview of one selected item: from a stored thumbnail, a
 * picture file, a path provider, a video or the desktop's icon. A recording window receives the
 * results, and a test explorer manager decides whether that window still counts as an explorer.
 * Run sends one request and waits until the thread object is destroyed; then the tests measure
 * colours and positions in the received image. Pictures are plain or two-coloured, so that their
 * edges can be found again after scaling, framing and turning.
 */
#include "../Forms/FormsTestSupport.h"
#include "PlacesTestSupport.h"
#include "UnitExplorerThumbnailCreatorThread.h"
#include "VideoTestSupport.h"
#include "WaitSupport.h"
#include "uDBFiles.h"
#include "uExplorerManager.h"
#include "uFileAssociations.h"
#include "uThreadForm.h"
#include "uVideoThumbnails.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Stands for the explorer window: keeps what the thread hands over and the order of the calls.
class TPreviewWindow : public TThreadForm, public IExplorerPreviewReceiver {
public:
    QString GetFormID() const override { return QStringLiteral("PreviewWindow"); }

    QStringList Calls;
    QImage Preview;
    QImage Icon;
    std::unique_ptr<TExplorerFileInfo> Info;
    TExifInfoLines Lines;
    QImage Histogram;
    // One entry for each call that arrives, so that a test can compare them all with the GUID of
    // its request.
    QList<TGUID> Requests;

    void ShowPreviewUnreadable(const TGUID& requestGUID) override {
        Calls << QStringLiteral("ShowPreviewUnreadable");
        Requests << requestGUID;
    }
    void SetPreviewImage(const QImage& bitmap, const TGUID& requestGUID) override {
        Calls << QStringLiteral("SetPreviewImage");
        // A deep copy, so the kept picture shares no pixels with the one handed over.
        Preview = bitmap.copy();
        Requests << requestGUID;
    }
    void ShowPreviewInfo(const TExplorerFileInfo& item, const TExifInfoLines& exifLines,
                         const TGUID& requestGUID, const QImage& histogram) override {
        Calls << QStringLiteral("ShowPreviewInfo");
        // The item comes as a reference, so the window keeps a copy of its own to be read after
        // the thread has ended.
        Info = item.CopyInfo();
        Lines = exifLines;
        Requests << requestGUID;
        Histogram = histogram;
    }
    void ShowPreviewIcon(const QImage& icon, const TGUID& requestGUID) override {
        Calls << QStringLiteral("ShowPreviewIcon");
        Icon = icon;
        Requests << requestGUID;
    }
    void ClearHistogram(const TGUID& requestGUID) override {
        Calls << QStringLiteral("ClearHistogram");
        Requests << requestGUID;
    }
};

// The explorer manager counts the window as an explorer while `Explorer` holds.
class TTestExplorers : public IExplorerManager {
public:
    std::shared_ptr<IExplorerForm> NewExplorer(bool) override { return nullptr; }
    // Both must hold: the switch is on and the form asked about is the one window of the test. A
    // null Window matches no real form.
    bool IsExplorer(const QObject* form) override { return Explorer && form == Window; }

    const QObject* Window = nullptr;
    bool Explorer = true;
};

// Places "PreviewTest\..." whose preview is a 20 x 10 opaque picture.
class TPreviewTestProvider : public Zarvik::TPathProvider {
public:
    // Tests build their paths from this prefix; a path without it is left to other providers.
    static inline const QString Prefix = QStringLiteral("PreviewTest\\");
    bool Supports(const QString& path) override { return path.startsWith(Prefix); }
    std::unique_ptr<Zarvik::TPathItem> CreateFromPath(const QString& path) override {
        return Supports(path) ? std::make_unique<Zarvik::TPathItem>(path, 0, 0) : nullptr;
    }
    bool SupportsItem(Zarvik::TPathItem* item) override { return item && Supports(item->GetPath()); }
    bool ExtractPreview(Zarvik::TPathItem*, int width, int height, QImage& bitmap) override {
        // Never larger than asked for, so 20 x 10 is given only when the request allows it. The
        // fill has full alpha, so partly transparent pixels in the result can come only from the
        // thread's own work.
        bitmap = QImage(std::min(width, 20), std::min(height, 10), QImage::Format_ARGB32);
        bitmap.fill(QColor(250, 10, 10));
        return true;
    }
};

const QColor Red(240, 20, 20);
const QColor Blue(20, 20, 240);

// JPEG and scaling shift colours a little, so each channel may differ by up to 12. Red and Blue
// differ by 220 in two channels and cannot be confused.
bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
           std::abs(a.blue() - b.blue()) <= 12;
}

// The opaque pixels of the colour.
QRect ColourBounds(const QImage& image, QColor colour) {
    // Begins empty and grows by one pixel at a time, so the result is the smallest rectangle
    // around the matches, and an empty one if there are none. Asking for full alpha keeps the soft
    // shadow out of the measure.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255 && Near(pixel, colour))
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

int PartlyTransparentPixels(const QImage& image) {
    // Fully clear and fully opaque pixels are left out. What remains is the shadow, so 0 means
    // that none was drawn.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 && qAlpha(image.pixel(x, y)) < 255;
    return count;
}

// Red on the left half, blue on the right; sides in whole JPEG blocks so that the halves stay clean.
QImage HalvesPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_BGR888);
    picture.fill(Red);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            picture.setPixelColor(x, y, Blue);
    return picture;
}

QByteArray JpegBytes(const QImage& picture) {
    TJPEGImage jpeg;
    // EXPECT and not ASSERT, since an ASSERT can be used only in functions that return nothing.
    EXPECT_TRUE(jpeg.Assign(TBitmap(picture)));
    return jpeg.Bytes();
}

// The rectangle after the square picture of side `side` is turned by the rotation code.
QRect Turned(const QRect& r, int side, int rotation) {
    // right() and bottom() name the last pixel inside, hence the - 1. Example with side 204 and
    // the rectangle at (69, 85) of 64 x 32, whose right is 132 and bottom 116: code 1 gives (87,
    // 69) of 32 x 64, code 2 gives (71, 87) of 64 x 32, code 3 gives (85, 71) of 32 x 64.
    switch (rotation) {
    case 1:
        return QRect(side - r.bottom() - 1, r.left(), r.height(), r.width());
    case 2:
        return QRect(side - r.right() - 1, side - r.bottom() - 1, r.width(), r.height());
    case 3:
        return QRect(r.top(), side - r.right() - 1, r.height(), r.width());
    default:
        return r;
    }
}

// The preview size asked for. The picture itself may reach this side; the image received is S + 4
// square, which leaves room for the shadow.
constexpr int S = 200;

class ExplorerThumbnailCreator : public TPlacesTest {
protected:
    void SetUp() override {
        TPlacesTest::SetUp();
        ASSERT_TRUE(FFolder.isValid());
        FSavedAssociations = FileAssociations();
        SetFileAssociations(TFileAssociations::SharedInstance());
        FWindow = MakeForm<TPreviewWindow>();
        // The manager must know the new window before it is installed, or the thread would find
        // that the window is no explorer and hand over no picture.
        FExplorers->Window = FWindow.get();
        SetExplorerManager(FExplorers);
        // A static initialiser runs once in the process, so the provider and the picture formats
        // are not registered again for each test.
        static const bool registered = [] {
            Zarvik::PathProviderManager().RegisterProvider(std::make_unique<TPreviewTestProvider>());
            RegisterBasicPictureFormats();
            return true;
        }();
        (void)registered;
    }
    void TearDown() override {
        // Uninstalled before the window is destroyed, because the manager keeps a bare pointer to
        // it.
        SetExplorerManager(nullptr);
        FWindow.reset();
        SetFileAssociations(FSavedAssociations);
        TPlacesTest::TearDown();
    }

    QString Path(const QString& name) const { return FFolder.filePath(name); }

    // An ID of 0 means that the item has no record in the collection.
    std::unique_ptr<TExplorerFileInfo> Item(const QString& fileName, int fileType, qint32 id = 0) {
        TExplorerFileInfoFields fields;
        fields.FileName = fileName;
        fields.FileType = fileType;
        fields.ItemGUID = GetGUID();
        fields.ID = id;
        return NewExplorerFileInfo(fields);
    }

    // A record of a missing file with the picture as its stored thumbnail.
    std::unique_ptr<TExplorerFileInfo> StoredItem(const QImage& thumbnail, int rotation) {
        // The number makes each path new, so several records can be stored in one test. No file is
        // written there, so the picture can come only from the stored thumbnail.
        const QString path = Path(QStringLiteral("stored%1.jpg").arg(++FRecords));
        const qint32 id = InsertImage(
            FFile, path, FolderPathCRC(path, true),
            {{QStringLiteral("Thum"), JpegBytes(thumbnail)}, {QStringLiteral("Rotated"), rotation}});
        return Item(path, EXPLORER_ITEM_IMAGE, id);
    }

    // Runs one request to its end, serving the GUI thread meanwhile.
    void Run(std::unique_ptr<TExplorerFileInfo> item, bool makePicture = true) {
        // The GUID is the same for all requests of a test, and the window serves both as owner,
        // whose life bounds the thread, and as receiver of the results.
        TPreviewRequest request;
        request.Context = FContext;
        request.Item = std::move(item);
        request.RequestGUID = FRequest;
        request.Owner = FWindow.get();
        request.Receiver = FWindow.get();
        request.MakePicture = makePicture;
        request.PreviewSize = S;
        bool ended = false;
        TExplorerThumbnailCreator* thread = TExplorerThumbnailCreator::Start(std::move(request));
        // destroyed comes from the QObject destructor, so the wait ends only when the thread
        // object itself has been deleted.
        QObject::connect(thread, &QObject::destroyed, [&ended] { ended = true; });
        ASSERT_TRUE(ProcessEventsUntil([&] { return ended; }));
    }

    QTemporaryDir FFolder;
    std::shared_ptr<IFileAssociations> FSavedAssociations;
    std::shared_ptr<TTestExplorers> FExplorers = std::make_shared<TTestExplorers>();
    TFormPtr<TPreviewWindow> FWindow;
    TGUID FRequest = GetGUID();
};

TEST_F(ExplorerThumbnailCreator, AStoredThumbnailIsUsedUpToSAndShrunkBeyond) {
    struct TCase {
        const char* Name;
        QSize Thumbnail;
        QSize Shown;
    };
    // The larger one is scaled by 200 / 320, so 320 x 160 becomes 200 x 100 and keeps its
    // proportions. The middle case stands on the limit and must stay as it is.
    const TCase cases[] = {
        {"smaller", {64, 32}, {64, 32}},
        {"exactly S", {S, 96}, {S, 96}},
        {"larger", {320, 160}, {S, 100}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The window serves all three cases, so its record has to be emptied or the calls would
        // add up.
        FWindow->Calls.clear();
        QImage thumbnail(c.Thumbnail, QImage::Format_BGR888);
        thumbnail.fill(Red);
        Run(StoredItem(thumbnail, 0));

        // The histogram of the picture shown comes with the info: only red, no green or blue.
        EXPECT_EQ(FWindow->Calls, (QStringList{"ShowPreviewInfo", "SetPreviewImage"}));
        ASSERT_FALSE(FWindow->Histogram.isNull());
        // The bars stand on the bottom row: red near level 240, green and blue near 20.
        const QImage histogram = FWindow->Histogram.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(histogram.width(), 256);
        const int bottom = histogram.height() - 1;
        // Level 128 lies far from both 20 and 240, so no bar stands there and the pixel shows the
        // bare background.
        const QColor background = histogram.pixelColor(128, bottom);
        QList<int> redLevels;
        QList<int> greenLevels;
        for (int level = 0; level < 256; ++level) {
            const QColor bar = histogram.pixelColor(level, bottom);
            if (bar == background)
                continue;
            // A bar is recognised by a full channel of its colour. Bars that overlap may have
            // several full channels, so a level can enter both lists.
            if (bar.red() == 255)
                redLevels << level;
            if (bar.green() == 255)
                greenLevels << level;
        }
        ASSERT_FALSE(redLevels.isEmpty()) << "no red bar";
        ASSERT_FALSE(greenLevels.isEmpty()) << "no green bar";
        // The limits 200 and 60 leave room for the drift of JPEG around 240 and 20, yet still keep
        // the two groups apart.
        EXPECT_GE(redLevels.front(), 200);
        EXPECT_LE(greenLevels.back(), 60);
        ASSERT_EQ(FWindow->Preview.size(), QSize(S + 4, S + 4));
        EXPECT_EQ(FWindow->Preview.format(), QImage::Format_ARGB32);
        const QRect shown = ColourBounds(FWindow->Preview, Red);
        EXPECT_EQ(shown.size(), c.Shown);
        // Centred: the shadowed picture (4 larger, the picture at 1, 1) lies in the middle.
        EXPECT_EQ(shown.topLeft(), QPoint((S + 4) / 2 - (c.Shown.width() + 4) / 2 + 1,
                                          (S + 4) / 2 - (c.Shown.height() + 4) / 2 + 1));
        EXPECT_GT(PartlyTransparentPixels(FWindow->Preview), 0) << "the shadow";
        for (const TGUID& request : FWindow->Requests)
            EXPECT_EQ(request, FRequest);
        FWindow->Requests.clear();
    }
}

TEST_F(ExplorerThumbnailCreator, TheRotationCodeTurnsThePreview) {
    const QImage thumbnail = HalvesPicture(64, 32);
    // Measured in the first pass with code 0 and then used as the reference for the other three,
    // so the loop has to begin at 0.
    QRect upright;
    for (int rotation = 0; rotation <= 3; ++rotation) {
        SCOPED_TRACE(rotation);
        Run(StoredItem(thumbnail, rotation));
        const QRect red = ColourBounds(FWindow->Preview, Red);
        const QRect blue = ColourBounds(FWindow->Preview, Blue);
        ASSERT_FALSE(red.isEmpty());
        ASSERT_FALSE(blue.isEmpty());
        if (rotation == 0) {
            upright = red | blue;
            EXPECT_EQ(upright.size(), QSize(64, 32));
            EXPECT_LT(red.center().x(), blue.center().x());
            continue;
        }
        // The whole square of S + 4 is turned, frame and shadow included. The picture lies one
        // pixel off the middle of its frame, so its place shifts with the turn, and Turned works
        // that out exactly.
        EXPECT_EQ(red | blue, Turned(upright, S + 4, rotation));
        // Turned clockwise: red (the left half) goes on top, then right, then below.
        switch (rotation) {
        // The united rectangle would look the same after a turn in the wrong direction but for a
        // pixel or two, so the order of the colours is checked as well.
        case 1:
            EXPECT_LT(red.center().y(), blue.center().y());
            break;
        case 2:
            EXPECT_GT(red.center().x(), blue.center().x());
            break;
        default:
            EXPECT_GT(red.center().y(), blue.center().y());
            break;
        }
    }
}

TEST_F(ExplorerThumbnailCreator, AFileWithoutRecordIsLoadedAtMostAtSAndNotEnlarged) {
    struct TCase {
        const char* Name;
        QSize File;
        QSize Shown;
    };
    const TCase cases[] = {
        {"smaller", {64, 32}, {64, 32}},
        {"larger", {320, 160}, {S, 100}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Path(QStringLiteral("%1.png").arg(c.Name));
        // Saved as PNG, which keeps the colour exactly, so only the scaling can alter it.
        QImage picture(c.File, QImage::Format_RGB888);
        picture.fill(Blue);
        ASSERT_TRUE(picture.save(file));
        Run(Item(file, EXPLORER_ITEM_IMAGE));

        ASSERT_EQ(FWindow->Preview.size(), QSize(S + 4, S + 4));
        EXPECT_EQ(ColourBounds(FWindow->Preview, Blue).size(), c.Shown);
        ASSERT_NE(FWindow->Info, nullptr);
        // The info gives the size of the file, not of the preview: the larger case reports 320 x
        // 160 although 200 x 100 is shown.
        EXPECT_EQ(FWindow->Info->Width, c.File.width());
        EXPECT_EQ(FWindow->Info->Height, c.File.height());
        // No EXIF builder is installed yet: no lines.
        EXPECT_TRUE(FWindow->Lines.isEmpty());
    }
}

TEST_F(ExplorerThumbnailCreator, AMissingFileGivesNoPictureButSaysSoAndClearsTheHistogram) {
    // There is neither a record nor a file to read. The histogram of the item shown before must go
    // too, or it would stand beside a picture it does not belong to.
    Run(Item(Path(QStringLiteral("gone.jpg")), EXPLORER_ITEM_IMAGE));
    EXPECT_EQ(FWindow->Calls, (QStringList{"ShowPreviewUnreadable", "ClearHistogram"}));
}

TEST_F(ExplorerThumbnailCreator, APersonsPictureHasAShadowADevicesNot) {
    struct TCase {
        const char* Name;
        int FileType;
        bool Shadow;
    };
    // All four get the same 20 x 10 picture from the test provider, so the file type alone makes
    // the difference.
    const TCase cases[] = {
        {"person", EXPLORER_ITEM_PERSON, true},
        {"group", EXPLORER_ITEM_GROUP, true},
        {"device image", EXPLORER_ITEM_DEVICE_IMAGE, true},
        {"device", EXPLORER_ITEM_DEVICE, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FWindow->Calls.clear();
        Run(Item(TPreviewTestProvider::Prefix + c.Name, c.FileType));
        EXPECT_EQ(FWindow->Calls, (QStringList{"SetPreviewImage", "ClearHistogram"}));
        ASSERT_EQ(FWindow->Preview.size(), QSize(S + 4, S + 4));
        const QRect shown = ColourBounds(FWindow->Preview, QColor(250, 10, 10));
        EXPECT_EQ(shown.size(), QSize(20, 10));
        EXPECT_EQ(PartlyTransparentPixels(FWindow->Preview) > 0, c.Shadow);
        // Centred: with a shadow the picture sits at (1, 1) of a frame 4 larger.
        const QPoint corner = c.Shadow ? QPoint((S + 4) / 2 - 12 + 1, (S + 4) / 2 - 7 + 1)
                                       : QPoint((S + 4) / 2 - 10, (S + 4) / 2 - 5);
        EXPECT_EQ(shown.topLeft(), corner);
    }
}

TEST_F(ExplorerThumbnailCreator, AVideoGivesTheFramedThumbnail) {
    const QString video = Path(QStringLiteral("clip.mp4"));
    MakeTestVideo(video, QStringLiteral("160x90"), QStringLiteral("0x20C040"));
    Run(Item(video, EXPLORER_ITEM_FILE));

    // Unlike the other pictures a video brings neither info nor a call about the histogram.
    EXPECT_EQ(FWindow->Calls, QStringList{"SetPreviewImage"});
    QImage expected;
    // The expected size comes from the same extraction with the same limit, as the frame around
    // the picture decides it. The colour is then tested in the middle, away from the frame.
    ASSERT_TRUE(ExtractVideoThumbnail(video, S, expected));
    EXPECT_EQ(FWindow->Preview.size(), expected.size());
    EXPECT_TRUE(Near(FWindow->Preview.pixelColor(FWindow->Preview.width() / 2, FWindow->Preview.height() / 2),
                     QColor(0x20, 0xC0, 0x40)));
}

TEST_F(ExplorerThumbnailCreator, IconOnlyHandsOverTheDesktopsIcon) {
    const QString file = Path(QStringLiteral("notes.txt"));
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("text");
    // Closed before the run, so that the text is written out and the file is complete when the
    // thread looks at it.
    text.close();
    // Without makePicture the thread hands over the icon only, with no preview and no info.
    Run(Item(file, EXPLORER_ITEM_FILE), false);
    EXPECT_EQ(FWindow->Calls, QStringList{"ShowPreviewIcon"});
    EXPECT_EQ(FWindow->Icon.size(), QSize(PreviewIconSize, PreviewIconSize));
}

TEST_F(ExplorerThumbnailCreator, AWindowNoLongerAnExplorerReceivesNothing) {
    QImage thumbnail(64, 32, QImage::Format_BGR888);
    thumbnail.fill(Red);
    struct TCase {
        const char* Name;
        bool Manager;
    };
    for (const TCase& c : {TCase{"not an explorer", true}, TCase{"no manager", false}}) {
        SCOPED_TRACE(c.Name);
        FWindow->Calls.clear();
        // Off in both cases; the second also takes the manager away, and a missing manager must
        // count as "not an explorer".
        FExplorers->Explorer = false;
        SetExplorerManager(c.Manager ? FExplorers : nullptr);
        // Three kinds of request in turn: a stored picture, a provider's picture and an icon only.
        // Each would have given its result to a window that is an explorer.
        Run(StoredItem(thumbnail, 0));
        Run(Item(TPreviewTestProvider::Prefix + "person", EXPLORER_ITEM_PERSON));
        Run(Item(Path(QStringLiteral("a.txt")), EXPLORER_ITEM_FILE), false);
        // Only the plain calls reach it: the person's clearing of the histogram it did not make.
        EXPECT_EQ(FWindow->Calls, (QStringList{"ClearHistogram"}));
        // The window is new in this test and was never given a picture, so anything found here
        // would have come from these runs.
        EXPECT_TRUE(FWindow->Preview.isNull());
        EXPECT_EQ(FWindow->Info, nullptr);
    }
}

TEST_F(ExplorerThumbnailCreator, AClosedWindowStopsTheThread) {
    QImage thumbnail(64, 32, QImage::Format_BGR888);
    thumbnail.fill(Red);
    // Built by hand and not through Run, because the window has to be closed between the start and
    // the wait.
    TPreviewRequest request;
    request.Context = FContext;
    request.Item = StoredItem(thumbnail, 0);
    request.RequestGUID = FRequest;
    request.Owner = FWindow.get();
    request.Receiver = FWindow.get();
    request.PreviewSize = S;
    bool ended = false;
    TExplorerThumbnailCreator* thread = TExplorerThumbnailCreator::Start(std::move(request));
    QObject::connect(thread, &QObject::destroyed, [&ended] { ended = true; });
    FWindow.reset(); // before any call of the thread could run
    // The window and its record are gone, so the only thing left to check is that the thread comes
    // to its end without it.
    EXPECT_TRUE(ProcessEventsUntil([&] { return ended; }));
}

TEST(ExplorerThumbnailCreatorRequest, ARequestWithoutWindowOrReceiverIsRefused) {
    TPreviewRequest request;
    // The item is present, so its absence cannot be the cause of the exception; owner and receiver
    // are left unset.
    request.Item = std::make_unique<TExplorerFileInfo>();
    EXPECT_THROW(TExplorerThumbnailCreator thread(std::move(request)), Exception);
}

} // namespace
