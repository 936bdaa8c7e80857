// A damaged collection is never replaced or lost: "Compact and repair" saves what SQLite can still read
// of it into a new file in its place and keeps the damaged file beside it, a switch to it offers that
// repair or keeps the current collection, and a file that is no collection is refused by name.
#include "CollectionRecordsSupport.h"
#include "EditorScenarioSupport.h"

#include "uDatabaseDirectories.h"
#include "uLinkListEditorDatabases.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

using namespace Scenario;

namespace {

QString Md5Of(const QString& fileName) {
    return QString::fromLatin1(
        QCryptographicHash::hash(FileBytes(fileName), QCryptographicHash::Md5).toHex());
}

// How the registered copy of the user's collection is damaged.
struct TDamage {
    const char* Name;
    QString Table;    // whose page is overwritten; none: the file becomes a text
    QString PageKind; // as SQLite's page statistics name it; a leaf below the root is taken
    QString LostFrom; // what the user is told was lost
};

void PrintTo(const TDamage& damage, std::ostream* out) {
    *out << damage.Name;
}

const TDamage GroupsPage{"GroupsPage", QStringLiteral("Groups"), QStringLiteral("leaf"),
                         QStringLiteral("groups")};
// The picture records of one page of many.
const TDamage APicturePage{"APicturePage", QStringLiteral("ImageTable"), QStringLiteral("leaf"),
                           QStringLiteral("picture records")};
const TDamage NotADatabase{"NotADatabase", QString(), QString(), QString()};

bool Repairable(const TDamage& damage) {
    return !damage.Table.isEmpty();
}

// Damages the file (no program connection has it open); the picture records on the damaged page, -1
// when it could not be damaged.
int Damage(const QString& fileName, const TDamage& damage) {
    if (!Repairable(damage)) {
        const QByteArray text("These are my holiday notes, not a collection.\n");
        QFile file(fileName);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size() ? 0
                                                                                                        : -1;
    }
    const int cells = DamagePageOf(fileName, damage.Table, damage.PageKind);
    if (cells < 0)
        return -1;
    return damage.Table == QLatin1String("ImageTable") ? cells : 0;
}

// A copy of the collection as it is now, its log included, made as another program makes one.
bool CopyOutside(const QString& fileName, const QString& copy) {
    sqlite3* db = nullptr;
    bool done = false;
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &statement, nullptr) == SQLITE_OK) {
            const QByteArray target = QFile::encodeName(copy);
            sqlite3_bind_text(statement, 1, target.constData(), int(target.size()), SQLITE_TRANSIENT);
            done = sqlite3_step(statement) == SQLITE_DONE;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return done;
}

QStringList FolderPaths(const QString& collectionFile) {
    TDatabaseDirectoryList folders;
    ReadDatabaseSyncDirectories(folders, collectionFile);
    QStringList paths;
    for (const auto& folder : folders)
        paths << folder->Path;
    return paths;
}

class CollectionRepairScenario : public TScenario {
protected:
    // The user's collection, once its pictures are recorded, copied as "Trips 2024" into the list of
    // collections with a folder of its own; the copy's records.
    int RegisterACopyOfTheCollection(int pictures) {
        EXPECT_TRUE(WaitFor([&] { return RecordCountOutside(DocumentsCollection()) == pictures; }, 60000))
            << "the pictures were not recorded";
        EXPECT_TRUE(WaitForCollectionToSettle());
        EXPECT_TRUE(CopyOutside(DocumentsCollection(), TripsCollection()));
        AddToTheListOfCollections(TripsTitle, TripsCollection());
        TDatabaseDirectoryList folders;
        folders.push_back(std::make_unique<TDatabaseDirectory>(FTripFolder, 0, QStringLiteral("Trip")));
        SaveDatabaseSyncDirectories(folders, TripsCollection());
        EXPECT_EQ(FolderPaths(TripsCollection()), QStringList{FTripFolder});
        // A change of folders has the open collection looked at again: that run is over before the
        // scenario damages a file.
        EXPECT_TRUE(WaitForCollectionToSettle());
        return TCollectionFile(TripsCollection()).Count(QStringLiteral("SELECT ID FROM ImageTable"));
    }

    // The damaged file is kept beside the repaired one as it was; the repaired one is sound, holds the
    // records and keeps its folders.
    void ExpectRepaired(const QString& fileName, const QString& damagedMd5, int records,
                        const QStringList& folders = {}) {
        const QStringList kept = KeptDamagedFiles(fileName);
        ASSERT_EQ(kept.size(), 1) << kept.join(u',').toStdString();
        EXPECT_EQ(Md5Of(QFileInfo(fileName).dir().filePath(kept[0])), damagedMd5)
            << "the damaged file was not kept as it was";
        const TCollectionFile collection(fileName);
        EXPECT_EQ(IntegrityOf(collection), QStringLiteral("ok"));
        EXPECT_EQ(collection.Count(QStringLiteral("SELECT ID FROM ImageTable")), records);
        EXPECT_EQ(FilesWithSeveralRecords(collection), QStringList());
        EXPECT_EQ(FolderPaths(fileName), folders.isEmpty() ? QStringList{FTripFolder} : folders);
    }

    // Nothing was done to the file and nothing was put beside it.
    void ExpectLeftAsItWas(const QString& fileName, const QString& md5) {
        EXPECT_EQ(Md5Of(fileName), md5) << "the file was changed";
        EXPECT_EQ(KeptDamagedFiles(fileName), QStringList());
        EXPECT_EQ(FolderPaths(fileName), QStringList{FTripFolder});
    }

    // The last question named the file and contained the text.
    void ExpectToldOf(const QString& fileName, const QString& text) {
        ASSERT_FALSE(Asked().empty());
        const QString told = Asked().back().Request.Content;
        EXPECT_TRUE(told.contains(fileName)) << told.toStdString();
        EXPECT_TRUE(told.contains(text)) << told.toStdString();
    }

    const QString FTripFolder = HomePath(QStringLiteral("Pictures/Trip"));
};

// "Compact and repair" on a collection of the list damaged since: another one, or the one open.
struct TCompactCase {
    const char* Name;
    TDamage Damage;
    bool Open;
};

void PrintTo(const TCompactCase& compactCase, std::ostream* out) {
    *out << compactCase.Name;
}

class CompactAndRepair : public CollectionRepairScenario, public testing::WithParamInterface<TCompactCase> {};

// What reads is saved into a new file in its place, the damaged file is kept beside it as it was, and
// the user is told what was saved and where the damaged file is; the open collection finds the
// pictures whose records were lost again. A file that is no database at all is left as it is, and the
// user is told why.
TEST_P(CompactAndRepair, SavesWhatReadsAndKeepsTheDamagedFile) {
    const TDamage& damage = GetParam().Damage;
    const bool open = GetParam().Open;
    const QString file = open ? DocumentsCollection() : TripsCollection();
    const QString title = open ? QStringLiteral("Photos - %1").arg(LoginName()) : TripsTitle;
    // Enough pictures for the records to fill more than one page.
    constexpr int Pictures = 12;
    MakePhotos(FTripFolder, Pictures);
    Answer(QStringLiteral("Do you really want to compact collection file"), ID_YES);
    Answer(Repairable(damage) ? QStringLiteral("is repaired") : QStringLiteral("could not be repaired"),
           ID_OK);
    int records = 0;
    int lost = 0;
    QString damagedMd5;
    QStringList folders;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        records = RegisterACopyOfTheCollection(Pictures);
        ASSERT_EQ(records, Pictures);
        folders = FolderPaths(file);
        ASSERT_TRUE(CheckpointOutside(file));
        lost = Damage(file, damage);
        ASSERT_GE(lost, damage.Table == QLatin1String("ImageTable") ? 1 : 0);
        ASSERT_LT(lost, records) << "the records lie on one page";
        damagedMd5 = Md5Of(file);
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            Zarvik::TWebLink* compact = OpenTheRow(dialog, title, TLinkListEditorDatabases::CompactLinkName);
            ASSERT_NE(compact, nullptr);
            Click(compact);
            EXPECT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 60000)) << "the compact did not end";
            Click(Child(dialog, TFormLinkItemSelector::CloseName));
        });
        OpenTheListOfCollections(explorer, listed);
        EXPECT_TRUE(IsCurrent(DocumentsCollection()));
        if (open) {
            EXPECT_TRUE(WaitFor([&] { return RecordCountOutside(file) == Pictures; }, 60000))
                << "the pictures whose records were lost were not found again";
            EXPECT_TRUE(WaitForCollectionToSettle());
        }
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(Asked().size(), 2u);
    if (Repairable(damage)) {
        const QStringList kept = KeptDamagedFiles(file);
        ExpectToldOf(file, kept.value(0, QStringLiteral("(no kept file)")));
        ExpectToldOf(file, QStringLiteral("picture records: %1").arg(records - lost));
        ExpectToldOf(file, QStringLiteral("is lost from: ") + damage.LostFrom);
        // How many, where an index of the table still counts them; and that the pictures come back.
        if (damage.Table == QLatin1String("ImageTable")) {
            ExpectToldOf(file, QStringLiteral("picture records (%1 lost)").arg(lost));
            ExpectToldOf(file, QStringLiteral("recorded again by the next synchronisation"));
        }
        ExpectRepaired(file, damagedMd5, open ? records : records - lost, folders);
    } else {
        ExpectToldOf(file, QStringLiteral("file is not a database"));
        ExpectLeftAsItWas(file, damagedMd5);
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, CompactAndRepair,
                         testing::Values(TCompactCase{"GroupsPage", GroupsPage, false},
                                         TCompactCase{"APicturePage", APicturePage, false},
                                         TCompactCase{"NotADatabase", NotADatabase, false},
                                         TCompactCase{"APicturePageOfTheOpenCollection", APicturePage, true}),
                         [](const testing::TestParamInfo<TCompactCase>& info) {
                             return std::string(info.param.Name);
                         });

// The open collection is compacted while the program still records its pictures: the records made
// meanwhile wait for the file instead of failing, none is lost, and the compact is reported done.
TEST_F(CollectionRepairScenario, TheOpenCollectionCompactedWhileItsPicturesAreRecordedLosesNone) {
    constexpr int Pictures = 60;
    MakePhotos(FTripFolder, Pictures);
    const QString file = DocumentsCollection();
    Answer(QStringLiteral("Do you really want to compact collection file"), ID_YES);
    Answer(QStringLiteral("Operation completed successfully!"), ID_OK);
    int recordedBefore = -1;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitFor([&] { return RecordCountOutside(file) > 0; }, 60000)) << "nothing was recorded";
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            Zarvik::TWebLink* compact = OpenTheRow(dialog, QStringLiteral("Photos - %1").arg(LoginName()),
                                                   TLinkListEditorDatabases::CompactLinkName);
            ASSERT_NE(compact, nullptr);
            recordedBefore = RecordCountOutside(file);
            Click(compact);
            EXPECT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 60000)) << "the compact did not end";
            Click(Child(dialog, TFormLinkItemSelector::CloseName));
        });
        OpenTheListOfCollections(explorer, listed);
        EXPECT_TRUE(WaitFor([&] { return RecordCountOutside(file) == Pictures; }, 120000))
            << "pictures recorded while the file was compacted were lost";
        EXPECT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    EXPECT_LT(recordedBefore, Pictures) << "every picture was recorded before the compact";
    ASSERT_EQ(Asked().size(), 2u);
    const TCollectionFile collection(file);
    EXPECT_EQ(IntegrityOf(collection), QStringLiteral("ok"));
    EXPECT_EQ(collection.Count(QStringLiteral("SELECT ID FROM ImageTable")), Pictures);
    EXPECT_EQ(FilesWithSeveralRecords(collection), QStringList());
}

// A switch to a damaged collection of the list, and the user's answer to the repair it offers.
struct TDamagedSwitch {
    const char* Name;
    TDamage Damage;
    int Answer; // to the offer of a repair; none is made for a file that is no database
};

void PrintTo(const TDamagedSwitch& damagedSwitch, std::ostream* out) {
    *out << damagedSwitch.Name;
}

class SwitchToADamagedCollection : public CollectionRepairScenario,
                                   public testing::WithParamInterface<TDamagedSwitch> {};

// The damaged collection is never replaced by an empty one: repaired, the program goes on in it with
// its records and folders; otherwise the file is left as it is and the current collection stays.
TEST_P(SwitchToADamagedCollection, RepairsItOrKeepsTheCurrentCollection) {
    const TDamagedSwitch& damagedSwitch = GetParam();
    const bool repairable = Repairable(damagedSwitch.Damage);
    const bool repaired = repairable && damagedSwitch.Answer == ID_YES;
    MakePhotos(FTripFolder, 2);
    if (repairable)
        Answer(QStringLiteral("Repair it now?"), damagedSwitch.Answer);
    else
        Answer(QStringLiteral("cannot be opened"), ID_OK);
    if (repaired)
        Answer(QStringLiteral("is repaired"), ID_OK);
    int records = 0;
    QString damagedMd5;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        records = RegisterACopyOfTheCollection(2);
        ASSERT_EQ(records, 2);
        ASSERT_EQ(Damage(TripsCollection(), damagedSwitch.Damage), 0);
        damagedMd5 = Md5Of(TripsCollection());
        SwitchToCollection(explorer, TripsTitle);
        const size_t questions = repaired ? 2 : 1;
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == questions; }, 30000)) << "the user was not told";
        Pause(1000);
        EXPECT_EQ(IsCurrent(TripsCollection()), repaired);
        EXPECT_EQ(IsCurrent(DocumentsCollection()), !repaired);
        if (repaired) {
            EXPECT_TRUE(WaitForCollectionToSettle());
        }
        EXPECT_EQ(ExplorerWindows().size(), 1u);
    });
    EXPECT_EQ(code, 0);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Asked().size(), repaired ? 2u : 1u);
    EXPECT_TRUE(Asked().front().Request.Content.contains(TripsCollection()))
        << Asked().front().Request.Content.toStdString();
    // Told in words, not in the database engine's own.
    for (const char* inner : {"***", "btree", "error code", "Page "})
        EXPECT_FALSE(Asked().front().Request.Content.contains(QLatin1String(inner)))
            << Asked().front().Request.Content.toStdString();
    if (!repairable)
        ExpectToldOf(TripsCollection(), QStringLiteral("file is not a database"));
    if (repaired)
        ExpectRepaired(TripsCollection(), damagedMd5, records);
    else
        ExpectLeftAsItWas(TripsCollection(), damagedMd5);
    // The user's own collection is as the program left it.
    EXPECT_EQ(TCollectionFile(DocumentsCollection()).Count(QStringLiteral("SELECT ID FROM ImageTable")), 2);
}

INSTANTIATE_TEST_SUITE_P(Damage, SwitchToADamagedCollection,
                         testing::Values(TDamagedSwitch{"RepairAccepted", GroupsPage, ID_YES},
                                         TDamagedSwitch{"RepairRefused", GroupsPage, ID_NO},
                                         TDamagedSwitch{"NotADatabase", NotADatabase, ID_OK}),
                         [](const testing::TestParamInfo<TDamagedSwitch>& info) {
                             return std::string(info.param.Name);
                         });

// The list's two ways to a collection file: "Open existing" for a new row, "Change file" for a row.
class ChooseAFileThatIsNoCollection : public TScenario, public testing::WithParamInterface<bool> {};

// The user picks a text file: told that it is no collection, by name and why; the list, the current
// collection and the file stay as they were.
TEST_P(ChooseAFileThatIsNoCollection, TheFileIsNamedAndNothingChanges) {
    const bool openExisting = GetParam();
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const QString fake = HomePath(QStringLiteral("Documents/Fake.lumoria"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fake).absolutePath()));
    {
        QFile file(fake);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Not a collection at all.\n");
    }
    const QString md5 = Md5Of(fake);
    const QString title = QStringLiteral("Photos - %1").arg(LoginName());
    Answer(QStringLiteral("is not a collection"), ID_OK);
    QStringList rowsBefore;
    QStringList rowsAfter;
    QString pathShown;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            const auto rows = [dialog] {
                QStringList texts;
                for (auto* link : dialog->findChildren<Zarvik::TWebLink*>(QStringLiteral("RowLink")))
                    texts << link->Text();
                return texts;
            };
            rowsBefore = rows();
            const auto asked = WhenFileDialogOpens(fake);
            if (openExisting) {
                Click(Child(dialog, QStringLiteral("ActionOpen")));
            } else {
                ASSERT_NE(OpenTheRow(dialog, title, TLinkListEditorDatabases::CompactLinkName), nullptr);
                Zarvik::TWebLink* change = nullptr;
                for (auto* link : dialog->findChildren<Zarvik::TWebLink*>())
                    if (link->Text() == QStringLiteral("Change file") && link->isVisible())
                        change = link;
                ASSERT_NE(change, nullptr) << "the row has no Change file";
                Click(change);
            }
            EXPECT_TRUE(WaitFor([&] { return *asked && !Asked().empty(); }, 20000))
                << "the user was not told";
            Pause(500);
            rowsAfter = rows();
            if (auto* path = dialog->findChild<QLabel*>(QStringLiteral("LbPath")))
                pathShown = path->toolTip();
            Click(Child(dialog, TFormLinkItemSelector::CloseName));
        });
        OpenTheListOfCollections(explorer, listed);
        EXPECT_TRUE(IsCurrent(DocumentsCollection()));
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(Asked().size(), 1u);
    const QString told = Asked()[0].Request.Content;
    EXPECT_TRUE(told.contains(fake)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("file is not a database"))) << told.toStdString();
    EXPECT_EQ(rowsAfter, rowsBefore);
    if (!openExisting) {
        EXPECT_EQ(pathShown, DocumentsCollection());
    }
    EXPECT_EQ(Md5Of(fake), md5) << "the file was changed";
    TDatabaseInfoList list;
    TDBManager::ReadUserCollections(list);
    for (const auto& info : list)
        EXPECT_NE(info->Path, fake);
}

INSTANTIATE_TEST_SUITE_P(CollectionList, ChooseAFileThatIsNoCollection, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OpenExisting" : "ChangeFile");
                         });

} // namespace
