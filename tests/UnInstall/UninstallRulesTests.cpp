/*
 * Checks the uninstaller's rules piece by piece, without an installation: path placeholders,
 * progress arithmetic and its picture, the order and weights of the actions, command lines,
 * addresses and desktop entries. Most cases are tables of input and expected result. Actions
 * report a total and a position, the manager adds them up over the run, and ProgressLevel turns
 * the sum into the 0 to 255 that GrayProgressPicture draws. Some tests write small files or start
 * a shell, and those that could open an address put a recording opener in place and restore it
 * afterwards.
 */
#include "uCloseApplications.h"
#include "uDesktopAssociations.h"
#include "uElevation.h"
#include "uInstallActions.h"
#include "uInstallScope.h"
#include "uSetupPictures.h"
#include "uSiteLinks.h"
#include "uUninstallActions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Each placeholder is replaced once, whatever its case: "%PROGRAM%/%PROGRAM%" becomes
// "/opt/lumoria/%PROGRAM%", and of "{LNG}/{lng}" only the first turns into "de". The 4.5 for {v}
// is not among the values set here.
TEST(ResolveInstallPath, FirstOccurrenceCaseIgnored) {
    TInstallPlaceholders values;
    values.Language = QStringLiteral("de");
    values.Program = QStringLiteral("/opt/lumoria");
    values.StartMenu = QStringLiteral("/home/u/.local/share/applications");
    values.Desktop = QStringLiteral("/home/u/Desktop");
    struct TCase {
        QString Text;
        QString Expected;
    } cases[] = {
        {"%PROGRAM%/bin/Lumoria", "/opt/lumoria/bin/Lumoria"},
        {"%program%/x", "/opt/lumoria/x"},
        {"%PROGRAM%/%PROGRAM%", "/opt/lumoria/%PROGRAM%"},
        {"%StartMenu%/lumoria.desktop", "/home/u/.local/share/applications/lumoria.desktop"},
        {"%DESKTOP%/Lumoria {v}.desktop", "/home/u/Desktop/Lumoria 4.5.desktop"},
        {"http://x/{LNG}/{lng}", "http://x/de/{lng}"},
        {"no placeholder", "no placeholder"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ResolveInstallPathWith(c.Text, values), c.Expected) << c.Text.toStdString();
}

// The level is position * 255 / total, rounded to nearest: 1 of 510 is 0.5 and gives 0, 3 of 510
// is 1.5 and gives 2, 1 of 2 is 127.5 and gives 128, so halves go to the even number. A total of 0
// gives 0 instead of a division, and a position past the total stays at 255.
TEST(ProgressLevel, Levels) {
    struct TCase {
        qint64 Total;
        qint64 Position;
        int Level;
    } cases[] = {
        {0, 0, 0},   {100, 0, 0}, {100, 100, 255},         {510, 1, 0},
        {510, 3, 2}, {2, 1, 128}, {7602176, 7602176, 255}, {100, 200, 255},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ProgressLevel(c.Total, c.Position), c.Level) << c.Total << " " << c.Position;
}

// An action of a given weight reporting the given positions of its own total.
class TFakeAction : public TInstallAction {
public:
    TFakeAction(qint64 weight, std::vector<qint64> positions, bool cancel = false, int* runs = nullptr)
        : FWeight(weight), FPositions(std::move(positions)), FCancel(cancel), FRuns(runs) {}
    qint64 GetWeight() override { return FWeight; }
    // The positions are reported before the cancel, so a cancelled action can still have moved the
    // progress.
    void Execute(const TActionProgressCallback& callback, void* data) override {
        if (FRuns)
            ++*FRuns;
        for (const qint64 position : FPositions)
            Report(callback, data, FWeight, position);
        if (FCancel)
            Cancel();
    }

private:
    qint64 FWeight;
    std::vector<qint64> FPositions;
    bool FCancel;
    // Not owned; the counter has to outlive the action, and null means that nobody counts.
    int* FRuns;
};

// The weights add up to 300. The first action reports nothing, yet its 100 counts as done, so the
// third one's 100 and 200 arrive as 200 and 300. The last has no weight and its position 0 stays
// at 300.
TEST(InstallManager, WeightsTurnIntoTheRunsProgress) {
    TInstallManager manager;
    manager.AddAction<TFakeAction>(100, std::vector<qint64>{});
    manager.AddAction<TFakeAction>(0, std::vector<qint64>{});
    manager.AddAction<TFakeAction>(200, std::vector<qint64>{100, 200});
    manager.AddAction<TFakeAction>(0, std::vector<qint64>{0});
    std::vector<std::pair<qint64, qint64>> reports;
    EXPECT_TRUE(
        manager.Execute([&](qint64 total, qint64 position) { reports.emplace_back(total, position); }));
    const std::vector<std::pair<qint64, qint64>> expected{{300, 200}, {300, 300}, {300, 300}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(ProgressLevel(reports.back().first, reports.back().second), 255);
}

// The cancelling action itself still counts as run, so runs ends at 2 and the third action is
// never started. A null callback is accepted.
TEST(InstallManager, CancelledActionEndsTheRun) {
    int runs = 0;
    TInstallManager manager;
    manager.AddAction<TFakeAction>(10, std::vector<qint64>{}, false, &runs);
    manager.AddAction<TFakeAction>(10, std::vector<qint64>{}, true, &runs);
    manager.AddAction<TFakeAction>(10, std::vector<qint64>{10}, false, &runs);
    EXPECT_FALSE(manager.Execute(nullptr));
    EXPECT_EQ(runs, 2);
}

TEST(InstallManager, UninstallActionsInOrder) {
    const auto& actions = InstallManager().Actions();
    // An ASSERT, because the lines below index up to 11.
    ASSERT_EQ(actions.size(), 12u);
    EXPECT_NE(dynamic_cast<TInstallCloseApplication*>(actions[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<TUninstallShortCuts*>(actions[2].get()), nullptr);
    // The user's settings have their turn directly before the files, and the self-delete stands
    // last.
    EXPECT_NE(dynamic_cast<TUninstallUserSettingsAction*>(actions[8].get()), nullptr);
    EXPECT_NE(dynamic_cast<TUninstallFiles*>(actions[9].get()), nullptr);
    EXPECT_NE(dynamic_cast<TSelfDeleteActions*>(actions[11].get()), nullptr);
    EXPECT_EQ(actions[0]->GetWeight(), 1048576);
    EXPECT_EQ(actions[4]->GetWeight(), 0); // no still-image service
    EXPECT_EQ(actions[5]->GetWeight(), 1048576);
    EXPECT_EQ(actions[6]->GetWeight(), 655360);
    EXPECT_EQ(actions[7]->GetWeight(), 0); // no file actions ship
    EXPECT_EQ(actions[11]->GetWeight(), 524288);
}

TEST(GrayProgressPicture, ColumnsInBothModes) {
    QImage picture(10, 2, QImage::Format_ARGB32);
    picture.fill(QColor(200, 100, 50, 128));
    // Works out as (15400 + 15100 + 1400) >> 8 = 31900 >> 8 = 124. The three factors add up to
    // 256, so white stays white.
    const uint grey = (77 * 200 + 151 * 100 + 28 * 50) >> 8;
    // Alpha has to come through unchanged at 128, so a picture that is partly transparent keeps
    // its shape.
    const auto isGrey = [&](const QImage& image, int x) {
        const QRgb pixel = image.pixel(x, 1);
        return uint(qRed(pixel)) == grey && uint(qGreen(pixel)) == grey && uint(qBlue(pixel)) == grey &&
               qAlpha(pixel) == 128;
    };
    // The border is at width * level / 255, so level 128 on 10 columns gives 5. Uninstalling greys
    // the columns left of it, installing those from it on. Levels outside 0 to 255 act like the
    // nearest end: 300 as 255, -5 as 0.
    struct TCase {
        int Level;
        bool Uninstall;
        int GreyFrom;
        int GreyTo;
    } cases[] = {
        {0, true, 0, 0},      {255, true, 0, 10},  {128, true, 0, 5},  {0, false, 0, 10},
        {255, false, 10, 10}, {128, false, 5, 10}, {300, true, 0, 10}, {-5, false, 0, 10},
    };
    for (const TCase& c : cases) {
        const QImage shown = GrayProgressPicture(picture, c.Level, c.Uninstall);
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(isGrey(shown, x), x >= c.GreyFrom && x < c.GreyTo)
                << "level " << c.Level << " uninstall " << c.Uninstall << " x " << x;
    }
}

TEST(UninstallActions, UserSettingsParameters) {
    EXPECT_EQ(UserSettingsParameters(false, false), QStringLiteral("/uninstall /NoLogo"));
    EXPECT_EQ(UserSettingsParameters(true, false), QStringLiteral("/uninstall /NoLogo /uninstall_settings"));
    EXPECT_EQ(UserSettingsParameters(false, true),
              QStringLiteral("/uninstall /NoLogo /uninstall_collections"));
    EXPECT_EQ(UserSettingsParameters(true, true),
              QStringLiteral("/uninstall /NoLogo /uninstall_settings /uninstall_collections"));
}

// Left as they are, the "&" would begin another parameter and the "#" would cut the address off,
// so they become %26 and %23, and the space %20.
TEST(UninstallActions, NotifyAddressEncodesItsValues) {
    EXPECT_EQ(UninstallNotifyAddress(QStringLiteral("https://site.test/en/"), QStringLiteral("1.2.3.4"), 77,
                                     QStringLiteral("ACT3 SD&5#")),
              QStringLiteral("https://site.test/en/uninstall/?v=1.2.3.4&ut=77&f=ACT3%20SD%265%23"));
}

TEST(UninstallActions, DesktopEntryNamesExec) {
    QTemporaryDir folder;
    // Writes the same file anew each time. The local QFile closes on return, so the text is on
    // disk before the path is used.
    const auto entry = [&](const QByteArray& text) {
        const QString path = folder.filePath(QStringLiteral("e.desktop"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        return path;
    };
    EXPECT_TRUE(
        DesktopEntryNamesExec(entry("[Desktop Entry]\nExec=/p/bin/Lumoria %f\n"), "/p/bin/Lumoria %f"));
    EXPECT_FALSE(
        DesktopEntryNamesExec(entry("[Desktop Entry]\nExec=/q/bin/Lumoria %f\n"), "/p/bin/Lumoria %f"));
    // An Exec line counts only inside the [Desktop Entry] group, and a missing file simply names
    // nothing.
    EXPECT_FALSE(DesktopEntryNamesExec(entry("[Other]\nExec=/p/bin/Lumoria %f\n"), "/p/bin/Lumoria %f"));
    EXPECT_FALSE(DesktopEntryNamesExec(folder.filePath(QStringLiteral("missing")), "/p/bin/Lumoria %f"));
}

TEST(InstallScope, ObjectsAndShortCutsFromTheManifest) {
    TInstallation installation;
    installation.Prefix = QStringLiteral("/opt/l");
    installation.Program = QStringLiteral("/opt/l/libexec/lumoria/UnInstall");
    installation.MainProgram = QStringLiteral("/opt/l/bin/Lumoria");
    installation.Manifest.Files = {installation.MainProgram, installation.Program,
                                   QStringLiteral("/opt/l/share/lumoria/install.manifest")};
    TInstall scope;
    scope.SetInstallation(installation);
    // Three listed files give three objects, and the folder share/lumoria follows as the fourth,
    // though no made folders are set here.
    ASSERT_EQ(scope.Files.size(), 4u);
    EXPECT_EQ(scope.InstallFolder(), QStringLiteral("/opt/l/"));
    EXPECT_EQ(scope.Files[0]->Location, QStringLiteral("%PROGRAM%/bin"));
    EXPECT_EQ(scope.Files[0]->Name, QStringLiteral("Lumoria"));
    EXPECT_EQ(scope.Files[0]->ShortCuts.size(), 4u);
    EXPECT_EQ(scope.Files[1]->ShortCuts.size(), 0u);
    EXPECT_TRUE(scope.Files[3]->IsDirectory());
    TInstallPlaceholders values;
    // Locations are kept with %PROGRAM% in place of the prefix, so they have to be resolved before
    // they name a real path.
    values.Program = installation.Prefix;
    EXPECT_EQ(ResolveInstallPathWith(scope.Files[3]->Location + u'/' + scope.Files[3]->Name, values),
              QStringLiteral("/opt/l/share/lumoria"));
    // An empty installation clears the objects of the one before instead of adding to them.
    scope.SetInstallation(TInstallation());
    EXPECT_TRUE(scope.Files.empty());
}

TEST(UninstallActions, RegistryGroupsReportAndOnlyOurMimePackagesGo) {
    const QString packages = TDesktopFolders::FromEnvironment().MimeFolder() + QStringLiteral("/packages");
    ASSERT_TRUE(QDir().mkpath(packages));
    // Both files are empty, so only the name can decide which one goes.
    for (const QString name : {"lumoria-zqx3.xml", "other-app.xml"}) {
        QFile file(packages + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::vector<std::pair<qint64, qint64>> reports;
    TUninstallRegistry action;
    action.Execute([&](void*, TInstallAction*, quint8&, qint64 total,
                       qint64 position) { reports.emplace_back(total, position); },
                   nullptr);
    // Each of the five reports already gives the full weight as its position, so the bar stands at
    // this action's end from the first one on.
    EXPECT_EQ(reports, (std::vector<std::pair<qint64, qint64>>(5, {655360, 655360})));
    EXPECT_FALSE(QFile::exists(packages + QStringLiteral("/lumoria-zqx3.xml")));
    EXPECT_TRUE(QFile::exists(packages + QStringLiteral("/other-app.xml")));
}

TEST(RunAsUser, StartsProgramsWithTheirArgumentsAndOpensAddresses) {
    QTemporaryDir folder;
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
    ASSERT_FALSE(shell.isEmpty());
    // Waiting: the file is there once the call returns; the folder is the working folder.
    EXPECT_EQ(RunAsUser(shell, QStringLiteral("-c \"echo 'a b' > out.txt\""), folder.path(), true), 0);
    QFile out(folder.filePath(QStringLiteral("out.txt")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), QByteArray("a b\n"));
    EXPECT_EQ(
        RunAsUser(folder.filePath(QStringLiteral("missing")), QStringLiteral("/x"), folder.path(), true), -1);

    QStringList opened;
    const TUrlOpener previous = SetUrlOpener([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    const QString address = QStringLiteral("https://site.test/en/uninstall/?v=4.5");
    // An address goes to the opener instead of being started as a program, and the call gives 0
    // without waiting.
    EXPECT_EQ(RunAsUser(address, address, address, false), 0);
    // Events are served before the opener is restored, so that an opening still in the queue
    // reaches the recording one.
    QCoreApplication::processEvents();
    SetUrlOpener(previous);
    EXPECT_EQ(opened, QStringList{address});
}

TEST(UninstallActions, NotifyOpensNothingForThePlaceholderSite) {
    ASSERT_TRUE(IsSitePlaceholder()); // the test build's site
    QStringList opened;
    const TUrlOpener previous = SetUrlOpener([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    TUninstallNotify().Execute(nullptr, nullptr);
    // Gives a queued opening the chance to show itself; without this the empty list would prove
    // little.
    QCoreApplication::processEvents();
    SetUrlOpener(previous);
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
