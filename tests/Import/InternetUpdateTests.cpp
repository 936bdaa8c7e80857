/*
 * Follows an update check from the request address and the XML reply to what the user gets: a
 * dialog, a message box, a callback or silence. The rule tests call the parsing and decision
 * functions directly. The others use a fixture that serves a settable reply from a loopback server
 * and records message boxes and opened links instead of showing them. Its Run starts a check,
 * serves events until the check's thread is gone and then delivers what is still queued, so the
 * assertions after it see the final state. The stored time of the last check links runs together,
 * since it decides whether a background run asks at all.
 */
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"
#include "UnitFormInternetUpdating.h"
#include "UnitInternetUpdate.h"
#include "WaitSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBThreadManager.h"
#include "uDownloadText.h"
#include "uInternetProxy.h"
#include "uLoopbackHttpServer.h"
#include "uMessageBoxService.h"
#include "uSettings.h"
#include "uSiteLinks.h"
#include "uThreadBridge.h"
#include "uVersionUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QTcpServer>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Compared word for word, both where this failure must appear and where it must not.
const QString FailureShown =
    QStringLiteral("Unable to check updates! Please check the internet connection and the proxy settings!");

// Answers OK at once, so no box waits for a click and blocks the run. The lock allows a request to
// be recorded on one thread while the test reads on another.
class TRecordingBoxes : public IMessageBoxService {
public:
    int ShowMessageBox(const TMessageBoxRequest& request) override {
        std::lock_guard guard(FLock);
        FRequests.push_back(request);
        return ID_OK;
    }
    // Returns a copy made under the lock, so the caller can go through it while more requests
    // arrive.
    std::vector<TMessageBoxRequest> Requests() {
        std::lock_guard guard(FLock);
        return FRequests;
    }

private:
    std::mutex FLock;
    std::vector<TMessageBoxRequest> FRequests;
};

// The arguments go into the XML unescaped, so they must already be valid XML text. Version 9 and
// build 12 are fixed values that the parser test expects, and the blanks and line breaks around
// the release text are there to show who trims them.
QByteArray UpdateReply(const QString& release, const QByteArray& date = "201301311530",
                       const QByteArray& url = "https://downloads.lumoria.test/lumoria.tar.gz",
                       const QByteArray& notes = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<update><version>9</version><build>12</build>"
           "<release>" +
           release.toUtf8() + "</release><release_date>" + date + "</release_date><release_notes>" + notes +
           "</release_notes><release_text>\n  What is new: much.  \n</release_text><download_url>" + url +
           "</download_url></update>";
}

TVersionNumber Running() {
    return StringToVersionNumber(GetProgramVersionString());
}

QString NewerRelease() {
    TVersionNumber newer = Running();
    newer.Major = quint8(newer.Major + 1);
    return VersionNumberToString(newer);
}

// Hidden dialogs are left out because a closed one remains a top-level widget until its deferred
// deletion is carried out.
QList<TFormInternetUpdating*> Dialogs() {
    QList<TFormInternetUpdating*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TFormInternetUpdating*>(widget); dialog && dialog->isVisible())
            found.append(dialog);
    return found;
}

class InternetUpdate : public testing::Test {
protected:
    void SetUp() override {
        // Reports success without naming a proxy, so the requests go straight to the loopback
        // server whatever the machine's settings are.
        FSavedDetector = SetProxyDetector([](const QString&, TProxyInfo&) { return 0; });
        FSavedBoxes = SetMessageBoxService(Boxes);
        // Returning true reports the link as opened, while the address is only noted for the test.
        FSavedOpener = SetUrlOpener([this](const QUrl& url) {
            Opened << url.toString();
            return true;
        });
        // Comes after the three swaps because a fatal failure here skips the test body but still
        // runs TearDown, which restores all three.
        ASSERT_TRUE(Server.IsListening());
        // The reply is read at each request, so a test can set it after SetUp. The lock pairs with
        // the one in SetReply, as the handler may run on another thread.
        Server.Route("GET", "/en/update", [this](const TStubRequest&) {
            std::lock_guard guard(FReplyLock);
            return TLoopbackHttpServer::Reply(200, FReply, "text/xml");
        });
    }
    void TearDown() override {
        // A dialog left open would be counted by the next test. Dialogs() returns its own list, so
        // deleting inside the loop does not disturb it.
        for (TFormInternetUpdating* dialog : Dialogs())
            delete dialog;
        SetUrlOpener(FSavedOpener);
        SetMessageBoxService(FSavedBoxes);
        SetProxyDetector(FSavedDetector);
    }
    void SetReply(const QByteArray& reply) {
        std::lock_guard guard(FReplyLock);
        FReply = reply;
    }
    QString Base() const { return Server.BaseUrl() + u'/'; }
    // Runs one check to its end, serving its calls to the GUI thread.
    void Run(bool background, const QString& base, QObject* owner = nullptr,
             TUpdateCheckCallback callback = {}) {
        const TGUID id = StartInternetUpdate(owner, std::move(callback), background, base);
        // The thread hands calls to the GUI thread, so events must be served while waiting; a
        // plain wait would leave those calls unanswered.
        EXPECT_TRUE(ProcessEventsUntil([id] { return !DBThreadManager().IsThread(id); }));
        // Delivers calls that were queued just before the thread ended.
        ProcessMessagesAndSync();
    }
    static void SetLastTime(double daysAgo) {
        // A date value counts in days, so subtracting 6 means six days ago.
        AppSettings().WriteDateTime(UpdaterSection, LastTimeKey, Now() - daysAgo);
    }
    static TDateTime LastTime() { return AppSettings().ReadDateTime(UpdaterSection, LastTimeKey, -1); }

    TScopedSettingsFiles Settings;
    TLoopbackHttpServer Server;
    // Shared with the installed service slot, while the test keeps its own handle to read the
    // records.
    std::shared_ptr<TRecordingBoxes> Boxes = std::make_shared<TRecordingBoxes>();
    QStringList Opened;

private:
    std::mutex FReplyLock;
    QByteArray FReply;
    TProxyDetector FSavedDetector;
    std::shared_ptr<IMessageBoxService> FSavedBoxes;
    TUrlOpener FSavedOpener;
};

} // namespace

TEST(InternetUpdateRules, TheRequestAddress) {
    // The language is lowered to "en", and the last value is percent-encoded so that its "&" and
    // "=" cannot start another parameter. The letter é becomes its two UTF-8 bytes, %C3%A9.
    EXPECT_EQ(UpdateRequestUrl(QStringLiteral("https://site.test/"), QStringLiteral("EN"),
                               QStringLiteral("1.2.3.4"), 77, QStringLiteral("ACT3 SD5&x=é")),
              QStringLiteral("https://site.test/en/update?v=1.2.3.4&ut=77&f=ACT3%20SD5%26x%3D%C3%A9"));
    // The base has no final slash here, and one is added. Zero and an empty text still keep their
    // parameter names.
    EXPECT_EQ(UpdateRequestUrl(QStringLiteral("https://site.test"), QStringLiteral("ru"),
                               QStringLiteral("1.0.0.0"), 0, QString()),
              QStringLiteral("https://site.test/ru/update?v=1.0.0.0&ut=0&f="));
}

TEST(InternetUpdateRules, TheReply) {
    const TVersionNumber running{2, 1, 0, 5};
    const struct {
        const char* Case;
        QByteArray Reply;
        bool Valid;
        bool New;
        TVersionNumber Release;
    } cases[] = {
        {"newer", UpdateReply(QStringLiteral("2.2.0.1")), true, true, {2, 2, 0, 1}},
        {"the running one", UpdateReply(QStringLiteral("2.1.0.5")), true, false, {2, 1, 0, 5}},
        {"older", UpdateReply(QStringLiteral("2.1.0.4")), true, false, {2, 1, 0, 4}},
        {"three parts", UpdateReply(QStringLiteral("3.0.0")), true, false, {0, 0, 0, 0}},
        {"no date", UpdateReply(QStringLiteral("3.0.0.0"), ""), true, true, {3, 0, 0, 0}},
        {"a bad date", UpdateReply(QStringLiteral("3.0.0.0"), "201313311530"), false, false, {0, 0, 0, 0}},
        {"another root", "<updates><release>3.0.0.0</release></updates>", false, false, {0, 0, 0, 0}},
        {"no XML", "<html>offline", false, false, {0, 0, 0, 0}},
        {"empty", "", false, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const TUpdateInfo info = ParseUpdateInfo(QString::fromUtf8(c.Reply), running);
        EXPECT_EQ(info.IsValid, c.Valid);
        EXPECT_EQ(info.HasNewVersion, c.New);
        EXPECT_EQ(info.Release, c.Release);
    }
    const TUpdateInfo full =
        ParseUpdateInfo(QString::fromUtf8(UpdateReply(QStringLiteral("2.2.0.1"))), running);
    EXPECT_EQ(full.Version, 9);
    EXPECT_EQ(full.Build, 12);
    // The stamp 201301311530 is 31 January 2013, 15:30. That is 930 minutes after midnight, or
    // 55,800,000 milliseconds.
    EXPECT_DOUBLE_EQ(full.ReleaseDate, EncodeDateTimeValue(QDate(2013, 1, 31), (15 * 60 + 30) * 60000.0));
    EXPECT_EQ(full.DownloadUrl, QStringLiteral("https://downloads.lumoria.test/lumoria.tar.gz"));
    // The parser keeps the surrounding blanks; the dialog is what trims them, as its own test
    // shows.
    EXPECT_EQ(full.ReleaseText, QStringLiteral("\n  What is new: much.  \n"));
    EXPECT_TRUE(full.ReleaseNotes.isEmpty());

    // A missing release or date does not make a reply invalid, and a version that is not a number
    // reads as 0.
    const TUpdateInfo odd = ParseUpdateInfo(
        QStringLiteral("<update><version>nine</version><release_notes>a<b/>c</release_notes></update>"),
        running);
    EXPECT_TRUE(odd.IsValid);
    EXPECT_EQ(odd.Version, 0);
    EXPECT_TRUE(odd.ReleaseNotes.isEmpty()) << "content of more than one node reads empty";
}

TEST(InternetUpdateRules, WhenABackgroundRunAsks) {
    // A fixed moment keeps the rule independent of the clock. Exactly seven days is still too
    // early, and eight days is due.
    const TDateTime now = 45000.5;
    EXPECT_FALSE(IsUpdateCheckDue(now - 6, now));
    EXPECT_FALSE(IsUpdateCheckDue(now - 7, now));
    EXPECT_TRUE(IsUpdateCheckDue(now - 8, now));
    EXPECT_TRUE(IsUpdateCheckDue(now - 365, now));
}

TEST(InternetUpdateRules, TheDialogsCaptionAndAddresses) {
    TUpdateInfo info;
    info.Release = TVersionNumber{3, 1, 0, 7};
    // Stands in for the translation and returns its text unchanged, so the captions can be
    // compared in English.
    const auto same = [](const QString& text) { return text; };
    EXPECT_EQ(UpdateDialogCaption(info, same), QStringLiteral("New version is available - 3.1.0.7"));
    // Release notes, when there are any, replace the whole caption, version number included.
    info.ReleaseNotes = QStringLiteral("Lumoria 3.1 is out");
    EXPECT_EQ(UpdateDialogCaption(info, same), QStringLiteral("Lumoria 3.1 is out"));
    EXPECT_TRUE(IsBrowserAddress(QStringLiteral("https://downloads.lumoria.test/x.tar.gz")));
    EXPECT_TRUE(IsBrowserAddress(QStringLiteral("http://downloads.lumoria.test/")));
    for (const char* refused :
         {"file:///usr/bin/sh", "ftp://downloads.test/x", "javascript:alert(1)", "", "https://"})
        EXPECT_FALSE(IsBrowserAddress(QString::fromLatin1(refused))) << refused;
}

TEST_F(InternetUpdate, ABackgroundRunAsksOnlyAfterSevenDays) {
    SetReply(UpdateReply(GetProgramVersionString()));
    SetLastTime(6);
    // Read back from the settings rather than computed again, so the later comparison is with the
    // value as stored.
    const TDateTime sixDaysAgo = LastTime();
    Run(true, Base());
    EXPECT_EQ(Server.RequestCount(), 0);
    EXPECT_DOUBLE_EQ(LastTime(), sixDaysAgo);

    SetLastTime(8);
    Run(true, Base());
    EXPECT_EQ(Server.RequestCount(), 1);
    // The tolerance is one hour, as a twenty-fourth of a day.
    EXPECT_NEAR(LastTime(), Now(), 1.0 / 24);
    EXPECT_TRUE(Boxes->Requests().empty()) << "a background run says nothing without news";
    EXPECT_TRUE(Dialogs().isEmpty());
}

TEST_F(InternetUpdate, WithoutALastTimeABackgroundRunAsks) {
    SetReply(UpdateReply(GetProgramVersionString()));
    // No time was stored beforehand, and that counts as due.
    Run(true, Base());
    ASSERT_EQ(Server.RequestCount(), 1);
    const TStubRequest request = Server.Requests()[0];
    EXPECT_EQ(request.Path, "/en/update");
    // The values of "ut" and "f" are left open; only the presence and order of the names are
    // checked.
    EXPECT_TRUE(request.Query.startsWith("v=" + GetProgramVersionString().toLatin1() + "&ut="))
        << request.Query.toStdString();
    EXPECT_TRUE(request.Query.contains("&f=")) << request.Query.toStdString();
    EXPECT_LT(request.Query.indexOf("&ut="), request.Query.indexOf("&f="));
}

TEST_F(InternetUpdate, AManualRunSaysWhatCame) {
    SetReply(UpdateReply(GetProgramVersionString()));
    // The same reply keeps a background run silent; a manual run has to answer the user even when
    // there is nothing new.
    Run(false, Base());
    ASSERT_EQ(Boxes->Requests().size(), 1u);
    EXPECT_EQ(Boxes->Requests()[0].Content, QStringLiteral("No new updates are available"));
    EXPECT_EQ(Boxes->Requests()[0].Title, QStringLiteral("Information"));
    EXPECT_EQ(Boxes->Requests()[0].Icon, TD_ICON_INFORMATION);
    EXPECT_TRUE(Dialogs().isEmpty());
}

TEST_F(InternetUpdate, ANewerReleaseOpensTheDialog) {
    SetReply(UpdateReply(NewerRelease()));
    // A background run, to show that its silence ends as soon as there is a newer release.
    Run(true, Base());
    ASSERT_EQ(Dialogs().size(), 1);
    TFormInternetUpdating* dialog = Dialogs()[0];
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New version is available - ") + NewerRelease());
    EXPECT_EQ(dialog->size(), QSize(367, 277));
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    // The reply has blanks and line breaks around this text, and the dialog shows it without them.
    EXPECT_EQ(dialog->findChild<QTextEdit*>(InternetUpdatingNames::Info)->toPlainText(),
              QStringLiteral("What is new: much."));
    EXPECT_EQ(dialog->findChild<Zarvik::TWebLink*>(InternetUpdatingNames::Download)->Text(),
              QStringLiteral("Download now!"));
    SaveScreenshot(*dialog, QStringLiteral("new-version-dialog"));
    EXPECT_TRUE(Boxes->Requests().empty());

    // Becomes null when the dialog is destroyed, so it can be tested afterwards where the plain
    // pointer could not.
    QPointer<TFormInternetUpdating> guard(dialog);
    dialog->DownloadClick();
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://downloads.lumoria.test/lumoria.tar.gz")});
    // A deferred deletion normally waits for the event loop, so it is asked for by name here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "the dialog closes and frees itself";
}

TEST_F(InternetUpdate, TheDialogOpensOnlyWebAddressesAndRemindsLater) {
    // The reply is parsed directly and no server is involved, so the dialog receives a file
    // address in otherwise normal news.
    TUpdateInfo info = ParseUpdateInfo(
        QString::fromUtf8(UpdateReply(NewerRelease(), "201301311530", "file:///usr/bin/sh")), Running());
    ASSERT_TRUE(info.HasNewVersion);
    TFormInternetUpdating* dialog = ShowUpdateDialog(info);
    dialog->DownloadClick();
    EXPECT_TRUE(Opened.isEmpty()) << "a file address opens nothing";

    dialog = ShowUpdateDialog(info);
    dialog->HomePageClick();
    EXPECT_EQ(Opened, QStringList{GetHomePageAddress()});
    // Thirty days back is far enough from now to tell an untouched time from a rewritten one.
    SetLastTime(30);
    dialog->OkClick();
    EXPECT_LT(LastTime(), Now() - 29) << "without the box ticked the time stays";

    dialog = ShowUpdateDialog(info);
    // With the box ticked, OK stores the present time, so background runs wait another seven days.
    dialog->findChild<QCheckBox*>(InternetUpdatingNames::RemindMeLater)->setChecked(true);
    dialog->OkClick();
    EXPECT_NEAR(LastTime(), Now(), 1.0 / 24);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Dialogs().isEmpty());
}

TEST_F(InternetUpdate, AnUnreachableEndpointFailsLoudlyOnlyWhenAsked) {
    // Port 0 lets the system choose a free port. The probe closes at the end of its block, which
    // leaves a port number with no listener behind it, so the connection fails without a real
    // outside host.
    quint16 closed = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closed = probe.serverPort();
    }
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1/").arg(closed);
    Run(false, unreachable);
    ASSERT_EQ(Boxes->Requests().size(), 1u);
    EXPECT_EQ(Boxes->Requests()[0].Content, FailureShown);

    Run(true, unreachable);
    // Still the one box from the manual run before it; the recorder is not emptied between the
    // runs.
    EXPECT_EQ(Boxes->Requests().size(), 1u) << "a background run stays silent";
    EXPECT_NEAR(LastTime(), Now(), 1.0 / 24) << "and still records its time";
}

TEST_F(InternetUpdate, ThePlaceholderSiteIsNeverAsked) {
    const QString placeholder = QStringLiteral("https://lumoria.example.org/");
    // The user sees the same failure text as for a site that cannot be reached.
    Run(false, placeholder);
    ASSERT_EQ(Boxes->Requests().size(), 1u);
    EXPECT_EQ(Boxes->Requests()[0].Content, FailureShown);
    Run(true, placeholder);
    EXPECT_NEAR(LastTime(), Now(), 1.0 / 24);

    const auto check = CreateInternetUpdateCheck(placeholder);
    QObject owner;
    int answers = 0;
    // No events are served between this call and the count below, so the single answer must come
    // from within StartCheck itself.
    check->StartCheck(&owner, [&answers](const TUpdateInfo& info) {
        ++answers;
        EXPECT_FALSE(info.IsValid);
    });
    EXPECT_EQ(answers, 1) << "answered at once";
    EXPECT_EQ(Server.RequestCount(), 0);
}

TEST_F(InternetUpdate, TheCallbackComesOnTheGuiThreadWhileItsOwnerLives) {
    SetReply(UpdateReply(NewerRelease()));
    QObject owner;
    // Holds one entry per call, so comparing it with a single true checks both that the callback
    // came once and that it came on the GUI thread.
    std::vector<bool> onGuiThread;
    TUpdateInfo answer;
    Run(false, Base(), &owner, [&](const TUpdateInfo& info) {
        onGuiThread.push_back(IsMainThread());
        answer = info;
    });
    EXPECT_EQ(onGuiThread, std::vector<bool>{true});
    EXPECT_TRUE(answer.IsValid);
    EXPECT_TRUE(answer.HasNewVersion);
    // The release is newer and the run is manual, yet neither dialog nor box appears: a given
    // callback replaces them.
    EXPECT_TRUE(Dialogs().isEmpty()) << "the callback's owner shows the answer";
    EXPECT_TRUE(Boxes->Requests().empty());

    int late = 0;
    auto* gone = new QObject;
    const TGUID id = StartInternetUpdate(
        gone, [&late](const TUpdateInfo&) { ++late; }, false, Base());
    // Deleted before this thread serves any events, so the answer finds no owner. The check must
    // still run to its end and drop the answer without calling back.
    delete gone;
    EXPECT_TRUE(ProcessEventsUntil([id] { return !DBThreadManager().IsThread(id); }));
    ProcessMessagesAndSync();
    EXPECT_EQ(late, 0);
    EXPECT_TRUE(Dialogs().isEmpty());
}

TEST_F(InternetUpdate, InstallingFillsTheCoresHooks) {
    // The text has letters outside ASCII, so a wrong decoding of the bytes would show in the
    // comparison.
    Server.Route("GET", "/text",
                 [](const TStubRequest&) { return TLoopbackHttpServer::Reply(200, "Grüße"); });
    // Emptied first, so that the download below can work only through the hook that
    // InstallInternet sets.
    const TTextDownloader saved = SetTextDownloader({});
    InstallInternet();
    ASSERT_NE(UpdateCheck(), nullptr);
    EXPECT_EQ(DownloadText(Server.BaseUrl() + QStringLiteral("/text")), QStringLiteral("Grüße"));
    // Help's "Check for updates" on this build's placeholder site: no failure of the connection is
    // blamed, the missing site is named, and nothing is sent.
    ASSERT_TRUE(IsSitePlaceholder());
    // This check was installed without the fixture's base address, so it goes by the site built
    // into the program.
    UpdateCheck()->StartForegroundCheck();
    EXPECT_TRUE(ProcessEventsUntil([this] { return !Boxes->Requests().empty(); }));
    ASSERT_EQ(Boxes->Requests().size(), 1u);
    EXPECT_NE(Boxes->Requests()[0].Content, FailureShown);
    EXPECT_TRUE(Boxes->Requests()[0].Content.contains(QStringLiteral("No update site is configured")))
        << Boxes->Requests()[0].Content.toStdString();
    // The box can appear before the check's thread has ended, so the hooks stay in place until no
    // thread is left.
    EXPECT_TRUE(ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; }));
    // The fixture does not restore these two hooks, so the test does it before the next one runs.
    SetUpdateCheck(nullptr);
    SetTextDownloader(saved);
}
