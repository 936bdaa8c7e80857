// Encrypting a picture with a password and decrypting it again, from the explorer's item menu.
#include "CollectionSupport.h"
#include "EditorScenarioSupport.h"
#include "uSteganographyNames.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>

using namespace Scenario;

namespace {

// Runs the whole program as a user would, through its menus and windows, and judges it by the
// files, collection records and messages it leaves. A test makes its photos first, plays the
// user's part in the steps given to RunProgram, and checks the exit code once the program has
// ended. Windows are answered by handlers, which must be registered before the click that brings
// the window up; the flag a handler returns tells the steps that it has run. Counters and flags
// which handlers change are shared pointers where the handler keeps its own copy, and references
// where the surrounding block outlives the run.
class ToolsScenario : public TScenario {
protected:
    // Runs the program with `folder` shown, a portable viewer's icon question and end message answered:
    // the icon left as it is, the message read.
    int RunOnPortableFolder(const QString& folder, const std::function<void(TExplorer&)>& steps) {
        // Both answers are registered before the program starts, so they are in place whenever the
        // questions come during the steps.
        Answer(QStringLiteral("change the icon"), ID_NO);
        Answer(QStringLiteral("The portable viewer"), ID_OK);
        // A failed ASSERT inside these steps returns from the lambda only. The caller's checks
        // after RunProgram still run, so they must not count on the steps having finished.
        return RunProgram([&] {
            TExplorer explorer = WaitForExplorer();
            // The folder is opened only once the collection has settled, because callers look up
            // records as soon as their steps begin.
            ASSERT_TRUE(WaitForCollectionToSettle());
            explorer.Open(folder);
            steps(explorer);
        });
    }
};

// An encrypted file starts with a zero byte and the signature.
bool LooksEncrypted(const QByteArray& bytes) {
    // The signature is compared with bytes 1 to 8, and anything shorter than 12 bytes counts as
    // not encrypted. Empty bytes, such as those of a missing thumbnail, therefore give false too,
    // so a "no longer encrypted" result needs a second check that the content is really there.
    return bytes.size() > 11 && bytes.mid(1, 8) == QByteArrayLiteral(".LUMRCRT");
}

// Takes the full path, which is what the record is looked up by, and queries the collection again
// on each call, so a WaitFor condition can poll it until the program has rewritten the thumbnail.
QByteArray ThumbnailOf(const TCollectionFile& collection, const QString& fileName) {
    return collection.Value(QStringLiteral("SELECT Thum FROM ImageTable WHERE FFileName = ?"), {fileName})
        .toByteArray();
}

// Types into the window's edit box by name as the user does.
void TypeInto(QWidget* window, const QString& name, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(Child(window, name));
    // qobject_cast gives null for a widget of another class as well as for a null one. The ASSERT
    // leaves this helper only; the calling handler carries on with its next step.
    ASSERT_NE(edit, nullptr);
    edit->setFocus(Qt::OtherFocusReason);
    Type(edit, text);
}

// Follows the file and its record's thumbnail through three states: clear, encrypted and clear
// again. The round trip must give back the very bytes of the file, not just a picture that looks
// alike.
TEST_F(ToolsScenario, APictureEncryptedWithAPasswordDecryptsToTheSamePicture) {
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front();
    // Read before the program runs, because encrypting replaces the content under the same file
    // name and nothing else keeps the original to compare with.
    const QByteArray original = FileBytes(photo);
    const QImage originalPixels = QImage::fromData(original);
    ASSERT_FALSE(originalPixels.isNull());
    const QString password = QStringLiteral("kite-2021");

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        const TCollectionFile collection = CurrentCollection();
        // The starting state has to be pinned down: one record with a clear thumbnail. Otherwise
        // the later checks for one record and an encrypted thumbnail could hold without the
        // program having done anything.
        ASSERT_EQ(collection.RecordsOf(photo), 1);
        ASSERT_FALSE(LooksEncrypted(ThumbnailOf(collection, photo)));

        // The password is typed twice; not kept for the session, so decrypting asks for it again.
        auto asked = WhenWindowOpens(QStringLiteral("TCryptImageForm"), [&](QWidget* window) {
            TypeInto(window, QStringLiteral("EdPassword"), password);
            TypeInto(window, QStringLiteral("EdPasswordConfirm"), password);
            auto* session =
                qobject_cast<QCheckBox*>(Child(window, QStringLiteral("CbSavePasswordForSession")));
            // Clicked only when ticked, as a click on a clear box would tick it. With the password
            // kept for the session, the wait for the TPassWordForm window further down would have
            // nothing to find.
            if (session && session->isChecked())
                Click(session);
            Click(Child(window, QStringLiteral("BtOk")));
        });
        // Chosen only after the handler above is registered, since this choice is what brings the
        // password window up.
        const auto encrypt =
            ChooseForPicture(explorer, QStringLiteral("IMG_0001.jpg"), QStringLiteral("Encrypt file"));
        ASSERT_TRUE(encrypt->Enabled) << encrypt->Captions.join(u',').toStdString();
        ASSERT_TRUE(WaitFor([&] { return *asked; })) << "no password window came";
        // The file and the thumbnail are polled separately: pressing OK does not mean the work is
        // done, and the test assumes no order between the two writes.
        EXPECT_TRUE(WaitFor([&] { return LooksEncrypted(FileBytes(photo)); }))
            << "the file was not encrypted";
        EXPECT_TRUE(WaitFor([&] { return LooksEncrypted(ThumbnailOf(collection, photo)); }))
            << "the record's thumbnail was not encrypted";
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(collection.RecordsOf(photo), 1) << "encrypting made another record of the picture";
        // Nothing of the picture is left in the clear beside it.
        EXPECT_EQ(QDir(HomePath(QStringLiteral("Pictures/Trip"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("IMG_0001.jpg")});

        auto unlocked = WhenWindowOpens(QStringLiteral("TPassWordForm"), [&](QWidget* window) {
            TypeInto(window, QStringLiteral("EdPassword"), password);
            Click(Child(window, QStringLiteral("BtOk")));
        });
        const auto decrypt =
            ChooseForPicture(explorer, QStringLiteral("IMG_0001.jpg"), QStringLiteral("Decrypt file"));
        ASSERT_TRUE(decrypt->Enabled) << decrypt->Captions.join(u',').toStdString();
        ASSERT_TRUE(WaitFor([&] { return *unlocked; })) << "the password was not asked for";
        // This alone would also hold for an emptied file; the comparison with the original bytes
        // after the run rules that out.
        EXPECT_TRUE(WaitFor([&] { return !LooksEncrypted(FileBytes(photo)); }))
            << "the file stayed encrypted";
        EXPECT_TRUE(WaitFor([&] { return !LooksEncrypted(ThumbnailOf(collection, photo)); }))
            << "the record's thumbnail stayed encrypted";
        // The steps end only when the collection is quiet, so the program is not closed while the
        // record is still being updated.
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);

    const QByteArray decrypted = FileBytes(photo);
    EXPECT_EQ(decrypted, original) << "decrypting did not give back the file's bytes";
    // Equal bytes decode to equal pixels, so these checks add something only when the bytes
    // differ: they tell whether the picture itself changed or just the data around it.
    const QImage pixels = QImage::fromData(decrypted);
    EXPECT_EQ(pixels.size(), originalPixels.size());
    EXPECT_TRUE(pixels == originalPixels) << "the decrypted picture shows other pixels";
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(collection.RecordsOf(photo), 1);
    EXPECT_FALSE(LooksEncrypted(ThumbnailOf(collection, photo)));
    // An empty thumbnail would pass the check above, so it is decoded as well; an image that
    // cannot be read is null and has width 0.
    EXPECT_TRUE(QImage::fromData(ThumbnailOf(collection, photo)).width() > 0)
        << "the thumbnail no longer reads";
}

// The print window's custom size names its units as the user reads them.
TEST_F(ToolsScenario, ThePrintWindowsCustomSizeIsInCentimetresNamedCm) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        QStringList units;
        const auto opened = WhenWindowOpens(QStringLiteral("TPrintForm"), [&](QWidget* window) {
            // The entries are copied while the window is open, as the handler closes it at its
            // end. If the box is not found, the list stays empty and the comparison below fails.
            if (auto* unit = qobject_cast<QComboBox*>(Child(window, QStringLiteral("CbUnit"))))
                for (int i = 0; i < unit->count(); ++i)
                    units << unit->itemText(i);
            // Closes the window without printing, so the steps can go on and the program can end.
            window->close();
        });
        const auto print =
            ChooseForPicture(explorer, QStringLiteral("IMG_0001.jpg"), QStringLiteral("Print"));
        ASSERT_TRUE(print->Enabled) << print->Captions.join(u',').toStdString();
        ASSERT_TRUE(WaitFor([&] { return *opened; }, 10000)) << "no print window";
        // The whole list is compared, so an extra unit or another order fails as well. The outer
        // parentheses keep the preprocessor from splitting the macro's arguments at the commas
        // inside the braces.
        EXPECT_EQ(units, (QStringList{QStringLiteral("px"), QStringLiteral("mm"), QStringLiteral("cm"),
                                      QStringLiteral("in")}));
    });
    EXPECT_EQ(code, 0);
}

// Types the name into the collection name prompt and presses OK; then, when given, the next name into
// the next prompt.
void NameTheCollection(QStringList names, std::shared_ptr<int> prompts) {
    // Ends the chain: once the names are used up, no further handler is registered.
    if (names.isEmpty())
        return;
    // The handler runs after this function has returned, so it holds its own copies of the list
    // and the pointer; it is mutable because takeFirst shortens that copy. With "bad/name", "..",
    // "Trip copy", the first window takes "bad/name" and hands on the other two, and after the
    // third window the count is 3.
    WhenWindowOpens(QStringLiteral("Collection name"), [names, prompts](QWidget* window) mutable {
        ++*prompts;
        auto* edit = qobject_cast<QLineEdit*>(Child(window, QStringLiteral("EdString")));
        ASSERT_NE(edit, nullptr);
        edit->setFocus(Qt::OtherFocusReason);
        // The prompt may already hold text, such as the name just refused; selecting it all makes
        // the typed name replace it instead of being added to it.
        edit->selectAll();
        Type(edit, names.takeFirst());
        Click(Child(window, QStringLiteral("BtnOK")));
        // Registered after the click on OK, so that the next name waits for a new prompt and is
        // not spent on the one being closed.
        NameTheCollection(names, prompts);
    });
}

// "Make portable viewer" with a name that cannot name a file says so and asks again with it, and the
// export goes on under the mended name, instead of being dropped.
TEST_F(ToolsScenario, APortableViewerWithAnUnusableNameAsksForAnotherOne) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(folder, 2);
    // One answer for each name that will be refused: "bad/name" and "..".
    Answer(QStringLiteral("Invalid collection name"), ID_OK);
    Answer(QStringLiteral("Invalid collection name"), ID_OK);
    auto prompts = std::make_shared<int>(0);
    const int code = RunOnPortableFolder(folder, [&](TExplorer& explorer) {
        ASSERT_EQ(CurrentCollection().RecordsOf(photos.front()), 1);
        // The program asks for the place first and for the name after it; both handlers must be
        // waiting before the menu entry is chosen.
        WhenFileDialogOpens(folder);
        // The first name contains a path separator and the second means the parent folder, so
        // neither can name a file inside the chosen folder.
        NameTheCollection({QStringLiteral("bad/name"), QStringLiteral(".."), QStringLiteral("Trip copy")},
                          prompts);
        const auto made = ChooseForPicture(explorer, QStringLiteral("IMG_0001.jpg"),
                                           QStringLiteral("Make portable viewer"));
        ASSERT_TRUE(made->Enabled) << made->Captions.join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(folder + QStringLiteral("/Trip copy")); }, 60000))
            << "no program copy after " << *prompts << " names";
    });
    EXPECT_EQ(code, 0);
    // Two refused names and the accepted one make three prompts; a smaller number means the export
    // was dropped after a refusal.
    EXPECT_EQ(*prompts, 3);
    const QString portable = folder + QStringLiteral("/Trip copy.lumoria");
    ASSERT_TRUE(QFileInfo::exists(portable));
    // The folder holds two pictures, but the menu was opened on one, so just that one belongs in
    // the exported collection.
    EXPECT_EQ(TCollectionFile(portable).Count(QStringLiteral("SELECT ID FROM ImageTable")), 1);
    // Had "bad/name" been used as a path, a folder "bad" could have been left behind.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/bad")));
}

// "Make portable viewer" from the picture's menu or the folder's asks where the copy of the program and
// its collection go, the shown folder proposed, makes them there and says so; Cancel makes nothing.
struct TPortableEntry {
    const char* Item; // the picture right-clicked; "" for the list's background (the folder)
    // How many pictures the exported collection must hold: 1 when started from a picture, 2 when
    // started from the folder with both photos.
    int Records;
};

// Adds the parameter through WithParamInterface because ToolsScenario already brings the test base
// class; TestWithParam would bring a second one.
class PortableViewerScenario : public ToolsScenario, public testing::WithParamInterface<TPortableEntry> {};

// Goes through the export twice, first cancelled at the file dialog, then completed into a
// separate folder, so that anything written beside the pictures shows up as a stray file.
TEST_P(PortableViewerScenario, AsksWhereAndSaysWhatItMadeThere) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    MakePhotos(folder, 2);
    const QString stick = HomePath(QStringLiteral("Stick"));
    ASSERT_TRUE(QDir().mkpath(stick));
    const QString item = QString::fromUtf8(GetParam().Item);
    const QString entry = QStringLiteral("Make portable viewer");
    auto prompts = std::make_shared<int>(0);
    const int code = RunOnPortableFolder(folder, [&](TExplorer& explorer) {
        // Both rounds use the same way in; an empty item opens the menu on the list's background
        // instead of on a picture.
        const auto choose = [&] {
            return item.isEmpty() ? explorer.ChooseFromItemMenu(QString(), entry)
                                  : ChooseForPicture(explorer, item, entry);
        };

        QStringList proposed;
        const auto cancelled = WhenWindowOpens(QStringLiteral("QFileDialog"), [&](QWidget* window) {
            // A dialog can hold the proposed folder as its directory or as its selection, so both
            // are collected and a match in either is enough.
            if (auto* dialog = qobject_cast<QFileDialog*>(window))
                proposed << dialog->directory().absolutePath() << dialog->selectedFiles();
            ClickFileDialogButton(window, QDialogButtonBox::RejectRole);
        });
        auto made = choose();
        ASSERT_TRUE(made->Enabled) << made->Captions.join(u',').toStdString();
        ASSERT_TRUE(WaitFor([&] { return *cancelled; }, 10000)) << "nobody asked where";
        EXPECT_TRUE(proposed.contains(folder)) << "proposed " << proposed.join(u',').toStdString();
        Pause(1500);
        EXPECT_EQ(*prompts, 0) << "asked for a name after Cancel";

        const auto chosen = WhenFileDialogOpens(stick);
        NameTheCollection({QStringLiteral("Holiday")}, prompts);
        made = choose();
        ASSERT_TRUE(made->Enabled);
        EXPECT_TRUE(WaitFor([&] { return !Asked().empty() && *chosen; }, 60000)) << "nothing was said";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(*prompts, 1);
    const QString portable = stick + QStringLiteral("/Holiday.lumoria");
    ASSERT_TRUE(QFileInfo::exists(portable));
    EXPECT_TRUE(QFileInfo(stick + QStringLiteral("/Holiday")).isExecutable());
    EXPECT_EQ(TCollectionFile(portable).Count(QStringLiteral("SELECT ID FROM ImageTable")),
              GetParam().Records);
    // entryList sorts by name by default, so the two photos can be compared as an ordered list.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")}))
        << "something was written beside the pictures";
    // Searched for by its text and not by position, since the icon question may be in the list as
    // well.
    const auto said = std::find_if(Asked().begin(), Asked().end(), [](const TQuestion& question) {
        return question.Request.Content.contains(QStringLiteral("The portable viewer"));
    });
    // An ASSERT, because the next check dereferences the iterator.
    ASSERT_NE(said, Asked().end()) << "no word that it was made";
    EXPECT_TRUE(said->Request.Content.contains(stick + QStringLiteral("/Holiday")))
        << said->Request.Content.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scenario, PortableViewerScenario,
                         testing::Values(TPortableEntry{"IMG_0001.jpg", 1}, TPortableEntry{"", 2}),
                         [](const testing::TestParamInfo<TPortableEntry>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // file name with its dot cannot serve; the empty item starts with the
                             // terminating zero and becomes "Folder".
                             return info.param.Item[0] ? std::string("Picture") : std::string("Folder");
                         });

// Hiding a file in a picture without encrypting it: the notice comes before the name of the result is
// asked for, so the user can still go back, and the end says what was hidden where, in both hiding steps.
struct THidingStep {
    const char* Choice; // the landing step's choice
    const char* Result; // the file the result is saved as
};

class HidingScenario : public TScenario, public testing::WithParamInterface<THidingStep> {};

// Checks the order of events: first the notice, then the question for the result's name, last the
// message that it is done.
TEST_P(HidingScenario, SaysItWillNotBeEncryptedFirstAndThatItIsDone) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    MakePhotos(folder, 1);
    const QString secret = HomePath(QStringLiteral("secret.txt"));
    {
        // The inner block closes the file and so flushes it before the program is started to read
        // it.
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("meet at noon\n");
    }
    const QString result = folder + u'/' + QString::fromLatin1(GetParam().Result);
    // Whether the name of the result was asked for before the notice came.
    auto saved = std::make_shared<std::shared_ptr<bool>>();
    // Only the notice's callback can set this to true, so the check at the end also fails when no
    // notice comes at all.
    bool noticeFirst = false;
    // The save dialog's flag does not exist until the wizard's steps register that handler, hence
    // a pointer to a pointer. If the notice comes first, the flag is still false and noticeFirst
    // becomes true; if the dialog was already answered, the flag is true and noticeFirst becomes
    // false.
    Answer(QStringLiteral("will not be encrypted"), ID_OK,
           [saved, &noticeFirst] { noticeFirst = !(*saved && **saved); });
    Answer(QStringLiteral("was hidden"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        const auto wizard = WhenWindowOpens(QStringLiteral("Steganography"), [&](QWidget* window) {
            // On its button: the row is wider than the caption.
            QWidget* choice = Child(window, QString::fromLatin1(GetParam().Choice));
            Click(choice, QPoint(8, choice->height() / 2));
            Click(Child(window, SteganographyNames::Next));
            QWidget* choose = Child(window, SteganographyNames::ChooseFile);
            // The step reads the picture first, as its loading sign shows.
            QWidget* loading = Child(window, SteganographyNames::LoadingSign);
            ASSERT_TRUE(WaitFor(
                [&] { return choose->isVisible() && choose->isEnabled() && !loading->isVisible(); }, 20000));
            Pause(500);
            const auto data = WhenFileDialogOpens(secret);
            Click(choose);
            ASSERT_TRUE(WaitFor([&] { return *data; }, 10000)) << "no data file was asked for";
            auto* encrypt = qobject_cast<QCheckBox*>(Child(window, SteganographyNames::EncryptData));
            // The notice is about data left unencrypted, so the box has to be clear whatever state
            // it opens in. The click lands near the left edge, on the box itself, as with the
            // choice above.
            if (encrypt->isChecked())
                Click(encrypt, QPoint(8, encrypt->height() / 2));
            QWidget* finish = Child(window, SteganographyNames::Finish);
            ASSERT_TRUE(WaitFor([&] { return finish->isEnabled(); }, 10000));
            *saved = WhenFileDialogOpens(result);
            // The save dialog's handler is stored before this click, so the notice's callback can
            // already look at its flag.
            Click(finish);
            EXPECT_TRUE(WaitFor([&] { return **saved; }, 10000)) << "no name was asked for";
        });
        ASSERT_TRUE(explorer
                        .ChooseFromItemMenu(QStringLiteral("IMG_0001.jpg"),
                                            QStringLiteral("Data hiding/Hide data in image"))
                        ->Found);
        ASSERT_TRUE(WaitFor([&] { return *wizard; }, 10000)) << "the wizard did not open";
        // Two messages are expected in the whole run, the notice and the closing one, so the
        // second marks the end of the work.
        EXPECT_TRUE(WaitFor([&] { return Asked().size() == 2u; }, 30000)) << "the end was not said";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFileInfo::exists(result));
    EXPECT_TRUE(noticeFirst) << "the notice came after the name was asked for";
    ASSERT_EQ(Asked().size(), 2u);
    EXPECT_TRUE(Asked()[0].Request.Content.contains(QStringLiteral("will not be encrypted")));
    // Compared in full, so swapped paths fail too. Passing both to one arg call fills the places
    // in a single pass, and a percent sign inside a path is not taken for another place.
    EXPECT_EQ(Asked()[1].Request.Content,
              QStringLiteral("The file \"%1\" was hidden in the picture \"%2\".").arg(secret, result));
}

INSTANTIATE_TEST_SUITE_P(Scenario, HidingScenario,
                         testing::Values(THidingStep{"RbHideDataInJPEGFile", "hidden.jpg"},
                                         THidingStep{"RbHideDataInImage", "hidden.png"}),
                         [](const testing::TestParamInfo<THidingStep>& info) {
                             // Named by position in the list above, so reordering the values would
                             // swap the names.
                             return info.index == 0 ? std::string("Jpeg") : std::string("Raster");
                         });

} // namespace
