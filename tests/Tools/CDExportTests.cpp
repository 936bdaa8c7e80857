/*
 * Exports collections to disc folders and checks the files, the database records and the message
 * boxes that result. The first fixture fills a layout by hand, starts the worker directly and
 * processes events until it reports its end. The second derives from it, puts the export window in
 * front and swaps in the window's layout, so the same helpers serve both. Answers to questions
 * must be queued before an export starts, and the questions asked are read after it. Disc mappings
 * and probes belong to the process, so whoever sets one has to undo it.
 */
#include "../Database/RecordTestSupport.h"
#include "ScreenshotSupport.h"
#include "ToolsTestSupport.h"
#include "uCDExport.h"
#include "uCDExportRules.h"
#include "uCDIndexFile.h"
#include "uCDIndexMapping.h"
#include "uDBFiles.h"
#include "uDiscMapping.h"
#include "uGroupsRepository.h"
#include "uMediaRepository.h"
#include "uPathProcessing.h"
#include "uPortableStore.h"
#include "uSettingsRepository.h"
#include "uTextFormats.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A collection with pictures in "src", a layout of them and the export folder "out". The mapping
// table lives for the process: each test uses a label of its own.
class CDExportTest : public TToolsTest {
protected:
    // The base comes first, as the layout is built on the context it prepares.
    void SetUp() override {
        TToolsTest::SetUp();
        Layout = std::make_shared<TCDIndexMapping>(FContext);
    }
    // Creates missing folders on the way. The content is made from the relative path, so files at
    // different paths differ, and "src/big.jpg" has 8 + 11 = 19 bytes.
    QString WriteFile(const QString& relative) {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture " + relative.toUtf8());
        return path;
    }
    // Stores the name together with the checksum of its folder, since lookups by path rely on
    // both. Returns the new record's ID.
    qint32 Record(const QString& path, const QString& groups = QStringLiteral(" ")) {
        return InsertImage(FFile, ToStoredFileName(path), FolderPathCRC(path, true),
                           {{QStringLiteral("Groups"), groups}});
    }
    QVariant Column(const QString& file, qint32 id, const QString& column) {
        return ReadValue(file,
                         QStringLiteral("SELECT [%1] FROM ImageTable WHERE ID = %2").arg(column).arg(id));
    }
    // Runs the worker to its end.
    TCDExportOutcome Run(const QString& label, bool deleteFiles, bool modifyDB, bool portable,
                         const QString& folder = QString()) {
        // The label travels with the layout and not with the options, so it has to be set before
        // the worker starts.
        Layout->SetCDLabel(label);
        // Empty until OnEnd has run, which tells "not finished yet" from an export that ended in
        // failure.
        std::optional<TCDExportOutcome> outcome;
        TCDExportOptions options;
        options.ToDirectory = folder.isEmpty() ? Path(QStringLiteral("out")) : folder;
        options.DeleteFiles = deleteFiles;
        options.ModifyDB = modifyDB;
        options.CreatePortableDB = portable;
        // Writes into a local variable by reference, so Run has to stay here until the end was
        // reported.
        options.OnEnd = [&outcome](const TCDExportOutcome& end) { outcome = end; };
        TCDExportThread::Create(nullptr, options, Layout, FContext);
        EXPECT_TRUE(ProcessEventsUntil([&] { return outcome.has_value(); }));
        // The condition never holds, so this just processes events up to the limit of 50, letting
        // through what was queued behind the end report.
        ProcessEventsUntil([] { return false; }, 50);
        return outcome.value_or(TCDExportOutcome{});
    }
    // "Rome/IMG1.jpg" with a record, "notes.txt" without, at the layout's root and in "Rome".
    void Fill() {
        // Items go into the layout's current folder. Without the return to the root, notes.txt
        // would land in "Rome" as well. An ASSERT that fails here leaves only Fill and not the
        // test that called it.
        Img1 = WriteFile(QStringLiteral("src/Rome/IMG1.jpg"));
        Img1ID = Record(Img1, QStringLiteral("${G1}[#Rome#]"));
        Notes = WriteFile(QStringLiteral("src/notes.txt"));
        ASSERT_TRUE(Layout->CreateDirectory(QStringLiteral("Rome")));
        Layout->ChangeDirectory(QStringLiteral("Rome"));
        Layout->AddItems({Img1});
        Layout->GoToRoot();
        Layout->AddItems({Notes});
    }

    TScopedFakeProgress Progress;
    TScopedSmallProgram SmallProgram{Path(QStringLiteral("program"))};
    std::shared_ptr<TCDIndexMapping> Layout;
    QString Img1;
    QString Notes;
    qint32 Img1ID = 0;
};

TEST_F(CDExportTest, AnExportWritesTheLayoutTheIndexAndTheDiscNames) {
    Fill();
    // Deletes the sources and adjusts the records, but makes no portable copy, which is why no
    // AutoRun.inf and no question are expected below.
    const TCDExportOutcome outcome = Run(QStringLiteral("HolidayE1"), true, true, false);
    EXPECT_TRUE(outcome.Success);
    const QString disc = Path(QStringLiteral("out/HolidayE1/"));
    EXPECT_EQ(outcome.DiscFolder, disc);
    EXPECT_TRUE(QFileInfo(disc + QStringLiteral("Rome/IMG1.jpg")).isFile());
    EXPECT_TRUE(QFileInfo(disc + QStringLiteral("notes.txt")).isFile());
    EXPECT_FALSE(QFileInfo::exists(disc + QStringLiteral("AutoRun.inf")));
    const TCDIndexInfo index = ReadCDMapFile(disc + CDIndexFileName);
    EXPECT_TRUE(index.Loaded);
    EXPECT_EQ(index.CDLabel, QStringLiteral("HolidayE1"));
    EXPECT_FALSE(QFileInfo::exists(Img1));
    EXPECT_TRUE(Boxes->Asked.empty());
    EXPECT_TRUE(Progress.Progress->Shown);
    EXPECT_TRUE(Progress.Progress->Released);
    // The progress has to reach the full size of the layout at some point, not merely be shown.
    EXPECT_EQ(Progress.Progress->Positions.contains(Layout->GetTotalSize()), true);

    // A disc name is the label in lower case between double colons, followed by the path with
    // backslashes: "HolidayE1" and "Rome/IMG1.jpg" give "::holidaye1::\Rome\IMG1.jpg". The folder
    // checksum has to be taken from this name and not from the old path.
    const QString discName = QStringLiteral("::holidaye1::\\Rome\\IMG1.jpg");
    EXPECT_EQ(Column(FFile, Img1ID, QStringLiteral("FFileName")).toString(), discName);
    EXPECT_EQ(Column(FFile, Img1ID, QStringLiteral("FolderCRC")).toInt(), FolderPathCRC(discName, true));
    // Once the disc folder is mapped the record is found by the file's path, and its name leads there.
    InstallDiscPathProcessor();
    // The processor and the mapping outlive the test, so they are removed on every way out of it.
    const auto uninstall = qScopeGuard([] {
        SetPathProcessor(nullptr);
        CDMapper().RemoveCDMapping(QStringLiteral("HolidayE1"));
    });
    CDMapper().AddCDMapping(QStringLiteral("HolidayE1"), disc);
    // Checks both directions: from the real path to the record, then from the stored disc name
    // back to the real path.
    EXPECT_EQ(FContext->MediaRepository()->FindIDByFileName(disc + QStringLiteral("Rome/IMG1.jpg")), Img1ID);
    EXPECT_EQ(ProcessPath(discName), disc + QStringLiteral("Rome/IMG1.jpg"));
}

// A kept original is still the picture the collection holds: its record does not name the disc,
// or the next synchronisation would record the original a second time.
TEST_F(CDExportTest, AKeptOriginalKeepsItsRecordAndTheDiscIsMappedWhereItWasWritten) {
    Fill();
    // Set up before the export because the export itself adds the mapping, and the ASSERT below
    // may leave the test early.
    const auto unmap = qScopeGuard([] { CDMapper().RemoveCDMapping(QStringLiteral("HolidayE6")); });
    const TCDExportOutcome outcome = Run(QStringLiteral("HolidayE6"), false, true, false);
    EXPECT_TRUE(outcome.Success);
    EXPECT_TRUE(QFileInfo(Img1).isFile()) << "the sources stay without DeleteFiles";
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("out/HolidayE6/Rome/IMG1.jpg"))).isFile());
    // ModifyDB was asked for, but with DeleteFiles off the record still has to carry the name of
    // the original.
    EXPECT_EQ(Column(FFile, Img1ID, QStringLiteral("FFileName")).toString(), ToStoredFileName(Img1));
    const auto mapping = CDMapper().GetCDMappingByLabel(QStringLiteral("HolidayE6"));
    ASSERT_TRUE(mapping.has_value()) << "the disc just written is not mapped";
    EXPECT_EQ(mapping->Path, outcome.DiscFolder);
}

TEST_F(CDExportTest, DeletingSparesASourceThatIsItsOwnDestination) {
    Fill();
    // Already where the disc folder will hold it.
    const QString inPlace = WriteFile(QStringLiteral("out/HolidayE2/kept.jpg"));
    // Fill leaves the layout at its root, so this file's destination is out/HolidayE2/kept.jpg,
    // the very file it is read from. Deleting it as a source would remove the exported picture
    // too.
    Layout->AddItems({inPlace});
    const TCDExportOutcome outcome = Run(QStringLiteral("HolidayE2"), true, false, false);
    EXPECT_TRUE(outcome.Success);
    // The other sources are copied elsewhere and do go.
    EXPECT_FALSE(QFileInfo::exists(Img1));
    EXPECT_FALSE(QFileInfo::exists(Notes));
    EXPECT_TRUE(QFileInfo(inPlace).isFile());
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("out/HolidayE2/Rome/IMG1.jpg"))).isFile());
    EXPECT_EQ(Column(FFile, Img1ID, QStringLiteral("FFileName")).toString(), ToStoredFileName(Img1))
        << "records change only with ModifyDB";
}

TEST_F(CDExportTest, ClosingTheProgressWindowStopsTheExport) {
    Fill();
    // Has the fake progress window closed during the export. Deleting, record changes and the
    // portable copy are all switched on, so the checks below show that a stop comes before any of
    // them takes effect.
    Progress.Progress->CloseAt = 1;
    const TCDExportOutcome outcome = Run(QStringLiteral("HolidayE3"), true, true, true);
    EXPECT_FALSE(outcome.Success);
    EXPECT_TRUE(QFileInfo(Img1).isFile());
    EXPECT_TRUE(QFileInfo(Notes).isFile());
    EXPECT_EQ(Column(FFile, Img1ID, QStringLiteral("FFileName")).toString(), ToStoredFileName(Img1));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/HolidayE3/HolidayE3.lumoria"))));
    EXPECT_TRUE(Boxes->Asked.empty()) << "a stop is no failure to report";
    EXPECT_TRUE(Progress.Progress->Released);
}

TEST_F(CDExportTest, AFailedCopyIsReportedAndChangesNothing) {
    Fill();
    // The export folder is a file: nothing can be written below it.
    const QString blocked = WriteFile(QStringLiteral("blocked"));
    // The disc folder would be blocked/HolidayE4, which can't be created below a file. DeleteFiles
    // and ModifyDB are on to show that neither is carried out after a failed copy.
    const TCDExportOutcome outcome = Run(QStringLiteral("HolidayE4"), true, true, false, blocked);
    EXPECT_FALSE(outcome.Success);
    // An ASSERT, because the lines after it read the first box.
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked[0].Content,
              QStringLiteral("Unable to copy files to the final location! Check if there "
                             "are write permissions to the specified directory!"));
    EXPECT_EQ(Boxes->Asked[0].Title, QStringLiteral("Warning"));
    EXPECT_EQ(Boxes->Asked[0].Icon, TD_ICON_WARNING);
    EXPECT_TRUE(QFileInfo(Img1).isFile());
    EXPECT_EQ(Column(FFile, Img1ID, QStringLiteral("FFileName")).toString(), ToStoredFileName(Img1));
}

TEST_F(CDExportTest, APortableCollectionHoldsTheCopiedRecordsTheirGroupsAndTheSettings) {
    Fill();
    const QString other = WriteFile(QStringLiteral("src/other.jpg"));
    // Has a record and a group but is never added to the layout, so neither may turn up in the
    // portable collection.
    Record(other, QStringLiteral("${G3}[#Unused#]"));
    for (const auto& [code, name] : {std::pair{"G1", "Rome"}, std::pair{"G3", "Unused"}}) {
        TGroup group;
        group.GroupCode = QString::fromUtf8(code);
        group.GroupName = QString::fromUtf8(name);
        ASSERT_TRUE(FContext->GroupsRepository()->Add(group));
    }
    {
        // The inner block lets go of the settings object before the export begins.
        auto settings = FContext->SettingsRepository()->Get();
        ASSERT_TRUE(settings);
        settings->Name = QStringLiteral("Trip photos");
        settings->ThumbnailSize = 150;
        ASSERT_TRUE(FContext->SettingsRepository()->Update(*settings));
    }
    // Queued before the run, since the question comes up while the export is under way.
    Boxes->Answers = {ID_NO}; // no other icon
    const TCDExportOutcome outcome = Run(QStringLiteral("HolidayE5"), false, false, true);
    EXPECT_TRUE(outcome.Success);
    const QString disc = Path(QStringLiteral("out/HolidayE5/"));
    const QString program = disc + QStringLiteral("HolidayE5");
    const QString collection = program + QStringLiteral(".lumoria");
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked[0].Content,
              QStringLiteral("Do you want to change the icon for the final collection?"));

    EXPECT_TRUE(QFileInfo(program).isExecutable());
    EXPECT_EQ(ReadMobileFSEntryTextFromFile(program, QStringLiteral("ID")).size(), 38);
    EXPECT_FALSE(ReadMobileFSEntryTextFromFile(program, QStringLiteral("Language.xml")).isEmpty());
    QFile license(QStringLiteral(LUMORIA_LICENSE_FILE));
    ASSERT_TRUE(license.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadMobileFSEntryTextFromFile(program, QStringLiteral("License.txt")),
              QString::fromUtf8(license.readAll()));

    // Only the exported picture is left, and its name is relative to the disc folder, so the
    // collection works wherever the disc is mounted.
    EXPECT_EQ(ReadRows(collection, QStringLiteral("SELECT FFileName FROM ImageTable")),
              QStringList{QStringLiteral("Rome/IMG1.jpg")});
    EXPECT_EQ(ReadRows(collection, QStringLiteral("SELECT GroupCode FROM Groups")),
              QStringList{QStringLiteral("G1")});
    // ReadRows joins the columns of a row with "|", so the name and the size of 150 come back as
    // one string.
    EXPECT_EQ(ReadRows(collection, QStringLiteral("SELECT DBName, ThImageSize FROM DBSettings")),
              QStringList{QStringLiteral("Trip photos|150")});
    // The copy running from the disc folder finds the record by its folder's checksum.
    const auto saved = SetPortableProgramProbe([program] { return program; });
    // With the probe naming the copy as the running program, the checksum comes out as that copy
    // would compute it.
    const qint32 expected = FolderPathCRC(disc + QStringLiteral("Rome/IMG1.jpg"), true);
    // Put back at once, as the probe counts for the whole process and only the line above needs
    // it.
    SetPortableProgramProbe(saved);
    EXPECT_EQ(ReadValue(collection, QStringLiteral("SELECT FolderCRC FROM ImageTable")).toInt(), expected);
}

} // namespace

namespace {

// The export window over the fixture's collection; the free space is what `Free` says.
class CDExportWindowTest : public CDExportTest {
protected:
    void SetUp() override {
        CDExportTest::SetUp();
        // Counts each request and reads Free at that moment, so a test can still change the value
        // after the window was made.
        FSavedProbe = SetFreeSpaceProbe([this](const QString&) {
            ++SpaceAsked;
            return Free;
        });
        Window = CreateForm<TFormCDExport>(FContext);
        Window->SetExportDirectory(Path(QStringLiteral("out")));
        // Replaces the layout made by the base fixture, so that Fill works on the one the window
        // shows and exports.
        Layout = Window->Layout();
    }
    void TearDown() override {
        // The pointer is null if the window has already closed and freed itself, which avoids a
        // second delete. A window still there has to go before the base takes down the collection
        // it uses.
        if (Window)
            delete Window.data();
        SetFreeSpaceProbe(FSavedProbe);
        CDExportTest::TearDown();
    }
    template <class T> T* Child(const QString& name) const { return Window->findChild<T*>(name); }
    void SetLabel(const QString& label) const { Child<QLineEdit>(CDExportNames::Label)->setText(label); }
    // One string for each row, made of the name and the third column: "+" for a folder, the
    // record's ID for a file in the collection, and nothing for a file without a record or for the
    // way up.
    QStringList Rows() const {
        QStringList rows;
        auto* list = Child<QTreeWidget>(CDExportNames::List);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list->topLevelItem(i);
            rows.append(row->text(0) + u'|' + row->text(2));
        }
        return rows;
    }

    QPointer<TFormCDExport> Window;
    // 2 to the power of 40 bytes, one TiB, so space is no obstacle unless a test lowers it.
    qint64 Free = qint64(1) << 40;
    int SpaceAsked = 0;

private:
    TFreeSpaceProbe FSavedProbe;
};

TEST_F(CDExportWindowTest, BadLabelsAreRefusedBeforeTheFreeSpaceIsAsked) {
    for (const char* label : {"", "a:b", "a\\b", "a?b", "a/b", ".", ".."}) {
        // Cleared in each round, so that the count of one below belongs to this label alone.
        Boxes->Asked.clear();
        SetLabel(QString::fromUtf8(label));
        EXPECT_FALSE(Window->ExportClick()) << label;
        ASSERT_EQ(Boxes->Asked.size(), 1u) << label;
        EXPECT_EQ(
            Boxes->Asked[0].Content,
            QStringLiteral("Please enter a disk label that uniquely identify a disk! The title character is "
                           "not allowed \":\", \"\\\" and \"?\""));
        EXPECT_EQ(Boxes->Asked[0].Title, QStringLiteral("Warning"));
    }
    // The label is judged first: not one of these clicks may have reached the probe.
    EXPECT_EQ(SpaceAsked, 0);
    EXPECT_FALSE(Window->ExportRunning());
}

TEST_F(CDExportWindowTest, TooLittleSpaceNamesBothSizes) {
    WriteFile(QStringLiteral("src/big.jpg"));
    Window->AddItems({Path(QStringLiteral("src/big.jpg"))});
    // The file has 19 bytes, so 3 free ones are too few.
    Free = 3;
    SetLabel(QStringLiteral("SpaceW2"));
    EXPECT_FALSE(Window->ExportClick());
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(
        Boxes->Asked[0].Content,
        QStringLiteral("Can not copy files: detected insufficient disk space! Need %1, and free only %2!")
            .arg(SizeInText(Window->Layout()->GetTotalSize()), SizeInText(3)));
    EXPECT_EQ(SpaceAsked, 1);
}

TEST_F(CDExportWindowTest, ALayoutWithoutRecordsAsksAndNoLeavesTheWindowAsItWas) {
    Window->AddItems({WriteFile(QStringLiteral("src/plain.txt"))});
    SetLabel(QStringLiteral("PlainW3"));
    // The text file has no record, which brings up the question. Answering No has to leave the
    // controls usable and no disc folder behind.
    Boxes->Answers = {ID_NO};
    EXPECT_FALSE(Window->ExportClick());
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_TRUE(Boxes->Asked[0].Content.startsWith(
        QStringLiteral("The exported data can not have files associated with the current collection!")));
    EXPECT_EQ(Boxes->Asked[0].Buttons, TD_BUTTON_YES | TD_BUTTON_NO);
    EXPECT_FALSE(Window->ExportRunning());
    EXPECT_TRUE(Child<QPushButton>(CDExportNames::Export)->isEnabled());
    EXPECT_TRUE(Child<QTreeWidget>(CDExportNames::List)->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/PlainW3"))));
}

TEST_F(CDExportWindowTest, TheListShowsTheLayoutAndAnExportEndsWithTheSuccessBox) {
    Fill();
    // Fill changes the layout without the window knowing, so the list has to be rebuilt before it
    // is read.
    Window->RefreshList();
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Rome|+"), QStringLiteral("notes.txt|")}));
    EXPECT_EQ(Child<QLineEdit>(CDExportNames::Size)->text(), SizeInText(Layout->GetTotalSize()));
    auto* list = Child<QTreeWidget>(CDExportNames::List);
    // Activating a folder enters it. Row 0 is then "[..]", and activating that row further down
    // leads back to the root.
    Window->ItemActivated(list->topLevelItem(0));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("[..]|"), QStringLiteral("IMG1.jpg|%1").arg(Img1ID)}));
    auto* paths = Child<QComboBox>(CDExportNames::Location);
    // The box lists the current folder first and then the one above it, up to the root.
    ASSERT_EQ(paths->count(), 2);
    EXPECT_EQ(paths->itemText(0), QStringLiteral("\\Rome\\"));
    EXPECT_EQ(paths->itemText(1), QStringLiteral("\\"));
    Window->ItemActivated(list->topLevelItem(0));
    EXPECT_EQ(Rows().size(), 2);
    SetLabel(QStringLiteral("HolidayW4"));
    SaveScreenshot(*Window, QStringLiteral("CDExport"));

    // Without a portable copy the icon question does not come up, so the success box is the only
    // one expected later.
    Child<QCheckBox>(CDExportNames::CreatePortableDB)->setChecked(false);
    // The records can follow the disc only where the originals are deleted.
    auto* adjust = Child<QCheckBox>(CDExportNames::ModifyDB);
    EXPECT_FALSE(adjust->isEnabled());
    EXPECT_FALSE(adjust->isChecked());
    // Ticking DeleteFiles not only unlocks the record option but ticks it as well.
    Child<QCheckBox>(CDExportNames::DeleteFiles)->setChecked(true);
    EXPECT_TRUE(adjust->isEnabled());
    EXPECT_TRUE(adjust->isChecked());
    ASSERT_TRUE(Window->ExportClick());
    // While the export runs, its button is locked and the target folder can't be edited.
    EXPECT_FALSE(Child<QPushButton>(CDExportNames::Export)->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(CDExportNames::Directory)->isReadOnly());
    // The window pointer turns null when the window is destroyed, so this waits for the whole
    // export including the final box.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Window; })) << "the window closes after the export";
    const QString disc = Path(QStringLiteral("out/HolidayW4/"));
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked[0].Content,
              QStringLiteral("Files written to disk successfully exported to the folder \"%1\"!\n"
                             "Open this folder in a new window?")
                  .arg(disc));
    EXPECT_EQ(Boxes->Asked[0].Buttons, TD_BUTTON_YES | TD_BUTTON_NO);
    EXPECT_EQ(Boxes->Asked[0].Icon, TD_ICON_INFORMATION);
    EXPECT_TRUE(QFileInfo(disc + QStringLiteral("Rome/IMG1.jpg")).isFile());
    // The window passed on both options: the source was to be deleted, so the record now carries
    // the disc name.
    EXPECT_EQ(Column(FFile, Img1ID, QStringLiteral("FFileName")).toString(),
              QStringLiteral("::holidayw4::\\Rome\\IMG1.jpg"));
}

TEST_F(CDExportWindowTest, ClosingTheWindowDuringAnExportLetsTheWorkerEnd) {
    // Given a record, so that the question about files outside the collection does not stop the
    // click.
    Record(WriteFile(QStringLiteral("src/Rome/IMG2.jpg")));
    Window->AddItems({Path(QStringLiteral("src/Rome/IMG2.jpg"))});
    SetLabel(QStringLiteral("ClosedW5"));
    Child<QCheckBox>(CDExportNames::CreatePortableDB)->setChecked(false);
    ASSERT_TRUE(Window->ExportClick());
    Window->close();
    // Carries out the postponed deletion of the window now, before the worker's end is waited for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Window);
    // With the window gone there is no outcome to read, so the release of the progress window
    // marks the end of the worker.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Progress.Progress->Released.load(); }));
    ProcessEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(Window);
    // Added at the layout's root, so the copy lies directly in the disc folder without "Rome".
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("out/ClosedW5/IMG2.jpg"))).isFile());
    EXPECT_TRUE(Boxes->Asked.empty()) << "no box once the window is gone";
}

TEST_F(CDExportWindowTest, RenamingKeepsNamesUniqueAndTheMenuFollowsTheSelection) {
    Window->AddItems({WriteFile(QStringLiteral("src/a.jpg")), WriteFile(QStringLiteral("src/b.jpg"))});
    auto* list = Child<QTreeWidget>(CDExportNames::List);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Names are compared without regard to case: "B.JPG" clashes with "b.jpg", and the row keeps
    // its old text. Renaming "c.jpg" to "C.jpg" below is allowed, because the only match is the
    // item itself.
    EXPECT_FALSE(Window->RenameItem(list->topLevelItem(0), QStringLiteral("B.JPG")));
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("a.jpg"));
    EXPECT_TRUE(Window->RenameItem(list->topLevelItem(0), QStringLiteral("c.jpg")));
    EXPECT_TRUE(Window->Layout()->FileExists(QStringLiteral("c.jpg")));
    EXPECT_TRUE(Window->RenameItem(list->topLevelItem(0), QStringLiteral("C.jpg")))
        << "a new case of its own name";
    // An empty name is refused and the row stays as it was.
    EXPECT_FALSE(Window->RenameItem(list->topLevelItem(0), QString()));
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("C.jpg"));

    // Finds the action by its caption; a caption that no action has counts as not visible.
    const auto visible = [&](const QString& caption) {
        for (QAction* action : Window->findChildren<QAction*>()) {
            if (action->text() == caption)
                return action->isVisible();
        }
        return false;
    };
    // The menu is worked out from the selection when UpdateMenu is called. With nothing selected
    // it offers Paste but not Copy, and with one row it offers Open and Rename but not Paste.
    list->clearSelection();
    Window->UpdateMenu();
    EXPECT_TRUE(visible(QStringLiteral("Paste")));
    EXPECT_FALSE(visible(QStringLiteral("Copy")));
    list->topLevelItem(1)->setSelected(true);
    Window->UpdateMenu();
    EXPECT_TRUE(visible(QStringLiteral("Open")));
    EXPECT_TRUE(visible(QStringLiteral("Rename")));
    EXPECT_FALSE(visible(QStringLiteral("Paste")));
    // Removes the row selected above, so one of the two is left.
    Window->DeleteClick();
    EXPECT_EQ(list->topLevelItemCount(), 1);
}

} // namespace
