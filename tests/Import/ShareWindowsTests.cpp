#include "ImportTestSupport.h"
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"
#include "WaitSupport.h"
#include "uAlbumServiceProvider.h"
#include "uAlbumServiceStub.h"
#include "uDBThreadManager.h"
#include "uFileAssociations.h"
#include "uFormShareLink.h"
#include "uFormSharePhotos.h"
#include "uImportModal.h"
#include "uInternetProxy.h"
#include "uMediaItem.h"
#include "uMessageBoxService.h"
#include "uSettings.h"
#include "uShareImagesThread.h"
#include "uShareSettings.h"

#include "Zarvik.Controls.WebLink.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ImportTest;

namespace {

class TAnsweringBoxes : public IMessageBoxService {
public:
    int ShowMessageBox(const TMessageBoxRequest& request) override {
        Texts << request.Content;
        return Answer;
    }
    QStringList Texts;
    int Answer = ID_OK;
};

QString Section() {
    return ShareSection;
}

} // namespace

TEST(ShareSettingsWindow, LoadingThePresetRuleAndSaving) {
    TScopedSettingsFiles settings;
    AppSettings().WriteInteger(Section(), QStringLiteral("ImageSize"), 9);
    AppSettings().WriteInteger(Section(), QStringLiteral("ImageWidth"), 1000);
    AppSettings().WriteInteger(Section(), QStringLiteral("ImageHeight"), 700);
    AppSettings().WriteInteger(Section(), QStringLiteral("AlbumAccess"), 2);
    std::unique_ptr<TFormShareSettings> dialog(CreateForm<TFormShareSettings>());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Share settings"));
    EXPECT_EQ(dialog->ImageSize()->currentText(), QStringLiteral("Full HD (1920x1080)"));
    EXPECT_EQ(dialog->Width()->value(), 1000) << "the stored size is shown";
    EXPECT_EQ(dialog->Height()->value(), 700);
    EXPECT_FALSE(dialog->Width()->isEnabled());
    EXPECT_EQ(dialog->DefaultAlbumAccess()->currentText(), QStringLiteral("Only you"));
    EXPECT_EQ(dialog->OutputFormat()->count(), 2);
    EXPECT_EQ(dialog->size(), QSize(378, 273));
    SaveScreenshot(*dialog, QStringLiteral("ShareSettings"));

    dialog->ImageSize()->setCurrentIndex(4);
    EXPECT_EQ(dialog->Width()->value(), 640);
    dialog->ImageSize()->setCurrentIndex(5);
    EXPECT_EQ(dialog->Width()->value(), 640) << "custom keeps the numbers";
    EXPECT_EQ(dialog->Height()->value(), 480);
    EXPECT_TRUE(dialog->Width()->isEnabled());
    dialog->Width()->setValue(1234);
    dialog->ResizeToSize()->setChecked(false);
    EXPECT_FALSE(dialog->ImageSize()->isEnabled());
    EXPECT_FALSE(dialog->Width()->isEnabled());
    EXPECT_FALSE(dialog->Height()->isEnabled());
    dialog->OutputFormat()->setCurrentIndex(1);
    dialog->Confirm();
    EXPECT_EQ(dialog->ModalResult(), TDBForm::mrOk);
    EXPECT_EQ(AppSettings().ReadInteger(Section(), QStringLiteral("ImageFormat"), -1), 1);
    EXPECT_FALSE(AppSettings().ReadBool(Section(), QStringLiteral("ResizeImage"), true));
    EXPECT_EQ(AppSettings().ReadInteger(Section(), QStringLiteral("ImageSize"), -1), 5);
    EXPECT_EQ(AppSettings().ReadInteger(Section(), QStringLiteral("ImageWidth"), -1), 1234)
        << "still written";
    EXPECT_EQ(AppSettings().ReadInteger(Section(), QStringLiteral("ImageHeight"), -1), 480);
    EXPECT_EQ(AppSettings().ReadInteger(Section(), QStringLiteral("AlbumAccess"), -1), 2);
}

class ShareLinkOnStub : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }
    void SetUp() override {
        FSavedDetector = SetProxyDetector([](const QString&, TProxyInfo&) { return 0; });
        ClearProxyCache();
        Stub.WriteSettings();
        SignIn = std::make_shared<TStubSignIn>();
        PhotoShareManager().Clear();
        PhotoShareManager().RegisterProvider(
            std::make_shared<TAlbumServiceProvider>(ReadAlbumServiceConfig(), SignIn));
        FSavedBoxes = SetMessageBoxService(Boxes);
        FSavedStore = SetShareLinkStore([this](qint32 id, const QString& links) {
            Stored << QStringLiteral("%1 %2").arg(id).arg(links);
        });
        ASSERT_TRUE(Dir.isValid());
        Picture = Dir.filePath(QStringLiteral("picture.jpg"));
        ASSERT_TRUE(WriteFile(Picture, JpegBytes(200, 150)));
    }
    void TearDown() override {
        delete Window.data();
        ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; });
        PhotoShareManager().Clear();
        SetShareLinkStore(FSavedStore);
        SetMessageBoxService(FSavedBoxes);
        SetProxyDetector(FSavedDetector);
        ClearProxyCache();
    }
    void Open(const QString& links, qint32 id = 7) {
        TMediaItemCollection items;
        TMediaItem& item = items.AddFile(Picture);
        item.ID = id;
        item.Links = links;
        Window = CreateForm<TFormShareLink>();
        Window->show();
        Window->SetUp(items);
    }
    bool Idle() {
        return ProcessEventsUntil([this] { return !Window || Window->BusyCount() <= 0; });
    }
    int Uploads() const { return int(Stub.Uploads().size()); }

    TScopedSettingsFiles Settings;
    TAlbumServiceStub Stub;
    QTemporaryDir Dir;
    QString Picture;
    std::shared_ptr<TStubSignIn> SignIn;
    std::shared_ptr<TAnsweringBoxes> Boxes = std::make_shared<TAnsweringBoxes>();
    QStringList Stored;
    QPointer<TFormShareLink> Window;

private:
    TProxyDetector FSavedDetector;
    std::shared_ptr<IMessageBoxService> FSavedBoxes;
    TShareLinkStore FSavedStore;
};

TEST_F(ShareLinkOnStub, StoredLinksAreShownWithoutARequest) {
    Open(QStringLiteral("[6]{Picasa}http://s.stub.test/42;"));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Window->ShortUrl()->isChecked());
    EXPECT_EQ(Window->ShownLink(), QStringLiteral("http://s.stub.test/42"));
    EXPECT_EQ(Stub.Server().RequestCount(), 0);
    delete Window.data();

    Open(QStringLiteral("[6]{Picasa}https://album.test/photo/9;"));
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(Window->ShortUrl()->isChecked());
    EXPECT_FALSE(AppSettings().ReadBool(Section(), ShortLinkKey, true));
    EXPECT_EQ(Window->ShownLink(), QStringLiteral("https://album.test/photo/9"));
    EXPECT_EQ(Stub.Server().RequestCount(), 0);
    EXPECT_TRUE(Stored.isEmpty());
}

TEST_F(ShareLinkOnStub, UploadThenShorten) {
    AppSettings().WriteBool(Section(), ShortLinkKey, false);
    Open(QStringLiteral("[5]{Note}x;"));
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Uploads(), 1);
    const QString longLink = Stub.BaseUrl() + QStringLiteral("/photo/1");
    EXPECT_EQ(Window->ShownLink(), longLink);
    EXPECT_TRUE(Window->UploadAgain()->isVisibleTo(Window));
    ASSERT_EQ(Stored.size(), 1);
    EXPECT_EQ(Stored[0], QStringLiteral("7 [5]{Note}x;[6]{Picasa}") + longLink + u';');
    EXPECT_EQ(Stub.ShortenCalls(), 0);
    SaveScreenshot(*Window, QStringLiteral("ShareLink"));

    Window->ShortUrl()->setChecked(true);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stub.ShortenCalls(), 1);
    EXPECT_EQ(Window->ShownLink(), QStringLiteral("http://s.stub.test/1"));
    ASSERT_EQ(Stored.size(), 2);
    EXPECT_EQ(Stored[1], QStringLiteral("7 [5]{Note}x;[6]{Picasa}http://s.stub.test/1;"))
        << "replaced, not appended";
    EXPECT_TRUE(AppSettings().ReadBool(Section(), ShortLinkKey, false));
    const auto requests = Stub.Server().Requests();
    for (const TStubRequest& request : requests)
        if (request.Path == "/urlshortener/v1/url")
            EXPECT_EQ(request.Body, "{\"longUrl\": \"" + longLink.toUtf8() + "\"}");
}

TEST_F(ShareLinkOnStub, AShortenerErrorStoresNothingAndCopiesTheLongLink) {
    Stub.SetShortenerFails(true);
    Open(QString());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stub.ShortenCalls(), 1);
    EXPECT_EQ(Window->PublicLink()->Text(), QStringLiteral("Shortening refused"));
    EXPECT_TRUE(Stored.isEmpty());
    Window->CopyToClipboard();
    const QString longLink = Stub.BaseUrl() + QStringLiteral("/photo/1");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longLink);
    EXPECT_EQ(Boxes->Texts, QStringList{QStringLiteral("Link: \"") + longLink +
                                        QStringLiteral("\" was copied to clipboard!")});
}

TEST_F(ShareLinkOnStub, ARefusedUploadClosesTheWindow) {
    SignIn->Code.clear();
    Open(QString());
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Window || !Window->isVisible(); }));
    EXPECT_EQ(Uploads(), 0);
}

TEST_F(ShareLinkOnStub, ShortenRequestBodies) {
    EXPECT_EQ(ShortenRequestBody(QStringLiteral("https://a.test/p?x=1&y=2")),
              "{\"longUrl\": \"https://a.test/p?x=1&y=2\"}");
    EXPECT_EQ(ShortenRequestBody(QStringLiteral("https://a.test/\"q\"\\")),
              "{\"longUrl\": \"https://a.test/\\\"q\\\"\\\\\"}");
}

#include <QLabel>
#include <QSplitter>

class SharePhotosOnStub : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }
    void SetUp() override {
        FSavedDetector = SetProxyDetector([](const QString&, TProxyInfo&) { return 0; });
        ClearProxyCache();
        Stub.WriteSettings();
        PhotoShareManager().Clear();
        PhotoShareManager().RegisterProvider(std::make_shared<TAlbumServiceProvider>(
            ReadAlbumServiceConfig(), std::make_shared<TStubSignIn>()));
        FSavedBoxes = SetMessageBoxService(Boxes);
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override {
        if (Window) {
            Boxes->Answer = ID_YES;
            Window->close();
        }
        ProcessEventsUntil([this] { return !Window && DBThreadManager().ThreadCount() == 0; });
        PhotoShareManager().Clear();
        SetMessageBoxService(FSavedBoxes);
        SetProxyDetector(FSavedDetector);
        ClearProxyCache();
    }
    void AddPicture(TMediaItemCollection& items, const QString& name, qint64 size = 0) {
        const QString path = Dir.filePath(name);
        ASSERT_TRUE(WriteFile(path, JpegBytes(120, 90)));
        TMediaItem& item = items.AddFile(path);
        if (size > 0)
            item.FileSize = size;
        item.Date = Day(2021, 3, 4);
    }
    void Open(const TMediaItemCollection& items) {
        Window = CreateForm<TFormSharePhotos>();
        Window->Execute(nullptr, items);
    }

    TScopedSettingsFiles Settings;
    TAlbumServiceStub Stub;
    QTemporaryDir Dir;
    std::shared_ptr<TAnsweringBoxes> Boxes = std::make_shared<TAnsweringBoxes>();
    QPointer<TFormSharePhotos> Window;

private:
    TProxyDetector FSavedDetector;
    std::shared_ptr<IMessageBoxService> FSavedBoxes;
};

TEST_F(SharePhotosOnStub, TakingItems) {
    TMediaItemCollection many;
    for (int i = 0; i < 150; ++i)
        AddPicture(many, QStringLiteral("p%1.jpg").arg(i));
    Open(many);
    ASSERT_TRUE(Window);
    EXPECT_EQ(Window->ItemCount(), 100);
    EXPECT_EQ(Boxes->Texts, QStringList{QStringLiteral("You can share maximum 100 files at one time!")});
    Window->close();
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Window; }));

    for (const int answer : {ID_CANCEL, ID_OK}) {
        Boxes->Texts.clear();
        Boxes->Answer = answer;
        TMediaItemCollection big;
        AddPicture(big, QStringLiteral("big.jpg"), 200ll * 1024 * 1024);
        Open(big);
        EXPECT_EQ(Boxes->Texts.size(), 1);
        ASSERT_TRUE(ProcessEventsUntil([this] { return !Window; })) << "nothing to share closes the window";
    }
}

TEST_F(SharePhotosOnStub, AnEmptyUserFeedClosesTheWindow) {
    Stub.SetEmptyFeed(true);
    TMediaItemCollection items;
    AddPicture(items, QStringLiteral("a.jpg"));
    Open(items);
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Window; }));
}

TEST_F(SharePhotosOnStub, AlbumsCacheAndSharingIntoANewAlbum) {
    AppSettings().WriteInteger(ShareSection, QStringLiteral("AlbumsSplitterPos"), 1000);
    Stub.AddAlbum({"pub1", QStringLiteral("Public one"), "public"});
    Stub.AddAlbum({"priv1", QStringLiteral("Private one"), "private"});
    Stub.AddAlbum({"../x", QStringLiteral("Odd"), "public"});
    Stub.SetUploadDelay(300);
    TMediaItemCollection items;
    AddPicture(items, QStringLiteral("a.jpg"));
    AddPicture(items, QStringLiteral("b.jpg"));
    Open(items);
    ASSERT_TRUE(Window);
    EXPECT_LE(Window->AlbumSide()->width(), 399) << "the album side is clamped";
    EXPECT_GT(Window->AlbumSide()->width(), 380);
    ASSERT_TRUE(ProcessEventsUntil([this] {
        return Window->AlbumCount() == 3 && Window->AlbumHasPicture(0) && Window->AlbumHasPicture(1) &&
               Window->AlbumHasPicture(2);
    }));
    EXPECT_TRUE(Window->ProviderInfo()->text().startsWith(QStringLiteral("Stub User (Available space: ")))
        << Window->ProviderInfo()->text().toStdString();
    EXPECT_TRUE(Window->ShareButton()->isEnabled());
    const QString cache = ShareAlbumCacheFolder();
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(cache + QStringLiteral("/pub1.bmp")); }));
    EXPECT_FALSE(QFile::exists(cache + QStringLiteral("/priv1.bmp")))
        << "a private album's picture is not kept";
    EXPECT_EQ(QDir(cache).entryList(QDir::Files), QStringList{QStringLiteral("pub1.bmp")});
    EXPECT_FALSE(QFile::exists(QFileInfo(cache).absolutePath() + QStringLiteral("/x.bmp")));

    Window->SelectAlbum(-1);
    Window->SetNewAlbumName(QStringLiteral("Holiday & more"));
    Window->Share();
    EXPECT_TRUE(Window->IsUploading());
    EXPECT_FALSE(Window->ShareButton()->isEnabled());
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Window->ItemResult(0).isEmpty(); }));
    SaveScreenshot(*Window, QStringLiteral("SharePhotosUploading"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Window->IsUploading(); }));
    EXPECT_EQ(Stub.CreatedAlbums(), 1);
    EXPECT_EQ(Window->ItemResult(0), QStringLiteral("ok"));
    EXPECT_EQ(Window->ItemResult(1), QStringLiteral("ok"));
    EXPECT_EQ(Window->CancelButton()->text(), QStringLiteral("Done"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Window->AlbumCount() == 4; })) << "the list is read again";
    const QList<TStubUpload> uploads = Stub.Uploads();
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].Path, "/data/feed/api/user/default/albumid/9001");
    EXPECT_EQ(Stub.Albums().last().Name, QStringLiteral("Holiday & more"));

    Window->Splitter()->setSizes({100, 500});
    Window->close();
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Window; }));
    EXPECT_EQ(AppSettings().ReadInteger(ShareSection, QStringLiteral("AlbumsSplitterPos"), 0), 161);
}

TEST_F(SharePhotosOnStub, TheNewAlbumsAccessComesFromTheSettings) {
    AppSettings().WriteInteger(ShareSection, QStringLiteral("AlbumAccess"), 1);
    TMediaItemCollection items;
    AddPicture(items, QStringLiteral("plain.jpg"));
    Open(items);
    EXPECT_EQ(Window->NewAlbumAccess(), AccessProtected);
}
