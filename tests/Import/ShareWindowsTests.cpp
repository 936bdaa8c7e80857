#include "ImportTestSupport.h"
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"
#include "WaitSupport.h"
#include "uAlbumServiceProvider.h"
#include "uAlbumServiceStub.h"
#include "uDBThreadManager.h"
#include "uFileAssociations.h"
#include "uFormShareLink.h"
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

class TStubSignIn : public IOAuthSignIn {
public:
    QString RequestCode(const QString&) override { return Code; }
    QString Code = QStringLiteral("stub-code");
};

class TRecordingBoxes : public IMessageBoxService {
public:
    int ShowMessageBox(const TMessageBoxRequest& request) override {
        Texts << request.Content;
        return ID_OK;
    }
    QStringList Texts;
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
    std::shared_ptr<TRecordingBoxes> Boxes = std::make_shared<TRecordingBoxes>();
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
