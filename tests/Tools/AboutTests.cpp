/*
 * Checks what the about box shows and opens, with an update check that the test answers by hand
 * and a URL opener that only notes addresses. The fixture installs both through process-wide
 * setters before a form is made and takes them out afterwards. A test then makes the form, lets
 * the check answer and reads the child widgets by name. Forms free themselves on closing, so tests
 * that close one follow it through a guarded pointer, while the others delete it.
 */
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WebLink.h"
#include "uAbout.h"
#include "uAppendedStore.h"
#include "uPortableStore.h"
#include "uRuntime.h"
#include "uSiteLinks.h"
#include "uVersionUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Gives an empty array if the file can't be opened. The test asserts that it is not empty before
// comparing, or two missing texts would count as equal.
QByteArray LicenseBytes() {
    QFile file(QStringLiteral(LUMORIA_LICENSE_FILE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A check that answers when the test says so, and only while the owner lives.
class TFakeUpdateCheck : public IUpdateCheck {
public:
    void StartBackgroundCheck() override {}
    void StartForegroundCheck() override {}
    // Only stores the request, so the form stays in its waiting state until the test calls Answer.
    void StartCheck(QObject* owner, TUpdateCheckCallback callback) override {
        Owner = owner;
        Callback = std::move(callback);
        ++Started;
    }
    void Answer(const TUpdateInfo& info) {
        if (Owner && Callback)
            Callback(info);
    }
    // Becomes null by itself when the form is destroyed, which is how Answer knows that the
    // callback may no longer be run.
    QPointer<QObject> Owner;
    TUpdateCheckCallback Callback;
    int Started = 0;
};

TUpdateInfo Answer(bool valid, bool newVersion, const QString& url = QString()) {
    TUpdateInfo info;
    info.IsValid = valid;
    info.HasNewVersion = newVersion;
    info.Release = TVersionNumber{1, 2, 3, 4};
    info.DownloadUrl = url;
    return info;
}

class AboutTest : public testing::Test {
protected:
    void SetUp() override {
        SetUpdateCheck(Check);
        // Returning true reports the address as opened, although nothing is started.
        FSavedOpener = SetUrlOpener([this](const QUrl& url) {
            Opened << url.toString();
            return true;
        });
    }
    // The folder view is reset here as well, since a failed ASSERT would leave the portable test
    // before its own reset.
    void TearDown() override {
        SetUrlOpener(FSavedOpener);
        SetUpdateCheck(nullptr);
        SetFolderView(false);
    }
    TAboutForm* Make(const QString& programFile = QString()) { return CreateForm<TAboutForm>(programFile); }
    static QString LinkText(TAboutForm* form) {
        return form->findChild<Zarvik::TWebLink*>(AboutNames::Link)->Text();
    }

    TScopedSettingsFiles Settings;
    std::shared_ptr<TFakeUpdateCheck> Check = std::make_shared<TFakeUpdateCheck>();
    QStringList Opened;

private:
    TUrlOpener FSavedOpener;
};

TEST_F(AboutTest, TheLicenceIsTheRepositorysTextForEveryLanguage) {
    const QByteArray license = LicenseBytes();
    ASSERT_FALSE(license.isEmpty());
    // A known code, an unknown one, none at all and one with a path in it all have to give the
    // same text.
    for (const char* code : {"en", "xx", "", "../en"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(LoadLicenseText(QString::fromLatin1(code)).toUtf8(), license);
    }
    TAboutForm* form = Make();
    EXPECT_EQ(form->findChild<QTextEdit*>(AboutNames::Info)->toPlainText().toUtf8(), license);
    // Making the form starts exactly one check, and the link shows the waiting text until it is
    // answered.
    EXPECT_EQ(Check->Started, 1);
    EXPECT_EQ(LinkText(form), QStringLiteral("Checking updates..."));
    delete form;
}

TEST_F(AboutTest, TheAnswerSetsTheLinkAndWhatItOpens) {
    const QString home = GetHomePageAddress();
    // The link text follows the answer, but the address is used only for a valid new version
    // offered over https. The ftp and file cases announce the version and still open the home
    // page. The last case has a new version and an address, yet the invalid answer outweighs both.
    const struct {
        const char* Case;
        TUpdateInfo Info;
        QString Text;
        QString Opens;
    } cases[] = {
        {"a new version",
         Answer(true, true, QStringLiteral("https://downloads.example.org/lumoria-1.2.3.4.tar.gz")),
         QStringLiteral("New version (1.2.3.4) is available!"),
         QStringLiteral("https://downloads.example.org/lumoria-1.2.3.4.tar.gz")},
        {"a new version offered by ftp", Answer(true, true, QStringLiteral("ftp://example.org/lumoria")),
         QStringLiteral("New version (1.2.3.4) is available!"), home},
        {"a new version offered as a local file", Answer(true, true, QStringLiteral("file:///bin/sh")),
         QStringLiteral("New version (1.2.3.4) is available!"), home},
        {"the latest", Answer(true, false, QStringLiteral("https://downloads.example.org/x")),
         QStringLiteral("You're using the latest version of Lumoria (%1)!").arg(GetProgramVersionString()),
         home},
        {"no valid answer", Answer(false, true, QStringLiteral("https://downloads.example.org/x")),
         QStringLiteral("Can not check for updates!"), home},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Opened.clear();
        TAboutForm* form = Make();
        QPointer<TAboutForm> guard(form);
        Check->Answer(c.Info);
        EXPECT_EQ(LinkText(form), c.Text);
        EXPECT_TRUE(form->findChild<Zarvik::TLoadingSign*>(AboutNames::Updates)->isHidden());
        if (c.Info.HasNewVersion && c.Info.IsValid && c.Opens != home)
            SaveScreenshot(*form, QStringLiteral("about-box"));
        form->LinkClick();
        EXPECT_EQ(Opened, QStringList{c.Opens});
        // No event loop runs here, so a deletion the form has put off happens only when it is sent
        // explicitly. The guard is checked first because the form may be gone already.
        if (guard)
            QCoreApplication::sendPostedEvents(guard, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull()) << "a click closes the box, which frees itself";
    }
}

TEST_F(AboutTest, WithoutACheckTheAnswerIsInvalidAtOnce) {
    SetUpdateCheck(nullptr);
    TAboutForm* form = Make();
    // Read straight after the form is made, without any events being processed: the answer must
    // not depend on a later callback.
    EXPECT_EQ(LinkText(form), QStringLiteral("Can not check for updates!"));
    delete form;
}

TEST_F(AboutTest, AnAnswerAfterTheBoxClosedDoesNothing) {
    TAboutForm* form = Make();
    QPointer<TAboutForm> guard(form);
    form->close();
    QCoreApplication::sendPostedEvents(form, QEvent::DeferredDelete);
    ASSERT_TRUE(guard.isNull());
    // The check still holds the form's callback, but its Owner is null by now, so the callback is
    // not run.
    Check->Answer(Answer(true, true, QStringLiteral("https://example.org/")));
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(AboutTest, APortableCopyShowsItsStoresLicenceAndTheNote) {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Photos"));
    // An entry is a header followed by the text. Byte 0 holds the length of the name, here 11, the
    // name follows from byte 1, and the size of the text stands at byte 256 as 8 bytes, lowest
    // first.
    QByteArray entry(MobileFSEntryHeaderSize, '\0');
    const QByteArray name("License.txt");
    entry[0] = static_cast<char>(name.size());
    std::copy(name.begin(), name.end(), entry.begin() + 1);
    const QByteArray text("The store's licence");
    qToLittleEndian<qint64>(text.size(), entry.data() + 256);
    const QByteArray bytes("program");
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The store goes directly behind the program's bytes, and the builder is told how many there
    // are, here 7.
    file.write(bytes +
               BuildAppendedStore(bytes.size(), {{StoreTypeRCData, MobileFSResourceName, 0, entry + text}}));
    file.close();

    // Switched on before the form is made, because the form decides while it is built whether to
    // start a check.
    SetFolderView(true);
    TAboutForm* form = Make(program);
    EXPECT_EQ(Check->Started, 0);
    EXPECT_EQ(form->findChild<QTextEdit*>(AboutNames::Info)->toPlainText(), QString::fromUtf8(text));
    EXPECT_TRUE(form->findChild<Zarvik::TWebLink*>(AboutNames::Link)->isHidden());
    EXPECT_TRUE(form->findChild<Zarvik::TLoadingSign*>(AboutNames::Updates)->isHidden());
    form->FillNote();
    const QStringList version = GetProgramVersionString().split(u'.');
    EXPECT_EQ(
        form->findChild<QTextEdit*>(AboutNames::Note)->toPlainText(),
        QStringLiteral("Standalone collection created using \"Lumoria %1.%2\". In this program many features "
                       "are disabled and these features are available in the full version.")
            .arg(version[0], version[1]));
    // FillNote looks at the folder view on each call, so the same form loses its note once the
    // view is off.
    SetFolderView(false);
    form->FillNote();
    EXPECT_EQ(form->findChild<QTextEdit*>(AboutNames::Note)->toPlainText(), QString());
    delete form;
}

} // namespace
