/*
 * Drives the password window through its real controls and checks what it answers and what it
 * leaves behind. Each test encrypts a small file, queues steps with Inside and then makes a
 * blocking request, during which the steps type, click and close the window. Accepted passwords
 * may end up in the session's password list, and a recording collection manager notes which
 * folders are to be scanned. The requests cover a single file, a file with a stored check value, a
 * group of files and a blob. Session passwords, collection manager and password handler are shared
 * by the whole process, so they are cleared or put back after use.
 */
#include "FormsTestSupport.h"
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uCRC32.h"
#include "uCollectionManager.h"
#include "uCryptFiles.h"
#include "uImageLoading.h"
#include "uPassWordForm.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uStringUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace PasswordFormNames;

// The umlauts lie outside ASCII but exist in Windows-1252, so the password has both a UTF-16 and
// an ANSI check value, with different bytes behind them.
const QString Right = QStringLiteral("pässwörd");
const QString Wrong = QStringLiteral("guess");

template <class T> T* Control(QWidget* window, const QString& name) {
    return NamedControl<T>(window, name);
}

// Calculates the check value over the Windows-1252 bytes, as opposed to StringCRC. The function
// hands its result back through the second argument, which starts at 0.
quint32 AnsiCRC(const QString& text) {
    quint32 crc = 0;
    CalcAnsiStringCRC32(ToWindows1252(text), crc);
    return crc;
}

// Records the folders the dialog asks to scan.
class TScanRecorder : public ICollectionManager {
public:
    QString CurrentCollectionFile() override { return {}; }
    int ActiveRecordCount() override { return 0; }
    void EditCollectionSyncDirectories(const QString&) override {}
    void CheckForBackUp() override {}
    void FreeIdleConnections(const QString&) override {}
    std::shared_ptr<IUserDirectoriesWatcher> CreateFolderWatcher() override { return nullptr; }
    void RecheckUserDirectories() override {}
    // The only call that is recorded; the others do nothing or answer with empty values.
    void ScanCollectionFolder(const QString& folder) override { Scanned << folder; }
    void CollectionSwitched() override {}
    void SubscribeChanges(std::function<void(const TCollectionChange&)>) override {}
    void QueueExifWriteBack(const TCollectionChange&) override {}
    QStringList Scanned;
};

class PassWordForm : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        FFile = FFolder.filePath(QStringLiteral("secret.dat"));
        QFile file(FFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the hidden content");
        // Closing flushes the buffered bytes to disk. Encryption opens the file by its name and
        // would otherwise miss them.
        file.close();
        ASSERT_EQ(CryptGraphicFileV3(FFile, Right, 0), CryptResultOk);
        // A password left over from an earlier test could open the file and distort what the tests
        // find in the session.
        SessionPasswords().ClearSession();
        FRegistry.RegisterFormInterface<IRequestPasswordForm, TPassWordForm>();
        FManager = std::make_shared<TScanRecorder>();
        SetCollectionManager(FManager);
    }
    void TearDown() override {
        // The manager is registered globally, so it is taken out before the fixture releases its
        // own reference.
        SetCollectionManager(nullptr);
        SessionPasswords().ClearSession();
    }

    // A new window, the steps run inside its modal run.
    std::pair<std::shared_ptr<IRequestPasswordForm>, TPassWordForm*> NewWindow() {
        // The raw pointer is the same object seen as its concrete class. It is valid only while
        // the shared pointer lives, so callers must keep both.
        auto form = RequestPasswordForm(FRegistry);
        return {form, dynamic_cast<TPassWordForm*>(form.get())};
    }
    // Asks for the password that fits the test file and compares it, so it says nothing about
    // other passwords in the session.
    bool Known(const QString& password) { return SessionPasswords().FindForFile(FFile) == password; }

    TScopedSettingsFiles FSettings;
    QTemporaryDir FFolder;
    QString FFile;
    TFormInterfaces FRegistry;
    std::shared_ptr<TScanRecorder> FManager;
};

TEST_F(PassWordForm, AnAcceptedPasswordJoinsTheSessionOnlyWhenTicked) {
    // Without this setting the session box could start out ticked, and the round that leaves it
    // alone would not test the unticked case.
    AppSettings().WriteBool(QStringLiteral("Options"), QStringLiteral("AutoSaveSessionPasswords"), false);
    // The unticked round has to go first. Scanned is never emptied, so after the ticked round its
    // list would no longer be empty.
    for (const bool tick : {false, true}) {
        SessionPasswords().ClearSession();
        auto [form, window] = NewWindow();
        ASSERT_NE(window, nullptr);
        // Only queues the steps. They run once ForImage below has opened its modal loop, which is
        // why this must come before the request.
        Inside([window, tick] {
            auto* session = Control<QCheckBox>(window, SaveToSession);
            EXPECT_FALSE(session->isChecked());
            EXPECT_TRUE(session->isEnabled());
            EXPECT_FALSE(Control<QCheckBox>(window, DoNotAskAgain)->isVisible());
            if (!tick)
                SaveScreenshot(*window, QStringLiteral("password"));
            session->setChecked(tick);
            Control<QLineEdit>(window, Password)->setText(Right);
            Control<QPushButton>(window, Ok)->click();
        });
        EXPECT_EQ(form->ForImage(FFile), Right);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Password is required"));
        EXPECT_TRUE(
            Control<QLabel>(window, Title)->text().startsWith(QStringLiteral("Enter password to file \"")));
        // The password is returned in both rounds; only the tick decides whether it is also
        // remembered.
        EXPECT_EQ(Known(Right), tick) << tick;
        // Ticked, the file's folder is scanned so the files it opens get indexed.
        EXPECT_EQ(FManager->Scanned, tick ? QStringList{FFolder.path()} : QStringList{}) << tick;
    }
}

TEST_F(PassWordForm, AWrongPasswordIsRefusedAndTheWindowStaysOpen) {
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    auto [form, window] = NewWindow();
    Inside([window] {
        Control<QLineEdit>(window, Password)->setText(Wrong);
        Control<QPushButton>(window, Ok)->click();
        // The refusal must leave the window open for another try. Escape then ends the modal run,
        // without which ForImage would not return.
        EXPECT_TRUE(window->isVisible());
        QTest::keyClick(window, Qt::Key_Escape);
    });
    // A cancelled request answers with an empty string, not with the last text typed.
    EXPECT_EQ(form->ForImage(FFile), QString());
    ASSERT_EQ(boxes->Requests().size(), 1u);
    EXPECT_EQ(boxes->Requests()[0].Content, QStringLiteral("Password is invalid!"));
    EXPECT_EQ(boxes->Requests()[0].Title, QStringLiteral("Error"));
    EXPECT_EQ(boxes->Requests()[0].Icon, TD_ICON_ERROR);
    EXPECT_FALSE(Known(Wrong));
}

TEST_F(PassWordForm, ShiftEnterAddsAnyPasswordAndStaysOpenEnterChecksIt) {
    auto [form, window] = NewWindow();
    Inside([window] {
        auto* edit = Control<QLineEdit>(window, Password);
        edit->setText(Wrong);
        // Shift+Enter takes the text without checking it, so even a wrong password raises no
        // refusal and does not close the window.
        QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_TRUE(window->isVisible());
        edit->setText(Right);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(form->ForImage(FFile), Right);
    // The lookup has to answer with the password that fits the file, although Wrong was entered
    // before it.
    const QString found = SessionPasswords().FindForFile(FFile);
    EXPECT_EQ(found, Right);
    // Unchecked: a password this request would refuse (its check value is another) is added all the
    // same, and the window stays open.
    SessionPasswords().ClearSession();
    auto [again, second] = NewWindow();
    Inside([second] {
        auto* edit = Control<QLineEdit>(second, Password);
        edit->setText(Right);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_TRUE(second->isVisible());
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    // The check value belongs to Wrong, so a plain Enter would refuse Right here. The request is
    // cancelled and answers with nothing, yet the password added with Shift+Enter remains in the
    // session.
    EXPECT_EQ(again->ForFileWithHash(FFile, StringCRC(Wrong)), QString());
    EXPECT_TRUE(Known(Right));
}

TEST_F(PassWordForm, AGroupAcceptsThePasswordOfItsCheckValue) {
    // A group is checked against a stored value, and either form of the check is enough: the one
    // over UTF-16 text or the older one over ANSI bytes.
    const struct {
        const char* Name;
        quint32 CheckValue;
        QString Typed;
        bool Accepted;
    } cases[] = {{"UTF-16 check", StringCRC(Right), Right, true},
                 {"ANSI check of older files", AnsiCRC(Right), Right, true},
                 {"another password", StringCRC(Right), Wrong, false}};
    // If both values were equal, the first two cases would test the same thing.
    ASSERT_NE(StringCRC(Right), AnsiCRC(Right));
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto [form, window] = NewWindow();
        Inside([window, c] {
            // For a group the session box is ticked and locked, so the user cannot decline to
            // remember the password.
            EXPECT_TRUE(Control<QCheckBox>(window, SaveToSession)->isChecked());
            EXPECT_FALSE(Control<QCheckBox>(window, SaveToSession)->isEnabled());
            Control<QLineEdit>(window, Password)->setText(c.Typed);
            Control<QPushButton>(window, Ok)->click();
            // An accepted password has already closed the window. A refused one leaves it open,
            // and it must be closed here for the request to return.
            if (window->isVisible())
                QTest::keyClick(window, Qt::Key_Escape);
        });
        bool skip = false;
        // The second file does not exist, so the answer can depend only on the check value and not
        // on opening each file.
        const QString answer = form->ForManyFiles({FFile, FFile + QStringLiteral("2")}, c.CheckValue, skip);
        EXPECT_EQ(answer, c.Accepted ? c.Typed : QString());
        EXPECT_FALSE(skip);
    }
    // Counts over all three cases: the single box comes from the refused password.
    EXPECT_EQ(boxes->Requests().size(), 1u);
}

TEST_F(PassWordForm, AGroupShowsItsFilesAndCanSkipThem) {
    auto [form, window] = NewWindow();
    Inside([window, this] {
        auto* list = Control<QListWidget>(window, Files);
        auto* showFiles = Control<QPushButton>(window, ShowFiles);
        EXPECT_TRUE(showFiles->isVisible());
        EXPECT_FALSE(list->isVisible());
        // Taken while the list is still hidden, to compare with the height after opening and
        // closing it.
        const int closedHeight = window->height();
        // QRect::bottom() is the last row inside the button, so 1 is added to reach its edge and 3
        // for the margin. A button at 100 with height 25 has bottom() 124, its edge at 125 and a
        // window height of 128.
        EXPECT_EQ(closedHeight, Control<QPushButton>(window, Ok)->geometry().bottom() + 1 + 3);
        showFiles->click();
        EXPECT_TRUE(list->isVisible());
        EXPECT_EQ(list->count(), 2);
        EXPECT_GT(window->height(), closedHeight);
        SaveScreenshot(*window, QStringLiteral("password_group"));
        // "Copy text" puts the list on the clipboard.
        Control<QAction>(list, CopyText)->trigger();
        // One file name on each line, in the order of the request and without a line break at the
        // end.
        EXPECT_EQ(QApplication::clipboard()->text(), FFile + u'\n' + FFile + u'2');
        Control<QPushButton>(window, HideList)->click();
        EXPECT_EQ(window->height(), closedHeight);
        // Cancel opens the close menu; its second entry skips the files.
        auto* menu = Control<QMenu>(window, CloseAction);
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Close"));
        EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Skip these files"));
        // Triggering the entry also ends the modal run, so no Escape is needed afterwards.
        menu->actions()[1]->trigger();
    });
    bool skip = false;
    EXPECT_EQ(form->ForManyFiles({FFile, FFile + QStringLiteral("2")}, StringCRC(Right), skip), QString());
    // The skip flag is what tells this apart from a plain cancel, since both answer with an empty
    // password.
    EXPECT_TRUE(skip);
}

TEST_F(PassWordForm, BoxesFollowTheKindOfRequest) {
    // The state of the boxes is worked out from the request alone, without a window. The two file
    // cases differ only in the last field of the request, and a single flag of the result changes
    // with it.
    const struct {
        const char* Name;
        TPasswordRequest Request;
        TPasswordBoxes Boxes;
    } cases[] = {
        {"file",
         {TPasswordRequestKind::prkFile, FFile, std::nullopt, 0, false},
         {true, true, true, false, false}},
        {"file, ask again",
         {TPasswordRequestKind::prkFile, FFile, std::nullopt, 0, true},
         {true, true, true, true, false}},
        {"blob",
         {TPasswordRequestKind::prkBlob, {}, QByteArray(), 0, false},
         {true, true, true, false, false}},
        {"check value",
         {TPasswordRequestKind::prkCheckValue, FFile, std::nullopt, 1, false},
         {false, false, false, false, false}},
        {"group",
         {TPasswordRequestKind::prkManyFiles, {}, std::nullopt, 1, false},
         {false, true, true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPasswordBoxes boxes = PasswordBoxesFor(c.Request);
        // The flags are compared one at a time so that a failure names the box concerned.
        EXPECT_EQ(boxes.SessionEnabled, c.Boxes.SessionEnabled);
        EXPECT_EQ(boxes.SettingsEnabled, c.Boxes.SettingsEnabled);
        EXPECT_EQ(boxes.DoNotAskAgainEnabled, c.Boxes.DoNotAskAgainEnabled);
        EXPECT_EQ(boxes.DoNotAskAgainVisible, c.Boxes.DoNotAskAgainVisible);
        EXPECT_EQ(boxes.SessionTicked, c.Boxes.SessionTicked);
    }
    // A stored-check request in the window: both save boxes disabled.
    auto [form, window] = NewWindow();
    Inside([window] {
        EXPECT_FALSE(Control<QCheckBox>(window, SaveToSession)->isEnabled());
        EXPECT_FALSE(Control<QCheckBox>(window, SavePermanent)->isEnabled());
        Control<QLineEdit>(window, Password)->setText(Right);
        Control<QPushButton>(window, Ok)->click();
    });
    // The check value fits Right, so this time the click on OK is accepted and closes the window.
    EXPECT_EQ(form->ForFileWithHash(FFile, StringCRC(Right)), Right);
}

TEST_F(PassWordForm, DontAskAgainAndEscapeAnywhere) {
    auto [form, window] = NewWindow();
    Inside([window] {
        auto* box = Control<QCheckBox>(window, DoNotAskAgain);
        EXPECT_TRUE(box->isVisible());
        box->setChecked(true);
        // The key goes to a check box instead of the window or the edit, to show that Escape works
        // wherever the focus is.
        QTest::keyClick(Control<QCheckBox>(window, SavePermanent), Qt::Key_Escape);
    });
    bool askAgain = true;
    EXPECT_EQ(form->ForImageEx(FFile, askAgain), QString());
    // The tick counts even though the window was cancelled, so the flag has to be written back
    // when no password is given.
    EXPECT_FALSE(askAgain);
}

TEST_F(PassWordForm, AThumbnailRequestChecksTheBlob) {
    QFile file(FFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // These are the encrypted bytes as they stand on disk, the form in which a blob is checked.
    const QByteArray blob = file.readAll();
    EXPECT_TRUE(IsPasswordAcceptedFor({TPasswordRequestKind::prkBlob, {}, blob, 0, false}, Right));
    EXPECT_FALSE(IsPasswordAcceptedFor({TPasswordRequestKind::prkBlob, {}, blob, 0, false}, Wrong));
    // Data that is not encrypted is refused even with the right password, as there is nothing the
    // password could open.
    EXPECT_FALSE(
        IsPasswordAcceptedFor({TPasswordRequestKind::prkBlob, {}, QByteArray("plain"), 0, false}, Right));
    auto [form, window] = NewWindow();
    Inside([window] {
        Control<QLineEdit>(window, Password)->setText(Right);
        Control<QPushButton>(window, Ok)->click();
    });
    EXPECT_EQ(form->ForBlob(blob, FFile), Right);
}

TEST_F(PassWordForm, TheCentralLoadingAsksThisWindow) {
    TFormInterfaces registry;
    // Takes out the current handler and keeps it for the end. The handler is global, so later
    // tests would otherwise ask through a registry that no longer exists.
    const auto previous = SetImagePasswordRequest(nullptr);
    RegisterPasswordForm(registry);
    Inside([] {
        // The window is created inside the request and no pointer to it is at hand, so it is
        // searched for among the visible top-level windows.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<TPassWordForm*>(widget); window && window->isVisible()) {
                Control<QLineEdit>(window, Password)->setText(Right);
                Control<QPushButton>(window, Ok)->click();
            }
    });
    // Goes through the general loading function instead of the form, which shows that registering
    // the form also connected the handler.
    EXPECT_EQ(RequestImagePassword(FFile, nullptr), Right);
    SetImagePasswordRequest(previous);
}

} // namespace
