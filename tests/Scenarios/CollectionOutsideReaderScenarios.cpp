// Another program reads the collection while the program has it open (the sqlite3 command-line program,
// a backup or sync tool): the program keeps its hold on the file, so the reader leaves the file's log
// in place and the program goes on recording pictures.
#include "CollectionRecordsSupport.h"
#include "EditorScenarioSupport.h"

#include "uDBConnection.h"
#include "uFormLinkItemSelector.h"
#include "uLinkListEditorDatabases.h"
#include "uSQLiteConnection.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>

using namespace Scenario;

namespace {

class CollectionOutsideReaderScenario : public TScenario {};

const QString HolidaysTitle = QStringLiteral("Holidays");

// The outside program's count of picture records; its error text when it could not read.
QString ReadFromAnotherProgram(const QString& collectionFile) {
    QProcess reader;
    reader.start(QStringLiteral(OUTSIDE_READER_PROGRAM), {collectionFile});
    if (!reader.waitForFinished(60000))
        return QStringLiteral("the reader did not end");
    const QString out = QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(reader.readAllStandardError()).trimmed();
    return reader.exitCode() == 0 ? out : QStringLiteral("error: ") + err;
}

int RecordsOf(const QString& collectionFile) {
    return TCollectionFile(collectionFile).Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt();
}

// In the folder picker: the folder typed into its address bar, then OK.
void PickFolder(QWidget* picker, const QString& folder) {
    QWidget* panel = Child(picker, QStringLiteral("PathEditorPanel"));
    ASSERT_NE(panel, nullptr);
    Click(panel, QPoint(panel->width() - 20, panel->height() / 2));
    auto* edit = qobject_cast<QLineEdit*>(Child(picker, QStringLiteral("PathEditorEdit")));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(WaitFor([&] { return edit->isVisible(); }, 5000)) << "the address bar takes no typing";
    Retype(edit, folder);
    Key(edit, Qt::Key_Return);
    Click(Child(picker, QStringLiteral("BtnOk")));
}

// Answers the next file dialog as a user who first picks `seen`, then thinks better of it and takes
// `chosen`.
std::shared_ptr<bool> WhenFileDialogPicksTwice(const QString& seen, const QString& chosen) {
    return WhenWindowOpens(QStringLiteral("QFileDialog"), [seen, chosen](QWidget* window) {
        auto* edit = qobject_cast<QLineEdit*>(Child(window, QStringLiteral("fileNameEdit")));
        ASSERT_NE(edit, nullptr);
        Retype(edit, seen);
        Retype(edit, chosen);
        if (QCompleter* completer = edit->completer(); completer && completer->popup()->isVisible())
            Key(completer->popup(), Qt::Key_Escape);
        Key(edit, Qt::Key_Return);
    });
}

// The user's steps: List of collections -> Create new "Trips 2024", rename it "Holidays", add ~/incoming
// to its synchronised folders -> Save; switch to it; "Open existing" in ~/Documents, where the user first
// picks the open collection's file, then a text file; then sqlite3 reads the open collection once.
TEST_F(CollectionOutsideReaderScenario, ANewCollectionReadByAnotherProgramGoesOnRecordingPictures) {
    const QString incoming = HomePath(QStringLiteral("incoming"));
    MakePhotos(incoming, 2);
    const QString file = HomePath(QStringLiteral("Documents/Trips 2024.lumoria"));
    const QString notes = HomePath(QStringLiteral("Documents/notes.lumoria"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(notes).absolutePath()));
    {
        QFile text(notes);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("These are my holiday notes, not a collection.\n");
    }
    Answer(QStringLiteral("is not a collection"), ID_OK);
    bool heldWhenRead = false;
    QString readOutside;
    bool walKept = false;
    int recordedAfter = -1;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const auto created = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            const auto asked = WhenFileDialogOpens(file);
            const auto closed =
                WhenWindowOpens(QStringLiteral("Directories synchronization with collection"),
                                [](QWidget* list) { Click(Child(list, TFormLinkItemSelector::CloseName)); });
            Click(Child(dialog, QStringLiteral("ActionCreate")));
            ASSERT_TRUE(WaitFor([&] { return *asked && *closed; }, 20000)) << "the collection was not made";
            ASSERT_NE(OpenTheRow(dialog, TripsTitle, QStringLiteral("WlIcon")), nullptr);
            auto* title = qobject_cast<QLineEdit*>(Child(dialog, QStringLiteral("EdTitle")));
            ASSERT_NE(title, nullptr);
            Retype(title, HolidaysTitle);
            Click(Child(dialog, TFormLinkItemSelector::ApplyName));
            Zarvik::TWebLink* sync =
                OpenTheRow(dialog, HolidaysTitle, TLinkListEditorDatabases::SyncLinkName);
            ASSERT_NE(sync, nullptr);
            const auto folders = WhenWindowOpens(
                QStringLiteral("Directories synchronization with collection"), [&](QWidget* list) {
                    const auto picked =
                        WhenWindowOpens(QStringLiteral("Select a directory"),
                                        [&](QWidget* picker) { PickFolder(picker, incoming); });
                    Click(Child(list, QStringLiteral("ActionAdd")));
                    EXPECT_TRUE(WaitFor([&] { return *picked; }, 10000)) << "no folder was asked for";
                    Click(Child(list, TFormLinkItemSelector::SaveName));
                });
            Click(sync);
            EXPECT_TRUE(WaitFor([&] { return *folders; }, 10000)) << "the synchronised folders did not open";
            Click(Child(dialog, TFormLinkItemSelector::SaveName));
        });
        OpenTheListOfCollections(explorer, created);
        if (HasFailure())
            return;
        SwitchToCollection(explorer, HolidaysTitle);
        ASSERT_TRUE(WaitFor([&] { return IsCurrent(file); }, 20000)) << "no switch";
        ASSERT_TRUE(WaitFor([&] { return RecordsOf(file) == 2; }, 60000)) << "the folder was not recorded";
        ASSERT_TRUE(WaitForCollectionToSettle());

        const auto looked = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            const auto opened = WhenFileDialogPicksTwice(file, notes);
            Click(Child(dialog, QStringLiteral("ActionOpen")));
            ASSERT_TRUE(WaitFor([&] { return *opened && !Asked().empty(); }, 20000))
                << "the text file was taken";
            Click(Child(dialog, TFormLinkItemSelector::CloseName));
        });
        OpenTheListOfCollections(explorer, looked);
        if (HasFailure())
            return;

        // The other program reads while this one has the collection open, as it has while it shows it.
        heldWhenRead = IsOpenDatabaseFile(file);
        readOutside = ReadFromAnotherProgram(file);
        walKept = QFileInfo::exists(file + QStringLiteral("-wal"));
        MakePhotos(incoming, 2, 3);
        WaitFor([&] { return RecordsOf(file) == 4; }, 60000);
        recordedAfter = RecordsOf(file);
    });
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(heldWhenRead) << "the program had let the collection go before the other program read it";
    EXPECT_EQ(readOutside, QStringLiteral("2"));
    EXPECT_TRUE(walKept) << "the outside read took the log away from the open collection";
    EXPECT_EQ(recordedAfter, 4) << "the pictures copied in after the outside read were not recorded";
}

// Another program holds the other collection locked for a while: switching to it says so and keeps the
// current collection, rather than calling it an old version.
TEST_F(CollectionOutsideReaderScenario,
       SwitchingToACollectionAnotherProgramHoldsSaysWhyAndKeepsTheCurrentOne) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    Answer(QStringLiteral("cannot be read just now"), ID_OK);
    QString told;
    bool kept = false;
    const int code = RunProgram([&] {
        TExplorer explorer = ExplorerWithTripsRegistered();
        if (HasFailure())
            return;
        RemoveConnectionsForFile(TripsCollection(), true);
        QProcess holder;
        holder.start(QStringLiteral(OUTSIDE_READER_PROGRAM), {QStringLiteral("--lock"), TripsCollection()});
        ASSERT_TRUE(holder.waitForReadyRead(30000)) << "the other program did not lock the file";
        SwitchToCollection(explorer, TripsTitle);
        EXPECT_TRUE(WaitFor([&] { return !Asked().empty(); }, 60000)) << "the user was not told";
        if (!Asked().empty())
            told = Asked().front().Request.Content;
        kept = IsCurrent(DocumentsCollection());
        holder.closeWriteChannel();
        holder.waitForFinished(30000);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(told.startsWith(QStringLiteral("The collection file \"") + TripsCollection() +
                                QStringLiteral("\" cannot be read just now: database is locked")))
        << told.toStdString();
    EXPECT_TRUE(kept) << "the current collection did not stay";
}

} // namespace
