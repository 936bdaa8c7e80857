/*
 * Checks how a video file finds its way to an external player. A player set for the extension
 * comes first, then the desktop's default application, and a false result leaves the opening to
 * the caller. The fixture points the settings, the XDG folders and the password form at test
 * doubles, and a recorder program stands in for the player and notes the arguments it was started
 * with. Players run detached, so a test has to wait for the recorder before it reads the runs.
 */
#include "../Core/FileTestSupport.h"
#include "../Forms/FormsTestSupport.h"
#include "ArgumentRecorderSupport.h"
#include "uCommandSeams.h"
#include "uCryptFiles.h"
#include "uDBForm.h"
#include "uFormInterfaces.h"
#include "uMediaAssociations.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uVideoPlayers.h"
#include "uViewerUnits.h"
#include "uWindowInterfaces.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers password requests without showing a window. The registry creates the form itself, so the
// test reaches it through static members: Answer is set beforehand, Asked lists the files asked
// about, and Made lets TearDown delete the instances.
class TPasswordAnswer : public TDBForm, public IRequestPasswordForm {
public:
    static inline QStringList Asked;
    static inline QString Answer;
    // QPointer turns null when a form is destroyed elsewhere, so the later delete cannot hit it
    // twice.
    static inline QList<QPointer<TDBForm>> Made;
    TPasswordAnswer() { Made.append(this); }
    QString GetFormID() const override { return QStringLiteral("PasswordAnswer"); }
    QString ForImage(const QString& fileName) override {
        Asked << fileName;
        return Answer;
    }
    QString ForImageEx(const QString&, bool&) override { return {}; }
    QString ForBlob(const QByteArray&, const QString&) override { return {}; }
    QString ForFileWithHash(const QString&, quint32) override { return {}; }
    QString ForManyFiles(const QStringList&, quint32, bool&) override { return {}; }
};

// Shares its name with the VideoPlayers namespace. Inside the tests the plain name means this
// class, hence the leading :: in calls to the namespace's functions.
class VideoPlayers : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(FFolder.isValid());
        for (const char* sub : {"data/applications", "config", "dirs", "bin"})
            ASSERT_TRUE(QDir().mkpath(Path(QString::fromLatin1(sub))));
        FData = std::make_unique<TScopedEnvironment>("XDG_DATA_HOME", Path(QStringLiteral("data")).toUtf8());
        FConfig =
            std::make_unique<TScopedEnvironment>("XDG_CONFIG_HOME", Path(QStringLiteral("config")).toUtf8());
        FConfigDirs =
            std::make_unique<TScopedEnvironment>("XDG_CONFIG_DIRS", Path(QStringLiteral("dirs")).toUtf8());
        // The space in the program name shows up any place that splits a player path into words.
        ASSERT_TRUE(FRecorder.Make(Path(QStringLiteral("bin")), QStringLiteral("my player")));
        FRegistry.RegisterFormInterface<IRequestPasswordForm, TPasswordAnswer>();
        // These statics, the settings and the session passwords outlive a single fixture, so
        // leftovers of an earlier test would change the result.
        TPasswordAnswer::Asked.clear();
        TPasswordAnswer::Answer.clear();
        AppSettings().DeleteKey(MediaAssociationsSection);
        SessionPasswords().ClearSession();
    }
    void TearDown() override {
        AppSettings().DeleteKey(MediaAssociationsSection);
        SessionPasswords().ClearSession();
        for (const QPointer<TDBForm>& form : TPasswordAnswer::Made)
            delete form.data();
        TPasswordAnswer::Made.clear();
    }
    QString Path(const QString& name) const { return FFolder.filePath(name); }
    QString MakeFile(const QString& name, const QByteArray& content = QByteArrayLiteral("not a real video")) {
        QFile file(Path(name));
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The file
        // is flushed and closed when it goes out of scope, before the caller uses the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    void SetPlayer(const QString& extension, const QString& player) {
        AppSettings().WriteString(MediaAssociationsSection + u'\\' + extension, QString(), player);
    }
    // A desktop entry of the recorder as the default application of MP4 videos.
    void InstallDefaultEntry() {
        QFile entry(Path(QStringLiteral("data/applications/recplayer.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // The quotes around the program keep its space from splitting the Exec line. Only %1 is
        // filled in by arg(); %f has no digit and stays in the entry as the field code for the
        // file.
        entry.write(
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Rec\nExec=\"%1\" --fullscreen %f\n"
                           "MimeType=video/mp4;\n")
                .arg(FRecorder.Program)
                .toUtf8());
        entry.close();
        QFile apps(Path(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(apps.open(QIODevice::WriteOnly));
        apps.write("[Default Applications]\nvideo/mp4=recplayer.desktop\n");
    }
    // Nothing started: give a detached run time to arrive before looking.
    bool NothingStarted() const {
        QThread::msleep(200);
        return FRecorder.Runs().isEmpty();
    }

    // Declared first and so destroyed last, after the members that use paths inside it.
    QTemporaryDir FFolder;
    std::unique_ptr<TScopedEnvironment> FData, FConfig, FConfigDirs;
    TArgumentRecorder FRecorder;
    TFormInterfaces FRegistry;
};

TEST_F(VideoPlayers, ASetPlayerGetsTheFileAsOneArgument) {
    struct TCase {
        const char* Name;
        QString Player;
    };
    TScopedEnvironment home("LUMORIA_PLAYER_HOME", Path(QStringLiteral("bin")).toUtf8());
    const TCase cases[] = {
        {"plain path", FRecorder.Program},
        {"percent variable", QStringLiteral("%LUMORIA_PLAYER_HOME%/my player")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears the record of the previous case, so that exactly one run is expected each time.
        QFile::remove(FRecorder.Record);
        // Space, both kinds of quotes and the upper-case extension must all reach the player
        // unchanged as one argument.
        const QString video = MakeFile(QStringLiteral("holiday 'best\" part.MKV"));
        SetPlayer(QStringLiteral(".MKV"), c.Player);
        // The association is returned as it was set, with the variable still unexpanded; expansion
        // is a separate step before the start.
        EXPECT_EQ(GetAssociatedPlayerForFile(video), c.Player);
        EXPECT_TRUE(::VideoPlayers::PlayMediaFile(video, FRegistry));
        ASSERT_TRUE(FRecorder.WaitForRuns(1));
        EXPECT_EQ(FRecorder.Runs(), QList<QStringList>{{video}});
    }
    // A file that is not encrypted must not bring up the password form.
    EXPECT_TRUE(TPasswordAnswer::Asked.isEmpty());
}

TEST_F(VideoPlayers, HomeInThePlayerPathExpands) {
    TScopedEnvironment home("HOME", Path(QStringLiteral("bin")).toUtf8());
    EXPECT_EQ(ExpandPlayerPath(QStringLiteral("%HOME%/my player")), FRecorder.Program);
    // An unset variable is kept in the ${...} form rather than replaced by nothing, which would
    // turn the path into /x.
    EXPECT_EQ(ExpandPlayerPath(QStringLiteral("%LUMORIA_UNSET_VARIABLE%/x")),
              QStringLiteral("${LUMORIA_UNSET_VARIABLE}/x"));
}

TEST_F(VideoPlayers, AnUnsetExtensionGoesToTheDefaultEntryWithItsArguments) {
    InstallDefaultEntry();
    const QString video = MakeFile(QStringLiteral("clip one.mp4"));
    EXPECT_TRUE(GetAssociatedPlayerForFile(video).isEmpty());
    // Both lookups return the program alone. The entry's arguments appear only in the actual run,
    // with the video in the place of %f.
    EXPECT_EQ(GetUserChoicePlayer(video), FRecorder.Program);
    EXPECT_EQ(GetShellPlayerForFile(video), FRecorder.Program);
    EXPECT_TRUE(::VideoPlayers::PlayMediaFile(video, FRegistry));
    ASSERT_TRUE(FRecorder.WaitForRuns(1));
    EXPECT_EQ(FRecorder.Runs(), (QList<QStringList>{{QStringLiteral("--fullscreen"), video}}));
}

TEST_F(VideoPlayers, WithoutAnyPlayerTheCallerOpensTheFile) {
    struct TCase {
        const char* Name;
        QString Setting;
    };
    const TCase cases[] = {
        {"no setting, no default entry", QString()},
        {"missing program", Path(QStringLiteral("bin/gone"))},
        {"internal player, none shipped", QStringLiteral(":internal")},
    };
    const QString video = MakeFile(QStringLiteral("clip.mp4"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Overwrites the setting of the previous case, so the cases can share one video file.
        SetPlayer(QStringLiteral(".mp4"), c.Setting);
        EXPECT_FALSE(::VideoPlayers::PlayMediaFile(video, FRegistry));
    }
    // Checked once after the loop, as a start in one of the cases would still be on record.
    EXPECT_TRUE(NothingStarted());
}

TEST_F(VideoPlayers, AnEncryptedVideoAsksItsPasswordAndIsNeverHandedToAPlayer) {
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    const QString video = MakeFile(QStringLiteral("secret.mp4"), QByteArray(4096, 'v'));
    ASSERT_EQ(CryptGraphicFileV3(video, QStringLiteral("Open 7"), 0), CryptResultOk);
    // With a working player set, a missing player cannot be the reason that nothing starts.
    SetPlayer(QStringLiteral(".mp4"), FRecorder.Program);
    // Cancelled: handled, nothing more happens.
    EXPECT_TRUE(::VideoPlayers::PlayMediaFile(video, FRegistry));
    EXPECT_EQ(TPasswordAnswer::Asked, QStringList{video});
    EXPECT_TRUE(boxes->Requests().empty());
    // Known: the user learns why it does not play, and the caller opens it otherwise.
    SessionPasswords().AddForSession(QStringLiteral("Open 7"));
    EXPECT_FALSE(::VideoPlayers::PlayMediaFile(video, FRegistry));
    // Still the one request from the cancelled attempt, as the session password is found without
    // asking again.
    EXPECT_EQ(TPasswordAnswer::Asked.size(), 1);
    const std::vector<TMessageBoxRequest> requests = boxes->Requests();
    // Has to stop the test on failure, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Content,
              QStringLiteral("Transparent encryption isn't available on mobile verison."));
    EXPECT_EQ(requests[0].Title, QStringLiteral("Information"));
    EXPECT_EQ(requests[0].Icon, TD_ICON_WARNING);
    EXPECT_EQ(requests[0].Buttons, TD_BUTTON_OK);
    EXPECT_TRUE(NothingStarted());
}

TEST_F(VideoPlayers, StartUpInstallsThePlayerBehindTheSeam) {
    // Another test in the same process may have installed the handler already. With an empty one
    // the seam must report false, which shows that the later success comes from the registration.
    SetPlayMediaFileHandler({});
    EXPECT_FALSE(PlayMediaFile(MakeFile(QStringLiteral("a.mkv"))));
    RegisterViewerUnits();
    SetPlayer(QStringLiteral(".mkv"), FRecorder.Program);
    const QString video = MakeFile(QStringLiteral("b.mkv"));
    // This is the seam's function, which takes no registry, and not the one from the VideoPlayers
    // namespace used above.
    EXPECT_TRUE(PlayMediaFile(video));
    ASSERT_TRUE(FRecorder.WaitForRuns(1));
    EXPECT_EQ(FRecorder.Runs(), QList<QStringList>{{video}});
}

TEST(KnownPlayers, OnlyVlcCanBeFoundHere) {
    EXPECT_FALSE(IsPlayerInternalInstalled());
    EXPECT_FALSE(IsKMPlayerInstalled());
    EXPECT_FALSE(IsCodecPackPlayerInstalled());
    EXPECT_FALSE(IsWindowsMediaPlayerInstalled());
    QTemporaryDir bin;
    TArgumentRecorder vlc;
    ASSERT_TRUE(vlc.Make(bin.path(), QStringLiteral("vlc")));
    // Replaces PATH as a whole, so a VLC installed on the machine cannot be found in place of the
    // recorder.
    TScopedEnvironment path("PATH", bin.path().toUtf8());
    EXPECT_EQ(GetVlcPlayerPath(), vlc.Program);
    EXPECT_TRUE(IsVlcPlayerInstalled());
}

} // namespace
