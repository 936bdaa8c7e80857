// Videos go to the player the user set up for their type.
#include "DesktopAppSupport.h"

#include "uMediaAssociations.h"
#include "uRuntime.h"
#include "uSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

using namespace Scenario;

namespace {

class MediaScenario : public TScenario {
protected:
    // Whether a message named the text.
    bool WasToldAbout(const QString& text) const {
        for (const TQuestion& question : Asked())
            if (question.Request.Content.contains(text))
                return true;
        return false;
    }
};

QByteArray ClipBytes() {
    return QByteArray(4096, '\0');
}

// A player of the user's: it notes the file it was given.
QString WritePlayer(const QString& marker) {
    return WriteScript(QStringLiteral("player"), QStringLiteral("printf '%s' \"$1\" > '%1'").arg(marker));
}

// A media file of 4 KiB of zeros in the folder; its path.
QString WriteClip(const QString& folder, const QString& name) {
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString path = folder + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ClipBytes());
    return path;
}

TEST_F(MediaScenario, OpeningAVideoStartsThePlayerSetUpForItsType) {
    const QString folder = HomePath(QStringLiteral("Pictures/Clips"));
    const QString video = WriteClip(folder, QStringLiteral("clip.mp4"));
    const QString marker = HomePath(QStringLiteral("played.txt"));
    // What the options' players page keeps for the extension, from an earlier session.
    AppSettings().WriteString(MediaAssociationsSection + QStringLiteral("\\.mp4"), QString(),
                              WritePlayer(marker));
    // A collection with pictures: an empty one has the program ask for folders to synchronise.
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QStringLiteral("clip.mp4"));
        explorer.Key(Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return QFile::exists(marker); })) << "the player was not started";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes(marker), video.toUtf8());
}

TEST_F(MediaScenario, OpeningAFileNoProgramOpensSaysSo) {
    const QString folder = HomePath(QStringLiteral("Pictures/Clips"));
    // A type nothing is set up for, neither in the program's players nor on the desktop.
    const QString clip = WriteClip(folder, QStringLiteral("clip.lumoriaclip"));
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    Answer(QStringLiteral("was not opened"), ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ASSERT_TRUE(explorer.Shows(QStringLiteral("clip.lumoriaclip")))
            << explorer.Names().join(u' ').toStdString();
        explorer.Select(QStringLiteral("clip.lumoriaclip"));
        explorer.Key(Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return WasToldAbout(QStringLiteral("clip.lumoriaclip")); }))
            << "nothing told the user that the file did not open";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes(clip), ClipBytes());
}

// The desktop's only editor for plain text runs in a terminal, as vi does; the program search path
// holds the home's bin folder alone, so the machine's own terminal emulator stays out.
struct TTerminalEditorDesktop {
    QString Notes = HomePath(QStringLiteral("Pictures/Notes/notes.txt"));
    QString Edited = HomePath(QStringLiteral("edited.txt"));
    QString Editor = WriteRecorder(QStringLiteral("termedit"), Edited);
    QByteArray OldPath = qgetenv("PATH");

    TTerminalEditorDesktop() {
        WriteTextFile(Notes, "words\n");
        SetDefaultOpener(QStringLiteral("termedit"), Editor, {QStringLiteral("text/plain")}, true);
        qputenv("PATH", HomePath(QStringLiteral("bin")).toUtf8());
        // A collection with pictures: an empty one has the program ask for folders to synchronise.
        MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    }
    ~TTerminalEditorDesktop() { qputenv("PATH", OldPath); }

    // The explorer's Enter on the text file.
    void Open() const {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(QFileInfo(Notes).path());
        explorer.Select(QStringLiteral("notes.txt"));
        explorer.Key(Qt::Key_Return);
    }
};

TEST_F(MediaScenario, AFileWhoseEditorNeedsATerminalOpensInTheTerminalEmulator) {
    TTerminalEditorDesktop desktop;
    const QString started = HomePath(QStringLiteral("terminal.txt"));
    WriteRecorder(QStringLiteral("x-terminal-emulator"), started);
    const int code = RunProgram([&] {
        desktop.Open();
        EXPECT_TRUE(WaitFor([&] { return QFile::exists(started); }, 10000)) << "no terminal was started";
        Pause(500);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes(started), QStringLiteral("-e\n%1\n%2\n").arg(desktop.Editor, desktop.Notes).toUtf8());
    EXPECT_FALSE(QFile::exists(desktop.Edited)) << "the editor ran outside the terminal";
}

TEST_F(MediaScenario, AFileOnlyATerminalEditorOpensSaysSoWhenThereIsNoTerminal) {
    TTerminalEditorDesktop desktop;
    Answer(QStringLiteral("was not opened"), ID_OK);
    const int code = RunProgram([&] {
        desktop.Open();
        EXPECT_TRUE(WaitFor([&] { return WasToldAbout(QStringLiteral("notes.txt")); }, 10000))
            << "nothing told the user that the file did not open";
        Pause(500);
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(QFile::exists(desktop.Edited)) << "the editor ran without a terminal, unseen";
    EXPECT_EQ(FileBytes(desktop.Notes), QByteArray("words\n"));
}

TEST_F(MediaScenario, APortableCopyLeavesAVideoToTheDesktopNotToTheSetUpPlayer) {
    const QString folder = HomePath(QStringLiteral("Pictures/Clips"));
    // A type the program's players know but the desktop does not.
    const QString clip = WriteClip(folder, QStringLiteral("clip.lumoriaclip"));
    const QString marker = HomePath(QStringLiteral("played.txt"));
    AppSettings().WriteString(MediaAssociationsSection + QStringLiteral("\\.lumoriaclip"), QString(),
                              WritePlayer(marker));
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    Answer(QStringLiteral("was not opened"), ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // What a collection file beside the program makes of the run; set here, as that file would
        // reach every test that runs the shared program.
        SetFolderView(true);
        const auto installed = qScopeGuard([] { SetFolderView(false); });
        explorer.Open(folder);
        explorer.Select(QStringLiteral("clip.lumoriaclip"));
        explorer.Key(Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return WasToldAbout(QStringLiteral("clip.lumoriaclip")); }))
            << "the file was not handed to the desktop";
        Pause(1000);
        EXPECT_FALSE(QFile::exists(marker)) << "the player set up in the program was started";
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(FileBytes(clip), ClipBytes());
}

} // namespace
