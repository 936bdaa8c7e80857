// Videos go to the player the user set up for their type.
#include "ScenarioSupport.h"

#include "uMediaAssociations.h"
#include "uSettings.h"

#include <QDir>
#include <QFile>

using namespace Scenario;

namespace {

class MediaScenario : public TScenario {};

// A player of the user's: it notes the file it was given.
QString WritePlayer(const QString& marker) {
    const QString player = HomePath(QStringLiteral("bin/player"));
    EXPECT_TRUE(QDir().mkpath(HomePath(QStringLiteral("bin"))));
    QFile file(player);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(marker).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return player;
}

TEST_F(MediaScenario, OpeningAVideoStartsThePlayerSetUpForItsType) {
    const QString folder = HomePath(QStringLiteral("Pictures/Clips"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString video = folder + QStringLiteral("/clip.mp4");
    QFile clip(video);
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write(QByteArray(4096, '\0'));
    clip.close();
    const QString marker = HomePath(QStringLiteral("played.txt"));
    // What the options' players page keeps for the extension, from an earlier session.
    AppSettings().WriteString(MediaAssociationsSection + QStringLiteral("\\.mp4"), QString(), WritePlayer(marker));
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

} // namespace
