/*
 * Drives the share settings dialog, the share link window and the share photos window through
 * their real code against a local stub of the album service. Two fixtures install the stub,
 * replace the message boxes and proxy detection, and put the earlier hooks back afterwards. Tests
 * open a window, pump the event loop until a condition holds, and then check widgets, saved
 * settings and the requests or uploads the stub has recorded. Since work runs on background
 * threads, a window and its threads must be finished before the hooks are restored.
 */
#include "ImportTestSupport.h"
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"
#include "WaitSupport.h"
#include "uAlbumServiceProvider.h"
#include "uAlbumServiceStub.h"
#include "uBox.h"
#include "uCryptFileFormat.h"
#include "uDBThreadManager.h"
#include "uDateTime.h"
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
#include "uTextFormats.h"

#include "Zarvik.Controls.WebLink.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ImportTest;

namespace {

// Records the text of each box and returns Answer at once, so no modal box can block a test. Tests
// change Answer before the step that asks.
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
    // Index 9 is outside the preset list, so the dialog falls back to entry 0, Full HD. The stored
    // 1000 x 700 must still be shown and not be overwritten with 1920 x 1080 on loading.
    AppSettings().WriteInteger(Section(), QStringLiteral("ImageSize"), 9);
    AppSettings().WriteInteger(Section(), QStringLiteral("ImageWidth"), 1000);
    AppSettings().WriteInteger(Section(), QStringLiteral("ImageHeight"), 700);
    AppSettings().WriteInteger(Section(), QStringLiteral("AlbumAccess"), 2);
    std::unique_ptr<TFormShareSettings> dialog(CreateForm<TFormShareSettings>());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Share settings"));
    EXPECT_EQ(dialog->ImageSize()->currentText(), QStringLiteral("Full HD (1920x1080)"));
    EXPECT_EQ(dialog->Width()->value(), 1000) << "the stored size is shown";
    EXPECT_EQ(dialog->Height()->value(), 700);
    // Entry 0 is a preset, not the custom one, so the number fields stay locked.
    EXPECT_FALSE(dialog->Width()->isEnabled());
    EXPECT_EQ(dialog->DefaultAlbumAccess()->currentText(), QStringLiteral("Only you"));
    EXPECT_EQ(dialog->OutputFormat()->count(), 2);
    EXPECT_EQ(dialog->size(), QSize(378, 273));
    SaveScreenshot(*dialog, QStringLiteral("ShareSettings"));

    // Choosing a preset copies its numbers into the fields. Moving on to the custom entry changes
    // no number, so 640 x 480 stays as the starting point and the fields open for editing.
    dialog->ImageSize()->setCurrentIndex(4);
    EXPECT_EQ(dialog->Width()->value(), 640);
    dialog->ImageSize()->setCurrentIndex(5);
    EXPECT_EQ(dialog->Width()->value(), 640) << "custom keeps the numbers";
    EXPECT_EQ(dialog->Height()->value(), 480);
    EXPECT_TRUE(dialog->Width()->isEnabled());
    dialog->Width()->setValue(1234);
    // Switching resizing off locks the list and both fields but keeps their values, which are
    // still saved below.
    dialog->ResizeToSize()->setChecked(false);
    EXPECT_FALSE(dialog->ImageSize()->isEnabled());
    EXPECT_FALSE(dialog->Width()->isEnabled());
    EXPECT_FALSE(dialog->Height()->isEnabled());
    dialog->OutputFormat()->setCurrentIndex(1);
    dialog->Confirm();
    EXPECT_EQ(dialog->ModalResult(), TDBForm::mrOk);
    // The fallback values passed to these reads differ from the expected results, so a key that
    // was not written fails the check instead of passing by its default.
    EXPECT_EQ(AppSettings().ReadInteger(Section(), QStringLiteral("ImageFormat"), -1), 1);
    EXPECT_FALSE(AppSettings().ReadBool(Section(), QStringLiteral("ResizeImage"), true));
    EXPECT_EQ(AppSettings().ReadInteger(Section(), QStringLiteral("ImageSize"), -1), 5);
    EXPECT_EQ(AppSettings().ReadInteger(Section(), QStringLiteral("ImageWidth"), -1), 1234)
        << "still written";
    EXPECT_EQ(AppSettings().ReadInteger(Section(), QStringLiteral("ImageHeight"), -1), 480);
    EXPECT_EQ(AppSettings().ReadInteger(Section(), QStringLiteral("AlbumAccess"), -1), 2);
}

// Runs the share link window with one stub provider. The store callback is replaced by one that
// records into Stored, so tests can see exactly what would be saved and how often.
class ShareLinkOnStub : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }
    void SetUp() override {
        // The replacement detector leaves the proxy info untouched and returns 0, so the result
        // does not depend on the proxy settings of the machine. The cache is cleared as well, or
        // an earlier lookup could still be used.
        FSavedDetector = SetProxyDetector([](const QString&, TProxyInfo&) { return 0; });
        ClearProxyCache();
        // The settings must be written before ReadAlbumServiceConfig runs below, because the
        // provider is constructed from the configuration read at that moment.
        Stub.WriteSettings();
        SignIn = std::make_shared<TStubSignIn>();
        PhotoShareManager().Clear();
        PhotoShareManager().RegisterProvider(
            std::make_shared<TAlbumServiceProvider>(ReadAlbumServiceConfig(), SignIn));
        FSavedBoxes = SetMessageBoxService(Boxes);
        // Each save becomes one line of id, a space and the links text, for example "7
        // [5]{Note}x;". The callback captures this fixture, so it has to be removed before the
        // fixture goes.
        FSavedStore = SetShareLinkStore([this](qint32 id, const QString& links) {
            Stored << QStringLiteral("%1 %2").arg(id).arg(links);
        });
        ASSERT_TRUE(Dir.isValid());
        Picture = Dir.filePath(QStringLiteral("picture.jpg"));
        ASSERT_TRUE(WriteFile(Picture, JpegBytes(200, 150)));
    }
    void TearDown() override {
        // The order matters: the window goes first, then its threads are waited for, and after
        // that the hooks they may still call are restored. Window may already be null here, and
        // deleting null does nothing.
        delete Window.data();
        ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; });
        PhotoShareManager().Clear();
        SetShareLinkStore(FSavedStore);
        SetMessageBoxService(FSavedBoxes);
        SetProxyDetector(FSavedDetector);
        ClearProxyCache();
    }
    // The links argument is the text already stored with the item, and the id is what the store
    // callback gets back. The window is shown before SetUp starts its work.
    void Open(const QString& links, qint32 id = 7) {
        TMediaItemCollection items;
        TMediaItem& item = items.AddFile(Picture);
        item.ID = id;
        item.Links = links;
        Window = CreateForm<TFormShareLink>();
        Window->show();
        Window->SetUp(items);
    }
    // A window that has already closed itself counts as idle too, so tests that need it should
    // look at it afterwards.
    bool Idle() {
        return ProcessEventsUntil([this] { return !Window || Window->BusyCount() <= 0; });
    }
    int Uploads() const { return int(Stub.Uploads().size()); }

    // Members are built in this order and destroyed in reverse, so the scoped settings are in
    // place before the stub is built and outlast it.
    TScopedSettingsFiles Settings;
    TAlbumServiceStub Stub;
    QTemporaryDir Dir;
    QString Picture;
    std::shared_ptr<TStubSignIn> SignIn;
    std::shared_ptr<TAnsweringBoxes> Boxes = std::make_shared<TAnsweringBoxes>();
    QStringList Stored;
    // QPointer turns null when the window is deleted, also when the window deletes itself, so the
    // waiting conditions can test it directly.
    QPointer<TFormShareLink> Window;

private:
    TProxyDetector FSavedDetector;
    std::shared_ptr<IMessageBoxService> FSavedBoxes;
    TShareLinkStore FSavedStore;
};

TEST_F(ShareLinkOnStub, StoredLinksAreShownWithoutARequest) {
    // A stored address on the stub's short-link host ticks the short box by itself and is shown as
    // it is, without any request.
    Open(QStringLiteral("[6]{Picasa}http://s.stub.test/42;"));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Window->ShortUrl()->isChecked());
    EXPECT_EQ(Window->ShownLink(), QStringLiteral("http://s.stub.test/42"));
    EXPECT_EQ(Stub.Server().RequestCount(), 0);
    // The first window is deleted before Open replaces the pointer, which would otherwise lose it.
    delete Window.data();

    Open(QStringLiteral("[6]{Picasa}https://album.test/photo/9;"));
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(Window->ShortUrl()->isChecked());
    // Showing a long link also writes the short-link setting as false. The fallback is true, so
    // the check fails if nothing was written.
    EXPECT_FALSE(AppSettings().ReadBool(Section(), ShortLinkKey, true));
    EXPECT_EQ(Window->ShownLink(), QStringLiteral("https://album.test/photo/9"));
    EXPECT_EQ(Stub.Server().RequestCount(), 0);
    EXPECT_TRUE(Stored.isEmpty());
}

TEST_F(ShareLinkOnStub, UploadThenShorten) {
    // With shortening off, the window stops after the upload and the long link is the final
    // result. The unrelated note entry is there to show that it survives both saves.
    AppSettings().WriteBool(Section(), ShortLinkKey, false);
    Open(QStringLiteral("[5]{Note}x;"));
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Uploads(), 1);
    // The stub numbers its photos from 1, so the first upload has this address.
    const QString longLink = Stub.BaseUrl() + QStringLiteral("/photo/1");
    EXPECT_EQ(Window->ShownLink(), longLink);
    EXPECT_TRUE(Window->UploadAgain()->isVisibleTo(Window));
    ASSERT_EQ(Stored.size(), 1);
    EXPECT_EQ(Stored[0], QStringLiteral("7 [5]{Note}x;[6]{Picasa}") + longLink + u';');
    EXPECT_EQ(Stub.ShortenCalls(), 0);
    SaveScreenshot(*Window, QStringLiteral("ShareLink"));

    // Ticking the box afterwards makes one shortening call for the link already uploaded, then
    // saves the entry a second time.
    Window->ShortUrl()->setChecked(true);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stub.ShortenCalls(), 1);
    EXPECT_EQ(Window->ShownLink(), QStringLiteral("http://s.stub.test/1"));
    ASSERT_EQ(Stored.size(), 2);
    EXPECT_EQ(Stored[1], QStringLiteral("7 [5]{Note}x;[6]{Picasa}http://s.stub.test/1;"))
        << "replaced, not appended";
    EXPECT_TRUE(AppSettings().ReadBool(Section(), ShortLinkKey, false));
    const auto requests = Stub.Server().Requests();
    // The recorded requests include the upload, so the shortening call is picked out by its path.
    // Its body must match exactly, including the space after the colon.
    for (const TStubRequest& request : requests) {
        if (request.Path == "/urlshortener/v1/url") {
            EXPECT_EQ(request.Body, "{\"longUrl\": \"" + longLink.toUtf8() + "\"}");
        }
    }
}

TEST_F(ShareLinkOnStub, AShortenerErrorStoresNothingAndCopiesTheLongLink) {
    Stub.SetShortenerFails(true);
    // The short-link setting is not written here, so shortening is on by default and runs right
    // after the upload.
    Open(QString());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stub.ShortenCalls(), 1);
    EXPECT_EQ(Window->PublicLink()->Text(), QStringLiteral("Shortening refused"));
    // The long link is known by now, but it is not saved either: a failed shortening leaves the
    // stored links untouched.
    EXPECT_TRUE(Stored.isEmpty());
    Window->CopyToClipboard();
    const QString longLink = Stub.BaseUrl() + QStringLiteral("/photo/1");
    // Copying takes the long link and not the error text shown in its place, and the message
    // quotes the same link.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longLink);
    EXPECT_EQ(Boxes->Texts, QStringList{QStringLiteral("Link: \"") + longLink +
                                        QStringLiteral("\" was copied to clipboard!")});
}

TEST_F(ShareLinkOnStub, ARefusedUploadClosesTheWindow) {
    // The sign-in object is shared with the registered provider, so emptying its code here still
    // reaches it. Sign-in then fails before anything is uploaded.
    SignIn->Code.clear();
    Open(QString());
    // Hidden and deleted both count as closed, since the window may be hidden before it is
    // destroyed.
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

// Runs the share photos window against the stub. Unlike the link fixture it closes the window
// instead of deleting it, so the window's own closing steps, such as the question during an upload
// and saving its settings, take part in the tests.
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
        // Each test starts with an empty thumbnail cache, also when repeated in one process.
        QDir(ShareAlbumCacheFolder()).removeRecursively();
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override {
        if (Window) {
            // A test that stopped halfway may leave an upload running, and closing then asks for
            // confirmation. The answer has to be Yes, or the window would stay open and the wait
            // below could not succeed.
            Boxes->Answer = ID_YES;
            Window->close();
        }
        ProcessEventsUntil([this] { return !Window && DBThreadManager().ThreadCount() == 0; });
        PhotoShareManager().Clear();
        SetMessageBoxService(FSavedBoxes);
        SetProxyDetector(FSavedDetector);
        ClearProxyCache();
    }
    // The file on disk is a small real JPEG. A size above zero replaces just the size recorded in
    // the item, so a 200 MB item needs no such file. The fixed date later supplies the default
    // album name.
    void AddPicture(TMediaItemCollection& items, const QString& name, qint64 size = 0) {
        const QString path = Dir.filePath(name);
        ASSERT_TRUE(WriteFile(path, JpegBytes(120, 90)));
        TMediaItem& item = items.AddFile(path);
        if (size > 0)
            item.FileSize = size;
        item.Date = Day(2021, 3, 4);
    }
    // Execute may find nothing to share and let the window close itself, so callers check Window
    // before using it.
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
    // Waiting until the pointer is null makes sure the first window is gone before the next one is
    // opened and stored in it.
    Window->close();
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Window; }));

    // Cancel gives up the whole action and OK skips the file. As it is the only item, both answers
    // leave nothing to share and the window closes itself after one question.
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
    // An empty feed gives the window no user data to work with, and it closes without the test
    // calling close.
    Stub.SetEmptyFeed(true);
    TMediaItemCollection items;
    AddPicture(items, QStringLiteral("a.jpg"));
    Open(items);
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Window; }));
}

TEST_F(SharePhotosOnStub, AlbumsCacheAndSharingIntoANewAlbum) {
    // A stored position of 1000 lies beyond the limit, so the album side must come up at no more
    // than 399.
    AppSettings().WriteInteger(ShareSection, QStringLiteral("AlbumsSplitterPos"), 1000);
    Stub.AddAlbum({"pub1", QStringLiteral("Public one"), "public"});
    Stub.AddAlbum({"priv1", QStringLiteral("Private one"), "private"});
    // This id cannot be turned into a cache file name. The album must still be listed with its
    // picture, but without a file in the cache folder or one level above it.
    Stub.AddAlbum({"../x", QStringLiteral("Odd"), "public"});
    // The delay keeps each upload running long enough for the checks and the screenshot during
    // uploading.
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
    // The cache file is waited for separately from the picture on the card. The checks for missing
    // files come after it, when the album pictures have already arrived.
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(cache + QStringLiteral("/pub1.bmp")); }));
    EXPECT_FALSE(QFile::exists(cache + QStringLiteral("/priv1.bmp")))
        << "a private album's picture is not kept";
    EXPECT_EQ(QDir(cache).entryList(QDir::Files), QStringList{QStringLiteral("pub1.bmp")});
    EXPECT_FALSE(QFile::exists(QFileInfo(cache).absolutePath() + QStringLiteral("/x.bmp")));

    // Index -1 means the new-album card. The & in the name must survive the escaping in the
    // request, so the stub has to end up with the same text.
    Window->SelectAlbum(-1);
    Window->SetNewAlbumName(QStringLiteral("Holiday & more"));
    Window->Share();
    // The uploading state and the locked button must be in place as soon as Share returns, before
    // any event is processed, so a second click cannot start another upload.
    EXPECT_TRUE(Window->IsUploading());
    EXPECT_FALSE(Window->ShareButton()->isEnabled());
    // A text for item 0 shows that its upload has begun. The final "ok" is checked once
    // IsUploading is false.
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
    // 9001 is the id the stub gave the created album, so the path proves that the photo went there
    // and not into an existing album.
    EXPECT_EQ(uploads[0].Path, "/data/feed/api/user/default/albumid/9001");
    EXPECT_EQ(Stub.Albums().last().Name, QStringLiteral("Holiday & more"));

    // The album side is dragged below its minimum. Closing saves the clamped value 161 and not
    // 100.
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
    // Setting 1 maps to protected access. The value is ready as soon as the window is open,
    // without waiting for the service.
    EXPECT_EQ(Window->NewAlbumAccess(), AccessProtected);
}

namespace {

// Both buffers must be open before the stream call. EXPECT is used because ASSERT cannot be used
// in a function that returns a value.
QByteArray EncryptedBytes(const QByteArray& plain) {
    QBuffer in;
    in.setData(plain);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(EncryptStreamV3(in, out, QStringLiteral("secret")));
    return out.data();
}

} // namespace

// Free space is limit minus used. 1073741824 - 536870912 leaves 536870912, which is shown; without
// a quota the result is 0 and still shown; 100 - 200 is negative, so the bracketed part is left
// out.
TEST_F(SharePhotosOnStub, TheProviderLineShowsTheFreeSpaceUnlessItIsNegative) {
    const struct {
        const char* Case;
        qint64 Limit;
        qint64 Used;
        bool Quota;
        QString Text;
    } cases[] = {
        {"a quota", 1073741824, 536870912, true,
         QStringLiteral("Stub User (Available space: %1)").arg(SizeInText(536870912))},
        {"no quota counts as nothing free", 0, 0, false,
         QStringLiteral("Stub User (Available space: %1)").arg(SizeInText(0))},
        {"more used than allowed", 100, 200, true, QStringLiteral("Stub User")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        if (c.Quota)
            Stub.SetQuota(c.Limit, c.Used);
        else
            Stub.SetWithoutQuota();
        TMediaItemCollection items;
        AddPicture(items, QStringLiteral("a.jpg"));
        Open(items);
        ASSERT_TRUE(Window);
        // The share button becomes enabled once the service data has arrived, so the provider line
        // is final by then.
        ASSERT_TRUE(ProcessEventsUntil([this] { return Window->ShareButton()->isEnabled(); }));
        EXPECT_EQ(Window->ProviderInfo()->text(), c.Text);
        Window->close();
        // The window and its threads must be gone before the next round changes the stub's quota.
        ASSERT_TRUE(ProcessEventsUntil([this] { return !Window && DBThreadManager().ThreadCount() == 0; }));
    }
}

TEST_F(SharePhotosOnStub, AnEncryptedPictureMakesTheNewAlbumPrivate) {
    // Only a picture type counts.
    SetFileAssociations(TFileAssociations::SharedInstance());
    // The guard resets the associations even when a failed ASSERT leaves the test early.
    const auto reset = qScopeGuard([] { SetFileAssociations(nullptr); });
    // The setting asks for public access, so the private result below can come from the encrypted
    // file alone.
    AppSettings().WriteInteger(ShareSection, QStringLiteral("AlbumAccess"), 0);
    TMediaItemCollection items;
    AddPicture(items, QStringLiteral("plain.jpg"));
    const QString locked = Dir.filePath(QStringLiteral("locked.jpg"));
    // The file keeps its .jpg name but holds encrypted content. It is added directly because
    // AddPicture would write a plain JPEG.
    ASSERT_TRUE(WriteFile(locked, EncryptedBytes(JpegBytes(40, 30))));
    items.AddFile(locked);
    Open(items);
    ASSERT_TRUE(Window);
    EXPECT_EQ(Window->ItemCount(), 2);
    EXPECT_EQ(Window->NewAlbumAccess(), AccessPrivate);
    EXPECT_EQ(Boxes->Texts, QStringList{QStringLiteral(
                                "Some files are encrypted! Album access is changed to \"private\"!")});
    // The link text and the checked menu entry must follow the forced access, or the window would
    // show something other than what it uses.
    auto* access = Window->findChild<Zarvik::TWebLink*>(QStringLiteral("WlAccess"));
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->Text(), QStringLiteral("Only you"));
    EXPECT_TRUE(Window->findChild<QAction*>(QStringLiteral("MiPrivate"))->isChecked());
    EXPECT_FALSE(Window->findChild<QAction*>(QStringLiteral("MiPublic"))->isChecked());
}

TEST_F(SharePhotosOnStub, TheNewAlbumCardsNameAndDateAreConfirmedByTheirLinksAndEnter) {
    Stub.AddAlbum({"pub1", QStringLiteral("Public one"), "public"});
    TMediaItemCollection items;
    AddPicture(items, QStringLiteral("a.jpg"));
    Open(items);
    ASSERT_TRUE(ProcessEventsUntil([this] { return Window->AlbumCount() == 1; }));
    // Looks a child up by object name and reports a missing one by that name, but still returns
    // null.
    const auto find = [this](const char* name) {
        auto* widget = Window->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    };
    // The cast is unchecked, so the name must belong to a TWebLink.
    const auto link = [&](const char* name) { return static_cast<Zarvik::TWebLink*>(find(name)); };
    // The default name is the picture's date in the short format of the current locale, so the
    // expected text is computed the same way instead of being fixed.
    const QString defaultName = QLocale().toString(QDate(2021, 3, 4), QLocale::ShortFormat);

    emit link("WlCreateAlbum")->OnClick(nullptr);
    EXPECT_EQ(Window->Albums().Selected(), -1);
    auto* name = static_cast<QLineEdit*>(find("EdAlbumName"));
    // isHidden looks at the widget's own state, so the check does not depend on whether its
    // parents are on screen.
    EXPECT_FALSE(name->isHidden());
    EXPECT_FALSE(find("WlConfirmName")->isHidden());
    EXPECT_EQ(name->text(), defaultName);
    name->setText(QStringLiteral("Trip"));
    SaveScreenshot(*Window, QStringLiteral("SharePhotosNewAlbum"));
    emit link("WlConfirmName")->OnClick(nullptr);
    EXPECT_TRUE(name->isHidden());
    EXPECT_TRUE(find("WlConfirmName")->isHidden());
    EXPECT_EQ(link("WlAlbumName")->Text(), QStringLiteral("Trip"));
    // An emptied name puts the default date text back.
    emit link("WlAlbumName")->OnClick(nullptr);
    name->clear();
    emit link("WlConfirmName")->OnClick(nullptr);
    EXPECT_EQ(link("WlAlbumName")->Text(), defaultName);
    EXPECT_EQ(Window->GetAlbumChoice().Name, defaultName);

    emit link("WlAlbumDate")->OnClick(nullptr);
    auto* date = static_cast<QDateEdit*>(find("DeAlbumDate"));
    EXPECT_FALSE(date->isHidden());
    date->setDate(QDate(2020, 7, 1));
    // Enter in the date field must confirm like the link does. sendEvent delivers at once, so the
    // result can be checked on the next line.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(date, &enter);
    EXPECT_TRUE(date->isHidden());
    EXPECT_EQ(link("WlAlbumDate")->Text(), QLocale().toString(QDate(2020, 7, 1), QLocale::ShortFormat));
    emit link("WlAlbumDate")->OnClick(nullptr);
    date->setDate(QDate(2019, 2, 3));
    emit link("WlConfirmDate")->OnClick(nullptr);
    EXPECT_TRUE(find("WlConfirmDate")->isHidden());
    EXPECT_EQ(QDateTimeFromDateTime(Window->GetAlbumChoice().Date).date(), QDate(2019, 2, 3));

    // Hovering highlights a card; a click selects it and deselects the new album.
    TBox* card = Window->Albums().AlbumCard(0);
    ASSERT_NE(card, nullptr);
    QEvent in(QEvent::Enter);
    QApplication::sendEvent(card, &in);
    EXPECT_TRUE(card->IsHovered());
    QEvent out(QEvent::Leave);
    QApplication::sendEvent(card, &out);
    EXPECT_FALSE(card->IsHovered());
    // The press alone selects the card; no release is sent. The event carries the position both
    // inside the card and on the screen.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), card->mapToGlobal(QPointF(10, 10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &press);
    EXPECT_EQ(Window->Albums().Selected(), 0);
    EXPECT_TRUE(card->IsSelected());
    EXPECT_FALSE(Window->Albums().NewAlbumCard()->IsSelected());
    EXPECT_EQ(Window->GetAlbumChoice().Selected, Window->Albums().SelectedAlbum());
}

TEST_F(SharePhotosOnStub, ClosingDuringAnUploadAsksAndAYesAbortsIt) {
    // Three seconds per upload keep the first one running while both answers are tried.
    Stub.SetUploadDelay(3000);
    TMediaItemCollection items;
    AddPicture(items, QStringLiteral("a.jpg"));
    AddPicture(items, QStringLiteral("b.jpg"));
    Open(items);
    ASSERT_TRUE(ProcessEventsUntil([this] { return Window->ShareButton()->isEnabled(); }));
    Window->SelectAlbum(-1);
    Window->Share();
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Window->ItemResult(0).isEmpty(); }));
    Boxes->Texts.clear();
    Boxes->Answer = ID_NO;
    // close returns false when the window refuses. After No, the upload must go on as before.
    EXPECT_FALSE(Window->close());
    EXPECT_EQ(Boxes->Texts, QStringList{QStringLiteral("Do you really want to cancel current action?")});
    EXPECT_TRUE(Window->IsUploading());
    Boxes->Answer = ID_YES;
    EXPECT_TRUE(Window->close());
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Window && DBThreadManager().ThreadCount() == 0; }));
    // The first upload may or may not have reached the stub by now, but the second must not have,
    // so the count is below two.
    EXPECT_LT(Stub.Uploads().size(), 2) << "the upload stopped with the window";
}

TEST_F(SharePhotosOnStub, TheWindowComesBackWhereItWasLeft) {
    TMediaItemCollection items;
    AddPicture(items, QStringLiteral("a.jpg"));
    Open(items);
    ASSERT_TRUE(Window);
    Window->setGeometry(60, 70, 700, 480);
    // The geometry is read back rather than assumed, since the window system may adjust the
    // requested one.
    const QRect left = Window->geometry();
    Window->close();
    // The first window has to be completely gone, with its position saved, before the second is
    // opened.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Window && DBThreadManager().ThreadCount() == 0; }));
    Open(items);
    ASSERT_TRUE(Window);
    EXPECT_EQ(Window->geometry(), left);
}

TEST_F(SharePhotosOnStub, RemovingItemsClosesUpTheCardsAndTheLastDisablesSharing) {
    TMediaItemCollection items;
    AddPicture(items, QStringLiteral("a.jpg"));
    AddPicture(items, QStringLiteral("b.jpg"));
    Open(items);
    ASSERT_TRUE(ProcessEventsUntil([this] { return Window->ShareButton()->isEnabled(); }));
    TShareItemList& list = Window->Items();
    list.DeleteItem(0);
    EXPECT_EQ(Window->ItemCount(), 1);
    ASSERT_NE(list.Card(0), nullptr);
    // The second card moves up into the place of index 0, from top 47 to top 3. The file name on
    // it shows that the right item was removed.
    EXPECT_EQ(list.Card(0)->geometry().top(), 3);
    EXPECT_EQ(list.Card(0)->findChild<Zarvik::TWebLink*>()->Text(), QStringLiteral("b.jpg"));
    EXPECT_EQ(list.Card(1), nullptr);
    ASSERT_TRUE(ProcessEventsUntil([&] { return list.HasPicture(0); }))
        << "the remaining preview is made again";
    EXPECT_TRUE(Window->ShareButton()->isEnabled());
    // Removing the last item leaves the window open but disables sharing, since there is nothing
    // to upload.
    list.DeleteItem(0);
    EXPECT_EQ(Window->ItemCount(), 0);
    EXPECT_FALSE(Window->ShareButton()->isEnabled());
}
