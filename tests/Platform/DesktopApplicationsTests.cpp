/*
 * Checks how desktop entries are found, turned into command lines and started. The first tests
 * need no files: they split Exec lines, fill in their field codes and name the types that count as
 * programs. The fixture then builds data, system and configuration folders in temporary places, so
 * the user's own applications play no part. Its entries start a recorder program, and the tests
 * wait for its runs before they compare the arguments that arrived.
 */
#include "uDesktopApplications.h"

#include "../Core/FileTestSupport.h"
#include "ArgumentRecorderSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An open quote gives no list at all, while an empty line gives an empty list; callers can tell
// the two apart. Repeated blanks yield no empty arguments, but a quoted empty string does.
TEST(DesktopExec, SplitByTheQuotingRules) {
    struct TCase {
        const char* Name;
        QString Exec;
        std::optional<QStringList> Arguments;
    };
    const TCase cases[] = {
        {"blanks separate", "a b  c", QStringList{"a", "b", "c"}},
        {"quotes group", R"("a b" c)", QStringList{"a b", "c"}},
        {"escapes inside quotes", R"("a \"q\" \$x \\ \`y")", QStringList{R"(a "q" $x \ `y)"}},
        {"other backslashes stay", R"("a\b")", QStringList{R"(a\b)"}},
        {"an empty quoted argument", R"(a "")", QStringList{"a", ""}},
        {"quotes join with the text beside them", R"(--x="a b")", QStringList{"--x=a b"}},
        {"an open quote", R"(a "b)", std::nullopt},
        {"nothing", "", QStringList{}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitDesktopExec(c.Exec), c.Arguments) << c.Name;
}

// %f and %u start one run per file, %F and %U a single run with all files. Without a file code the
// files are left out but the program still runs once. %i grows into two arguments, and an Exec
// line that cannot be split gives no runs.
TEST(DesktopExec, FieldCodesBecomeWholeArguments) {
    struct TCase {
        const char* Name;
        QString Exec;
        QStringList Files;
        std::vector<QStringList> Runs;
    };
    // The names hold blanks, quotes, a semicolon and shell characters. They have to go in after
    // the line is split, or the blank before "b.jpg" would cut the first name in two.
    const QString a = QStringLiteral("/p/it's \"a\"; b.jpg");
    const QString b = QStringLiteral("/p/$(x) `y`.jpg");
    const TCase cases[] = {
        {"%F: one run with all", "p %F", {a, b}, {{"p", a, b}}},
        {"%U: one run with all", "p --open %U", {a, b}, {{"p", "--open", a, b}}},
        {"%f: one run per file", "p %f", {a, b}, {{"p", a}, {"p", b}}},
        {"%u inside an argument", "p --x=%u", {a, b}, {{"p", "--x=" + a}, {"p", "--x=" + b}}},
        {"no file code", "p --new", {a}, {{"p", "--new"}}},
        {"no file", "p %f", {}, {{"p"}}},
        {"the other codes",
         "p %i %c %k 100%%",
         {},
         {{"p", "--icon", "viewer", "Viewer", "/e/v.desktop", "100%"}}},
        {"deprecated codes go", "p %d %D %n %N %v %m x", {}, {{"p", "x"}}},
        {"an open quote gives nothing", "p \"%f", {a}, {}},
    };
    // Name, Icon and FilePath feed %c, %i and %k; only Exec changes from case to case.
    TDesktopEntry entry;
    entry.Name = QStringLiteral("Viewer");
    entry.Icon = QStringLiteral("viewer");
    entry.FilePath = QStringLiteral("/e/v.desktop");
    for (const TCase& c : cases) {
        entry.Exec = c.Exec;
        EXPECT_EQ(DesktopEntryCommands(entry, c.Files), c.Runs) << c.Name;
    }
}

TEST(DesktopExec, ProgramsAndScriptsAreNeverOpened) {
    EXPECT_TRUE(IsRunnableType(QStringLiteral("application/x-executable")));
    EXPECT_TRUE(IsRunnableType(QStringLiteral("application/x-shellscript")));
    EXPECT_TRUE(IsRunnableType(QStringLiteral("application/x-desktop")));
    EXPECT_FALSE(IsRunnableType(QStringLiteral("image/jpeg")));
}

// Applications in temporary XDG folders, and a program that records the arguments of each run.
class DesktopApplications : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FData.isValid() && FSystem.isValid() && FConfig.isValid());
        FFolders.DataHome = FData.path();
        FFolders.DataDirs = {FSystem.path()};
        FFolders.ConfigHome = FConfig.path();
        ASSERT_TRUE(FRecorder.Make(FConfig.path()));
        FProgram = FRecorder.Program;
    }

    // Replaces a file that exists, which a later test uses to take an application away.
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper.
    static void Write(const QString& path, const QString& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // The id may hold a subfolder, which Write creates. Lines in extra land in the same group as
    // the others, so each needs its own line end.
    void AddEntry(const QString& folder, const QString& id, const QString& exec,
                  const QString& types = QStringLiteral("image/jpeg;"), const QString& extra = QString()) {
        Write(folder + QStringLiteral("/applications/") + id,
              QStringLiteral("[Desktop Entry]\nType=Application\nName=") + id + QStringLiteral("\nExec=") +
                  exec + QStringLiteral("\nMimeType=") + types + u'\n' + extra);
    }
    QList<QStringList> Runs() const { return FRecorder.Runs(); }

    QTemporaryDir FData;
    QTemporaryDir FSystem;
    QTemporaryDir FConfig;
    TDesktopFolders FFolders;
    TArgumentRecorder FRecorder;
    QString FProgram;
};

TEST_F(DesktopApplications, TheTypesApplicationsInTheDesktopsOrder) {
    for (const QString& id : {QStringLiteral("a.desktop"), QStringLiteral("b.desktop"),
                              QStringLiteral("c.desktop"), QStringLiteral("d.desktop")})
        AddEntry(FFolders.DataHome, id, FProgram + QStringLiteral(" %f"));
    AddEntry(FFolders.DataHome, QStringLiteral("hidden.desktop"), FProgram, QStringLiteral("image/jpeg;"),
             QStringLiteral("Hidden=true\n"));
    // Handles another type, so it must not turn up in the list for JPEG.
    AddEntry(FFolders.DataHome, QStringLiteral("png.desktop"), FProgram, QStringLiteral("image/png;"));
    // An entry in a subfolder has an id with "-".
    AddEntry(FSystem.path(), QStringLiteral("vendor/e.desktop"), FProgram + QStringLiteral(" %F"));
    Write(FFolders.ConfigHome + QStringLiteral("/mimeapps.list"),
          QStringLiteral("[Default Applications]\nimage/jpeg=missing.desktop;b.desktop;\n"
                         "[Added Associations]\nimage/jpeg=c.desktop;\n"
                         "[Removed Associations]\nimage/jpeg=d.desktop;\n"));
    QStringList ids;
    for (const TDesktopEntry& entry :
         TDesktopApplications(FFolders).ApplicationsForType(QStringLiteral("image/jpeg")))
        ids << entry.Id;
    // missing.desktop has no entry and is skipped, so b leads as the default. The added c follows,
    // then the entries that merely list the type, with the user's folder (a) before the system's
    // (e). The removed d and the hidden entry are absent.
    EXPECT_EQ(ids, QStringList({"b.desktop", "c.desktop", "a.desktop", "vendor-e.desktop"}));
}

TEST_F(DesktopApplications, NamesArriveWholeAndRunsFollowTheCodes) {
    // A shell or a second split would break these names at the quotes, the semicolon or the double
    // blank.
    const QString a = FData.filePath(QStringLiteral("it's \"a\"; b.jpg"));
    const QString b = FData.filePath(QStringLiteral("two  blanks.jpg"));
    AddEntry(FFolders.DataHome, QStringLiteral("all.desktop"),
             u'"' + FProgram + QStringLiteral("\" --all %F"));
    AddEntry(FFolders.DataHome, QStringLiteral("each.desktop"), FProgram + QStringLiteral(" --each %f"));
    const TDesktopApplications applications(FFolders);

    ASSERT_TRUE(LaunchDesktopEntry(*applications.FindEntry(QStringLiteral("all.desktop")), {a, b}));
    ASSERT_TRUE(FRecorder.WaitForRuns(1));
    EXPECT_EQ(Runs()[0], QStringList({"--all", a, b}));

    ASSERT_TRUE(LaunchDesktopEntry(*applications.FindEntry(QStringLiteral("each.desktop")), {a, b}));
    // Three runs in total: one from all.desktop and one per file from each.desktop.
    ASSERT_TRUE(FRecorder.WaitForRuns(3));
    // The two programs run side by side and may record in either order, so both lists are sorted.
    // mid(1) drops the earlier run.
    EXPECT_EQ(TArgumentRecorder::Sorted(Runs().mid(1)),
              TArgumentRecorder::Sorted({{"--each", a}, {"--each", b}}));
}

TEST_F(DesktopApplications, OpensWithTheDefaultButNeverRunsAProgram) {
    AddEntry(FFolders.DataHome, QStringLiteral("viewer.desktop"), FProgram + QStringLiteral(" %F"));
    const QString picture = FData.filePath(QStringLiteral("p.jpg"));
    // The content is no JPEG, yet the only JPEG application opens it: the name decides the type
    // here.
    Write(picture, QStringLiteral("not really a jpeg"));
    EXPECT_TRUE(OpenWithDefaultApplication({picture}, TDesktopApplications(FFolders)));
    ASSERT_TRUE(FRecorder.WaitForRuns(1));
    EXPECT_EQ(Runs()[0], QStringList{picture});

    // A script is a program whatever opens its type: it is not opened.
    AddEntry(FFolders.DataHome, QStringLiteral("shell.desktop"), FProgram + QStringLiteral(" %F"),
             QStringLiteral("application/x-shellscript;"));
    // The recorder itself is the file to open. It is refused although shell.desktop now offers to
    // handle its type.
    EXPECT_FALSE(OpenWithDefaultApplication({FProgram}, TDesktopApplications(FFolders)));
    const QString unknown = FData.filePath(QStringLiteral("x.qqqzz"));
    Write(unknown, QStringLiteral("x"));
    // The entries here handle JPEG pictures and shell scripts, so nothing can open this file.
    EXPECT_FALSE(OpenWithDefaultApplication({unknown}, TDesktopApplications(FFolders)));
    // Still the one run of the picture; neither refused call started anything.
    EXPECT_EQ(Runs().size(), 1);
}

TEST_F(DesktopApplications, AProgramThatNeedsATerminalIsPassedOver) {
    // Started without a terminal, an editor like vi would run unseen; the next application opens.
    AddEntry(FFolders.DataHome, QStringLiteral("vi.desktop"), FProgram + QStringLiteral(" --vi %F"),
             QStringLiteral("text/plain;"), QStringLiteral("Terminal=true\n"));
    AddEntry(FFolders.DataHome, QStringLiteral("pad.desktop"), FProgram + QStringLiteral(" --pad %F"),
             QStringLiteral("text/plain;"));
    // vi comes first among the defaults, so opening with pad shows that the order yields to the
    // need for a terminal.
    Write(FFolders.ConfigHome + QStringLiteral("/mimeapps.list"),
          QStringLiteral("[Default Applications]\ntext/plain=vi.desktop;pad.desktop;\n"));
    const QString notes = FData.filePath(QStringLiteral("notes.txt"));
    Write(notes, QStringLiteral("words"));
    // Even with a terminal emulator the application with a window of its own comes first.
    EXPECT_TRUE(OpenWithDefaultApplication({notes}, TDesktopApplications(FFolders, FProgram)));
    ASSERT_TRUE(FRecorder.WaitForRuns(1));
    EXPECT_EQ(Runs()[0], QStringList({"--pad", notes}));

    // With only such a program and no terminal emulator there is nothing to open the file with.
    Write(FFolders.DataHome + QStringLiteral("/applications/pad.desktop"),
          QStringLiteral("[Desktop Entry]\n"));
    // pad.desktop was overwritten with an empty group, so it has no command left and only vi
    // remains. The empty QString means that no terminal emulator is there.
    EXPECT_FALSE(OpenWithDefaultApplication({notes}, TDesktopApplications(FFolders, QString())));
    EXPECT_EQ(Runs().size(), 1);

    // With one, the program runs inside it.
    EXPECT_TRUE(OpenWithDefaultApplication({notes}, TDesktopApplications(FFolders, FProgram)));
    ASSERT_TRUE(FRecorder.WaitForRuns(2));
    // The recorder plays the terminal emulator too, so the run shows what the terminal receives:
    // -e, then the program with its own arguments.
    EXPECT_EQ(Runs()[1], QStringList({"-e", FProgram, "--vi", notes}));
}

} // namespace
