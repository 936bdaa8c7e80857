// Edits typed into the explorer's Info tab and not saved yet are not dropped unseen when the user
// leaves the picture: clicking another item, opening another folder or closing the window asks whether
// to save them, and the answer is what the collection and the file hold afterwards. A picture moved away
// meanwhile gets nothing written into its left-behind record, and the user is told it is gone.
#include "InfoEditSupport.h"

#include "ExplorerUnit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>

using namespace Scenario;

namespace {

const QString Trip = QStringLiteral("Pictures/Trip");
const QString First = QStringLiteral("IMG_0001.jpg");
const QString Second = QStringLiteral("IMG_0002.jpg");

struct TLeavingCase {
    const char* Name;
    std::function<void(TExplorer&)> Leave;
    int Answer; // ID_YES or ID_NO
};

void PrintTo(const TLeavingCase& c, std::ostream* out) {
    *out << c.Name;
}

class LeavingAPendingInfoTabEdit : public TScenario, public testing::WithParamInterface<TLeavingCase> {};

TEST_P(LeavingAPendingInfoTabEdit, AsksAndDoesWhatTheAnswerSays) {
    const TLeavingCase& c = GetParam();
    const QStringList photos = MakePhotos(HomePath(Trip), 2);
    MakePhotos(HomePath(QStringLiteral("Pictures/Other")), 1);
    const QString photo = photos.front();
    const QString typed = QStringLiteral("harbour at dawn");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        ASSERT_EQ(CurrentCollection().RecordsOf(photo), 1);
        ShowInfoOf(explorer, First);
        const TInfoTab info(explorer);
        Click(info.Comment);
        Type(info.Comment, typed);
        ASSERT_TRUE(info.Save->isEnabled());

        Answer(QStringLiteral("Do you want to save the changes?"), c.Answer);
        c.Leave(explorer);
        EXPECT_TRUE(WaitFor([&] { return !Asked().empty(); }, 5000)) << "leaving the edit asked nothing";
        if (!Asked().empty()) {
            EXPECT_TRUE(Asked().front().Request.Content.contains(First))
                << "the question does not name the picture: "
                << Asked().front().Request.Content.toStdString();
        }
        const QString expected = c.Answer == ID_YES ? typed : QString();
        EXPECT_TRUE(WaitFor(
            [&] { return Stored(photo, QStringLiteral("Comment")).toString().trimmed() == expected; }, 10000))
            << "the collection holds the comment \""
            << Stored(photo, QStringLiteral("Comment")).toString().toStdString() << '"';
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    const QString expected = c.Answer == ID_YES ? typed : QString();
    EXPECT_EQ(Stored(photo, QStringLiteral("Comment")).toString().trimmed(), expected);
    EXPECT_EQ(WindowsText(RealPhoto::ReadBack(photo), "Exif.Image.XPComment"), expected)
        << "the file does not hold what the answer said";
    EXPECT_EQ(Stored(photos.back(), QStringLiteral("Comment")).toString().trimmed(), QString())
        << "the edit went to the picture clicked next";
}

void ClickTheNext(TExplorer& explorer) {
    explorer.Select(Second);
}

void OpenAnotherFolder(TExplorer& explorer) {
    explorer.Open(HomePath(QStringLiteral("Pictures/Other")));
}

void CloseTheWindow(TExplorer& explorer) {
    explorer.Form().close();
}

INSTANTIATE_TEST_SUITE_P(
    Scenario, LeavingAPendingInfoTabEdit,
    testing::Values(TLeavingCase{"AnotherItemClickedAndSaved", ClickTheNext, ID_YES},
                    TLeavingCase{"AnotherItemClickedAndDropped", ClickTheNext, ID_NO},
                    TLeavingCase{"AnotherFolderOpenedAndSaved", OpenAnotherFolder, ID_YES},
                    TLeavingCase{"WindowClosedAndSaved", CloseTheWindow, ID_YES}),
    [](const testing::TestParamInfo<TLeavingCase>& info) { return std::string(info.param.Name); });

// The question about edits of one picture comes while the pane still shows that picture: its name
// above the editors, and the editors with the edits typed for it, not the picture clicked next.
class InfoTabPendingEdit : public TScenario {};

TEST_F(InfoTabPendingEdit, TheSaveQuestionComesWhileThePaneShowsThePictureTheEditsBelongTo) {
    const QStringList photos = MakePhotos(HomePath(Trip), 2);
    const QString typed = QStringLiteral("cloud");
    QString shownName;
    QString shownKeywords;
    bool asked = false;
    TExplorer* window = nullptr;
    Answer(QStringLiteral("Do you want to save the changes?"), ID_YES, [&] {
        asked = true;
        if (!window)
            return;
        const auto* name = qobject_cast<QLabel*>(Child(&window->Form(), QStringLiteral("NameLabel")));
        shownName = name ? name->text() : QStringLiteral("<no name>");
        shownKeywords = TInfoTab(*window).KeyWords->toPlainText();
    });
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        window = &explorer;
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        ShowInfoOf(explorer, First);
        const TInfoTab info(explorer);
        Click(info.KeyWords);
        Type(info.KeyWords, typed);
        explorer.Select(Second);
        ASSERT_TRUE(WaitFor([&] { return asked; }, 5000)) << "leaving the edit asked nothing";
        EXPECT_TRUE(shownName.contains(First))
            << "during the question the pane named " << shownName.toStdString();
        EXPECT_EQ(shownKeywords, typed);
        EXPECT_TRUE(WaitFor([&] {
            return Stored(photos[0], QStringLiteral("KeyWords")).toString().trimmed() == typed;
        })) << "the edit was not saved to the picture it was typed for";
        // Then the pane shows the picture clicked, with its own values.
        const auto* name = qobject_cast<QLabel*>(Child(&explorer.Form(), QStringLiteral("NameLabel")));
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(WaitFor(
            [&] { return name->text().contains(Second) && info.KeyWords->toPlainText().isEmpty(); }, 5000))
            << "the pane shows " << name->text().toStdString() << " with the keywords "
            << info.KeyWords->toPlainText().toStdString();
        ASSERT_TRUE(WaitForCollectionToSettle());
        window = nullptr;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Stored(photos[1], QStringLiteral("KeyWords")).toString().trimmed(), QString())
        << "the edit went to the picture clicked next";
}

// Another program changes the file of the picture whose information the user is typing: nothing is
// asked, the typing goes on in the box where it was, and the save keeps both the typed words and the
// other program's rating.
TEST_F(InfoTabPendingEdit, AFileChangedOutsideWhileTypingInTheInfoTabLeavesTheTypingAlone) {
    const QStringList photos = MakePhotos(HomePath(Trip), 2);
    const QString photo = photos.front();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        ShowInfoOf(explorer, First);
        const TInfoTab info(explorer);
        Click(info.KeyWords);
        Type(info.KeyWords, QStringLiteral("harbour"));
        ASSERT_TRUE(info.Save->isEnabled());
        Pause(1500);
        RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
            image.exifData()["Exif.Image.Rating"] = uint16_t(2);
            image.xmpData()["Xmp.xmp.Rating"] = "2";
        });
        ASSERT_TRUE(WaitFor([&] { return Stored(photo, QStringLiteral("Rating")).toInt() == 2; }, 15000))
            << "the program did not take the other program's rating";
        // The list and the pane had their time to read the file again.
        Pause(3000);
        EXPECT_TRUE(Asked().empty()) << "a question came up: "
                                     << Asked().front().Request.Content.toStdString();
        EXPECT_EQ(info.KeyWords->toPlainText(), QStringLiteral("harbour"));
        EXPECT_EQ(QApplication::focusWidget(), info.KeyWords) << "the typing lost its box";
        EXPECT_TRUE(WaitFor([&] { return info.ShownRating() == 2; }, 5000))
            << "the pane shows " << info.ShownRating() << " stars";
        info.KeyWords->moveCursor(QTextCursor::End);
        Type(info.KeyWords, QStringLiteral(" boats"));
        info.SaveEdits();
        EXPECT_TRUE(WaitFor([&] {
            return Stored(photo, QStringLiteral("KeyWords")).toString().trimmed() == u"harbour boats";
        })) << Stored(photo, QStringLiteral("KeyWords")).toString().toStdString();
        EXPECT_EQ(Stored(photo, QStringLiteral("Rating")).toInt(), 2);
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
}

// Edits typed for pictures of which one is moved away by another program before they are saved.
struct TGoneCase {
    const char* Name;
    int Selected; // the first photo alone, or both
};

void PrintTo(const TGoneCase& c, std::ostream* out) {
    *out << c.Name;
}

class APendingEditOfAPictureMovedAway : public TScenario, public testing::WithParamInterface<TGoneCase> {};

TEST_P(APendingEditOfAPictureMovedAway, IsNotWrittenIntoItsDeletedRecordAndTheUserIsTold) {
    const TGoneCase& c = GetParam();
    const QStringList photos = MakePhotos(HomePath(Trip), 2);
    // Outside the collection's folders: its record stays behind, marked deleted.
    const QString away = HomePath(QStringLiteral("Elsewhere"));
    QDir().mkpath(away);
    const QString typed = QStringLiteral("closetest");
    qint64 goneID = 0;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        goneID = CurrentCollection()
                     .Value(QStringLiteral("SELECT ID FROM ImageTable WHERE FFileName = ?"), {photos.front()})
                     .toLongLong();
        ASSERT_GT(goneID, 0);
        ShowInfoOf(explorer, First);
        if (c.Selected == 2) {
            explorer.Select(Second, Qt::ControlModifier);
            Pause(1000);
        }
        const TInfoTab info(explorer);
        Click(info.KeyWords);
        Type(info.KeyWords, typed);
        ASSERT_TRUE(info.Save->isEnabled());

        // Asked only where a picture is left to save the edit for.
        if (c.Selected == 2)
            Answer(QStringLiteral("Do you want to save the changes?"), ID_YES);
        Answer(QStringLiteral("was deleted"), ID_OK);
        ASSERT_TRUE(QFile::rename(photos.front(), away + u'/' + First));
        ASSERT_TRUE(WaitFor([&] { return !explorer.Shows(First); })) << "the moved photo stays in the list";
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == size_t(c.Selected); }, 10000))
            << "the program asked or said " << Asked().size() << " things";
        const TMessageBoxRequest& told = Asked().back().Request;
        EXPECT_TRUE(told.Content.contains(First)) << told.Content.toStdString();
        ASSERT_TRUE(WaitForCollectionToSettle());
        if (c.Selected == 2)
            EXPECT_TRUE(WaitFor([&] {
                return Stored(photos.back(), QStringLiteral("KeyWords")).toString().contains(typed);
            })) << "the photo still there did not get the edit";
    });
    EXPECT_EQ(code, 0);
    const QVariant gone =
        CurrentCollection().Value(QStringLiteral("SELECT KeyWords FROM ImageTable WHERE ID = ?"), {goneID});
    EXPECT_FALSE(gone.toString().contains(typed)) << "the edit went into the moved photo's dead record";
}

INSTANTIATE_TEST_SUITE_P(Scenario, APendingEditOfAPictureMovedAway,
                         testing::Values(TGoneCase{"ThePhotoAlone", 1}, TGoneCase{"OneOfTwo", 2}),
                         [](const testing::TestParamInfo<TGoneCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
