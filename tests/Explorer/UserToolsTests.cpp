/*
 * Checks how a tool's parameter text becomes the arguments of a started program, how the list of
 * tools is detected, stored and shown in menus, and how its editor changes an entry. The UserTools
 * fixture points the XDG folders and PATH at temporary folders and puts an argument recorder
 * there, so its tests can write desktop entries, start a real program and compare the arguments
 * that arrived. After a start they wait for the recorder before reading its runs. The plain tests
 * call the functions directly, and the editor test swaps in a file dialog service with prepared
 * answers.
 */
#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBRegistry.h"
#include "uDesktopApplications.h"
#include "uProgramStatistics.h"
#include "uSettings.h"
#include "uShellContextMenu.h"
#include "uUserTools.h"
#include "uWindowInterfaces.h"

#include "../Core/FileTestSupport.h"
#include "ArgumentRecorderSupport.h"
#include "FileDialogSupport.h"
#include "LinkEditorSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two properties are checked per case: the text splits into the expected arguments, and joining
// those arguments gives text that splits into the same list again. The joined text itself may
// differ from the input: the blanks in "  a   b " need not come back.
TEST(UserToolParams, SplitAndJoinGiveTheSameArguments) {
    struct TCase {
        const char* Name;
        QString Params;
        QStringList Arguments;
    };
    // Blanks separate arguments and a run of them adds no empty one, while a pair of quotes with
    // nothing inside does count as an argument. A quote that is not closed takes the rest of the
    // text, blanks included, so "b c" stays together.
    const TCase cases[] = {
        {"plain", "-a %1", {"-a", "%1"}},
        {"quoted file code", R"("%1")", {"%1"}},
        {"quoted blanks", R"(--title "two words" x)", {"--title", "two words", "x"}},
        {"escaped quote inside", R"("say \"hi\"")", {R"(say "hi")"}},
        {"many blanks", "  a   b ", {"a", "b"}},
        {"an empty argument", R"(a "")", {"a", ""}},
        {"an open quote runs to the end", R"(a "b c)", {"a", "b c"}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(SplitToolParams(c.Params), c.Arguments) << c.Name;
        // Arguments with blanks, quotes or no characters at all pass through here, so
        // JoinToolParams has to quote and escape them in a way SplitToolParams undoes.
        EXPECT_EQ(SplitToolParams(JoinToolParams(c.Arguments)), c.Arguments) << c.Name;
    }
}

// The text is split first and the files are put in afterwards, so characters in a file name cannot
// break it into several arguments. An argument that contains %1 is repeated for the files, with
// the rest of its text around each name.
TEST(UserToolParams, EachFileIsAWholeArgument) {
    // The names hold what a second split or a shell would act on: a blank, both kinds of quotes, a
    // semicolon and, in the other one, two blanks in a row that must not shrink to one.
    const QString a = QStringLiteral("/p/it's \"a\"; b.jpg");
    const QString b = QStringLiteral("/p/c  d.jpg");
    struct TCase {
        const char* Name;
        QString Program;
        QString Params;
        QStringList Arguments;
    };
    // With two files, "--file=%1 -v" gives three arguments, as the one with the code is doubled
    // and -v is not. Parameters without %1 get no file at all. The rundll32 case has a full
    // Windows path in mixed case, so the program must be recognised by its base name without
    // regard to case.
    const TCase cases[] = {
        {"quoted code", "/usr/bin/viewer", R"("%1")", {a, b}},
        {"code inside an argument", "viewer", "--file=%1 -v", {"--file=" + a, "--file=" + b, "-v"}},
        {"no code", "viewer", "--new", {"--new"}},
        {"the first file only for rundll32",
         "C:\\RunDLL32.exe",
         "shimgvw.dll,ImageView_Fullscreen %1",
         {"shimgvw.dll,ImageView_Fullscreen", a}},
    };
    for (const TCase& c : cases) {
        TExecutableInfo tool(QStringLiteral("T"), c.Program, QString(), c.Params, 0, true);
        EXPECT_EQ(UserToolArguments(tool, {a, b}), c.Arguments) << c.Name;
    }
}

// Clone hands back a new object as a base pointer and Assign reads from a base pointer, so the
// copy goes through both without the caller naming the derived type. The values differ from those
// of an empty entry, or a field that was left out would go unnoticed.
TEST(UserToolInfo, CloneAndAssignCopyAllSixFields) {
    const TExecutableInfo info(QStringLiteral("T"), QStringLiteral("/bin/t"), QStringLiteral("t,0"),
                               QStringLiteral("%1"), 3, true);
    const std::unique_ptr<TDataObject> clone = info.Clone();
    TExecutableInfo copy;
    copy.Assign(clone.get());
    EXPECT_EQ(copy.Title, info.Title);
    EXPECT_EQ(copy.FileName, info.FileName);
    EXPECT_EQ(copy.Icon, info.Icon);
    EXPECT_EQ(copy.Params, info.Params);
    EXPECT_EQ(copy.SortOrder, 3);
    EXPECT_TRUE(copy.UseSubMenu);
    // Assigning null is allowed and changes nothing: the title copied before is still there.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Title, info.Title);
}

// The desktop's applications in temporary XDG folders, with a program on PATH that records the
// arguments of each run as one line.
class UserTools : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FData.isValid() && FSystem.isValid() && FBin.isValid());
        // The old values are taken before the first qputenv, and their order matters: 0 is the
        // data home, 1 the data folders and 2 PATH. The lines below and TearDown use these
        // indexes.
        FSaved = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS"), qgetenv("PATH")};
        qputenv("XDG_DATA_HOME", FData.path().toUtf8());
        // The sandbox's shared folder holds the MIME types only; ours the applications.
        qputenv("XDG_DATA_DIRS", FSystem.path().toUtf8() + ':' + FSaved[1]);
        // The temporary folder comes first, so a bare "record" in an entry finds the recorder even
        // if the system has a program of that name. The old PATH stays behind it for whatever else
        // has to be found.
        qputenv("PATH", FBin.path().toUtf8() + ':' + FSaved[2]);
        ASSERT_TRUE(FRecorder.Make(FBin.path()));
        FProgram = FRecorder.Program;
    }
    // The environment belongs to the whole process, so without this later tests would look for
    // applications and programs in folders that are deleted with the fixture.
    void TearDown() override {
        qputenv("XDG_DATA_HOME", FSaved[0]);
        qputenv("XDG_DATA_DIRS", FSaved[1]);
        qputenv("PATH", FSaved[2]);
    }
    // Creates the missing parent folders first, since QFile::open does not; the "applications"
    // folder comes into being this way with the first entry. A failed ASSERT leaves just this
    // helper, and the calling test goes on.
    static void Write(const QString& path, const QString& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // The icon name is derived from the title, so "Viewer" gets "Viewer-icon" and a test can tell
    // from the icon which entry was read. The extra text lands in the same group after MimeType
    // and must bring its own line ends.
    void AddEntry(const QString& id, const QString& name, const QString& exec, const QString& types,
                  const QString& extra = QString()) {
        Write(FData.filePath(QStringLiteral("applications/") + id),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name + QStringLiteral("\nIcon=") +
                  name + QStringLiteral("-icon\nExec=") + exec + QStringLiteral("\nMimeType=") + types +
                  u'\n' + extra);
    }
    QList<QStringList> Runs() const { return FRecorder.Runs(); }

    QTemporaryDir FData;
    QTemporaryDir FSystem;
    QTemporaryDir FBin;
    QList<QByteArray> FSaved;
    TArgumentRecorder FRecorder;
    QString FProgram;
};

// Seven entries go in and two come out. Reading with nothing stored detects the applications and
// also writes them to the registry, which the middle part checks; the last part then shows that a
// stored list takes the place of detection.
TEST_F(UserTools, AnEmptyMenuKeyGetsTheDetectedApplications) {
    // Both %F here and the quoted "%f" of the editor below turn into the tool's own code %1, and
    // the quotes are dropped because %1 stands for a whole argument anyway.
    AddEntry(QStringLiteral("a-viewer.desktop"), QStringLiteral("Viewer"), QStringLiteral("record %F"),
             QStringLiteral("image/jpeg;image/png;"));
    AddEntry(QStringLiteral("b-editor.desktop"), QStringLiteral("Editor"),
             QStringLiteral("record --edit \"%f\""), QStringLiteral("image/png;"));
    // The same command again, the program's own entry, a text editor, a hidden helper, a missing program.
    AddEntry(QStringLiteral("c-twin.desktop"), QStringLiteral("Twin"), QStringLiteral("record %U"),
             QStringLiteral("image/gif;"));
    AddEntry(QStringLiteral("lumoria.desktop"), QStringLiteral("Lumoria"), QStringLiteral("record --ours %f"),
             QStringLiteral("image/jpeg;"));
    AddEntry(QStringLiteral("d-text.desktop"), QStringLiteral("Text"), QStringLiteral("record --text %f"),
             QStringLiteral("text/plain;"));
    AddEntry(QStringLiteral("e-helper.desktop"), QStringLiteral("Helper"),
             QStringLiteral("record --helper %f"), QStringLiteral("image/jpeg;"),
             QStringLiteral("NoDisplay=true\n"));
    AddEntry(QStringLiteral("f-gone.desktop"), QStringLiteral("Gone"),
             QStringLiteral("not-installed-anywhere %f"), QStringLiteral("image/jpeg;"));

    TExecutableInfoList tools;
    ReadUserTools(tools);
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0]->Title, QStringLiteral("Viewer"));
    EXPECT_EQ(tools[0]->FileName, FProgram);
    EXPECT_EQ(tools[0]->Params, QStringLiteral("%1"));
    // The icon is stored with an index behind a comma, so a plain theme name gets ",0".
    EXPECT_EQ(tools[0]->Icon, QStringLiteral("Viewer-icon,0"));
    EXPECT_EQ(tools[1]->Params, QStringLiteral("--edit %1"));
    EXPECT_EQ(tools[1]->SortOrder, 1);
    for (const auto& tool : tools)
        EXPECT_TRUE(tool->UseSubMenu);

    // Stored as "0", "1" under "Menu".
    TBDRegistry registry(RootCurrentUser, true);
    ASSERT_TRUE(registry.OpenKey(GetSettingsRegKey() + QStringLiteral("Menu"), false));
    QStringList keys;
    registry.GetKeyNames(keys);
    // Sorted here so that the check does not depend on the order in which the registry lists its
    // keys.
    keys.sort();
    EXPECT_EQ(keys, QStringList({"0", "1"}));
    TBDRegistry second(RootCurrentUser, true);
    ASSERT_TRUE(second.OpenKey(GetSettingsRegKey() + QStringLiteral("Menu\\1"), false));
    EXPECT_EQ(second.ReadString(QStringLiteral("Title")), QStringLiteral("Editor"));
    EXPECT_TRUE(second.ReadBool(QStringLiteral("UseSubMenu"), false));

    // All under "Open with", then "Edit".
    QMenu menu;
    QList<int> ran;
    // The first callback gets the index of the tool in the list, the second serves "Edit" and does
    // nothing here. The menu is built without starting a program, which is left to the callback.
    AddUserTools(
        menu, tools, [&ran](int index) { ran << index; }, [] {});
    // Both tools have UseSubMenu set, so neither adds an item of its own at the top level.
    ASSERT_EQ(menu.actions().size(), 1);
    QMenu* openWith = menu.actions()[0]->menu();
    ASSERT_NE(openWith, nullptr);
    QStringList captions;
    for (QAction* action : openWith->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions, QStringList({"Viewer", "Editor", "-", "Edit"}));
    // Action 1 is "Editor", so the callback must report list index 1.
    openWith->actions()[1]->trigger();
    EXPECT_EQ(ran, QList<int>{1});

    // A stored list is read as it is, sorted by SortOrder, entries without title or program left out.
    tools[0]->SortOrder = 5;
    tools[0]->UseSubMenu = false;
    tools.push_back(std::make_unique<TExecutableInfo>(QString(), FProgram, QString(), QString(), 0, false));
    SaveUserTools(tools);
    TExecutableInfoList again;
    ReadUserTools(again);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]->Title, QStringLiteral("Editor"));
    EXPECT_EQ(again[1]->Title, QStringLiteral("Viewer"));
    EXPECT_FALSE(again[1]->UseSubMenu);
}

// Starts the recorder through RunUserTool and compares what the process received. One code and two
// files must give a single run with three arguments, with quotes, semicolon and double blanks
// intact.
TEST_F(UserTools, NamesArriveWholeInOneRun) {
    const QString a = FData.filePath(QStringLiteral("it's \"a\"; b.jpg"));
    const QString b = FData.filePath(QStringLiteral("two  blanks.jpg"));
    // The program is given by bare name, so it has to be found through the PATH that SetUp
    // prepared.
    const TExecutableInfo tool(QStringLiteral("R"), QStringLiteral("record"), QString(),
                               QStringLiteral("--open \"%1\""), 0, true);
    ASSERT_TRUE(RunUserTool(tool, {a, b}));
    // The recorder is a process of its own, so its line may not be there yet when RunUserTool
    // returns.
    ASSERT_TRUE(FRecorder.WaitForRuns(1));
    EXPECT_EQ(Runs(), QList<QStringList>{QStringList({"--open", a, b})});

    const TExecutableInfo missing(QStringLiteral("M"), QStringLiteral("not-installed-anywhere"), QString(),
                                  QStringLiteral("%1"), 0, true);
    // A program that cannot be found is reported by the result, not by a run that records nothing.
    EXPECT_FALSE(RunUserTool(missing, {a}));
}

TEST_F(UserTools, TheDesktopMenuOpensWithTheTypesApplications) {
    // The two entries differ in their field code: %F takes the files together in one run, %f takes
    // one file, so two files need two runs.
    AddEntry(QStringLiteral("all.desktop"), QStringLiteral("All"), QStringLiteral("record --all %F"),
             QStringLiteral("image/jpeg;"));
    AddEntry(QStringLiteral("each.desktop"), QStringLiteral("Each"), QStringLiteral("record --each %f"),
             QStringLiteral("image/jpeg;"));
    const QString a = FData.filePath(QStringLiteral("x; \"y\".jpg"));
    const QString b = FData.filePath(QStringLiteral("z w.jpg"));
    Write(a, QStringLiteral("a"));
    Write(b, QStringLiteral("b"));
    // Created after both entries are on disk, so they can be found whenever it reads the folders.
    const TDesktopApplications applications;
    QMenu menu;
    FillShellContextMenu(menu, {a, b}, nullptr, applications);
    QStringList names;
    for (QAction* action : menu.actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    EXPECT_EQ(names,
              QStringList({ShellMenuNames::Open, ShellMenuNames::OpenWith, "-", ShellMenuNames::Cut,
                           ShellMenuNames::Copy, ShellMenuNames::Trash, "-", ShellMenuNames::Properties}));
    // Index 1 is the "Open with" item, as the list of names above has just confirmed.
    QMenu* openWith = menu.actions()[1]->menu();
    ASSERT_NE(openWith, nullptr);
    ASSERT_EQ(openWith->actions().size(), 2);
    openWith->actions()[0]->trigger(); // "All": one run
    ASSERT_TRUE(FRecorder.WaitForRuns(1));
    EXPECT_EQ(Runs()[0], QStringList({"--all", a, b}));
    openWith->actions()[1]->trigger(); // "Each": one run per file
    // The count covers the runs since SetUp: the one of "All" plus two of "Each".
    ASSERT_TRUE(FRecorder.WaitForRuns(3));
    // The first run is skipped with mid(1). The other two come from separate processes that may
    // finish in either order, so both sides are sorted before they are compared.
    EXPECT_EQ(TArgumentRecorder::Sorted(Runs().mid(1)),
              TArgumentRecorder::Sorted({{"--each", a}, {"--each", b}}));
}

// The Acquisition layer shows names without the last extension, so "a.b.c" becomes "a.b" and a
// name without a dot stays whole. PortableDevices shows the name as it is, and so does a call that
// gives no layer.
TEST(ShellMenu, DeviceItemNamesByLayer) {
    struct TCase {
        const char* Name;
        TDeviceLayer Layer;
        const char* Shown;
    };
    for (const TCase c : {TCase{"IMG_0001.JPG", TDeviceLayer::Acquisition, "IMG_0001"},
                          TCase{"IMG_0001.JPG", TDeviceLayer::PortableDevices, "IMG_0001.JPG"},
                          TCase{"a.b.c", TDeviceLayer::Acquisition, "a.b"},
                          TCase{"noext", TDeviceLayer::Acquisition, "noext"}})
        EXPECT_EQ(GetDeviceItemDisplayName(QString::fromLatin1(c.Name), c.Layer),
                  QString::fromLatin1(c.Shown))
            << c.Name;
    EXPECT_EQ(GetDeviceItemDisplayName(QStringLiteral("IMG_0001.JPG")), QStringLiteral("IMG_0001.JPG"));
    EXPECT_FALSE(ClipboardHasShellIDList());
}

// Walks an entry through the editor: create it, show it, change it and write it back. The fake
// host supplies the list, the panel for the controls and the editing copy, so no real window is
// needed.
TEST(ExecutablesEditor, EditsTitleParamsAndProgram) {
    const auto dialogs = std::make_shared<TQueuedDialogs>();
    const auto saved = SetFileDialogService(dialogs);
    TFakeLinkEditorHost host;
    // Two rows are present before the new one is made, which is why it gets sort order 2 below.
    host.List.push_back(std::make_unique<TExecutableInfo>());
    host.List.push_back(std::make_unique<TExecutableInfo>());
    TLinkListEditorForExecutables editor;
    editor.SetForm(&host);

    // A new row asks for the program and starts with the file code and the program's icon.
    dialogs->Files = {QStringLiteral("/opt/tools/viewer")};
    const std::unique_ptr<TDataObject> made =
        editor.CreateNewItem(&host, nullptr, TLinkListEditorForExecutables::CreateAction, {});
    const auto* info = dynamic_cast<const TExecutableInfo*>(made.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Title, QStringLiteral("viewer"));
    EXPECT_EQ(info->FileName, QStringLiteral("/opt/tools/viewer"));
    EXPECT_EQ(info->Params, QStringLiteral("%1"));
    EXPECT_EQ(info->Icon, QStringLiteral("/opt/tools/viewer,0"));
    EXPECT_EQ(info->SortOrder, 2);
    EXPECT_TRUE(info->UseSubMenu);
    // The single prepared file was used up by the call before, so this one gets no program and
    // must return no item.
    EXPECT_EQ(editor.CreateNewItem(&host, nullptr, TLinkListEditorForExecutables::CreateAction, {}), nullptr);

    TExecutableInfo item(QStringLiteral("Viewer"), QStringLiteral("/opt/tools/viewer"), QString(),
                         QStringLiteral("--open %1"), 4, false);
    // The host holds a clone for the editor to work on, so item keeps its old values until
    // UpdateItemFromEditor is called.
    host.Copy = item.Clone();
    editor.CreateEditorForItem(&host, &item, &host);
    auto* title = FindChildByTag<Zarvik::TWatermarkedEdit>(&host.Panel, ExecutableEditorTitleTag);
    auto* params = FindChildByTag<Zarvik::TWatermarkedEdit>(&host.Panel, ExecutableEditorParamsTag);
    auto* path = FindChildByTag<QLabel>(&host.Panel, ExecutableEditorPathTag);
    auto* change = FindChildByTag<Zarvik::TWebLink>(&host.Panel, ExecutableEditorChangeTag);
    // The pointers must be checked before their texts are read, because a tag that is not found
    // would give null.
    ASSERT_TRUE(title && params && path && change);
    EXPECT_NE(FindChildByTag<Zarvik::TWebLink>(&host.Panel, ExecutableEditorIconTag), nullptr);
    EXPECT_EQ(FindChildByTag<QLabel>(&host.Panel, ExecutableEditorParamsLabelTag)->text(),
              QStringLiteral("Parameters"));
    EXPECT_EQ(title->text(), QStringLiteral("Viewer"));
    EXPECT_EQ(params->text(), QStringLiteral("--open %1"));
    EXPECT_EQ(path->text(), QStringLiteral("/opt/tools/viewer"));
    EXPECT_EQ(change->Text(), QStringLiteral("Change application"));

    // "Change application" stores the new program in the editing copy.
    dialogs->Files = {QStringLiteral("/opt/other/tool")};
    // The link's signal is sent directly, which runs the handler without a simulated mouse click.
    // The handler takes the next prepared file as the new program.
    emit change->OnClick(change);
    EXPECT_EQ(path->text(), QStringLiteral("/opt/other/tool"));
    title->setText(QStringLiteral("Tool"));
    params->setText(QStringLiteral("\"%1\""));
    // Brings both the typed texts and the program from the editing copy into item. The quotes in
    // the parameters are kept as typed, and the sort order 4 is untouched, as no control edits it.
    editor.UpdateItemFromEditor(&host, &item, &host);
    EXPECT_EQ(item.Title, QStringLiteral("Tool"));
    EXPECT_EQ(item.Params, QStringLiteral("\"%1\""));
    EXPECT_EQ(item.FileName, QStringLiteral("/opt/other/tool"));
    EXPECT_EQ(item.SortOrder, 4);

    QStringList actions;
    // FillActions passes the action names and a procedure that dresses a link for one of them. A
    // temporary link is dressed for each name, so that its caption can be read.
    editor.FillActions([&actions](const QStringList& names, const TProcessActionLinkProcedure& dress) {
        for (const QString& name : names) {
            Zarvik::TWebLink link;
            dress(name, &link);
            actions << name + u'=' + link.Text();
        }
    });
    EXPECT_EQ(actions, QStringList{"Create=Add application"});
    EXPECT_TRUE(editor.OnApply(&host));
    EXPECT_TRUE(editor.OnDelete(&host, &item, nullptr));
    SetFileDialogService(saved);
}

} // namespace
