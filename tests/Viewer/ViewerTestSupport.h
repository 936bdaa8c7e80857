#pragma once
// Fixtures of the preview viewer's tests: a current collection, a host window with the viewer attached
// in a 400 x 300 pane, pictures written into the test's folder, and a viewer that counts the face
// step of every loader pass.

#include "../Database/RepositoryTestSupport.h"
#include "../Images/GifTestSupport.h"
#include "WaitSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uBitmap.h"
#include "uDBForm.h"
#include "uDBManager.h"
#include "uFileAssociations.h"
#include "uImageViewer.h"
#include "uImageViewerControl.h"
#include "uImageViewerThread.h"
#include "uJPEGImage.h"
#include "uMediaItem.h"
#include "uNeighbourServices.h"
#include "uOwnPictureReaders.h"
#include "uSettings.h"

#include <QFile>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

class TTestHost : public TDBForm {
public:
    explicit TTestHost(QWidget* parent = nullptr) : TDBForm(parent) { resize(400, 300); }
    QString GetFormID() const override { return QStringLiteral("TestHost"); }
};

class TRecordingViewer : public TImageViewer {
public:
    static std::shared_ptr<TRecordingViewer> Make() {
        return std::shared_ptr<TRecordingViewer>(new TRecordingViewer);
    }
    void FinishDetectingFaces() override {
        ++FinishedFaces;
        TImageViewer::FinishDetectingFaces();
    }
    void SetStaticImage(QImage bitmap, int realWidth, int realHeight, int rotation, double scale,
                        std::shared_ptr<IExifInfo> exif) override {
        TImageViewer::SetStaticImage(std::move(bitmap), realWidth, realHeight, rotation, scale,
                                     std::move(exif));
        if (const std::function<void()> after = std::exchange(AfterStaticImage, {}))
            after();
    }
    void UpdateFaces(const QString& fileName, const TFaceDetectionResult* faces) override {
        FaceFiles << fileName;
        TImageViewer::UpdateFaces(fileName, faces);
    }
    int FinishedFaces = 0;
    // Runs once, right after the next still picture was handed over.
    std::function<void()> AfterStaticImage;
    // The files of every face result the viewer received.
    QStringList FaceFiles;
};

// Holds the loader's deliveries on their threads until released (or until it ends): those of one
// request once it is named, all before that.
class THeldDeliveries {
public:
    THeldDeliveries() {
        TImageViewerThread::SetDeliveryHook([this](const TGUID& request) {
            {
                std::lock_guard guard(FLock);
                if (FOnly && !(request == *FOnly))
                    return;
            }
            ++FHeld;
            WaitUntil([this] { return FReleased.load(); });
        });
    }
    ~THeldDeliveries() {
        Release();
        TImageViewerThread::SetDeliveryHook({});
    }
    void HoldOnly(const TGUID& request) {
        std::lock_guard guard(FLock);
        FOnly = request;
    }
    bool WaitHeld() {
        return ProcessEventsUntil([this] { return FHeld.load() > 0; });
    }
    void Release() { FReleased = true; }

private:
    std::mutex FLock;
    std::optional<TGUID> FOnly;
    std::atomic<int> FHeld{0};
    std::atomic<bool> FReleased{false};
};

class TViewerTest : public TRepositoryTest {
protected:
    void SetUp() override {
        TRepositoryTest::SetUp();
        // Faces are asked for only by the face tests, which switch detection on.
        AppSettings().WriteBool(QStringLiteral("FaceDetection"), QStringLiteral("Enabled"), false);
        FSavedAssociations = FileAssociations();
        SetFileAssociations(TFileAssociations::SharedInstance());
        static const bool registered = [] {
            RegisterBasicPictureFormats();
            RegisterOwnPictureFormats();
            return true;
        }();
        (void)registered;
        std::shared_ptr<IDBContext> context;
        DBManagerInstance().SetDataBase(FFile, context);
        ASSERT_NE(context, nullptr);
        FHost = std::make_unique<TTestHost>();
        FHost->show();
        FViewer = TRecordingViewer::Make();
        FViewer->AttachTo(FHost.get(), FHost.get(), 0, 0);
        FViewer->ResizeTo(400, 300);
        FViewer->SetOnImageChanged([this](QObject*, bool newImage) { Changes.append(newImage); });
    }
    void TearDown() override {
        TImageViewerThread::SetDeliveryHook({});
        FViewer.reset();
        FHost.reset();
        EXPECT_TRUE(ProcessEventsUntil([] { return TImageViewerThread::LiveCount() == 0; }));
        SetFileAssociations(FSavedAssociations);
        TRepositoryTest::TearDown();
    }

    TImageViewerControl& Control() const { return *FViewer->Control(); }

    QString WriteJpeg(const QString& name, int width, int height, const QColor& color) {
        QImage picture(width, height, QImage::Format_RGB888);
        picture.fill(color);
        TJPEGImage jpeg;
        EXPECT_TRUE(jpeg.Assign(TBitmap(picture)));
        return WriteFile(name, jpeg.Bytes());
    }
    // Two 40 x 30 frames, red then green, 100 ms each.
    QString WriteAnimatedGif(const QString& name) {
        GifTestSupport::TTestFrame red{0, 0, 40, 30, {}, std::vector<uint8_t>(40 * 30, 1)};
        red.Disposal = 0;
        red.Delay = 10;
        GifTestSupport::TTestFrame green = red;
        green.Pixels.assign(40 * 30, 2);
        return WriteFile(name,
                         GifTestSupport::WriteGif(40, 30, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                                  0, {red, green}));
    }
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Items of the files, all selected unless listed in `unselected`.
    static std::unique_ptr<TMediaItemCollection> Items(const QStringList& files, int current,
                                                       const QList<int>& unselected = {}) {
        auto items = std::make_unique<TMediaItemCollection>();
        for (int i = 0; i < files.size(); ++i) {
            TMediaItem& item = items->AddFile(files[i]);
            item.Selected = !unselected.contains(i);
        }
        if (current >= 0)
            items->SetCurrentIndex(current);
        return items;
    }

    // Every loader pass ended and its results were delivered.
    static bool LoadsDone() {
        return ProcessEventsUntil([] { return TImageViewerThread::LiveCount() == 0; });
    }
    bool Shows(const QString& file) const {
        return ProcessEventsUntil([&] {
            return TImageViewerThread::LiveCount() == 0 && !Control().Loading() &&
                   Control().Item().FileName == file;
        });
    }

    std::unique_ptr<TTestHost> FHost;
    std::shared_ptr<TRecordingViewer> FViewer;
    QList<bool> Changes;
    std::shared_ptr<IFileAssociations> FSavedAssociations;
};

// The preview with its status link, busy sign and toolbar as the explorer lays them out under a
// 400 x 300 picture; the face counts the host hears (-1 for none shown) are kept.
class TPreviewFacesTest : public TViewerTest {
protected:
    void SetUp() override {
        TViewerTest::SetUp();
        FHost->resize(400, 330);
        FLink = new Zarvik::TWebLink(FHost.get());
        FLink->setGeometry(6, 306, 150, 18);
        FSign = new QWidget(FHost.get());
        FSign->setGeometry(6, 306, 16, 16);
        FToolbar = new QWidget(FHost.get());
        FToolbar->setGeometry(300, 304, 100, 22);
        FViewer->SetFaceDetectionControls(FLink, FSign, FToolbar);
        FViewer->SetOnPersonsFound([this](QObject*, const QString&, const TFaceDetectionResult* faces) {
            Reported << (faces ? faces->GetCount() : -1);
        });
    }

    Zarvik::TWebLink* FLink = nullptr;
    QWidget* FSign = nullptr;
    QWidget* FToolbar = nullptr;
    QList<int> Reported;
};
