// Leaving the properties window with edits not saved, the picture deleted under it, and its links: what
// is clicked, typed and stored, read back from the collection and the file.
#include "PropertiesScenarioSupport.h"

#include "../Images/RealPhotoSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include "UnitLinksSupport.h"
#include "uDBIcons.h"

using namespace Scenario;

namespace {

// Part of the wording by which the queued answers find the question about unsaved edits. It must
// stay a piece of the text the program shows, or the answers given under it would not meet that
// question.
const QString SaveQuestion = QStringLiteral("save the changes");

// The one picture that the helpers below read back, in the collection and in the file.
// RunOnTheTrip creates it as the first photo of the trip folder, so a test on another picture has
// to write its own query.
QString Photo() {
    return HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg"));
}

// The column name is put into the SQL text because a placeholder can stand only for a value, while
// the path is bound as one. Pass only fixed column names here.
QString StoredColumn(const QString& column) {
    return CurrentCollection()
        .Value(QStringLiteral("SELECT %1 FROM ImageTable WHERE FFileName = ?").arg(column), {Photo()})
        .toString();
}

// Every comment the file carries, as another program reads them.
QString CommentsInFile() {
    // Any Exif key with "Comment" in it counts, and the values are joined with a bar. A search in
    // the result therefore covers all of these fields at once, both for text that must be there
    // and for text that must not.
    const RealPhoto::TReadBack file = RealPhoto::ReadBack(Photo());
    QStringList comments;
    for (auto it = file.Exif.cbegin(); it != file.Exif.cend(); ++it)
        if (it.key().contains(QStringLiteral("Comment")))
            comments << it.value();
    return comments.join(u'|');
}

QString LinksInFile() {
    const RealPhoto::TReadBack file = RealPhoto::ReadBack(Photo());
    // Only the end of the key is compared, so the namespace prefix does not matter. Without such a
    // property the result is empty, which lets a caller poll until the links have been written.
    for (auto it = file.Xmp.cbegin(); it != file.Xmp.cend(); ++it)
        if (it.key().endsWith(QStringLiteral("lumoria_links")))
            return it.value();
    return {};
}

// Turns the single string that holds all links of a picture into a list. Each call starts from a
// new list, so it can be repeated inside a wait without gathering entries from earlier rounds.
TLinksInfo Parsed(const QString& text) {
    TLinksInfo links;
    ParseLinksInfo(text, links);
    return links;
}

// The timeout of 0 makes this a look at the present state. The tests call it inside WaitFor, where
// a lookup that itself waited would hold up every round.
bool PropertiesOpen() {
    return WaitForWindow(QStringLiteral("PropertiesForm"), 0) != nullptr;
}

// Shared start for the tests below: photos on disk, explorer on their folder, records in the
// collection. The number RunOnTheTrip returns is the program's exit code, which each test expects
// to be 0.
class PropertiesCancelScenario : public TScenario {
protected:
    // The program on the photos of the trip folder, once the collection holds them.
    int RunOnTheTrip(const std::function<void(TExplorer&)>& steps, int photos = 1) {
        // The photos are written before the program starts, so they are already there when it
        // takes in its picture folder.
        MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), photos);
        return RunProgram([&] {
            TExplorer explorer = WaitForExplorer();
            ASSERT_TRUE(WaitForCollectionToSettle());
            explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
            // Checked once, without waiting, because the collection has settled by now. A failure
            // leaves this lambda before the steps run, so no test goes on with a picture that has
            // no record.
            ASSERT_EQ(CurrentCollection().RecordsOf(Photo()), 1);
            steps(explorer);
        });
    }

    // The photo's properties window with the comment typed into it.
    QWidget* OpenAndComment(TExplorer& explorer, const QString& comment) {
        QWidget* window = OpenProperties(explorer, QStringLiteral("IMG_0001.jpg"));
        // Failures are reported as a null pointer because a GoogleTest ASSERT can only be used in
        // a function returning void. The callers assert on the result instead.
        if (!window)
            return nullptr;
        auto* memo = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("CommentMemo")));
        // The box can still be disabled when the window appears, and a disabled widget takes no
        // input, so typing has to wait for it.
        if (!memo || !WaitFor([&] { return memo->isEnabled(); }))
            return nullptr;
        Click(memo);
        Type(memo, comment);
        return window;
    }
};

// Each queued answer serves one question, in the order given: No for Esc, Cancel for the button,
// Yes for the close. Asked() keeps growing through the run, which is why the waits expect 1, 2 and
// then 3 questions.
TEST_F(PropertiesCancelScenario, EditsNotSavedAreAskedForWhicheverWayTheWindowIsClosed) {
    // Esc, then Cancel, then the title bar's close: discarded, stayed, saved.
    Answer(SaveQuestion, ID_NO);
    Answer(SaveQuestion, ID_CANCEL);
    Answer(SaveQuestion, ID_YES);
    const int code = RunOnTheTrip([&](TExplorer& explorer) {
        QWidget* window = OpenAndComment(explorer, QStringLiteral("words to drop"));
        ASSERT_NE(window, nullptr) << "no properties window to type into";
        Key(Child(window, QStringLiteral("CommentMemo")), Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000))
            << "Esc threw the comment away unasked";
        // The old window has to be gone before the picture's properties are opened again, or the
        // next steps could find the window that is about to close.
        ASSERT_TRUE(WaitFor([&] { return !PropertiesOpen(); }, 5000)) << "Discard kept the window open";

        window = OpenAndComment(explorer, QStringLiteral("words to keep"));
        ASSERT_NE(window, nullptr) << "no properties window to type into";
        auto* memo = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("CommentMemo")));
        // The text was typed into whatever the box held on opening, so an exact match shows that
        // it started out empty. Had the first comment survived, both texts would be in it.
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("words to keep")) << "the discarded comment came back";
        Click(Child(window, QStringLiteral("BtDone")));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 5000))
            << "Cancel threw the comment away unasked";
        // Staying open cannot be waited for, since it is true from the start. The pause gives a
        // window that wrongly closes the time to do so before the check.
        Pause(300);
        ASSERT_TRUE(PropertiesOpen()) << "the window closed although the user chose to stay";
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("words to keep"));

        // Closing the widget directly takes the way of the title bar, past both the Esc key and
        // the button. The answer is Yes this time, so the edit has to be saved before the window
        // goes.
        window->close();
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 3; }, 5000))
            << "closing threw the comment away unasked";
        EXPECT_TRUE(WaitFor([&] { return !PropertiesOpen(); }, 10000)) << "Save kept the window open";
        // The collection and the file are polled one after the other, since finding the comment in
        // one does not prove that it has reached the other.
        EXPECT_TRUE(WaitFor([&] {
            return StoredColumn(QStringLiteral("Comment")) == QStringLiteral("words to keep");
        })) << "the collection holds the comment \""
            << StoredColumn(QStringLiteral("Comment")).toStdString() << '"';
        EXPECT_TRUE(WaitFor([&] { return CommentsInFile().contains(QStringLiteral("words to keep")); }))
            << "the file holds the comments " << CommentsInFile().toStdString();
    });
    EXPECT_EQ(code, 0);
    for (const TQuestion& question : Asked())
        EXPECT_TRUE(question.Request.Content.contains(QStringLiteral("IMG_0001.jpg")))
            << "the question does not name the picture: " << question.Request.Content.toStdString();
    // The word occurs only in the first comment, the one answered with No, so finding it in any
    // comment field means that a discarded edit was written.
    EXPECT_FALSE(CommentsInFile().contains(QStringLiteral("drop"))) << CommentsInFile().toStdString();
}

TEST_F(PropertiesCancelScenario, AfterASaveTheButtonClosesWithoutAQuestion) {
    const int code = RunOnTheTrip([&](TExplorer& explorer) {
        QWidget* window = OpenProperties(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(window, nullptr) << "no properties window opened";
        auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
        auto* done = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtDone")));
        QWidget* rating = Child(window, QStringLiteral("RatingEdit"));
        ASSERT_TRUE(save && done && rating);
        ASSERT_TRUE(WaitFor([&] { return rating->isEnabled(); }));
        // The point is x = 4 * 16 + 8 = 72, the middle of the 16-pixel step numbered 4 when
        // counting from 0. The test expects a rating of 4 from it.
        Click(rating, QPoint(4 * 16 + 8, 8));
        ASSERT_TRUE(save->isEnabled()) << "a new rating does not offer Save";
        // The ampersand marks the shortcut letter in a button's text and is removed so that only
        // the visible word is compared.
        EXPECT_EQ(done->text().remove(u'&'), QStringLiteral("Cancel")) << "with a change not saved";
        Click(save);
        ASSERT_TRUE(WaitFor([&] { return StoredColumn(QStringLiteral("Rating")).toInt() == 4; }))
            << "the collection holds the rating " << StoredColumn(QStringLiteral("Rating")).toStdString();
        // The stored rating alone does not show that the window has caught up, so the button's
        // caption is read only after Save is disabled again.
        ASSERT_TRUE(WaitFor([&] { return !save->isEnabled(); }));
        EXPECT_EQ(done->text().remove(u'&'), QStringLiteral("Close"))
            << "after the save nothing is left to cancel";
        Click(done);
        EXPECT_TRUE(WaitFor([&] { return !PropertiesOpen(); }, 5000)) << "the window stayed open";
        // The message after the check is built only when the check fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(Asked().empty()) << "closing a saved window asked "
                                     << Asked().front().Request.Content.toStdString();
        const auto ratingInFile = [] {
            const RealPhoto::TReadBack file = RealPhoto::ReadBack(Photo());
            return file.Tag("Exif.Image.Rating") + u'/' + file.Property("Xmp.xmp.Rating");
        };
        // Both the Exif and the XMP rating must be 4. A file with only one of them updated would
        // give something like "4/" and fail.
        EXPECT_TRUE(WaitFor([&] { return ratingInFile() == QStringLiteral("4/4"); }))
            << "the file holds the ratings " << ratingInFile().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// The file is removed from disk directly, not through the program, while a typed comment is still
// unsaved. The answer is queued under the file name, so it fits a message that names the picture.
TEST_F(PropertiesCancelScenario, APictureDeletedUnderItsWindowIsNamedAndTheTypedTextIsNotLostUnsaid) {
    Answer(QStringLiteral("IMG_0001.jpg"), ID_OK);
    const int code = RunOnTheTrip(
        [&](TExplorer& explorer) {
            QWidget* window = OpenAndComment(explorer, QStringLiteral("typed before the delete"));
            ASSERT_NE(window, nullptr) << "no properties window to type into";
            ASSERT_TRUE(QFile::remove(Photo()));
            ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; })) << "the delete was not told";
            const QString told = Asked().front().Request.Content;
            EXPECT_TRUE(told.contains(QStringLiteral("deleted"))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("not saved")))
                << "the typed comment was dropped unsaid: " << told.toStdString();
            EXPECT_TRUE(WaitFor([&] { return !PropertiesOpen(); }, 5000))
                << "the window of a deleted picture stayed";
            // Another picture keeps the collection from looking empty, which would ask about its folders.
        },
        2);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(StoredColumn(QStringLiteral("Comment")).isEmpty());
}

// The window of two pictures, one deleted under it: the user is told which, and the window goes on
// with the other, whose save still works.
TEST_F(PropertiesCancelScenario, APictureDeletedUnderTheWindowOfSeveralIsNamedAndLeavesIt) {
    // Three photos are made: two go into the window, the first of them is deleted, and the third
    // stays outside as a picture of the collection.
    Answer(QStringLiteral("IMG_0001.jpg"), ID_OK);
    const QString other = HomePath(QStringLiteral("Pictures/Trip/IMG_0002.jpg"));
    const int code = RunOnTheTrip(
        [&](TExplorer& explorer) {
            // The guarded pointer turns null if the window is destroyed. That makes the later
            // checks on it meaningful; the raw pointers to its child widgets give no such sign and
            // are usable only while the window lives.
            QPointer<QWidget> window = OpenPropertiesOfTheFirstTwo(explorer);
            ASSERT_TRUE(window) << "no properties window opened";
            auto* keywords = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("KeyWordsMemo")));
            auto* name = qobject_cast<QLineEdit*>(Child(window, QStringLiteral("LabelName")));
            ASSERT_TRUE(keywords && name);
            ASSERT_TRUE(WaitFor([&] { return keywords->isEnabled(); }));

            ASSERT_TRUE(QFile::remove(Photo()));
            ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; })) << "the delete was not told";
            const QString told = Asked().front().Request.Content;
            EXPECT_TRUE(told.contains(QStringLiteral("IMG_0001.jpg")) &&
                        told.contains(QStringLiteral("deleted")))
                << told.toStdString();
            ASSERT_TRUE(window) << "the window closed with the other picture";
            EXPECT_TRUE(WaitFor([&] { return name->text() == u"IMG_0002.jpg"; }, 5000))
                << "the window shows " << name->text().toStdString();

            // The message about the deleted picture came up in between, so the window is made
            // active again before anything is typed into it.
            window->activateWindow();
            Click(keywords);
            Type(keywords, QStringLiteral("harbour"));
            Click(Child(window, QStringLiteral("BtSave")));
            EXPECT_TRUE(WaitFor([&] {
                // This query is written out because StoredColumn reads only the row of the deleted
                // picture. Looking for the word within the value leaves room for other text around
                // it.
                return CurrentCollection()
                    .Value(QStringLiteral("SELECT KeyWords FROM ImageTable WHERE FFileName = ?"), {other})
                    .toString()
                    .contains(u"harbour");
            })) << "the other picture's keywords were not saved";
            if (window)
                Click(Child(window, QStringLiteral("BtDone")));
        },
        3);
    EXPECT_EQ(code, 0);
}

TEST_F(PropertiesCancelScenario, ALinkToAMissingFileNamesItWhenClicked) {
    const QString missingFile = HomePath(QStringLiteral("nonexistent.txt"));
    const QString missingPicture = HomePath(QStringLiteral("Pictures/gone.jpg"));
    // Each answer is queued under the full path of its target, so a message that names only the
    // file, without its folder, would not match.
    Answer(missingFile, ID_OK);
    Answer(missingPicture, ID_OK);
    const int code = RunOnTheTrip([&](TExplorer& explorer) {
        QWidget* window = OpenProperties(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(window, nullptr) << "no properties window opened";
        OpenPropertiesPage(window, QStringLiteral("Additional"));
        ASSERT_TRUE(WaitFor([&] { return Child(window, QStringLiteral("WlAddLink"))->isEnabled(); }));
        AddLinkOfType(window, 3, QStringLiteral("Notes"), missingFile);
        AddLinkOfType(window, 2, QStringLiteral("Before"), missingPicture);
        Click(Child(window, QStringLiteral("BtSave")));
        ASSERT_TRUE(WaitFor([&] { return Parsed(StoredColumn(QStringLiteral("Links"))).size() == 2; }))
            << StoredColumn(QStringLiteral("Links")).toStdString();
        const struct {
            const char* Kind;
            QString Target;
        } cases[] = {{"file", missingFile}, {"picture", missingPicture}};
        // Links are expected in the order they were added, so index 0 is the file and index 1 the
        // picture. The list is fetched anew in each round, and round i expects i + 1 messages in
        // total.
        for (size_t i = 0; i < std::size(cases); ++i) {
            const QList<Zarvik::TWebLink*> links = ShownLinks(window);
            ASSERT_EQ(links.size(), 2);
            Click(links[int(i)], QPoint(8, 8));
            ASSERT_TRUE(WaitFor([&] { return Asked().size() == i + 1; }, 5000))
                << "a " << cases[i].Kind << " link to a missing file gave no message";
            EXPECT_TRUE(Asked().back().Request.Content.contains(cases[i].Target))
                << Asked().back().Request.Content.toStdString();
        }
        EXPECT_EQ(WaitForWindow(QStringLiteral("TViewerForm"), 0), nullptr)
            << "the viewer opened on a missing picture";
        EXPECT_TRUE(LinksInFile().contains(QStringLiteral("nonexistent.txt"))) << LinksInFile().toStdString();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(PropertiesCancelScenario, LinkTextIsStoredAsTypedAndAWebLinkShowsTheWebIcon) {
    // All links are kept in one string, so braces, brackets, semicolons and a backslash in the
    // typed text could be taken for part of its format. These samples come back unchanged only if
    // writing and parsing treat such characters alike.
    const QString name = QStringLiteral("My {site}[x];y");
    const QString value = QStringLiteral("line one; still one");
    const QString address = QStringLiteral("https://example.org/a;b\\c");
    const auto expectAsTyped = [&](const TLinksInfo& links, const char* where) {
        // The size is asserted first because the lines below index both entries. A failure leaves
        // only this lambda, and the calling test goes on.
        ASSERT_EQ(links.size(), 2) << where;
        EXPECT_EQ(links[0].LinkType, 5) << where;
        EXPECT_EQ(links[0].LinkName, name) << where;
        EXPECT_EQ(links[0].LinkValue, value) << where;
        EXPECT_EQ(links[1].LinkType, 6) << where;
        EXPECT_EQ(links[1].LinkName, QStringLiteral("Home page")) << where;
        EXPECT_EQ(links[1].LinkValue, address) << where;
    };
    const int code = RunOnTheTrip([&](TExplorer& explorer) {
        QWidget* window = OpenProperties(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(window, nullptr) << "no properties window opened";
        OpenPropertiesPage(window, QStringLiteral("Additional"));
        ASSERT_TRUE(WaitFor([&] { return Child(window, QStringLiteral("WlAddLink"))->isEnabled(); }));
        AddLinkOfType(window, 5, name, value);
        AddLinkOfType(window, 6, QStringLiteral("Home page"), address);
        QList<Zarvik::TWebLink*> links = ShownLinks(window);
        ASSERT_EQ(links.size(), 2);
        EXPECT_EQ(links[0]->Text(), name);
        EXPECT_EQ(links[0]->ImageIndex(), DB_IC_TXTFILE);
        EXPECT_EQ(links[1]->ImageIndex(), DB_IC_LINK) << "a web link shows the icon of another kind";
        Click(Child(window, QStringLiteral("BtSave")));
        ASSERT_TRUE(WaitFor([&] { return Parsed(StoredColumn(QStringLiteral("Links"))).size() == 2; }))
            << StoredColumn(QStringLiteral("Links")).toStdString();
        expectAsTyped(Parsed(StoredColumn(QStringLiteral("Links"))), "in the collection");
        // Waiting for two parsed links, not just for some text, means the comparison starts only
        // when the file's own copy can be read back in full.
        ASSERT_TRUE(WaitFor([&] { return Parsed(LinksInFile()).size() == 2; }))
            << LinksInFile().toStdString();
        expectAsTyped(Parsed(LinksInFile()), "in the file");
        Click(Child(window, QStringLiteral("BtDone")));
        ASSERT_TRUE(WaitFor([&] { return !PropertiesOpen(); }, 5000));

        // Opened again, the window shows the names as typed.
        window = OpenProperties(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(window, nullptr);
        OpenPropertiesPage(window, QStringLiteral("Additional"));
        ASSERT_TRUE(WaitFor([&] { return ShownLinks(window).size() == 2; }));
        links = ShownLinks(window);
        EXPECT_EQ(links[0]->Text(), name);
        EXPECT_EQ(links[1]->ImageIndex(), DB_IC_LINK);
        // Save is offered when the window holds a change. If the links came back different from
        // what was stored, merely opening the window would look like an edit and enable the
        // button.
        EXPECT_FALSE(Child(window, QStringLiteral("BtSave"))->isEnabled()) << "the links read back differ";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
