/*
 * Works the encryption window through its own controls and checks the results in the settings, the
 * session passwords and the files on disk. NewWindow builds the window from the fixture's form
 * registry and ties it to the fixture's context. Clicks are queued with Inside before
 * QueryPassword or EncryptObjects is called, because the query holds the test until the window
 * closes. The chosen cipher and the session passwords outlive a window, so the fixture resets them
 * around the tests.
 */
#include "../Database/RecordTestSupport.h"
#include "DECCipherBlowfish.h"
#include "FormsTestSupport.h"
#include "ScreenshotSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uCryptFiles.h"
#include "uCryptImageForm.h"
#include "uMediaItem.h"
#include "uProcessedFiles.h"
#include "uSessionPasswords.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace CryptImageFormNames;

// The same number is expected in the link's Tag, in the stored setting and from the method
// changer. It is signed because the setting and the Tag are read as signed integers, and it is
// cast to quint32 where a cipher's Identity() is compared.
constexpr qint32 BlowfishIdentity = 372349273;

template <class T> T* Control(QWidget* window, const QString& name) {
    return NamedControl<T>(window, name);
}

// Zero means that no choice is stored, since it is the default handed to the read.
qint32 StoredCipher() {
    return AppSettings().ReadInteger(CryptOptionsSection, DefaultCryptClassKey, 0);
}

// Cancels every password question.
class TCancellingPasswordForm : public TTestForm, public IRequestPasswordForm {
public:
    // Static because the registry creates the form and the test holds no pointer to it; SetUp sets
    // it back to zero.
    static inline int Asked = 0;
    // The empty string counts as a cancelled question. Only this question raises Asked, so one put
    // through the other methods would go uncounted.
    QString ForImage(const QString&) override {
        ++Asked;
        return {};
    }
    QString ForImageEx(const QString&, bool&) override { return {}; }
    QString ForBlob(const QByteArray&, const QString&) override { return {}; }
    QString ForFileWithHash(const QString&, quint32) override { return {}; }
    QString ForManyFiles(const QStringList&, quint32, bool&) override { return {}; }
    // The deletion waits for the event loop, so the form outlives the call that is still running
    // in it.
    void InterfaceDestroyed() override { deleteLater(); }
};

class CryptImageForm : public TRecordFileTest {
protected:
    // The base fixture comes first, and both registrations have to be in FRegistry before
    // NewWindow asks it for a form.
    void SetUp() override {
        TRecordFileTest::SetUp();
        SessionPasswords().ClearSession();
        RegisterCryptImageForm(FRegistry);
        FRegistry.RegisterFormInterface<IRequestPasswordForm, TCancellingPasswordForm>();
        TCancellingPasswordForm::Asked = 0;
    }
    void TearDown() override {
        // A test may have picked another cipher as the default; left in place, it would be used
        // for files encrypted by later tests in the same process.
        ChangeDefaultCipher(TCipher_Blowfish::Class());
        SessionPasswords().ClearSession();
        TRecordFileTest::TearDown();
    }
    // Both halves of the pair refer to one object: the shared pointer keeps it alive, the raw one
    // reaches its controls. The raw pointer is null if the form is of another class, and it must
    // not be used once the shared one is gone.
    std::pair<std::shared_ptr<IEncryptForm>, TCryptImageForm*> NewWindow() {
        auto form = EncryptForm(FRegistry);
        auto* window = dynamic_cast<TCryptImageForm*>(form.get());
        if (window)
            window->SetContext(FContext);
        return {form, window};
    }

    TFormInterfaces FRegistry;
    TEventRecorder FEvents;
};

TEST_F(CryptImageForm, WithoutAStoredCipherTheLinkShowsBlowfishAndStoresIt) {
    // With a value already stored, the check below that the window stores Blowfish would prove
    // nothing.
    ASSERT_EQ(StoredCipher(), 0);
    auto [form, window] = NewWindow();
    ASSERT_NE(window, nullptr);
    auto* link = Control<Zarvik::TWebLink>(window, CipherLinkName);
    EXPECT_EQ(link->Text(), QStringLiteral("Blowfish - 448"));
    EXPECT_EQ(link->property("Tag").toInt(), BlowfishIdentity);
    // No control has been touched yet, so creating the window was enough to write the setting.
    EXPECT_EQ(StoredCipher(), BlowfishIdentity);
    EXPECT_EQ(window->MethodChanger()->ChosenIdentity(), quint32(BlowfishIdentity));
    auto* menu = Control<QMenu>(window, CipherMenuName);
    EXPECT_EQ(menu->actions().size(), int(OfferedCryptCiphers().size()));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Encrypt objects"));
    EXPECT_EQ(Control<QLabel>(window, PasswordLabel)->text(),
              QStringLiteral("Enter password for selected objects:"));
    EXPECT_EQ(Control<QLabel>(window, ConfirmLabel)->text(), QStringLiteral("Confirm password:"));
    // The init capture makes a plain copy of the pointer; C++17 does not allow a structured
    // binding to be captured directly.
    Inside([window = window] {
        SaveScreenshot(*window, QStringLiteral("encrypt"));
        QTest::keyClick(window, Qt::Key_Escape);
    });
    EXPECT_EQ(form->QueryPassword(QString()).Password, QString());
}

TEST_F(CryptImageForm, AStoredCipherThatIsNotOfferedGivesTheFirstOfferedOne) {
    // 12345 has to be an identity that no offered cipher uses. The window then falls back to the
    // front of the list and overwrites the stored number with that cipher's identity.
    AppSettings().WriteInteger(CryptOptionsSection, DefaultCryptClassKey, 12345);
    auto [form, window] = NewWindow();
    const TDECCipherClass first = OfferedCryptCiphers().front();
    EXPECT_EQ(Control<Zarvik::TWebLink>(window, CipherLinkName)->Text(),
              CipherMenuCaption(first->Name(), CryptCipherFigure(first)));
    EXPECT_EQ(quint32(StoredCipher()), first->Identity());
}

TEST_F(CryptImageForm, TheEntriesMustMatchUnlessThePasswordIsShown) {
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    // With the password shown, the second entry is hidden and ignored, so "one" alone is accepted.
    // With it hidden, "one" against "two" is refused and the query ends with an empty password.
    const struct {
        const char* Name;
        bool Show;
        QString Confirm;
        QString Expected;
    } cases[] = {{"shown, one entry", true, QString(), QStringLiteral("one")},
                 {"hidden, equal", false, QStringLiteral("one"), QStringLiteral("one")},
                 {"hidden, different", false, QStringLiteral("two"), QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto [form, window] = NewWindow();
        Inside([window = window, c] {
            Control<QCheckBox>(window, ShowPassword)->setChecked(c.Show);
            EXPECT_EQ(Control<QLineEdit>(window, Confirm)->isVisible(), !c.Show);
            EXPECT_EQ(Control<QLineEdit>(window, Password)->echoMode(),
                      c.Show ? QLineEdit::Normal : QLineEdit::Password);
            Control<QLineEdit>(window, Password)->setText(QStringLiteral("one"));
            Control<QLineEdit>(window, Confirm)->setText(c.Confirm);
            Control<QPushButton>(window, Ok)->click();
            // A refused entry leaves the window open, and without this click QueryPassword would
            // not return. After an accepted entry the window is already hidden and Cancel is left
            // alone.
            if (window->isVisible())
                Control<QPushButton>(window, Cancel)->click();
        });
        EXPECT_EQ(form->QueryPassword(QStringLiteral("Encrypt")).Password, c.Expected);
    }
    // The service collects over all three cases, so exactly one box means that only the differing
    // entries raised it.
    ASSERT_EQ(boxes->Requests().size(), 1u);
    EXPECT_EQ(boxes->Requests()[0].Content, QStringLiteral("Passwords do not match!"));
    EXPECT_EQ(boxes->Requests()[0].Title, QStringLiteral("Error"));
    // An empty password does nothing; the session box put the accepted one in the session.
    const QString file = Write(QStringLiteral("x.dat"));
    ASSERT_EQ(CryptGraphicFileV3(file, QStringLiteral("one"), 0), CryptResultOk);
    EXPECT_EQ(SessionPasswords().FindForFile(file), QStringLiteral("one"));
}

TEST_F(CryptImageForm, AnotherCipherChosenIsRecordedInTheNextEncryptedFile) {
    auto [form, window] = NewWindow();
    auto* menu = Control<QMenu>(window, CipherMenuName);
    const TDECCipherClass last = OfferedCryptCiphers().back();
    // If the last cipher were Blowfish, choosing it would change nothing and the checks below
    // would pass without a working menu.
    ASSERT_NE(last->Identity(), quint32(BlowfishIdentity));
    menu->actions().back()->trigger();
    EXPECT_EQ(Control<Zarvik::TWebLink>(window, CipherLinkName)->Text(),
              CipherMenuCaption(last->Name(), CryptCipherFigure(last)));
    EXPECT_EQ(quint32(StoredCipher()), last->Identity());
    // A null class yields the current default, which shows that the menu changed it outside the
    // window too.
    EXPECT_EQ(CipherClassOrDefault(nullptr), last);
    const QString file = Write(QStringLiteral("next.dat"));
    ASSERT_EQ(CryptGraphicFileV3(file, QStringLiteral("pw"), 0), CryptResultOk);
    QFile encrypted(file);
    ASSERT_TRUE(encrypted.open(QIODevice::ReadOnly));
    // Skips the preamble, so that the header is read from its own first byte.
    encrypted.read(CryptPreambleSize);
    EXPECT_EQ(ReadCryptHeaderV3(encrypted).CipherIdentity, last->Identity());
}

TEST_F(CryptImageForm, CancellingThePasswordQuestionWhenDecryptingStartsNoWorker) {
    const QString file = WriteJpeg(QStringLiteral("locked.jpg"), Noise(20, 20, 1));
    ASSERT_EQ(CryptGraphicFileV3(file, QStringLiteral("pw"), 0), CryptResultOk);
    TMediaItemCollection items;
    items.AddFile(file).Selected = true;
    TTestForm owner;
    auto [form, window] = NewWindow();
    form->DecryptObjects(&owner, items);
    // Gives anything queued by the call a chance to run, so a wrongly started worker would not
    // slip past the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(TCancellingPasswordForm::Asked, 1);
    // A running worker begins by broadcasting a list refresh, so an empty recording means that
    // none was started.
    EXPECT_TRUE(FEvents.Events.empty());
    EXPECT_FALSE(ProcessedFilesCollection().Contains(file));
    EXPECT_TRUE(IsEncryptedFile(file));
}

TEST_F(CryptImageForm, EncryptObjectsQueriesAndEncryptsTheItems) {
    const QString file = WriteJpeg(QStringLiteral("open.jpg"), Noise(20, 20, 2));
    // The record carries its own thumbnail, which has to be encrypted along with the file; the
    // last check reads it back from the column.
    const int id = Record(file, {{QStringLiteral("Thum"), Jpeg(Noise(8, 8, 2))}});
    TMediaItemCollection items;
    TMediaItem& item = items.AddFile(file);
    item.ID = id;
    item.Selected = true;
    std::unique_ptr<TTestForm> owner(CreateForm<TTestForm>());
    TScopedFakeProgress progress;
    auto [form, window] = NewWindow();
    // Showing the password makes the single entry enough, and Return in the field accepts it as
    // the Ok button would.
    Inside([window = window] {
        Control<QCheckBox>(window, ShowPassword)->setChecked(true);
        Control<QLineEdit>(window, Password)->setText(QStringLiteral("pw"));
        QTest::keyClick(Control<QLineEdit>(window, Password), Qt::Key_Return);
    });
    form->EncryptObjects(owner.get(), QString(), items);
    // The work goes on after EncryptObjects has returned. The released progress window is the sign
    // that the files may be examined.
    EXPECT_TRUE(ProcessEventsUntil([&] { return progress.Progress->Released.load(); }));
    EXPECT_TRUE(IsEncryptedFile(file));
    EXPECT_FALSE(ProcessedFilesCollection().Contains(file));
    EXPECT_TRUE(IsEncryptedBlob(Column(id, QStringLiteral("Thum")).toByteArray()));
}

} // namespace
