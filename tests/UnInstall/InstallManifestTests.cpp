/*
 * Tests reading an install manifest, vetting the paths it lists and deleting by it, on real files
 * in temporary folders. TFakeInstall lays out a small prefix, and a test writes its manifest,
 * gives the uninstaller's path to ProbeInstallation and passes the result to DeleteInstalledFiles,
 * then looks at what is left on disk. The prefix is found from that program path, so the fixture's
 * layout has to be one InstallPrefixOfProgram knows. A refused manifest shows as an empty Prefix
 * with a filled Error, and deleting with such a result must leave the files alone.
 */
#include "uInstallManifest.h"
#include "uInstalledFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The ASSERT leaves only this helper: a caller runs on after a failed open, with the test already
// marked as failed.
void WriteFile(const QString& path, const QByteArray& bytes = "x") {
    // QFile::open makes no folders, so the missing parents are made here and callers can name a
    // file anywhere in the tree.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A small install under a temporary prefix: a program, its uninstaller, a data file and its manifest.
struct TFakeInstall {
    // The prefix is a subfolder of it, which leaves room beside the prefix for files an uninstall
    // must not touch. The whole tree goes with this object.
    QTemporaryDir Root;
    QString Prefix;
    QString Uninstaller;
    // Holds the installed files without the manifest, which WriteManifest and Existing add
    // themselves.
    QStringList Files;
    QStringList MadeFolders;

    TFakeInstall() {
        Prefix = Root.path() + QStringLiteral("/prefix");
        Uninstaller = Prefix + QStringLiteral("/libexec/lumoria/UnInstall");
        // The order counts: a refusal case takes just the first entry to get a manifest that lacks
        // the uninstaller.
        Files = {Prefix + QStringLiteral("/bin/Lumoria"), Uninstaller,
                 Prefix + QStringLiteral("/share/lumoria/Styles/LumoriaDark.qss")};
        // Parents stand before their children, so deleting in list order would find /libexec still
        // filled. /bin and /share are left out and so count as folders the install did not make.
        MadeFolders = {Prefix + QStringLiteral("/libexec"), Prefix + QStringLiteral("/libexec/lumoria"),
                       Prefix + QStringLiteral("/share/lumoria"),
                       Prefix + QStringLiteral("/share/lumoria/Styles")};
        QDir().mkpath(Prefix + QStringLiteral("/bin")); // there before the install
        for (const QString& file : Files)
            WriteFile(file);
    }
    QString Manifest() const { return Prefix + u'/' + InstallManifestRelativePath; }
    // Writes one path per line, the manifest's own path after the files, and marks a folder by a
    // trailing slash, the sign the parser goes by.
    void WriteManifest(const QStringList& files, const QStringList& folders) {
        QByteArray text;
        for (const QString& file : files)
            text += file.toUtf8() + '\n';
        text += Manifest().toUtf8() + '\n';
        for (const QString& folder : folders)
            text += folder.toUtf8() + "/\n";
        WriteFile(Manifest(), text);
    }
    // Keeps the order of Files with the manifest last, so the result can be compared with a list
    // directly.
    QStringList Existing() const {
        QStringList existing;
        for (const QString& file : Files + QStringList{Manifest()})
            if (QFileInfo::exists(file))
                existing << file;
        return existing;
    }
};

TEST(InstallManifest, ParsesFilesAndMarkedFolders) {
    // The input mixes a CRLF ending, an empty line and a folder: the "\r" is cut, the empty line
    // gives no entry, and "/p/libexec/" loses its slash and lands in MadeFolders.
    const TInstallManifest manifest = ParseInstallManifest("/p/bin/Lumoria\r\n\n/p/share/x\n/p/libexec/\n");
    EXPECT_EQ(manifest.Files, (QStringList{"/p/bin/Lumoria", "/p/share/x"}));
    EXPECT_EQ(manifest.MadeFolders, QStringList{"/p/libexec"});
}

TEST(InstallManifest, ReadRefusesMissingAndOversizedFiles) {
    QTemporaryDir folder;
    QString error;
    EXPECT_FALSE(ReadInstallManifest(folder.filePath(QStringLiteral("missing")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing")));
    QFile big(folder.filePath(QStringLiteral("big")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over 4 MiB, 4194305 in all; resize gives the file that length without writing the
    // data.
    ASSERT_TRUE(big.resize(4 * 1024 * 1024 + 1));
    big.close();
    EXPECT_FALSE(ReadInstallManifest(big.fileName()));
    WriteFile(folder.filePath(QStringLiteral("small")), "/p/bin/Lumoria\n/p/libexec/\n");
    const auto manifest = ReadInstallManifest(folder.filePath(QStringLiteral("small")));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->Files, QStringList{"/p/bin/Lumoria"});
    EXPECT_EQ(manifest->MadeFolders, QStringList{"/p/libexec"});
}

// The known tails "libexec/lumoria/UnInstall" and "bin/UnInstall" are cut off to get the prefix.
// An empty answer means no prefix: for a folder of another layout, for a relative path, and for
// "/bin/UnInstall", where only the root would remain.
TEST(InstallManifest, InstallPrefixOfProgram) {
    struct TCase {
        const char* Name;
        QString Program;
        QString Prefix;
    } cases[] = {
        {"helper folder", "/usr/local/libexec/lumoria/UnInstall", "/usr/local"},
        {"bin folder", "/home/u/.local/bin/UnInstall", "/home/u/.local"},
        {"build tree", "/work/build/UnInstall/UnInstall", ""},
        {"root as prefix", "/bin/UnInstall", ""},
        {"relative", "bin/UnInstall", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(InstallPrefixOfProgram(c.Program), c.Prefix) << c.Name;
}

TEST(InstallManifest, ListedPathChecks) {
    QTemporaryDir root;
    const QString prefix = root.path() + QStringLiteral("/prefix");
    QDir().mkpath(prefix + QStringLiteral("/share"));
    QDir().mkpath(root.path() + QStringLiteral("/elsewhere"));
    // Makes share/lumoria in the prefix a link to a folder outside it. Listing the link is fine,
    // since deleting it removes the link alone, but a path below it ends up in the other folder.
    ASSERT_TRUE(
        QFile::link(root.path() + QStringLiteral("/elsewhere"), prefix + QStringLiteral("/share/lumoria")));
    struct TCase {
        const char* Name;
        QString Path;
        bool Allowed;
    } cases[] = {
        {"inside", prefix + "/share/x", true},
        {"not yet made folder", prefix + "/libexec/lumoria/UnInstall", true},
        {"the link itself", prefix + "/share/lumoria", true},
        {"outside", root.path() + "/elsewhere/x", false},
        {"dot dot", prefix + "/share/../../elsewhere/x", false},
        {"dot", prefix + "/./share/x", false},
        {"relative", "share/x", false},
        {"the prefix", prefix, false},
        {"prefix as a name start", prefix + "x/share", false},
        {"through a link to a folder elsewhere", prefix + "/share/lumoria/x", false},
    };
    // An empty error text means the path is allowed. The name-start case gives
    // ".../prefixx/share", which begins with the prefix's characters yet lies beside it, so a
    // plain text comparison of the starts would not do.
    for (const TCase& c : cases)
        EXPECT_EQ(ListedPathError(prefix, c.Path).isEmpty(), c.Allowed) << c.Name;
}

TEST(InstallManifest, GoodManifestIsTakenAndDeletedInOrder) {
    TFakeInstall install;
    install.WriteManifest(install.Files, install.MadeFolders);
    const TInstallation installation = ProbeInstallation(install.Uninstaller);
    ASSERT_EQ(installation.Error, QString());
    EXPECT_EQ(installation.Prefix, install.Prefix);
    EXPECT_EQ(installation.MainProgram, install.Prefix + QStringLiteral("/bin/Lumoria"));
    // Not one per manifest line: the manifest lists four files, itself included, and four folders.
    EXPECT_EQ(InstalledObjectCount(installation), 5);
    std::vector<int> reports;
    // The callback gets the running number of finished objects, and its last value equals
    // InstalledObjectCount, so that count can serve as the maximum of a progress display.
    DeleteInstalledFiles(installation, [&](int done) { reports.push_back(done); });
    EXPECT_EQ(reports, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(install.Existing().isEmpty());
    // Made folders go, the ones there before stay.
    EXPECT_FALSE(QFileInfo::exists(install.Prefix + QStringLiteral("/libexec")));
    EXPECT_FALSE(QFileInfo::exists(install.Prefix + QStringLiteral("/share/lumoria")));
    EXPECT_TRUE(QFileInfo(install.Prefix + QStringLiteral("/bin")).isDir());
    EXPECT_TRUE(QFileInfo(install.Prefix + QStringLiteral("/share")).isDir());
}

TEST(InstallManifest, MadeFolderStillHoldingForeignFilesStays) {
    TFakeInstall install;
    install.WriteManifest(install.Files, install.MadeFolders);
    // This file is in no manifest, so /libexec is not empty when its turn comes and has to stay,
    // while /libexec/lumoria below it is emptied and goes.
    WriteFile(install.Prefix + QStringLiteral("/libexec/other"));
    DeleteInstalledFiles(ProbeInstallation(install.Uninstaller), nullptr);
    EXPECT_TRUE(QFileInfo::exists(install.Prefix + QStringLiteral("/libexec/other")));
    EXPECT_FALSE(QFileInfo::exists(install.Prefix + QStringLiteral("/libexec/lumoria")));
}

TEST(InstallManifest, ListedLinkGoesItsTargetStays) {
    TFakeInstall install;
    const QString target = install.Root.path() + QStringLiteral("/precious");
    WriteFile(target);
    const QString link = install.Prefix + QStringLiteral("/bin/link");
    ASSERT_TRUE(QFile::link(target, link));
    install.WriteManifest(install.Files + QStringList{link}, install.MadeFolders);
    DeleteInstalledFiles(ProbeInstallation(install.Uninstaller), nullptr);
    // Asks about the link itself; exists() would follow it to the target.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST(InstallManifest, RefusedManifestsDeleteNothing) {
    struct TCase {
        const char* Name;
        std::function<void(TFakeInstall&)> Prepare;
    } cases[] = {
        {"a path outside",
         [](TFakeInstall& i) { i.WriteManifest(i.Files + QStringList{i.Root.path() + "/victim"}, {}); }},
        {"a path through ..",
         [](TFakeInstall& i) { i.WriteManifest(i.Files + QStringList{i.Prefix + "/bin/../../victim"}, {}); }},
        {"a relative path",
         [](TFakeInstall& i) { i.WriteManifest(i.Files + QStringList{"bin/Lumoria"}, {}); }},
        {"the prefix as a file",
         [](TFakeInstall& i) { i.WriteManifest(i.Files + QStringList{i.Prefix}, {}); }},
        {"the prefix as a made folder", [](TFakeInstall& i) { i.WriteManifest(i.Files, {i.Prefix}); }},
        {"a link to a folder elsewhere",
         [](TFakeInstall& i) {
             QDir().mkpath(i.Root.path() + "/elsewhere");
             WriteFile(i.Root.path() + "/elsewhere/victim");
             // The listed path begins with the prefix as text, but this link takes it to the
             // folder outside.
             QFile::link(i.Root.path() + "/elsewhere", i.Prefix + "/share/away");
             i.WriteManifest(i.Files + QStringList{i.Prefix + "/share/away/victim"}, {});
         }},
        {"no manifest", [](TFakeInstall&) {}},
        {"the uninstaller not listed", [](TFakeInstall& i) { i.WriteManifest(i.Files.mid(0, 1), {}); }},
    };
    for (const TCase& c : cases) {
        // Each case starts from a fresh install, so what one Prepare leaves behind can't affect
        // the next.
        TFakeInstall install;
        // The file that "/bin/../../victim" reaches: the first ".." leads back to the prefix, the
        // second to Root.
        WriteFile(install.Root.path() + QStringLiteral("/victim"));
        c.Prepare(install);
        const TInstallation installation = ProbeInstallation(install.Uninstaller);
        EXPECT_TRUE(installation.Prefix.isEmpty()) << c.Name;
        EXPECT_FALSE(installation.Error.isEmpty()) << c.Name;
        // Called in spite of the refusal, to show that deletion itself does nothing with such an
        // installation.
        DeleteInstalledFiles(installation, nullptr);
        // The manifest is expected only where the case wrote one; the "no manifest" case has just
        // the three files.
        EXPECT_EQ(install.Existing(),
                  install.Files + (QFileInfo::exists(install.Manifest()) ? QStringList{install.Manifest()}
                                                                         : QStringList{}))
            << c.Name;
        EXPECT_TRUE(QFileInfo::exists(install.Root.path() + QStringLiteral("/victim"))) << c.Name;
        EXPECT_FALSE(MayDeleteInstalledFiles(installation)) << c.Name;
    }
}

TEST(InstallManifest, ProgramPathProbeIsReplaceable) {
    // The probe is shared by the whole process, so the previous one is kept and put back;
    // otherwise later tests would get the made-up path.
    const TProgramPathProbe previous =
        SetProgramPathProbe([] { return QStringLiteral("/nowhere/bin/UnInstall"); });
    EXPECT_EQ(UninstallerProgramPath(), QStringLiteral("/nowhere/bin/UnInstall"));
    EXPECT_EQ(GetInstalledFileName(), QString());
    SetProgramPathProbe(previous);
    EXPECT_NE(UninstallerProgramPath(), QStringLiteral("/nowhere/bin/UnInstall"));
}

} // namespace
