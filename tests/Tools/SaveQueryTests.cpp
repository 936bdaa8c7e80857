/*
 * Exports parts of a picture collection with SaveQueryEx and inspects what arrives: a .lumoria
 * collection and a copy of the program beside it, both in the exported folder. The fixture fills a
 * source database through the repositories and replaces the file dialogs with queued answers,
 * while message boxes are answered from Boxes. Answers have to be queued before the call that asks
 * for them, because the export puts its questions while it runs. The results are read back with
 * plain SQL, independently of the code that wrote them.
 */
#include "../Database/RecordTestSupport.h"
#include "FileDialogSupport.h"
#include "ScreenshotSupport.h"
#include "ToolsTestSupport.h"
#include "acWorkRes.h"
#include "uDBFiles.h"
#include "uDBManager.h"
#include "uGroupsRepository.h"
#include "uPeopleRepository.h"
#include "uPersons.h"
#include "uPortableCopy.h"
#include "uPortableExport.h"
#include "uPortableStore.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

// Pictures in "p/Photos" and "p/Photos/2020" with records, groups and a person on three of them.
class SaveQueryTest : public TToolsTest {
protected:
    // The base class comes first because the records are added through its context. The former
    // dialog service is kept, and TearDown puts it back before the base class cleans up.
    void SetUp() override {
        TToolsTest::SetUp();
        FSavedDialogs = SetFileDialogService(Dialogs);
        A = Picture(QStringLiteral("p/Photos/a.jpg"), QStringLiteral("${G1}[#Sea#]"));
        // This record belongs to no group, so the export also meets a picture with nothing to look
        // up.
        B = Picture(QStringLiteral("p/Photos/b.jpg"), QStringLiteral(" "));
        C = Picture(QStringLiteral("p/Photos/2020/c.jpg"), QStringLiteral("${G2}[#Snow#]"));
        // The folder's name begins like "p/Photos" but lies beside it. Choosing records by a bare
        // text prefix would wrongly take this one along, and with it group G3, which no other
        // picture uses.
        Picture(QStringLiteral("p/Photos2/d.jpg"), QStringLiteral("${G3}[#Other#]"));
        for (const auto& [code, name] :
             {std::pair{"G1", "Sea"}, std::pair{"G2", "Snow"}, std::pair{"G3", "Other"}}) {
            TGroup group;
            group.GroupCode = QString::fromUtf8(code);
            group.GroupName = QString::fromUtf8(name);
            ASSERT_TRUE(FContext->GroupsRepository()->Add(group));
        }
        const auto people = FContext->PeopleRepository();
        TPerson anna;
        anna.Name = QStringLiteral("Anna");
        ASSERT_GT(people->CreatePerson(anna), 0);
        // The areas refer to anna.ID, so the person has to be created before this loop. The
        // picture outside the exported folder gets no area.
        for (const qint32 photo : {A, B, C}) {
            TPersonArea area;
            area.X = 10;
            area.Y = 20;
            area.Width = 30;
            area.Height = 40;
            area.FullWidth = 640;
            area.FullHeight = 480;
            area.ImageID = photo;
            area.PersonID = anna.ID;
            ASSERT_TRUE(people->AddPersonToPhoto(nullptr, area));
        }
    }
    void TearDown() override {
        SetFileDialogService(FSavedDialogs);
        TToolsTest::TearDown();
    }
    // The file holds a few bytes and no real image, which is enough where only its presence and
    // its record count. The returned ID links the person's areas to the picture.
    qint32 Picture(const QString& relative, const QString& groups) {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
        file.close();
        return InsertImage(FFile, ToStoredFileName(path), FolderPathCRC(path, true),
                           {{QStringLiteral("Groups"), groups}});
    }
    // The argument comes in with the proposed name and goes out with the typed one. The name is
    // captured by value because callers pass temporaries.
    static TCollectionNamePrompt Answer(const QString& name) {
        return [name](QString& value) {
            value = name;
            return true;
        };
    }
    // The names typed one after another, then Cancel.
    static TCollectionNamePrompt AnswersThenCancel(QStringList names) {
        // The lambda is mutable because each call takes one name off its own copy of the list.
        // Returning false once the list is empty ends an export that keeps asking after refused
        // names.
        return [names](QString& value) mutable {
            if (names.isEmpty())
                return false;
            value = names.takeFirst();
            return true;
        };
    }

    std::shared_ptr<TQueuedDialogs> Dialogs = std::make_shared<TQueuedDialogs>();
    TScopedSmallProgram SmallProgram{Path(QStringLiteral("program"))};
    qint32 A = 0;
    qint32 B = 0;
    qint32 C = 0;

private:
    std::shared_ptr<IFileDialogService> FSavedDialogs;
};

TEST_F(SaveQueryTest, AFolderWithItsSubfoldersBecomesAPortableCollectionThatOpens) {
    const QString folder = Path(QStringLiteral("p/Photos"));
    Boxes->Answers = {ID_NO};
    const TSaveQueryOutcome outcome =
        SaveQueryEx(FContext, folder, true, {folder}, Answer(QStringLiteral("Trip")));
    ASSERT_TRUE(outcome.Created);
    EXPECT_TRUE(outcome.CopyMade);
    const QString collection = folder + QStringLiteral("/Trip.lumoria");
    const QString program = folder + QStringLiteral("/Trip");
    EXPECT_EQ(outcome.CollectionFile, collection);
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked[0].Content,
              QStringLiteral("Do you want to change the icon for the final collection?"));

    // Names are stored relative to the folder of the collection, with a forward slash, so the
    // folder can be moved as a whole.
    EXPECT_EQ(ReadRows(collection, QStringLiteral("SELECT FFileName FROM ImageTable ORDER BY FFileName")),
              (QStringList{QStringLiteral("2020/c.jpg"), QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    // Only groups used by an exported picture go along: G3 belongs to the neighbouring folder and
    // stays behind.
    EXPECT_EQ(ReadRows(collection, QStringLiteral("SELECT GroupCode FROM Groups ORDER BY GroupCode")),
              (QStringList{QStringLiteral("G1"), QStringLiteral("G2")}));
    // One person, on the three new records.
    EXPECT_EQ(ReadRows(collection, QStringLiteral("SELECT ObjectName FROM Objects")),
              QStringList{QStringLiteral("Anna")});
    EXPECT_EQ(
        ReadRows(collection, QStringLiteral("SELECT COUNT(*) FROM ObjectMapping m JOIN ImageTable i ON "
                                            "i.ID = m.ImageID JOIN Objects o ON o.ObjectID = m.ObjectID")),
        QStringList{QStringLiteral("3")});
    EXPECT_EQ(ReadMobileFSEntryTextFromFile(program, QStringLiteral("ID")).size(), 38);

    // The copy beside it opens the collection and finds each picture by its path.
    const auto saved = SetPortableProgramProbe([program] { return program; });
    const auto restore = qScopeGuard([saved] { SetPortableProgramProbe(saved); });
    EXPECT_TRUE(TDBManager::IsCollectionFile(collection));
    const auto portable = std::make_shared<TDBContext>(collection);
    EXPECT_TRUE(portable->VersionOk());
    for (const QString& row :
         ReadRows(collection, QStringLiteral("SELECT FFileName, FolderCRC FROM ImageTable"))) {
        // ReadRows joins the columns of a row with "|", so section 0 is the file name and section
        // 1 the folder's CRC. The CRC must equal the one computed for the full path while the
        // probe is in place, or the pictures would not be found by folder.
        const QString name = row.section(u'|', 0, 0);
        EXPECT_TRUE(QFileInfo(folder + u'/' + name).isFile()) << name.toStdString();
        EXPECT_EQ(row.section(u'|', 1).toInt(), FolderPathCRC(folder + u'/' + name, true))
            << name.toStdString();
    }
}

TEST_F(SaveQueryTest, WithoutSubfoldersOnlyTheFoldersOwnRecordsGo) {
    const QString folder = Path(QStringLiteral("p/Photos"));
    Boxes->Answers = {ID_NO};
    const TSaveQueryOutcome outcome = SaveQueryEx(FContext, folder, false, {folder}, Answer(QString()));
    ASSERT_TRUE(outcome.Created);
    // An empty answer keeps the proposal.
    EXPECT_EQ(outcome.CollectionFile, folder + QStringLiteral("/Photos.lumoria"));
    EXPECT_EQ(ReadRows(outcome.CollectionFile,
                       QStringLiteral("SELECT FFileName FROM ImageTable ORDER BY FFileName")),
              (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));

    // Selected entries: one file and a subfolder.
    Boxes->Answers = {ID_NO};
    // The false for subfolders does not keep out a folder that was itself selected: the record in
    // 2020 goes along, while a.jpg, which was not selected, stays out.
    const TSaveQueryOutcome selected = SaveQueryEx(
        FContext, folder, false, {folder + QStringLiteral("/b.jpg"), folder + QStringLiteral("/2020")},
        Answer(QStringLiteral("Picked")));
    EXPECT_EQ(ReadRows(selected.CollectionFile,
                       QStringLiteral("SELECT FFileName FROM ImageTable ORDER BY FFileName")),
              (QStringList{QStringLiteral("2020/c.jpg"), QStringLiteral("b.jpg")}));
}

TEST_F(SaveQueryTest, AnAbortedExportLeavesNoCollectionAndNoCopy) {
    const QString folder = Path(QStringLiteral("p/Photos"));
    // The name prompt serves as a hook into the running export: by the time it is called the
    // progress window already exists and can be found among the top-level widgets. It still
    // returns a valid name, so the abort has to win over a proper answer.
    const TSaveQueryOutcome outcome = SaveQueryEx(FContext, folder, true, {folder}, [](QString& name) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<TSavingTableForm*>(widget)) {
                SaveScreenshot(*window, QStringLiteral("SavingTable"));
                window->AbortClick();
                // The progress window refuses to close while the worker runs.
                EXPECT_FALSE(window->close());
            }
        }
        name = QStringLiteral("Aborted");
        return true;
    });
    EXPECT_FALSE(outcome.Created);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Aborted.lumoria")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Aborted")));
    // The icon question belongs to a finished copy, so an aborted export must not reach it.
    EXPECT_TRUE(Boxes->Asked.empty());
}

TEST_F(SaveQueryTest, TheNameProposalAndTheIconChoice) {
    // A drive has no folder name to offer, so its letter is used, with or without the backslash.
    // For a folder the trailing slash is ignored and the part from the dot on is dropped.
    EXPECT_EQ(DefaultCollectionName(QStringLiteral("E:")), QStringLiteral("E_drive"));
    EXPECT_EQ(DefaultCollectionName(QStringLiteral("E:\\")), QStringLiteral("E_drive"));
    EXPECT_EQ(DefaultCollectionName(QStringLiteral("/media/u/Holiday.2020/")), QStringLiteral("Holiday"));

    // A name that is no plain file name is refused with a box naming it and asked for again.
    const QString folder = Path(QStringLiteral("p/Photos"));
    // Used as it stands, "../x" would put the collection outside the chosen folder. The second
    // name is accepted, which shows that a refusal asks again instead of ending the export.
    const TSaveQueryOutcome renamed =
        SaveQueryEx(FContext, folder, false, {folder},
                    AnswersThenCancel({QStringLiteral("../x"), QStringLiteral("Trip")}));
    EXPECT_TRUE(renamed.Created);
    EXPECT_EQ(QFileInfo(renamed.CollectionFile).completeBaseName(), QStringLiteral("Trip"));
    ASSERT_FALSE(Boxes->Asked.empty());
    EXPECT_EQ(Boxes->Asked[0].Title, QStringLiteral("Error"));
    EXPECT_TRUE(Boxes->Asked[0].Content.contains(QStringLiteral("../x")))
        << Boxes->Asked[0].Content.toStdString();

    // Only sound .ico files are taken.
    const QString text = Path(QStringLiteral("icon.ico"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no icon");
    }
    QByteArray icon;
    // The extension alone is not enough: the file passes the dialog's filter, but its content is
    // no icon, so the call returns false and leaves the array empty. The next call finds the queue
    // used up, which counts as cancelling.
    Dialogs->Files = {text};
    EXPECT_FALSE(ChooseIcon(nullptr, icon));
    EXPECT_TRUE(icon.isEmpty());
    ASSERT_EQ(Dialogs->Requests.size(), 1u);
    EXPECT_EQ(Dialogs->Requests[0].NameFilters, QStringList{QStringLiteral("Icons (*.ico)")});
    EXPECT_FALSE(ChooseIcon(nullptr, icon)) << "cancelled";

    // After Yes a sound icon goes into the program copy.
    QByteArray ico;
    for (const int value : {0, 1, 1})
        ico.append(char(value)).append(char(0));
    // The length is passed explicitly because the bytes contain zeros, at which a constructor
    // taking a plain C string would stop.
    ico.append(QByteArray("\x10\x10\0\0\x01\0\x20\0\x28\0\0\0\x16\0\0\0", 16));
    ico.append(QByteArray(40, '\x07'));
    const QString iconFile = Path(QStringLiteral("sound.ico"));
    {
        QFile file(iconFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ico);
    }
    const QString program = Path(QStringLiteral("Copy"));
    QString error;
    ASSERT_TRUE(CreateMobileCopy(program, QString(), &error)) << error.toStdString();
    // One answer for each of the two calls below, but only one file: the No must not open the file
    // dialog, or nothing would be left for the Yes. Both calls return true, since declining is not
    // a failure.
    Boxes->Answers = {ID_NO, ID_YES};
    Dialogs->Files = {iconFile};
    EXPECT_TRUE(OfferIconChange(nullptr, program));
    EXPECT_NE(ReadExeIcon(program), std::optional<QByteArray>(ico)) << "No keeps the icon";
    EXPECT_TRUE(OfferIconChange(nullptr, program));
    const auto stored = ReadExeIcon(program);
    ASSERT_TRUE(stored);
    // The comparison goes through ParseIcoFile, so the image data has to survive the way into the
    // program and back, not the exact bytes of the whole .ico file.
    const auto images = ParseIcoFile(*stored);
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 1u);
    EXPECT_EQ(images->front().Image, QByteArray(40, '\x07'));
}

} // namespace
