// The command line of a second start while the program runs: encryption from a script, and the import
// window a desktop's automount hands over.

#include "CollectionSupport.h"
#include "ScenarioSupport.h"
#include "ViewerOpenSupport.h"
#include "WaitSupport.h"
#include "uCryptFileFormat.h"
#include "uRuntime.h"
#include "uSingleInstanceHandOver.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

using namespace Scenario;

namespace {

class CommandLineScenario : public TScenario {};

// Whatever the second start does, the program keeps the one explorer the user had.
void ExpectOneExplorer(const char* after) {
    Pause(1500);
    EXPECT_EQ(ExplorerWindows().size(), 1u) << "a window opened after " << after;
}

TEST_F(CommandLineScenario, AScriptEncryptsAndDecryptsThroughTheRunningCopyWithoutOpeningAWindow) {
    const QString photo = MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));
    const QByteArray plain = FileBytes(photo);
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());

        TSecondStart run = StartAgain({QStringLiteral("/e"), photo, QStringLiteral("/p")}, "secret\n");
        EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
        EXPECT_TRUE(IsEncryptedFile(photo)) << "the picture was not encrypted";
        ExpectOneExplorer("/e");

        run = StartAgain({QStringLiteral("/d"), photo, QStringLiteral("/p")}, "secret\n");
        EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
        EXPECT_EQ(FileBytes(photo), plain) << "the picture is not as it was before";
        ExpectOneExplorer("/d");
    });
    EXPECT_EQ(code, 0);
}

// With no copy running, a script's "/e" and "/d" are done by the start itself, which then ends with the
// command's status, with or without "/NoFullRun", instead of staying on with an explorer or no window.
TEST_F(CommandLineScenario, AScriptsEncryptionAsTheFirstCopyEndsWithItsStatus) {
    const QString photo = MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));
    const QByteArray plain = FileBytes(photo);
    const QString noFullRun = QStringLiteral("/NoFullRun");
    const struct {
        QStringList Arguments;
        QByteArray Input;
        int ExitCode;
        bool Encrypted;
    } steps[] = {
        {{QStringLiteral("/e"), photo, QStringLiteral("/p")}, "secret\n", 0, true},
        {{QStringLiteral("/d"), photo, QStringLiteral("/p"), noFullRun},
         "wrong\n",
         CommandLineFailedExitCode,
         true},
        {{QStringLiteral("/d"), photo, QStringLiteral("/p"), noFullRun}, "secret\n", 0, false},
    };
    // Only the starts run the program: this process needs an application of its own to wait for them.
    int argc = 1;
    char name[] = "ScenarioTests";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Arguments.join(u' ').toStdString());
        const TSecondStart run =
            StartAgain(step.Arguments, step.Input, QProcessEnvironment::systemEnvironment(), 60000);
        EXPECT_EQ(run.ExitCode, step.ExitCode) << "-1: it did not end. " << run.Errors.toStdString();
        EXPECT_EQ(IsEncryptedFile(photo), step.Encrypted);
    }
    EXPECT_EQ(FileBytes(photo), plain) << "the picture is not as it was before";
}

// A script that gives no password, or a wrong one, hears why and gets a failure status; the file stays.
TEST_F(CommandLineScenario, AScriptsEmptyOrWrongPasswordChangesNothingAndFails) {
    const QString photo = MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));
    const QByteArray plain = FileBytes(photo);
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());

        for (const QByteArray& input : {QByteArray(), QByteArray("\n")}) {
            const TSecondStart run = StartAgain({QStringLiteral("/e"), photo, QStringLiteral("/p")}, input);
            EXPECT_NE(run.ExitCode, 0) << "an empty password was taken";
            EXPECT_TRUE(run.Errors.contains(QStringLiteral("No password"))) << run.Errors.toStdString();
            EXPECT_EQ(FileBytes(photo), plain) << "the picture was changed without a password";
        }

        ASSERT_EQ(StartAgain({QStringLiteral("/e"), photo, QStringLiteral("/p")}, "secret\n").ExitCode, 0);
        ASSERT_TRUE(IsEncryptedFile(photo));
        const QByteArray encrypted = FileBytes(photo);
        TSecondStart run = StartAgain({QStringLiteral("/d"), photo, QStringLiteral("/p")}, "wrong\n");
        EXPECT_NE(run.ExitCode, 0) << "a wrong password was reported as success";
        EXPECT_TRUE(run.Errors.contains(QStringLiteral("Password is incorrect!")))
            << run.Errors.toStdString();
        EXPECT_TRUE(run.Errors.contains(photo)) << "the message does not name the file";
        EXPECT_EQ(FileBytes(photo), encrypted);

        // Encrypting twice does not do what was asked either: the file keeps its first password.
        run = StartAgain({QStringLiteral("/e"), photo, QStringLiteral("/p")}, "other\n");
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_TRUE(run.Errors.contains(QStringLiteral("already encrypted"))) << run.Errors.toStdString();
        EXPECT_EQ(FileBytes(photo), encrypted);
        ExpectOneExplorer("the failed commands");
    });
    EXPECT_EQ(code, 0);
}

// Nothing to encrypt or decrypt (a name that is not there, none, a folder) fails with the reason, before
// any password is taken.
TEST_F(CommandLineScenario, AScriptNamingNoFileFailsAndSaysWhy) {
    MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const struct {
        QString Name;
        QString Reason;
    } cases[] = {
        {HomePath(QStringLiteral("Pictures/Trip/nothere.jpg")), QStringLiteral("There is no such file")},
        {QString(), QStringLiteral("There is no such file")},
        {folder, QStringLiteral("This is a folder, not a file")},
    };
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        for (const auto& c : cases)
            for (const QString& action : {QStringLiteral("/e"), QStringLiteral("/d")}) {
                SCOPED_TRACE((action + u' ' + c.Name).toStdString());
                const TSecondStart run = StartAgain({action, c.Name, QStringLiteral("/p")}, "secret\n");
                EXPECT_NE(run.ExitCode, 0) << "reported as done";
                EXPECT_TRUE(run.Errors.contains(c.Reason)) << run.Errors.toStdString();
            }
        EXPECT_FALSE(QFile::exists(HomePath(QStringLiteral("Pictures/Trip/nothere.jpg"))));
        ExpectOneExplorer("the commands without a file");
    });
    EXPECT_EQ(code, 0);
}

// A picture that is not there, handed to the running copy (a file manager's stale entry, a typo), is said
// so; the running copy opens nothing for it and goes on.
TEST_F(CommandLineScenario, AMissingPictureHandedOverIsSaidSoAndTheProgramGoesOn) {
    const QString photo = MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));
    const QString missing = HomePath(QStringLiteral("Pictures/Trip/nothere.jpg"));
    // The user reads the box for longer than a start waits for the running copy's answer.
    Answer(QStringLiteral("not found!"), ID_OK, [] { Pause(SendMessageTimeoutMs + 2000); });
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TSecondStart run = StartAgain({missing});
        EXPECT_EQ(run.ExitCode, CommandLineFailedExitCode)
            << "-1: the start took the running copy for hung; 0: a missing picture reported as done. "
            << run.Errors.toStdString();
        ASSERT_TRUE(WaitFor([&] { return !Asked().empty(); }, 10000)) << "nothing was said";
        EXPECT_TRUE(Asked().front().Request.Content.contains(missing))
            << Asked().front().Request.Content.toStdString();
        Pause(1500);
        EXPECT_EQ(WaitForWindow(QStringLiteral("TViewer"), 500), nullptr) << "a viewer opened for nothing";
        ExpectOneExplorer("the missing picture");
        // The program still does what it is asked next.
        const TSecondStart next = StartAgain({photo});
        EXPECT_EQ(next.ExitCode, 0) << next.Errors.toStdString();
        EXPECT_TRUE(WaitForWindow(QStringLiteral("TViewer"), 20000)) << "no viewer for the next picture";
    });
    EXPECT_EQ(code, 0);
}

// "/EXPLORER" on a folder that is not there opens the explorer where the user left it and says why.
TEST_F(CommandLineScenario, AnExplorerOnAMissingFolderSaysSo) {
    MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));
    const QString missing = HomePath(QStringLiteral("Pictures/Gone"));
    Answer(QStringLiteral("not found!"), ID_OK, [] { Pause(SendMessageTimeoutMs + 2000); });
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TSecondStart run = StartAgain({QStringLiteral("/EXPLORER"), missing});
        EXPECT_EQ(run.ExitCode, CommandLineFailedExitCode)
            << "a folder that is not there reported as done " << run.Errors.toStdString();
        ASSERT_TRUE(WaitFor([&] { return !Asked().empty(); }, 10000)) << "nothing was said";
        EXPECT_TRUE(Asked().front().Request.Content.contains(missing))
            << Asked().front().Request.Content.toStdString();
        EXPECT_TRUE(WaitFor([] { return ExplorerWindows().size() == 2u; }, 10000)) << "no explorer opened";
    });
    EXPECT_EQ(code, 0);
}

TEST_F(CommandLineScenario, GetPhotosHandedOverOpensTheImportWindowOnly) {
    MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));
    const QString card = HomePath(QStringLiteral("card"));
    MakePhoto(card + QStringLiteral("/DCIM/IMG_0100.jpg"));
    const int code = RunProgram([&] {
        WaitForExplorer();
        const TSecondStart run = StartAgain({QStringLiteral("/GETPHOTOS"), card});
        EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
        QPointer<QWidget> import = WaitForWindow(QStringLiteral("TFormImportImages"), 10000);
        EXPECT_TRUE(import) << "no import window opened";
        ExpectOneExplorer("/GETPHOTOS");
        if (import)
            import->close();
    });
    EXPECT_EQ(code, 0);
}

// The import opens its destination once, on the folder it copied into, and an import that copies nothing
// (every picture came in before) opens no window.
TEST_F(CommandLineScenario, AnImportOpensOneWindowOnWhatItCopiedAndNoneWhenItCopiedNothing) {
    MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));
    const QString card = HomePath(QStringLiteral("card"));
    MakePhoto(card + QStringLiteral("/DCIM/IMG_0100.jpg"));
    Answer(QStringLiteral("imported before"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const auto import = [&] {
            ASSERT_EQ(StartAgain({QStringLiteral("/GETPHOTOS"), card}).ExitCode, 0);
            QPointer<QWidget> window = WaitForWindow(QStringLiteral("TFormImportImages"), 10000);
            ASSERT_TRUE(window) << "no import window opened";
            QWidget* ok = Child(window, QStringLiteral("BtnOk"));
            ASSERT_TRUE(WaitFor([&] { return ok->isEnabled(); }, 20000)) << "the import cannot start";
            Click(ok);
            ASSERT_TRUE(WaitFor([&] { return window.isNull() || !window->isVisible(); }, 30000))
                << "the import window stayed";
        };
        import();
        if (HasFatalFailure())
            return;
        QString copy;
        ASSERT_TRUE(WaitFor([&] {
            QDirIterator found(HomePath(QStringLiteral("Pictures")), {QStringLiteral("IMG_0100.jpg")},
                               QDir::Files, QDirIterator::Subdirectories);
            copy = found.hasNext() ? found.next() : QString();
            return !copy.isEmpty();
        })) << "nothing was imported";
        ASSERT_TRUE(WaitFor([] { return ExplorerWindows().size() == 2u; }, 20000))
            << "the import did not open its destination";
        TExplorer opened(ExplorerWindows().back() == &explorer.Form() ? ExplorerWindows().front()
                                                                      : ExplorerWindows().back());
        EXPECT_TRUE(opened.WaitUntilListed(QFileInfo(copy).path())) << opened.CurrentPath().toStdString();

        import();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WaitFor([&] { return !Asked().empty(); }, 30000)) << "the second import said nothing";
        Pause(2000);
        EXPECT_EQ(ExplorerWindows().size(), 2u) << "an import that copied nothing opened a window";
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

// Without an album service Share can act on nothing: it stays grey for every selection, and says why.
TEST_F(CommandLineScenario, ShareWithoutAnAlbumServiceStaysGreyAndSaysWhy) {
    MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));
    QFile text(HomePath(QStringLiteral("Pictures/Trip/notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("notes\n");
    text.close();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        QWidget* share = explorer.Button(QStringLiteral("TbbShare"));
        ASSERT_NE(share, nullptr);
        for (const QString& name : {QStringLiteral("IMG_0001.jpg"), QStringLiteral("notes.txt"), QString()}) {
            if (name.isEmpty())
                explorer.SelectNothing();
            else
                explorer.Select(name);
            Pause(500);
            EXPECT_FALSE(share->isEnabled()) << "Share is offered for \"" << name.toStdString() << "\"";
        }
        EXPECT_TRUE(share->toolTip().contains(QStringLiteral("album service")))
            << share->toolTip().toStdString();
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

// A picture named on a second start opens in the running copy's viewer, whatever its name holds.
class PictureHandedOver : public TScenario, public testing::WithParamInterface<const char*> {};

TEST_P(PictureHandedOver, OpensInTheViewer) {
    const QString name = QString::fromUtf8(GetParam());
    const QString photo = MakePhoto(HomePath(QStringLiteral("Pictures/Odd/") + name));
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TSecondStart run = StartAgain({photo});
        EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
        QPointer<QWidget> window = WaitForWindow(QStringLiteral("TViewer"), 20000);
        ASSERT_TRUE(window) << "no viewer opened for " << photo.toStdString();
        auto* viewer = static_cast<TViewer*>(window.data());
        EXPECT_TRUE(WaitFor([&] {
            return window && !viewer->Loading() && viewer->CurrentlyLoadedFile() == photo;
        })) << "the viewer shows "
            << (window ? viewer->CurrentlyLoadedFile().toStdString() : std::string());
        EXPECT_EQ(ExplorerWindows().size(), 1u) << "the hand-over opened an explorer too";
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenario, PictureHandedOver,
                         testing::Values("plain.jpg", "with blank.jpg", "x\"y.jpg", "\"quoted\".jpg",
                                         "Tom & Jerry's \"été\" <b>.jpg"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::to_string(info.index);
                         });

} // namespace
