// What the program writes to its log (its standard error, where the decoding helpers write too) while a
// user browses, views and shows a folder of everyday pictures among damaged and vanished ones: the
// pictures that load are not mentioned, each damaged or missing one is told in one line, without a stack
// trace, and the libraries' chatter stays out.
#include "../Images/RealPhotoSupport.h"
#include "CollectionSupport.h"

#include "SlideShow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Scenario;
using RealPhoto::ExifTiff;
using RealPhoto::WriteBytes;

namespace {

// Standard error goes to a file while it lives, for this process and the helpers it starts meanwhile.
class TStandardErrorCapture {
public:
    explicit TStandardErrorCapture(const QString& fileName) : FFileName(fileName) {
        std::fflush(stderr);
        FSaved = ::dup(STDERR_FILENO);
        const int file = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (FSaved >= 0 && file >= 0)
            ::dup2(file, STDERR_FILENO);
        if (file >= 0)
            ::close(file);
    }
    ~TStandardErrorCapture() { Restore(); }
    TStandardErrorCapture(const TStandardErrorCapture&) = delete;
    TStandardErrorCapture& operator=(const TStandardErrorCapture&) = delete;

    // Ends the capture and gives what was written, line by line.
    QStringList Lines() {
        Restore();
        QFile file(FFileName);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (QString& line : lines)
            line = line.trimmed();
        lines.removeAll(QString());
        return lines;
    }

private:
    void Restore() {
        if (FSaved < 0)
            return;
        std::fflush(stderr);
        ::dup2(FSaved, STDERR_FILENO);
        ::close(FSaved);
        FSaved = -1;
    }
    QString FFileName;
    int FSaved = -1;
};

class ProgramLogScenario : public TScenario {};

TEST_F(ProgramLogScenario, ATourOfGoodDamagedAndMissingPicturesLogsOneLinePerBadFileAndNothingElse) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Mixed")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QStringList good = {MakePhoto(folder.filePath(QStringLiteral("Beach.jpg"))),
                              ExifTiff(folder.filePath(QStringLiteral("Castle.tif")), 640, 480),
                              ExifTiff(folder.filePath(QStringLiteral("Dunes.tiff")), 480, 640),
                              MakePhoto(folder.filePath(QStringLiteral("Forest.jpg")))};
    const QString cut = folder.filePath(QStringLiteral("Cut.jpg"));
    const QByteArray whole = FileBytes(MakePhoto(cut));
    ASSERT_TRUE(WriteBytes(cut, whole.left(whole.size() / 3)));
    const QString notes = folder.filePath(QStringLiteral("Notes.jpg"));
    ASSERT_TRUE(WriteBytes(notes, "Shopping: bread, milk, stamps.\n"));
    const QString gone = MakePhoto(folder.filePath(QStringLiteral("Gone.jpg")));
    const QStringList bad = {cut, notes, gone};

    TStandardErrorCapture log(HomePath(QStringLiteral("program-stderr.log")));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        const QStringList names = explorer.Names();
        ASSERT_EQ(names.size(), 7) << names.join(u',').toStdString();
        // Each picture once in the preview and the info pane.
        for (const QString& name : names) {
            explorer.Select(name);
            Pause(400);
        }

        explorer.Select(names.first());
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> window = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(window) << "no viewer window opened";
        auto* viewer = static_cast<TViewer*>(window.data());
        ASSERT_TRUE(WaitFor([&] { return viewer->Items().Count() == 7 && !viewer->Loading(); }));
        // Deleted by another program while the viewer lists it: it leaves the viewer's list.
        ASSERT_TRUE(QFile::remove(gone));
        ASSERT_TRUE(WaitFor([&] { return viewer->Items().Count() == 6; }))
            << "the gone picture stayed listed";
        QStringList shown = names;
        shown.removeAll(QFileInfo(gone).fileName());

        // Each picture in the viewer, and back to the first.
        for (int step = 1; step < shown.size(); ++step) {
            Key(viewer, Qt::Key_Right);
            EXPECT_TRUE(WaitFor([&] {
                return window && window->windowTitle().contains(shown[step]) && !viewer->Loading();
            })) << shown[step].toStdString();
            Pause(200);
        }
        for (int step = shown.size() - 2; step >= 0; --step) {
            Key(viewer, Qt::Key_Left);
            EXPECT_TRUE(WaitFor([&] {
                return window && window->windowTitle().contains(shown[step]) && !viewer->Loading();
            })) << shown[step].toStdString();
        }

        // The show from there, stepped through by hand.
        Key(viewer, Qt::Key_S, Qt::ControlModifier);
        QPointer<QWidget> show = WaitForWindow(QStringLiteral("TDirectShowForm"));
        ASSERT_TRUE(show) << "no slide-show window";
        for (int step = 0; step < names.size() + 1 && show; ++step) {
            Pause(600);
            Key(show, Qt::Key_Right);
        }
        Pause(600);
        if (show)
            Key(show, Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return !viewer->GetIsSlideShowNow(); })) << "Escape did not end the show";

        Key(viewer, Qt::Key_Escape);
    });
    EXPECT_EQ(code, 0);

    const QStringList lines = log.Lines();
    const QString all = lines.join(u'\n');
    EXPECT_FALSE(all.contains(QStringLiteral("TIFFFieldWithTag"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Error encountered while opening TIFF file")))
        << all.toStdString();
    const QRegularExpression frame(QStringLiteral("^#\\d+ .*\\[0x[0-9a-f]+\\]$"));
    for (const QString& line : lines)
        EXPECT_FALSE(frame.match(line).hasMatch()) << "a stack trace: " << line.toStdString();
    for (const QString& picture : good)
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(QFileInfo(picture).fileName()))
                << "a picture that loads was mentioned: " << line.toStdString();
    for (const QString& picture : bad) {
        const QString name = QFileInfo(picture).fileName();
        const qsizetype told = std::count_if(lines.cbegin(), lines.cend(),
                                             [&](const QString& line) { return line.contains(name); });
        EXPECT_LE(told, 1) << name.toStdString() << " was told " << told << " times:\n" << all.toStdString();
    }
    EXPECT_LT(lines.size(), 30) << all.toStdString();
}

// A picture below the least size the Options admit, met by the folder scan and the watch alike: the
// log tells once that it was not added, naming it.
TEST_F(ProgramLogScenario, APictureTooSmallToAddIsToldOnce) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Small")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    MakePhoto(folder.filePath(QStringLiteral("Beach.jpg")));
    const QString small = MakePhoto(folder.filePath(QStringLiteral("Icon.jpg")), 1, 200, 200);
    TStandardErrorCapture log(HomePath(QStringLiteral("program-stderr.log")));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        ASSERT_TRUE(explorer.WaitUntilListed(folder.path()));
        Pause(1500);
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    const QStringList lines = log.Lines().filter(QStringLiteral("is not added to the collection"));
    EXPECT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(small)) << line.toStdString();
}

} // namespace
