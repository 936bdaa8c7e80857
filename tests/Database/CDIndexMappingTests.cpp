/*
 * Checks the disc layout TCDIndexMapping, a tree of folders and files with one current folder,
 * against real files and records in a test database. The fixture builds an empty layout for each
 * test, which fills it by name or from disk, moves through it and compares listings. Later tests
 * follow the layout outwards: files copied to a folder named after the disc label, originals
 * deleted, and records rewritten to names of the form "::label::\folder\file". Adding, creating
 * and pasting act on the current folder, so the order of navigation calls decides what a test
 * checks.
 */
#include "RecordTestSupport.h"
#include "uCDIndexFile.h"
#include "uCDIndexMapping.h"
#include "uCRC32.h"
#include "uDiscMapping.h"
#include "uMediaRepository.h"
#include "uPathProcessing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

// A file that cannot be opened reads as an empty array, the same result as an empty file, so a
// comparison needs at least one side known to exist.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CDIndexMappingTest : public TRecordFileTest {
protected:
    void SetUp() override {
        // The base class must be set up first because the layout is constructed from the FContext
        // it provides.
        TRecordFileTest::SetUp();
        FLayout = std::make_unique<TCDIndexMapping>(FContext);
    }
    // Names of the current folder's entries in their order, folders with a trailing "\".
    QStringList Listing() {
        QStringList names;
        // Reads whatever folder the last navigation call left current, so a test goes to the
        // wanted folder before it compares.
        const TCDIndexMappingDirectory* folder = FLayout->GetCurrentDirectory();
        for (int i = 0; i < folder->Count(); ++i) {
            const auto* entry = folder->GetFileByIndex(i);
            names.append(entry->IsFile ? entry->Name : entry->Name + u'\\');
        }
        return names;
    }
    // Finds an entry of the current folder by exact, case-sensitive name, while the layout's own
    // lookups fold case. The pointer still belongs to the tree. A name that is not there gives
    // nullptr, and most callers dereference the result at once.
    TCDIndexMappingDirectory* Entry(const QString& name) {
        TCDIndexMappingDirectory* folder = FLayout->GetCurrentDirectory();
        for (int i = 0; i < folder->Count(); ++i) {
            if (folder->GetFileByIndex(i)->Name == name)
                return folder->GetFileByIndex(i);
        }
        return nullptr;
    }

    std::unique_ptr<TCDIndexMapping> FLayout;
};

TEST_F(CDIndexMappingTest, AddsAFileOnceToAFolderAndOnceToEachFolder) {
    const QString file = Write(QStringLiteral("src/IMG1.jpg"));
    EXPECT_TRUE(FLayout->AddRealFile(file));
    EXPECT_FALSE(FLayout->AddRealFile(file));
    EXPECT_FALSE(FLayout->AddDBFile({Path(QStringLiteral("other/img1.JPG")), 5})); // names fold case
    // The blanks around the name are trimmed: the folder is entered and listed as "Rome" below,
    // and "rome" already counts as taken.
    EXPECT_TRUE(FLayout->CreateDirectory(QStringLiteral("  Rome ")));
    EXPECT_FALSE(FLayout->CreateDirectory(QStringLiteral("rome")));
    FLayout->ChangeDirectory(QStringLiteral("Rome"));
    // Names must be unique within one folder only, so the file refused a second time in the root
    // is accepted here.
    EXPECT_TRUE(FLayout->AddRealFile(file));
    FLayout->GoToRoot();
    EXPECT_EQ(Listing(), (QStringList{QStringLiteral("Rome\\"), QStringLiteral("IMG1.jpg")}));
    // The total covers the sub-folders and counts a file once per entry: the one source sits in
    // the root and in Rome, which makes twice its size.
    EXPECT_EQ(FLayout->GetTotalSize(), 2 * QFileInfo(file).size());
    // Rome still holds a file at this point; a folder need not be empty to be deleted.
    EXPECT_TRUE(FLayout->DeleteDirectory(QStringLiteral("ROME")));
    EXPECT_FALSE(FLayout->DeleteDirectory(QStringLiteral("Rome")));
    EXPECT_TRUE(FLayout->DeleteFile(QStringLiteral("img1.jpg")));
    EXPECT_TRUE(Listing().isEmpty());
}

TEST_F(CDIndexMappingTest, MergesADiskFolderIntoItsNamesakeWithItsRecords) {
    const qint32 id = Record(Write(QStringLiteral("Holiday/Rome/IMG1.jpg")));
    Write(QStringLiteral("Holiday/notes.txt"));
    // The record with Access 1 keeps secret.jpg out of the layout: the listing of Holiday below
    // shows notes.txt but not this file.
    const qint32 privateId =
        Record(Write(QStringLiteral("Holiday/secret.jpg")), {{QStringLiteral("Access"), 1}});
    ASSERT_GT(privateId, 0);
    // The link inside Rome points back to Holiday, so a walk that followed it would go round
    // without end. The listing of Rome below holds only IMG1.jpg, so the link is not added as an
    // entry either.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("Holiday")), Path(QStringLiteral("Holiday/Rome/loop"))));
    // Another disk folder whose last name part is also Holiday; its content has to land in the
    // existing layout folder instead of a second one.
    Write(QStringLiteral("Other/Holiday/extra.jpg"));

    int reports = 0;
    FLayout->AddRealDirectory(Path(QStringLiteral("Holiday")),
                              [&](void*, TProgressCallBackInfo&) { ++reports; });
    FLayout->AddRealDirectory(Path(QStringLiteral("Other/Holiday")));
    EXPECT_GT(reports, 0);
    EXPECT_EQ(Listing(), QStringList{QStringLiteral("Holiday\\")});
    FLayout->GoToPath(QStringLiteral("\\Holiday\\"));
    EXPECT_EQ(Listing(), (QStringList{QStringLiteral("Rome\\"), QStringLiteral("extra.jpg"),
                                      QStringLiteral("notes.txt")}));
    FLayout->ChangeDirectory(QStringLiteral("Rome"));
    EXPECT_EQ(Listing(), QStringList{QStringLiteral("IMG1.jpg")});
    // Adding from disk looked the record up by path, although no ID was passed in.
    EXPECT_EQ(Entry(QStringLiteral("IMG1.jpg"))->DBID, id);
    // The only file known here to carry a record lies two levels down, in \Holiday\Rome\, so the
    // check has to descend from the root.
    EXPECT_TRUE(TCDIndexMapping::HasDBFiles(FLayout->GetRoot()));
}

TEST_F(CDIndexMappingTest, AddItemsLooksUpRecords) {
    const QString withRecord = Write(QStringLiteral("a.jpg"));
    const qint32 id = Record(withRecord);
    const QString without = Write(QStringLiteral("b.jpg"));
    // Three paths go in and two entries come out: the path with no file behind it is skipped. A
    // file without a record is still added, with DBID 0.
    FLayout->AddItems({withRecord, without, Path(QStringLiteral("missing.jpg"))});
    EXPECT_EQ(Entry(QStringLiteral("a.jpg"))->DBID, id);
    EXPECT_EQ(Entry(QStringLiteral("b.jpg"))->DBID, 0);
    EXPECT_EQ(Listing().size(), 2);
}

TEST_F(CDIndexMappingTest, SortsFoldersFirstByFoldedNameAndStably) {
    // Entries are put straight into the root because the layout's add methods refuse names that
    // differ only in case. Folded, "b.jpg" and "B.JPG" are equal, so the order of insertion
    // decides and "b.jpg" stays first. "_" has code 95, after "Z" (90) but before "a" (97), so its
    // place shows that folding goes to upper case.
    for (const char* name : {"b.jpg", "B.JPG", "a.jpg", "_x.jpg"})
        FLayout->GetRoot()->Add(std::make_unique<TCDIndexMappingDirectory>())->Name =
            QString::fromLatin1(name);
    // The flag separates files from folders in the listing; without it these four would count as
    // folders and get a trailing backslash.
    for (int i = 0; i < FLayout->GetRoot()->Count(); ++i)
        FLayout->GetRoot()->GetFileByIndex(i)->IsFile = true;
    FLayout->CreateDirectory(QStringLiteral("zeta"));
    FLayout->CreateDirectory(QStringLiteral("Alpha"));
    // "_" sorts after the upper-case letters once they are folded.
    EXPECT_EQ(Listing(),
              (QStringList{QStringLiteral("Alpha\\"), QStringLiteral("zeta\\"), QStringLiteral("a.jpg"),
                           QStringLiteral("b.jpg"), QStringLiteral("B.JPG"), QStringLiteral("_x.jpg")}));
}

TEST_F(CDIndexMappingTest, WalksPathsAndNamesDiscFiles) {
    const qint32 id = Record(Write(QStringLiteral("IMG1.jpg")));
    const qint32 rootId = Record(Write(QStringLiteral("top.jpg")));
    FLayout->AddDBFile({Path(QStringLiteral("top.jpg")), rootId});
    FLayout->CreateDirectory(QStringLiteral("Rome"));
    FLayout->ChangeDirectory(QStringLiteral("Rome"));
    FLayout->CreateDirectory(QStringLiteral("Day 1"));
    FLayout->AddDBFile({Path(QStringLiteral("IMG1.jpg")), id});
    FLayout->ChangeDirectory(QStringLiteral("Day 1"));
    EXPECT_EQ(TCDIndexMapping::GetDirectoryPath(FLayout->GetCurrentDirectory()),
              QStringLiteral("\\Rome\\Day 1\\"));
    // The list holds folders only, each parent before its child; the files in the root and in Rome
    // do not appear.
    EXPECT_EQ(FLayout->GetPathList(), (QStringList{QStringLiteral("\\"), QStringLiteral("\\Rome\\"),
                                                   QStringLiteral("\\Rome\\Day 1\\")}));
    FLayout->GoToPath(QStringLiteral("\\Rome\\"));
    EXPECT_EQ(TCDIndexMapping::GetDirectoryPath(FLayout->GetCurrentDirectory()), QStringLiteral("\\Rome\\"));
    // Without a leading backslash the path starts at the current folder, here \Rome\, and not at
    // the root.
    FLayout->GoToPath(QStringLiteral("Day 1\\"));
    EXPECT_EQ(TCDIndexMapping::GetDirectoryPath(FLayout->GetCurrentDirectory()),
              QStringLiteral("\\Rome\\Day 1\\"));
    // An absolute path that matches nothing leaves the root current, where GoUp has no parent to
    // go to and returns false.
    FLayout->GoToPath(QStringLiteral("\\nowhere\\"));
    EXPECT_EQ(FLayout->GetCurrentDirectory(), FLayout->GetRoot());
    EXPECT_FALSE(FLayout->GoUp());

    FLayout->SetCDLabel(QStringLiteral("Holiday"));
    // The label is lower-cased in the names while folders and files keep their case. The root's
    // own file comes before the one in Rome, although a listing shows folders first.
    const TDBFilePathArray paths = FLayout->GetDBFilePaths();
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths[0].FileName, QStringLiteral("::holiday::\\top.jpg"));
    EXPECT_EQ(paths[0].ID, rootId);
    EXPECT_EQ(paths[1].FileName, QStringLiteral("::holiday::\\Rome\\IMG1.jpg"));
    EXPECT_EQ(paths[1].ID, id);
}

TEST_F(CDIndexMappingTest, PasteGivesClashingNamesAFreeOneAndRefusesACutFolderIntoItself) {
    FLayout->AddRealFile(Write(QStringLiteral("a.jpg")));
    FLayout->CreateDirectory(QStringLiteral("Rome"));
    FLayout->ChangeDirectory(QStringLiteral("Rome"));
    FLayout->CreateDirectory(QStringLiteral("Day"));
    FLayout->GoToRoot();

    FLayout->Copy({Entry(QStringLiteral("a.jpg"))});
    EXPECT_TRUE(FLayout->Paste());
    // "a (2).jpg" is taken by the first paste, so this one moves on to "a (3).jpg". The number
    // goes before the extension, and for a folder at the end of the name.
    FLayout->Copy({Entry(QStringLiteral("a.jpg"))});
    EXPECT_TRUE(FLayout->Paste());
    FLayout->Copy({Entry(QStringLiteral("Rome"))});
    EXPECT_TRUE(FLayout->Paste());
    // "a (2).jpg" sorts before "a.jpg" because the blank (32) comes before the dot (46).
    EXPECT_EQ(Listing(), (QStringList{QStringLiteral("Rome\\"), QStringLiteral("Rome (2)\\"),
                                      QStringLiteral("a (2).jpg"), QStringLiteral("a (3).jpg"),
                                      QStringLiteral("a.jpg")}));
    // A paste renames only the entry on the disc; the copy still reads from the original file.
    EXPECT_EQ(Entry(QStringLiteral("a (2).jpg"))->RealFileName, Path(QStringLiteral("a.jpg")));

    // A cut folder into its own sub-folder: refused, the tree unchanged.
    FLayout->Cut({Entry(QStringLiteral("Rome"))});
    FLayout->GoToPath(QStringLiteral("\\Rome\\Day\\"));
    EXPECT_FALSE(FLayout->Paste());
    FLayout->GoToRoot();
    EXPECT_EQ(Listing().size(), 5);

    // A cut moves: the entry leaves its folder.
    FLayout->Cut({Entry(QStringLiteral("a.jpg"))});
    FLayout->ChangeDirectory(QStringLiteral("Rome"));
    EXPECT_TRUE(FLayout->Paste());
    EXPECT_EQ(Listing(), (QStringList{QStringLiteral("Day\\"), QStringLiteral("a.jpg")}));
    // A moved entry must also point to its new folder, as paths are built for entries from their
    // place in the tree.
    EXPECT_EQ(Entry(QStringLiteral("a.jpg"))->Parent, FLayout->GetCurrentDirectory());
    FLayout->GoToRoot();
    EXPECT_FALSE(FLayout->FileExists(QStringLiteral("a.jpg")));

    // A deleted entry leaves the clipboard with it.
    FLayout->Copy({Entry(QStringLiteral("Rome (2)"))});
    EXPECT_TRUE(FLayout->DeleteDirectory(QStringLiteral("Rome (2)")));
    EXPECT_TRUE(FLayout->ClipboardEmpty());
}

TEST_F(CDIndexMappingTest, CopiesTheLayoutAndSparesAFileThatIsItsOwnDestination) {
    const QString a = Write(QStringLiteral("src/a.jpg"));
    const QString b = Write(QStringLiteral("src/b.jpg"));
    // With the label Disc and the target "out", this source is exactly the path its own copy would
    // be written to.
    const QString own = Write(QStringLiteral("out/Disc/own.jpg"));
    FLayout->AddRealFile(own);
    FLayout->CreateDirectory(QStringLiteral("Rome"));
    FLayout->CreateDirectory(QStringLiteral("Empty"));
    FLayout->ChangeDirectory(QStringLiteral("Rome"));
    FLayout->AddRealFile(a);
    FLayout->AddRealFile(b);
    FLayout->SetCDLabel(QStringLiteral("Disc"));
    Write(QStringLiteral("out/Disc/Rome/a.jpg")); // an old file there is replaced

    qint64 reported = 0;
    ASSERT_TRUE(FLayout->CopyToDirectory(
        Path(QStringLiteral("out")), [&](void*, TProgressCallBackInfo& info) { reported += info.Position; }));
    // Each report carries the bytes of its own step, so the positions add up. own.jpg contributes
    // nothing, since it is not copied onto itself.
    EXPECT_EQ(reported, QFileInfo(a).size() + QFileInfo(b).size());
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("out/Disc/Rome/a.jpg"))), ReadBytes(a));
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("out/Disc/Empty"))).isDir());
    // The name with this suffix must not remain beside the finished file.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/Disc/Rome/a.jpg.lumoria-part"))));
    // Takes the same parent folder as the copy; the map file lands in the disc folder below it.
    ASSERT_TRUE(FLayout->WriteCDMapFile(Path(QStringLiteral("out"))));
    EXPECT_EQ(ReadCDMapFile(Path(QStringLiteral("out/Disc/DBCDMap.map"))).CDLabel, QStringLiteral("Disc"));

    // Removes the sources a and b but keeps own.jpg, whose source is at the same time the file on
    // the disc. Only files go: the folder src stays, though it is now empty.
    EXPECT_TRUE(FLayout->DeleteOriginalFiles());
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("src"))).isDir());
}

TEST_F(CDIndexMappingTest, AStopEndsTheCopyAndTheFolderOfTheDeletion) {
    FLayout->AddRealFile(Write(QStringLiteral("src/a.jpg")));
    FLayout->AddRealFile(Write(QStringLiteral("src/b.jpg")));
    FLayout->SetCDLabel(QStringLiteral("Disc"));
    // Asks for a stop at the first report. The file just reported is complete by then, so a.jpg
    // exists in the target and b.jpg was never begun.
    const auto stop = [](void*, TProgressCallBackInfo& info) { info.Terminate = true; };
    EXPECT_FALSE(FLayout->CopyToDirectory(Path(QStringLiteral("out")), stop));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("out/Disc/a.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/Disc/b.jpg"))));
}

TEST_F(CDIndexMappingTest, AStopInTheDeletionEndsItsFolderAndTheFoldersAboveGoOn) {
    FLayout->CreateDirectory(QStringLiteral("One"));
    FLayout->CreateDirectory(QStringLiteral("Two"));
    FLayout->ChangeDirectory(QStringLiteral("One"));
    const QString stopAt = Write(QStringLiteral("src/one/stop-here.jpg"));
    FLayout->AddRealFile(stopAt);
    FLayout->AddRealFile(Write(QStringLiteral("src/one/z.jpg")));
    FLayout->CreateDirectory(QStringLiteral("Below"));
    FLayout->ChangeDirectory(QStringLiteral("Below"));
    FLayout->AddRealFile(Write(QStringLiteral("src/one/below/b.jpg")));
    FLayout->GoToPath(QStringLiteral("\\Two\\"));
    FLayout->AddRealFile(Write(QStringLiteral("src/two/t.jpg")));
    // Taken now because the file is gone once the deletion has run.
    const qint64 stopSize = QFileInfo(stopAt).size();
    // The stop falls on stop-here.jpg, the first file of One. That ends One with z.jpg and its
    // sub-folder Below untouched, yet the walk goes on in the root and still deletes t.jpg in Two.
    // The result is false all the same.
    EXPECT_FALSE(FLayout->DeleteOriginalFiles(
        [&](void*, TProgressCallBackInfo& info) { info.Terminate = info.Position == stopSize; }));
    EXPECT_FALSE(QFileInfo::exists(stopAt));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("src/one/z.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("src/one/below/b.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("src/two/t.jpg"))));
}

TEST_F(CDIndexMappingTest, ACopyThatCannotWriteFails) {
    FLayout->AddRealFile(Write(QStringLiteral("src/a.jpg")));
    // Nothing creates this file, so the copy meets a source it cannot read.
    FLayout->AddRealFile(Path(QStringLiteral("src/gone.jpg")));
    FLayout->SetCDLabel(QStringLiteral("Disc"));
    EXPECT_FALSE(FLayout->CopyToDirectory(Path(QStringLiteral("out"))));
    // A plain file stands where the target folder would be, so no disc folder can be made under
    // it.
    Write(QStringLiteral("blocked"));
    EXPECT_FALSE(FLayout->CopyToDirectory(Path(QStringLiteral("blocked"))));
}

} // namespace

namespace {

TEST(DiscFolderChecksum, IsThatOfTheLowerCasedDiscFolderWhereverTheDiscIsMounted) {
    // Folder is the text whose checksum is expected. A file name loses its last part:
    // "::Holiday::\Rome\IMG1.jpg" gives "::holiday::\rome". A folder loses its trailing backslash,
    // except the disc's root, which keeps or gains one.
    const struct {
        const char* Name;
        bool IsFile;
        const char* Folder;
    } cases[] = {
        {"::Holiday::\\Rome\\IMG1.jpg", true, "::holiday::\\rome"},
        {"::holiday::\\a.jpg", true, "::holiday::\\"},
        {"::holiday::\\Rome\\", false, "::holiday::\\rome"},
        {"::holiday::", false, "::holiday::\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderPathCRC(QString::fromUtf8(c.Name), c.IsFile),
                  static_cast<qint32>(StringCRC(QString::fromUtf8(c.Folder))))
            << c.Name;
    }

    InstallDiscPathProcessor();
    // The path processor is global to the process, so the guard takes it out again on leaving the
    // test, whichever way that happens.
    const auto uninstall = qScopeGuard([] { SetPathProcessor(nullptr); });
    QTemporaryDir mount;
    const QString label = QStringLiteral("ChecksumDiscK1");
    CDMapper().AddCDMapping(label, mount.path());
    const qint32 discFolder = FolderPathCRC(QStringLiteral("::checksumdisck1::\\Rome\\IMG1.jpg"), true);
    // Under a mounted folder the path is turned back into its disc name first, which gives the
    // same checksum as the "::" form. The file need not exist: nothing was created in the mount
    // folder.
    EXPECT_EQ(FolderPathCRC(mount.filePath(QStringLiteral("Rome/IMG1.jpg")), true), discFolder);
    EXPECT_EQ(FolderPathCRC(mount.filePath(QStringLiteral("Rome")), false), discFolder);
    CDMapper().RemoveCDMapping(label);
    // The mapping is consulted on every call; once it is removed, the same path is an ordinary
    // folder with another checksum.
    EXPECT_NE(FolderPathCRC(mount.filePath(QStringLiteral("Rome/IMG1.jpg")), true), discFolder);
}

} // namespace

namespace {

TEST_F(CDIndexMappingTest, RecordsTakeTheirDiscNamesAndAreFoundOnceTheDiscIsMounted) {
    const QString source = Write(QStringLiteral("Photos/IMG1.jpg"));
    const qint32 id = Record(source);
    const qint32 rootId = Record(Write(QStringLiteral("Photos/top.jpg")));
    FLayout->CreateDirectory(QStringLiteral("Rome"));
    FLayout->ChangeDirectory(QStringLiteral("Rome"));
    FLayout->AddDBFile({source, id});
    FLayout->GoToRoot();
    FLayout->AddDBFile({Path(QStringLiteral("Photos/top.jpg")), rootId});
    FLayout->SetCDLabel(QStringLiteral("ExportK1"));
    ASSERT_TRUE(FLayout->CopyToDirectory(Path(QStringLiteral("out"))));

    std::vector<int> steps;
    // The callback gets the index of the element about to be written and returns whether to go on;
    // the comma expression records the index and yields true.
    EXPECT_TRUE(WriteDBFilePaths(FContext, FLayout->GetDBFilePaths(),
                                 [&](int i) { return steps.push_back(i), true; }));
    EXPECT_EQ(steps, (std::vector<int>{0, 1}));
    EXPECT_EQ(Column(id, QStringLiteral("FFileName")).toString(),
              QStringLiteral("::exportk1::\\Rome\\IMG1.jpg"));
    // The stored name keeps the case of "Rome", but the folder checksum is taken from the fully
    // lower-cased folder, so a search does not depend on case.
    EXPECT_EQ(Column(id, QStringLiteral("FolderCRC")).toInt(),
              static_cast<qint32>(StringCRC(QStringLiteral("::exportk1::\\rome"))));
    EXPECT_EQ(Column(rootId, QStringLiteral("FolderCRC")).toInt(),
              static_cast<qint32>(StringCRC(QStringLiteral("::exportk1::\\"))));

    InstallDiscPathProcessor();
    const auto uninstall = qScopeGuard([] { SetPathProcessor(nullptr); });
    // Mounts the folder the copy above has just written, under the label that the records now
    // carry.
    CDMapper().AddCDMapping(QStringLiteral("ExportK1"), Path(QStringLiteral("out/ExportK1")));
    const QString copied = Path(QStringLiteral("out/ExportK1/Rome/IMG1.jpg"));
    EXPECT_EQ(DiscMapping::ProcessPath(QStringLiteral("::exportk1::\\Rome\\IMG1.jpg"), false), copied);
    // The record holds only the disc name, so finding it by its real path shows that the search
    // translates the path through the mapping.
    EXPECT_EQ(FContext->MediaRepository()->FindIDByFileName(copied), id);
    EXPECT_EQ(FContext->MediaRepository()->FindIDByFileName(Path(QStringLiteral("out/ExportK1/top.jpg"))),
              rootId);
    CDMapper().RemoveCDMapping(QStringLiteral("ExportK1"));

    // A stop before the first element changes nothing more.
    EXPECT_TRUE(
        WriteDBFilePaths(FContext, {{QStringLiteral("::x::\\a.jpg"), id}}, [](int) { return false; }));
    // A stop is not reported as a failure: the call returned true, yet the name "::x::\a.jpg" was
    // not stored.
    EXPECT_EQ(Column(id, QStringLiteral("FFileName")).toString(),
              QStringLiteral("::exportk1::\\Rome\\IMG1.jpg"));
}

} // namespace
