/*
 * Runs the collection-list editor and the sync-folder editor with scripted answers in place of a
 * user. The fixture makes collection files in a temporary folder and queues the paths that the
 * file dialog returns, while a recording service answers the message boxes, so a test can compare
 * both the result and the questions asked. Many tests call the editor directly through a fake
 * host, whose Copy is the item being edited and whose List holds the rows; two tests open the real
 * selector dialog and act from inside it. The services and managers are process-wide, so what a
 * test installs has to be put back or cleared when it ends.
 */
#include "FormsTestSupport.h"
#include "LinkEditorSupport.h"
#include "ScreenshotSupport.h"
#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.PathProviders.h"
#include "uCollectionEvents.h"
#include "uCollectionManager.h"
#include "uDBClasses.h"
#include "uDBCollectionManager.h"
#include "uDBConnection.h"
#include "uDBContext.h"
#include "uDBEntities.h"
#include "uDBManager.h"
#include "uDBScheme.h"
#include "uDatabaseDirectories.h"
#include "uFileAssociations.h"
#include "uFormLinkItemSelector.h"
#include "uFormatEx.h"
#include "uLinkListEditorDatabases.h"
#include "uLinkListEditorUpdateDirectories.h"
#include "uProgramInfo.h"
#include "uSettingsRepository.h"
#include "uSpecialFolders.h"
#include "uTextFormats.h"
#include "uWindowInterfaces.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Zarvik::TWebLink;

namespace {

using TFakeHost = TFakeLinkEditorHost;

// The location picker: answers with the next path.
class TFakeLocationForm : public TDBForm, public ISelectLocationForm {
public:
    QString GetFormID() const override { return QStringLiteral("FakeLocation"); }
    // An empty path plays the cancelled dialog: the result is false and location is left as it
    // was. Otherwise the caller receives ownership of a new item for that path.
    bool Execute(const QString&, const QString&, bool,
                 std::unique_ptr<Zarvik::TPathItem>& location) override {
        if (NextPath().isEmpty())
            return false;
        location = std::make_unique<Zarvik::TPathItem>(NextPath(), 0, 0);
        return true;
    }
    // Deletion waits for the event loop, so the form is not destroyed while one of its own methods
    // may still be on the stack.
    void InterfaceDestroyed() override { deleteLater(); }
    // The editor gets its form from the registry, so a test has no pointer to it and sets the
    // answer through this shared static instead. Execute does not use the path up: it stays until
    // a test changes or clears it.
    static QString& NextPath() {
        static QString path;
        return path;
    }
};

// Records only the reset and the recheck, in one list, so that their order can be compared. The
// other methods do nothing or return fixed values, and the current file named here is the one the
// rescan test expects to be reset.
class TFakeManager : public ICollectionManager {
public:
    QString CurrentCollectionFile() override { return QStringLiteral("/data/Current.lumoria"); }
    int ActiveRecordCount() override { return 0; }
    void EditCollectionSyncDirectories(const QString&) override {}
    void CheckForBackUp() override {}
    void FreeIdleConnections(const QString&) override {}
    std::shared_ptr<IUserDirectoriesWatcher> CreateFolderWatcher() override { return nullptr; }
    void RecheckUserDirectories() override { Calls << QStringLiteral("Recheck"); }
    void ResetCollectionSync(const QString& file) override { Calls << QStringLiteral("Reset ") + file; }
    void CollectionSwitched() override {}
    void SubscribeChanges(std::function<void(const TCollectionChange&)>) override {}
    void QueueExifWriteBack(const TCollectionChange&) override {}
    QStringList Calls;
};

// Keeps the file names it is given and opens no window, which shows that a request was passed on.
class TFakeSyncEditor : public ICollectionSyncEditor {
public:
    void EditCollectionSyncDirectories(const QString& file) override { Files << file; }
    QStringList Files;
};

// Counts only the events whose changed fields include cfCollectionFolders, so unrelated collection
// events do not raise the number.
class TFolderEvents : public QObject {
public:
    void Changed(QObject*, int, const TChangedFields& params, const TEventValues&) {
        if (params.Contains(cfCollectionFolders))
            ++Count;
    }
    int Count = 0;
};

// Sends a press and then a release straight to the row's link. sendEvent returns after the event
// has been handled, so the caller can check the dialog's state at once.
void ClickRow(TFormLinkItemSelector* dialog, int row) {
    TWebLink* link = dialog->RowLink(row);
    const QPoint global = link->mapToGlobal(QPoint(4, 4));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // On release the set of held buttons is empty, as Qt reports it: the button that caused
        // the event is no longer among those pressed.
        QMouseEvent event(type, QPointF(4, 4), QPointF(global), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(link, &event);
    }
}

// Finds a dialog that the code under test opened itself and to which the test has no pointer. Only
// a visible one counts, since a closed dialog may still be among the top-level widgets; the result
// is null if there is none.
TFormLinkItemSelector* OpenSelector() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<TFormLinkItemSelector*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// A new fixture object is made for each test, so the folder, the queued dialogs, the form registry
// and the host start fresh. Only the dialog service is process-wide and needs TearDown.
class CollectionEditors : public testing::Test {
protected:
    // Runs once per suite and not per test; the derived SyncFoldersEditor is a suite of its own,
    // so it runs again there.
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }
    void SetUp() override {
        // A fatal failure here keeps the test body from running without a folder.
        ASSERT_TRUE(FDir.isValid());
        FDialogs = std::make_shared<TQueuedDialogs>();
        // The setter returns the service it replaces, which TearDown puts back.
        FPreviousDialogs = SetFileDialogService(FDialogs);
        RegisterLinkItemSelectForm(FRegistry);
    }
    void TearDown() override { SetFileDialogService(FPreviousDialogs); }

    // The file is always created in the normal way, and a different version is written into it
    // afterwards. EXPECT is used because ASSERT needs a function that returns void.
    QString Collection(const QString& name, int version = CollectionVersion) {
        const QString file = FDir.filePath(name);
        EXPECT_TRUE(TDBScheme::CreateCollection(file));
        if (version != CollectionVersion)
            TDBScheme::SetCollectionVersion(file, version);
        return file;
    }
    // The title is the file name up to its first dot, so "Asked.lumoria" becomes "Asked", the name
    // the removal question is expected to quote.
    static std::unique_ptr<TDatabaseInfo> Info(const QString& file) {
        return std::make_unique<TDatabaseInfo>(QFileInfo(file).baseName(), file, QString(), QString(), 0);
    }

    // Under the home folder, so that the trash is on the same file system.
    QTemporaryDir FDir{QDir::homePath() + QStringLiteral("/collections-XXXXXX")};
    // Files holds the answers still to be given and Requests what the editor asked for.
    std::shared_ptr<TQueuedDialogs> FDialogs;
    std::shared_ptr<IFileDialogService> FPreviousDialogs;
    TFormInterfaces FRegistry;
    TFakeHost FHost;
};

// A bare "Holiday" becomes "Holiday.lumoria", while "Archive.LUMORIA" already has the extension in
// another case and keeps it as typed. The title leaves the extension out in both cases.
TEST_F(CollectionEditors, CreateAppendsTheExtensionOnlyToABareName) {
    const struct {
        const char* Typed;
        const char* File;
        const char* Title;
    } cases[] = {{"Holiday", "Holiday.lumoria", "Holiday"},
                 {"Archive.LUMORIA", "Archive.LUMORIA", "Archive"}};
    for (const auto& c : cases) {
        TLinkListEditorDatabases editor(nullptr, FRegistry);
        FDialogs->Files = {FDir.filePath(QString::fromUtf8(c.Typed))};
        const std::unique_ptr<TDataObject> made =
            editor.CreateNewItem(&FHost, nullptr, QStringLiteral("Create"), {});
        const auto* info = dynamic_cast<TDatabaseInfo*>(made.get());
        ASSERT_NE(info, nullptr) << c.Typed;
        const QString file = FDir.filePath(QString::fromUtf8(c.File));
        EXPECT_EQ(info->Path, file);
        EXPECT_EQ(info->Title, QString::fromUtf8(c.Title));
        EXPECT_EQ(info->Icon, GetProgramFilePath() + QStringLiteral(",0"));
        EXPECT_TRUE(info->Description.isEmpty());
        // Reading the version back from the expected path proves that a collection was really made
        // there, not just that the item names it.
        EXPECT_EQ(TDBScheme::GetCollectionVersion(file), CollectionVersion);
        // Catches a doubled extension, which for the second case would be
        // "Archive.LUMORIA.lumoria".
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lumoria")));
    }
    // The dialog service is shared by both rounds, so the front request is the one made for
    // "Holiday".
    EXPECT_EQ(FDialogs->Requests.front().Kind, TFileDialogKind::fdkSave);
    EXPECT_EQ(FDialogs->Requests.front().NameFilters,
              QStringList{QStringLiteral("Lumoria Files (*.lumoria)")});
}

// The name and description are stored inside the file before its version is lowered. After the
// upgrade the item must show "Family" from those settings and not "Old" from the file name.
TEST_F(CollectionEditors, AVersionTwoFileIsUpgradedAfterYesAndAddedUnderItsName) {
    const QString file = Collection(QStringLiteral("Old.lumoria"));
    {
        const auto context = std::make_shared<TDBContext>(file);
        std::unique_ptr<TSettings> settings = context->SettingsRepository()->Get();
        settings->Name = QStringLiteral("Family");
        settings->Description = QStringLiteral("Since 1990");
        context->SettingsRepository()->Update(*settings);
    }
    // The context above has gone out of scope by now; its connections to the file are dropped
    // before the version is changed underneath them.
    RemoveConnectionsForFile(file, true);
    TDBScheme::SetCollectionVersion(file, 2);
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_YES);
    TMessageBoxServiceScope scope(boxes);
    TLinkListEditorDatabases editor(nullptr, FRegistry);
    FDialogs->Files = {file};
    const std::unique_ptr<TDataObject> added =
        editor.CreateNewItem(&FHost, nullptr, QStringLiteral("Open"), {});
    const auto* info = dynamic_cast<TDatabaseInfo*>(added.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(TDBScheme::GetCollectionVersion(file), CollectionVersion);
    EXPECT_EQ(info->Title, QStringLiteral("Family"));
    EXPECT_EQ(info->Description, QStringLiteral("Since 1990"));
    // The one box is the upgrade question, answered with Yes; nothing else may be asked on the
    // way.
    EXPECT_EQ(boxes->Requests().size(), 1u);
}

// Version 4 is above what the program can open. The box is answered with Yes and still nothing is
// added, so the answer cannot force such a file in.
TEST_F(CollectionEditors, AVersionFourFileWarnsAndAddsNothing) {
    const QString file = Collection(QStringLiteral("Newer.lumoria"), 4);
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_YES);
    TMessageBoxServiceScope scope(boxes);
    TLinkListEditorDatabases editor(nullptr, FRegistry);
    FDialogs->Files = {file};
    EXPECT_EQ(editor.CreateNewItem(&FHost, nullptr, QStringLiteral("Open"), {}), nullptr);
    // A fatal check, because the next line indexes the list and would read past its end if no box
    // had been shown.
    ASSERT_EQ(boxes->Requests().size(), 1u);
    const TMessageBoxRequest request = boxes->Requests()[0];
    EXPECT_TRUE(
        request.Content.startsWith(QStringLiteral("This collection should be opened in newer program")));
    EXPECT_EQ(request.Title, QStringLiteral("Warning"));
    EXPECT_EQ(request.Icon, TD_ICON_WARNING);
    EXPECT_EQ(request.Buttons, TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL);
    // A file that is no collection at all adds nothing, and the user is told which and why.
    QFile plain(FDir.filePath(QStringLiteral("plain.lumoria")));
    // Opening for writing and closing again leaves an empty file with the right extension but no
    // collection in it.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    FDialogs->Files = {plain.fileName()};
    EXPECT_EQ(editor.CreateNewItem(&FHost, nullptr, QStringLiteral("Open"), {}), nullptr);
    // The same recorder is still in place, so the box for the plain file is the second one, at
    // index 1.
    ASSERT_EQ(boxes->Requests().size(), 2u);
    EXPECT_EQ(boxes->Requests()[1].Content,
              QStringLiteral("The file \"%1\" is not a collection: it holds no collection").arg(plain.fileName()));
    EXPECT_EQ(boxes->Requests()[1].Buttons, TD_BUTTON_OK);
}

// Makes a collection the active one through the database manager and then tries to remove it. The
// refusal must leave the deletion list empty, or a later save would still offer the file for
// deletion.
TEST_F(CollectionEditors, TheActiveCollectionCannotBeRemoved) {
    const QString active = Collection(QStringLiteral("Active.lumoria"));
    std::shared_ptr<IDBContext> context;
    DBManagerInstance().SetDataBase(active, context);
    ASSERT_NE(DBManagerInstance().DBContext(), nullptr);
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    TLinkListEditorDatabases editor(nullptr, FRegistry);
    editor.SetForm(&FHost);
    // The host owns the item; OnDelete receives a raw pointer to it.
    FHost.Copy = Info(active);
    EXPECT_FALSE(editor.OnDelete(&FHost, FHost.Copy.get(), &FHost.Panel));
    ASSERT_EQ(boxes->Requests().size(), 1u);
    EXPECT_EQ(
        boxes->Requests()[0].Content,
        QStringLiteral("Active collection can't be deleted! Please change active collection and try again."));
    EXPECT_TRUE(editor.DeletionList().isEmpty());
    // Paths compare exactly: another file whose name differs in case only is not the active one.
    auto yes = std::make_shared<TRecordingMessageBoxService>(ID_YES);
    // This inner scope takes over from the one above and ends before it, so the services are put
    // back in reverse order.
    TMessageBoxServiceScope yesScope(yes);
    // No file of this name is created: removal only marks the path, and the comparison with the
    // active path works on the names alone.
    FHost.Copy = Info(FDir.filePath(QStringLiteral("ACTIVE.lumoria")));
    EXPECT_TRUE(editor.OnDelete(&FHost, FHost.Copy.get(), &FHost.Panel));
}

// Uses one editor for both answers, and No has to come first: after a Yes the deletion list would
// already hold the file, and the check that No leaves it empty could not succeed.
TEST_F(CollectionEditors, RemoveAsksFirstAndNoKeepsTheCollection) {
    const QString file = Collection(QStringLiteral("Asked.lumoria"));
    TLinkListEditorDatabases editor(nullptr, FRegistry);
    editor.SetForm(&FHost);
    FHost.Copy = Info(file);
    for (const int answer : {ID_NO, ID_YES}) {
        auto boxes = std::make_shared<TRecordingMessageBoxService>(answer);
        TMessageBoxServiceScope scope(boxes);
        EXPECT_EQ(editor.OnDelete(&FHost, FHost.Copy.get(), &FHost.Panel), answer == ID_YES);
        ASSERT_EQ(boxes->Requests().size(), 1u);
        EXPECT_TRUE(boxes->Requests()[0].Content.contains(QStringLiteral("\"Asked\"")))
            << boxes->Requests()[0].Content.toStdString();
        EXPECT_EQ(boxes->Requests()[0].Buttons, TD_BUTTON_YES | TD_BUTTON_NO);
        EXPECT_EQ(editor.DeletionList(), answer == ID_YES ? QStringList{file} : QStringList{});
    }
}

// Removal only puts the path on the deletion list; the file itself is dealt with when the list is
// saved. A path that is back among the host's rows by then must be left alone without a question.
TEST_F(CollectionEditors, AFileRemovedAndOpenedAgainBeforeSavingSurvives) {
    const QString file = Collection(QStringLiteral("Kept.lumoria"));
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_YES);
    TMessageBoxServiceScope scope(boxes);
    TLinkListEditorDatabases editor(nullptr, FRegistry);
    editor.SetForm(&FHost);
    FHost.Copy = Info(file);
    ASSERT_TRUE(editor.OnDelete(&FHost, FHost.Copy.get(), &FHost.Panel));
    EXPECT_EQ(editor.DeletionList(), QStringList{file});
    // Taken before the file is opened again, so the later comparison shows that neither opening
    // nor saving added a box.
    const size_t removeAsked = boxes->Requests().size();
    FDialogs->Files = {file};
    std::unique_ptr<TDataObject> again = editor.CreateNewItem(&FHost, nullptr, QStringLiteral("Open"), {});
    ASSERT_NE(again, nullptr);
    // Puts the new item among the rows, where OnApply, which is given only the host, can see that
    // the file is in use again.
    FHost.List.push_back(std::move(again));
    // The recorder would answer Yes, so a question asked here would also cost the file.
    EXPECT_TRUE(editor.OnApply(&FHost));
    EXPECT_EQ(boxes->Requests().size(), removeAsked) << "saving asked about the file";
    EXPECT_TRUE(QFileInfo::exists(file));
}

// Deletes in three steps: both removals are confirmed, a first save is cancelled and a second one
// is accepted. Cancel must make OnApply fail but keep both paths listed, because the second save
// depends on them.
TEST_F(CollectionEditors, SavingAfterTwoRemovalsAsksOnceCancelKeepsAndYesTrashes) {
    const QString first = Collection(QStringLiteral("First.lumoria"));
    const QString second = Collection(QStringLiteral("Second.lumoria"));
    TLinkListEditorDatabases editor(nullptr, FRegistry);
    editor.SetForm(&FHost);
    {
        // This recorder lives only for the removals, so the one for the save starts counting from
        // zero.
        auto yes = std::make_shared<TRecordingMessageBoxService>(ID_YES);
        TMessageBoxServiceScope scope(yes);
        for (const QString& file : {first, second}) {
            FHost.Copy = Info(file);
            ASSERT_TRUE(editor.OnDelete(&FHost, FHost.Copy.get(), &FHost.Panel));
        }
    }
    {
        auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_CANCEL);
        TMessageBoxServiceScope scope(boxes);
        EXPECT_FALSE(editor.OnApply(&FHost));
        ASSERT_EQ(boxes->Requests().size(), 1u);
        // A single question names both files, one per line, in the order in which they were
        // removed.
        EXPECT_EQ(boxes->Requests()[0].Content,
                  QStringLiteral("Do you want to delete files below for deleted collections?\n") + first +
                      u'\n' + second);
        EXPECT_EQ(boxes->Requests()[0].Buttons, TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL);
        EXPECT_TRUE(QFileInfo::exists(first) && QFileInfo::exists(second));
    }
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_YES);
    TMessageBoxServiceScope scope(boxes);
    EXPECT_TRUE(editor.OnApply(&FHost));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
}

// The first round holds a connection to the file, so compaction cannot lock it; the second leaves
// the file free. Both rounds start with the same question and must end with a label that shows the
// current size.
TEST_F(CollectionEditors, CompactReportsTheLockWarningOrSuccessAndTheNewSize) {
    const QString file = Collection(QStringLiteral("Packed.lumoria"));
    for (const bool held : {true, false}) {
        auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_YES);
        TMessageBoxServiceScope scope(boxes);
        TLinkListEditorDatabases editor(nullptr, FRegistry, 300);
        editor.SetForm(&FHost);
        FHost.Copy = Info(file);
        // Builds the panel's controls, among them the compact link that is looked up below.
        editor.CreateEditorForItem(&FHost, FHost.Copy.get(), &FHost);
        {
            // The lease exists only in the held round and ends with this block, after
            // CompactCollection has returned and before the results are checked.
            std::optional<TPooledConnectionLease> lease;
            if (held)
                lease.emplace(file, false, cmShareDenyNone);
            editor.CompactCollection();
        }
        const auto requests = boxes->Requests();
        // One box asks for confirmation and the other reports the outcome; held in the message
        // tells which round failed.
        ASSERT_EQ(requests.size(), 2u) << held;
        EXPECT_EQ(requests[0].Content,
                  QStringLiteral("Do you really want to compact collection file and check it for errors?"));
        if (held) {
            EXPECT_EQ(requests[1].Content,
                      QStringLiteral("Failed to lock collection file, try again in a few seconds!"));
            EXPECT_EQ(requests[1].Icon, TD_ICON_WARNING);
        } else {
            EXPECT_EQ(requests[1].Content, QStringLiteral("Operation completed successfully!"));
            EXPECT_EQ(requests[1].Icon, TD_ICON_INFORMATION);
        }
        auto* link = FHost.Panel.findChild<TWebLink*>(TLinkListEditorDatabases::CompactLinkName);
        ASSERT_NE(link, nullptr);
        // The size is read from the disk at this moment, so a label still showing an older size
        // would differ if the file had changed its length.
        EXPECT_EQ(link->Text(),
                  FormatEx(QStringLiteral("Compact ({0}) and repair"), {SizeInText(QFileInfo(file).size())}));
        // The editor ends with this round while the host lives on, so the two are separated first.
        editor.SetForm(nullptr);
    }
    EXPECT_EQ(TDBScheme::GetCollectionVersion(file), CollectionVersion);
}

// Tries three answers on one item: an icon file is used where it lies, a picture is converted into
// a copy, and any other file leaves the icon as it was.
TEST_F(CollectionEditors, ChangingTheIconTakesAnIconFileOrAPictureCopiedToTemp) {
    const QString picture = FDir.filePath(QStringLiteral("face.png"));
    // The longer side is 64, so bringing it down to the 32 checked below halves the picture.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    TLinkListEditorDatabases editor(nullptr, FRegistry);
    editor.SetForm(&FHost);
    FHost.Copy = Info(FDir.filePath(QStringLiteral("Any.lumoria")));
    editor.CreateEditorForItem(&FHost, FHost.Copy.get(), &FHost);
    // Points into FHost.Copy and is valid as long as the host keeps that item.
    auto* info = static_cast<TDatabaseInfo*>(FHost.Copy.get());

    // The test creates no such file: the path is taken as it is, with ",0" added as the icon
    // index.
    FDialogs->Files = {QStringLiteral("/opt/icons/camera.ico")};
    editor.ChangeIcon();
    EXPECT_EQ(info->Icon, QStringLiteral("/opt/icons/camera.ico,0"));

    FDialogs->Files = {picture};
    editor.ChangeIcon();
    EXPECT_TRUE(info->Icon.startsWith(GetAppDataDirectory() + QStringLiteral("/Temp/~")))
        << info->Icon.toStdString();
    EXPECT_TRUE(info->Icon.endsWith(QStringLiteral(".bmp")));
    const QImage stored(info->Icon);
    // Only the longer side is compared, so the check does not depend on how the shorter one is
    // rounded or filled.
    EXPECT_EQ(std::max(stored.width(), stored.height()), 32);

    // A file that is neither changes nothing.
    const QString before = info->Icon;
    FDialogs->Files = {FDir.filePath(QStringLiteral("notes.txt"))};
    editor.ChangeIcon();
    EXPECT_EQ(info->Icon, before);
    EXPECT_TRUE(
        FDialogs->Requests.back().NameFilters.join(u'|').contains(QStringLiteral("Icons and executables")));
}

TEST_F(CollectionEditors, ScreenshotWithARowOpen) {
    TDataObjectList list;
    list.push_back(Info(Collection(QStringLiteral("Photos.lumoria"))));
    list.push_back(Info(Collection(QStringLiteral("Archive.lumoria"))));
    auto form = LinkItemSelectForm(FRegistry);
    auto* dialog = dynamic_cast<TFormLinkItemSelector*>(form.get());
    ASSERT_NE(dialog, nullptr);
    // Set up before Execute is called, because Execute blocks until the dialog closes and the
    // steps have to run while it is open.
    Inside([dialog] {
        ClickRow(dialog, 0);
        EXPECT_TRUE(dialog->IsEditing());
        // Brings the opening row to its final place, so that the picture does not catch it
        // halfway.
        dialog->FinishAnimations();
        QWidget* panel = dialog->GetEditorPanel();
        EXPECT_NE(panel->findChild<TWebLink*>(TLinkListEditorDatabases::SyncLinkName), nullptr);
        EXPECT_NE(panel->findChild<TWebLink*>(TLinkListEditorDatabases::PreviewLinkName), nullptr);
        SaveScreenshot(*dialog, QStringLiteral("collections_editor_row_open"));
        // Ends the modal dialog; without it Execute below would not return. Cancel is also why
        // Execute is expected to be false.
        dialog->SetModalResult(TDBForm::mrCancel);
    });
    EXPECT_FALSE(form->Execute(450, QStringLiteral("List of collections"),
                               std::make_shared<TLinkListEditorDatabases>(nullptr, FRegistry), list));
}

// Adds nothing to the fixture; it gives the sync-folder tests a suite name of their own.
class SyncFoldersEditor : public CollectionEditors {};

TEST_F(SyncFoldersEditor, ASubFolderIsRefusedWhileAParentAndASiblingAreAccepted) {
    // The editor asks the registry for a location form and so gets the fake instead of a window.
    FRegistry.RegisterFormInterface<ISelectLocationForm, TFakeLocationForm>();
    FHost.List.push_back(
        std::make_unique<TDatabaseDirectory>(QStringLiteral("/x/Photos"), 0, QStringLiteral("Photos")));
    // With "/x/Photos" in the list, the folder itself and "/x/Photos/Sub" are already covered.
    // "/x" is wider and is accepted, and "/x/PhotosOld" shows that a common beginning of the text
    // is not enough: the match has to end at a folder boundary.
    const struct {
        const char* Chosen;
        bool Accepted;
    } cases[] = {{"/x/Photos/Sub", false}, {"/x/Photos", false}, {"/x", true}, {"/x/PhotosOld", true}};
    for (const auto& c : cases) {
        auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
        TMessageBoxServiceScope scope(boxes);
        TLinkListEditorUpdateDirectories editor(FRegistry);
        TFakeLocationForm::NextPath() = QString::fromUtf8(c.Chosen);
        const std::unique_ptr<TDataObject> added =
            editor.CreateNewItem(&FHost, nullptr, QStringLiteral("Add"), {});
        EXPECT_EQ(added != nullptr, c.Accepted) << c.Chosen;
        if (c.Accepted) {
            EXPECT_EQ(static_cast<TDatabaseDirectory*>(added.get())->Path, QString::fromUtf8(c.Chosen));
            EXPECT_TRUE(boxes->Requests().empty());
        } else {
            ASSERT_EQ(boxes->Requests().size(), 1u);
            EXPECT_EQ(
                boxes->Requests()[0].Content,
                QStringLiteral("Location %1 is already in collection!").arg(QString::fromUtf8(c.Chosen)));
            EXPECT_EQ(boxes->Requests()[0].Title, QStringLiteral("Info"));
            EXPECT_EQ(boxes->Requests()[0].Icon, TD_ICON_WARNING);
        }
    }
    // The path is static and would otherwise remain the answer for later tests.
    TFakeLocationForm::NextPath().clear();
}

// Stores two folders, removes both in the real dialog and saves. An empty list must be written
// like any other and not be taken for "nothing to save".
TEST_F(SyncFoldersEditor, RemovingAllAndSavingStoresAnEmptyListAndAnnouncesIt) {
    const QString file = FDir.filePath(QStringLiteral("Synced.lumoria"));
    TDatabaseDirectoryList folders;
    folders.push_back(
        std::make_unique<TDatabaseDirectory>(QStringLiteral("/x/Photos"), 0, QStringLiteral("Photos")));
    folders.push_back(
        std::make_unique<TDatabaseDirectory>(QStringLiteral("/x/Videos"), 1, QStringLiteral("Videos")));
    SaveDatabaseSyncDirectories(folders, file);
    TFolderEvents events;
    CollectionEvents().Subscribe(&events, TDBEventHandler(&events, &TFolderEvents::Changed));
    // The dialog is created inside EditCollectionSyncDirectories, so these steps are prepared
    // first and find it when they run. A failing ASSERT leaves only this lambda, not the test.
    Inside([] {
        TFormLinkItemSelector* dialog = OpenSelector();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Directories synchronization with collection"));
        EXPECT_EQ(dialog->RowCount(), 2);
        EXPECT_FALSE(dialog->GetTopPanel()->isHidden());
        EXPECT_NE(dialog->GetTopPanel()->findChild<QLabel*>(QStringLiteral("LbHeader")), nullptr);
        SaveScreenshot(*dialog, QStringLiteral("sync_folders_editor"));
        // Always takes row 0, because the remaining rows move up after each removal; two rounds
        // empty the list.
        while (dialog->RowCount() > 0) {
            ClickRow(dialog, 0);
            ASSERT_TRUE(dialog->IsEditing());
            // Raises the link's signal directly instead of sending mouse events to it.
            emit NamedControl<TWebLink>(dialog, TFormLinkItemSelector::RemoveName)->OnClick(nullptr);
        }
        NamedControl<QPushButton>(dialog, TFormLinkItemSelector::SaveName)->click();
    });
    // Read just before the call, so events from the preparation do not count. The check asks for
    // more than before and leaves the exact number open.
    const int before = events.Count;
    EXPECT_TRUE(EditCollectionSyncDirectories(file, FRegistry));
    TDatabaseDirectoryList stored;
    // Reads into a new list from the file, so the check does not rest on anything the editor still
    // holds.
    ReadDatabaseSyncDirectories(stored, file);
    EXPECT_TRUE(stored.empty());
    EXPECT_GT(events.Count, before);
}

TEST_F(SyncFoldersEditor, RescanResetsAndRechecksWithoutARowAndLeavesTheList) {
    auto manager = std::make_shared<TFakeManager>();
    SetCollectionManager(manager);
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    FHost.List.push_back(
        std::make_unique<TDatabaseDirectory>(QStringLiteral("/x/Photos"), 0, QStringLiteral("Photos")));
    TLinkListEditorUpdateDirectories editor(FRegistry);
    // "Refresh" is a command and makes no item, so null is the expected result here and not a
    // failure.
    EXPECT_EQ(editor.CreateNewItem(&FHost, nullptr, QStringLiteral("Refresh"), {}), nullptr);
    // The cache has to be reset before the recheck starts, and the file comes from the manager's
    // current collection.
    EXPECT_EQ(manager->Calls,
              (QStringList{QStringLiteral("Reset /data/Current.lumoria"), QStringLiteral("Recheck")}));
    ASSERT_EQ(boxes->Requests().size(), 1u);
    EXPECT_EQ(boxes->Requests()[0].Content,
              QStringLiteral("The cache was cleared and scanning process has been started!"));
    EXPECT_EQ(boxes->Requests()[0].Icon, TD_ICON_INFORMATION);
    EXPECT_EQ(FHost.List.size(), 1u);
    // Takes the fake out again, since the manager is shared by the whole process.
    SetCollectionManager(nullptr);
}

// The collection manager does not open the window itself; it passes the path to whichever sync
// editor is installed.
TEST_F(SyncFoldersEditor, TheCollectionManagerOpensTheInstalledEditor) {
    auto fake = std::make_shared<TFakeSyncEditor>();
    const auto previous = SetCollectionSyncEditor(fake);
    CreateDBCollectionManager()->EditCollectionSyncDirectories(QStringLiteral("/data/Empty.lumoria"));
    EXPECT_EQ(fake->Files, QStringList{QStringLiteral("/data/Empty.lumoria")});
    // Removes the installed editor; the local pointer keeps the fake alive so that its list can
    // still be read.
    SetCollectionSyncEditor(nullptr);
    // Without one it only logs.
    CreateDBCollectionManager()->EditCollectionSyncDirectories(QStringLiteral("/data/Empty.lumoria"));
    // Still one entry: the second call did not reach the fake.
    EXPECT_EQ(fake->Files.size(), 1);
    SetCollectionSyncEditor(previous);
}

} // namespace
