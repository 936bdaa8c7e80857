// Edits typed into the explorer's Info tab and not saved yet are not dropped unseen when the user
// leaves the picture: clicking another item, opening another folder or closing the window asks whether
// to save them, and the answer is what the collection and the file hold afterwards. A picture moved away
// meanwhile gets nothing written into its left-behind record, and the user is told it is gone.
#include "InfoEditSupport.h"

#include "ExplorerUnit.h"

#include <QDir>
#include <QFile>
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
