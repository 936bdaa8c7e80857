// What a start finds of the collection file it opened last: a file moved away while the program was
// closed is said, and the collection in its place records every picture of its folders.
#include "CollectionRecordsSupport.h"

#include "uDBManager.h"
#include "uSyncFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

using namespace Scenario;

namespace {

const QString MissingText = QStringLiteral("is not there: it was moved, renamed or deleted");

QString NewestCopy() {
    return HomePath(QStringLiteral(".local/share/Lumoria/DBBackUp/")) +
           QFileInfo(DocumentsCollection()).fileName();
}

// The entries of the list of collections that name the file.
int EntriesNaming(const QString& fileName) {
    TDatabaseInfoList list;
    TDBManager::ReadUserCollections(list);
    return static_cast<int>(std::count_if(list.cbegin(), list.cend(), [&](const auto& entry) {
        return QFileInfo(entry->Path).absoluteFilePath() == QFileInfo(fileName).absoluteFilePath();
    }));
}

struct TMissingCase {
    const char* Name;
    bool BackUp; // a backup copy of the collection was made before it went
};

void PrintTo(const TMissingCase& missingCase, std::ostream* out) {
    *out << missingCase.Name;
}

class MissingCollectionFile : public TScenario, public testing::WithParamInterface<TMissingCase> {};

// The user moves the collection file away while the program is closed, after a start that found every
// folder as it was. The next start says the file is not there and, with a backup copy, offers it; the
// collection then open records every picture of the folders, and the list names the file once.
TEST_P(MissingCollectionFile, IsSaidAndTheCollectionInItsPlaceRecordsEveryPicture) {
    const TMissingCase& missingCase = GetParam();
    const QStringList folders = {HomePath(QStringLiteral("Pictures/Trip/")),
                                 HomePath(QStringLiteral("Pictures/Home/")),
                                 HomePath(QStringLiteral("Pictures/Garden/"))};
    int photos = 0;
    for (int i = 0; i < folders.size(); ++i)
        photos += MakePhotos(folders[i], i + 1).size();
    {
        TProgramProcess first;
        ASSERT_TRUE(first.Started()) << std::strerror(first.Error());
        ASSERT_TRUE(WaitOutside([&] { return RecordCountOutside(DocumentsCollection()) == photos; }, 120000))
            << "the first start did not record the pictures";
    }
    // The second start finds nothing new: every folder is noted as compared.
    {
        QFile::remove(GetFolderCacheFileName(DocumentsCollection()));
        TProgramProcess second(missingCase.BackUp ? QStringList{QStringLiteral("/BACKUP")} : QStringList{});
        ASSERT_TRUE(second.Started()) << std::strerror(second.Error());
        ASSERT_TRUE(WaitOutside(
            [&] {
                TFolderSizeCache cache;
                LoadFolderCache(GetFolderCacheFileName(DocumentsCollection()), cache);
                return std::all_of(folders.cbegin(), folders.cend(),
                                   [&](const QString& folder) { return cache.contains(folder); });
            },
            120000))
            << "the second start did not note every folder as compared";
        if (missingCase.BackUp)
            ASSERT_TRUE(WaitOutside([&] { return RecordCountOutside(NewestCopy()) == photos; }, 60000))
                << "no backup copy was made";
    }
    // What a quit would have written into the file; a quit leaves nothing beside it.
    ASSERT_TRUE(CheckpointOutside(DocumentsCollection()));
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(DocumentsCollection() + QLatin1String(suffix));
    ASSERT_EQ(EntriesNaming(DocumentsCollection()), 1);
    ASSERT_TRUE(QFile::rename(DocumentsCollection(), HomePath(QStringLiteral("moved-away.lumoria"))));

    if (missingCase.BackUp)
        Answer(QStringLiteral("Restore its backup copy of"), ID_YES);
    else
        Answer(MissingText, ID_OK);
    int recorded = -1;
    const int code = RunProgram([&] {
        WaitForExplorer();
        WaitFor([&] { return RecordCountOutside(DocumentsCollection()) == photos; }, 60000);
        ASSERT_TRUE(WaitForCollectionToSettle());
        recorded = RecordCountOutside(DocumentsCollection());
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Asked().size(), 1u) << "the user was not told the collection file is not there";
    for (const TQuestion& question : Asked()) {
        EXPECT_TRUE(question.Request.Content.contains(MissingText)) << question.Request.Content.toStdString();
        EXPECT_TRUE(question.Request.Content.contains(DocumentsCollection()))
            << question.Request.Content.toStdString();
    }
    EXPECT_EQ(recorded, photos) << "the collection in its place did not record every picture";
    TCollectionFile collection(DocumentsCollection());
    for (const QString& folder : folders)
        for (const QString& photo : QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files))
            EXPECT_EQ(collection.RecordsOf(folder + photo), 1) << photo.toStdString();
    EXPECT_EQ(EntriesNaming(DocumentsCollection()), 1) << "the list names the file twice";
    EXPECT_TRUE(QFileInfo::exists(HomePath(QStringLiteral("moved-away.lumoria"))));
}

INSTANTIATE_TEST_SUITE_P(Start, MissingCollectionFile,
                         testing::Values(TMissingCase{"WithoutBackUp", false},
                                         TMissingCase{"WithBackUp", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
