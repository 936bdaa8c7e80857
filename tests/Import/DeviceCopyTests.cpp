/*
 * Drives the device layer end to end against a temporary folder that libgphoto2's directory driver
 * presents as a camera. The fixture writes three files, offers the folder as the one camera port
 * and installs the layer; teardown undoes this, because the port source, manager factory, streams
 * and file associations outlive a test. The fixture's tests look items up by name, then copy them,
 * cancel a copy, take previews or load a picture by its device path. The thumbnail cropping test
 * needs no device and works on an image built in memory.
 */
#include "ImportTestSupport.h"
#include "uDeviceManager.h"
#include "uDevicePaths.h"
#include "uDeviceStreams.h"
#include "uFileAssociations.h"
#include "uGPhoto.h"
#include "uJPEGImage.h"
#include "uNeighbourServices.h"
#include "uPortableDevices.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ImportTest;

namespace {

const QString DriverModel = QStringLiteral("Directory Browse");

// Bytes that differ along the file, so a copy out of order shows.
QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The product alone repeats every 256 bytes, so swapped blocks would look alike. The quotient
    // shifts the values by one every 4093 bytes: byte 0 is 0, but byte 4096 is (28672 + 1) & 0xFF
    // = 1.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 4093) & 0xFF);
    return bytes;
}

// A "camera" on libgphoto2's directory driver over a temporary folder.
class DeviceCopy : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        FRoot = FFolder.path();
        ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/big.jpg"), Big));
        ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/small.jpg"), JpegBytes(40, 30, Qt::red)));
        ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/clip.mp4"), QByteArray("not a video")));
        const TGPhotoPort port{DriverModel, QStringLiteral("disk:") + FRoot, QString()};
        // The port is captured by value because the source is called after SetUp has returned.
        SetCameraPortsSource([port] { return std::vector<TGPhotoPort>{port}; });
        InstallDeviceLayer();
        SetFileAssociations(TFileAssociations::SharedInstance());
    }
    void TearDown() override {
        // The identifier must be the one given in the port. The camera is closed while the layer
        // is still installed and before FFolder deletes the folder beneath it.
        CloseDeviceCamera(QStringLiteral("disk:") + FRoot);
        SetDeviceManagerFactory({});
        SetDeviceStreams(nullptr);
        SetCameraPortsSource({});
        SetFileAssociations(nullptr);
    }
    // Looks at each top-level item and then at its direct children, no deeper, and returns the
    // first one with this name. Without a device or a match the result is null, so callers assert
    // on it before use.
    std::shared_ptr<IPDItem> Item(const QString& name) {
        const auto manager = CreateDeviceManagerInstance();
        const auto device = manager ? manager->GetDeviceByName(DriverModel) : nullptr;
        if (!device)
            return nullptr;
        TPDItemList roots;
        device->FillItems(QString(), roots);
        for (const auto& root : roots) {
            if (root->GetName() == name)
                return root;
            TPDItemList children;
            device->FillItems(root->GetItemKey(), children);
            for (const auto& child : children)
                if (child->GetName() == name)
                    return child;
        }
        return nullptr;
    }

    // 716,923 bytes: enough for a copy to report progress several times, with 123 odd bytes so
    // that it does not end on a whole KiB.
    const QByteArray Big = Pattern(700 * 1024 + 123);
    QTemporaryDir FFolder;
    QString FRoot;
};

TEST_F(DeviceCopy, CopiesIntoAFileWithGrowingProgress) {
    const auto item = Item(QStringLiteral("big.jpg"));
    ASSERT_NE(item, nullptr);
    QTemporaryDir target;
    QFile file(target.filePath(QStringLiteral("copy")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QList<qint64> done;
    const bool copied = item->SaveToStreamEx(file, [&](IPDItem& copying, qint64 total, qint64 now, bool&) {
        EXPECT_EQ(&copying, item.get());
        EXPECT_EQ(total, Big.size());
        done.append(now);
    });
    // Closing flushes QFile's buffer; the comparison below reads the file again by name and would
    // otherwise miss the tail.
    file.close();
    EXPECT_TRUE(copied);
    EXPECT_EQ(item->GetErrorCode(), 0);
    EXPECT_EQ(ReadAll(file.fileName()), Big);
    // At least three reports are required, so a single call at the end does not pass as progress.
    // Equal neighbours are allowed, steps backwards are not.
    ASSERT_GE(done.size(), 3);
    for (qsizetype i = 1; i < done.size(); ++i)
        EXPECT_GE(done[i], done[i - 1]);
    EXPECT_EQ(done.last(), Big.size());
}

TEST_F(DeviceCopy, CopiesIntoMemory) {
    const auto item = Item(QStringLiteral("big.jpg"));
    ASSERT_NE(item, nullptr);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Bytes already in the stream must survive: the copy has to go on from the current position,
    // not from the start.
    buffer.write("head");
    qint64 last = 0;
    EXPECT_TRUE(item->SaveToStreamEx(buffer, [&](IPDItem&, qint64, qint64 now, bool&) { last = now; }));
    EXPECT_EQ(buffer.data(), QByteArray("head") + Big);
    EXPECT_EQ(last, Big.size());
    QBuffer plain;
    plain.open(QIODevice::WriteOnly);
    EXPECT_TRUE(item->SaveToStream(plain));
    EXPECT_EQ(plain.data(), Big);
}

TEST_F(DeviceCopy, CancelAtTheThirdCallFails) {
    const auto item = Item(QStringLiteral("big.jpg"));
    ASSERT_NE(item, nullptr);
    QTemporaryDir target;
    QFile file(target.filePath(QStringLiteral("copy")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    int calls = 0;
    // The flag is set to the result of the comparison, so calls one and two leave it false and
    // call three sets it.
    const bool copied =
        item->SaveToStreamEx(file, [&](IPDItem&, qint64, qint64, bool& cancel) { cancel = ++calls == 3; });
    EXPECT_FALSE(copied);
    // Exactly three calls also shows that the callback is not called again once it has cancelled.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(item->GetErrorCode(), GPhotoErrorCancel);
    EXPECT_FALSE(DeviceErrorText(GPhotoErrorCancel).isEmpty());
    EXPECT_NE(DeviceErrorText(GPhotoErrorCancel), DeviceErrorText(GPhotoErrorIO));
}

TEST(CutPreviewToPicture, CutsTheMiddleInThePicturesProportion) {
    // Each row's blue value is its index, so the cut's first and last rows tell where it came from.
    QImage thumb(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < thumb.height(); ++y)
        for (int x = 0; x < thumb.width(); ++x)
            thumb.setPixel(x, y, qRgb(x % 256, 0, y));
    // For 3000 x 2000, 160 * 2000 / 3000 gives 107 rows; of the 13 left over, 7 go above and 6
    // below. For 2000 x 3000, 120 * 2000 / 3000 gives 80 columns with 40 cut on each side. A zero
    // in either dimension leaves the thumbnail whole.
    const struct {
        const char* Name;
        int Width;
        int Height;
        QSize Expected;
        int FirstRow;
        int FirstColumn;
    } cases[] = {
        {"same proportion", 4000, 3000, QSize(160, 120), 0, 0},
        {"wider picture", 3000, 2000, QSize(160, 107), 7, 0},
        {"taller picture", 2000, 3000, QSize(80, 120), 0, 40},
        {"size unknown", 0, 0, QSize(160, 120), 0, 0},
        {"one side unknown", 3000, 0, QSize(160, 120), 0, 0},
    };
    for (const auto& c : cases) {
        const QImage cut = CutPreviewToPicture(thumb, c.Width, c.Height);
        EXPECT_EQ(cut.size(), c.Expected) << c.Name;
        EXPECT_EQ(qBlue(cut.pixel(0, 0)), c.FirstRow) << c.Name;
        EXPECT_EQ(qRed(cut.pixel(0, 0)), c.FirstColumn) << c.Name;
        // The last row catches a cut that starts correctly but was scaled: for the wider picture
        // it must be 7 + 107 - 1 = 113.
        EXPECT_EQ(qBlue(cut.pixel(0, cut.height() - 1)), c.FirstRow + c.Expected.height() - 1) << c.Name;
    }
}

TEST_F(DeviceCopy, PicturesWithoutThumbnailShowThemselvesOthersNothing) {
    const auto picture = Item(QStringLiteral("small.jpg"));
    ASSERT_NE(picture, nullptr);
    QImage preview;
    EXPECT_TRUE(picture->ExtractPreview(preview));
    EXPECT_FALSE(preview.isNull());
    const auto video = Item(QStringLiteral("clip.mp4"));
    ASSERT_NE(video, nullptr);
    QImage none;
    EXPECT_FALSE(video->ExtractPreview(none));
    EXPECT_TRUE(none.isNull());
}

TEST_F(DeviceCopy, LoadsPicturesFromDevicesAndLeavesTheGraphicOtherwise) {
    TJPEGImage graphic;
    ASSERT_TRUE(graphic.LoadFromBytes(JpegBytes(8, 8)));
    // No device has this name, so the graphic must keep its 8 pixel wide picture.
    LoadImageFromDevice(graphic, QStringLiteral("Devices\\Nothing here\\small.jpg"));
    EXPECT_EQ(graphic.Width(), 8);
    const auto picture = Item(QStringLiteral("small.jpg"));
    ASSERT_NE(picture, nullptr);
    // No separator is added between the device name and the item's path, so the cached path has to
    // begin with its own.
    const QString path =
        DevicesPathPrefix + DriverModel +
        PortableItemNameCache().GetPathByItemKey(picture->GetDeviceID(), picture->GetItemKey());
    LoadImageFromDevice(graphic, path);
    EXPECT_EQ(graphic.Width(), 40);
    EXPECT_EQ(graphic.Height(), 30);
}

} // namespace
