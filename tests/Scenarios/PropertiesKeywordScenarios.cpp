// Keywords given to several pictures at once, through the properties window and the Info tab: each
// picture stores the words as typed, once each, with no blank in front.
#include "ExplorerSearchSupport.h"
#include "PropertiesScenarioSupport.h"

#include <QAbstractButton>
#include <QPlainTextEdit>

using namespace Scenario;

namespace {

// Runs the program on two photos, gives both the same keywords through one door, and compares what
// the collection's database then holds for each. The door is the test parameter, a function that
// types the words and saves them, so both tests run once per door. TypeForBothAndExpect drives the
// run: it selects both photos, calls the door, then polls StoredKeyWords for each path. The
// collection has to settle before the folder is opened.
const QString Trip = QStringLiteral("Pictures/Trip");

QString StoredKeyWords(const QString& photo) {
    return CurrentCollection()
        .Value(QStringLiteral("SELECT KeyWords FROM ImageTable WHERE FFileName = ?"), {photo})
        .toString();
}

// Types the text, each line break as a press of Enter.
void TypeLines(QWidget* box, const QString& text) {
    // "tiffword\nharbour\n" splits into "tiffword", "harbour" and an empty part, so Enter is
    // pressed twice and the last part types nothing. Text without a break is one part and gets no
    // Enter.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            Key(box, Qt::Key_Return);
        Type(box, lines[i]);
    }
}

// Where the words are typed for the two pictures picked, and how they are saved.
struct TKeywordDoor {
    // Becomes the last part of the test's name, so it must be unique among the doors and hold just
    // letters, digits or underscores.
    const char* Name;
    // Returns nothing because the ASSERT macros inside need a void function. A failed one leaves
    // the door alone, so the caller has to check for it.
    std::function<void(TExplorer&, const QString& words)> TypeAndSave;
};

void InThePropertiesWindow(TExplorer& explorer, const QString& words) {
    const auto choice =
        explorer.ChooseFromItemMenu(QStringLiteral("IMG_0002.jpg"), QStringLiteral("Properties"));
    ASSERT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
    QWidget* window = WaitForWindow(QStringLiteral("PropertiesForm"));
    ASSERT_NE(window, nullptr) << "no properties window opened";
    auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
    auto* keywords = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("KeyWordsMemo")));
    ASSERT_TRUE(save && keywords);
    // A disabled box ignores clicks and keys, so typing has to wait until it is enabled.
    ASSERT_TRUE(WaitFor([&] { return keywords->isEnabled(); }));
    Click(keywords);
    TypeLines(keywords, words);
    ASSERT_TRUE(save->isEnabled()) << "new keywords do not offer Save";
    Click(save);
    // Save going grey again is the sign that saving ended; Done is clicked after that.
    ASSERT_TRUE(WaitFor([&] { return !save->isEnabled(); }, 10000)) << "Save never ended";
    Click(Child(window, QStringLiteral("BtDone")));
}

void InTheInfoTab(TExplorer& explorer, const QString& words) {
    ShowLeftTab(explorer, QStringLiteral("Info"));
    QWidget* window = &explorer.Form();
    auto* keywords = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("MemKeyWords")));
    auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtnSaveInfo")));
    ASSERT_TRUE(keywords && save);
    // The box sits in the main form, so it must be both shown and enabled before it can take the
    // words.
    ASSERT_TRUE(WaitFor([&] { return keywords->isVisible() && keywords->isEnabled(); }, 10000))
        << "the Info tab shows no keywords";
    Click(keywords);
    TypeLines(keywords, words);
    ASSERT_TRUE(WaitFor([&] { return save->isEnabled(); })) << "new keywords do not offer Save";
    Click(save);
    ASSERT_TRUE(WaitFor([&] { return !save->isEnabled(); }, 10000)) << "Save never ended";
}

// GoogleTest finds this by argument lookup and prints the door's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const TKeywordDoor& door, std::ostream* out) {
    *out << door.Name;
}

class KeywordsForSeveralPictures : public TScenario, public testing::WithParamInterface<TKeywordDoor> {
protected:
    // Both photos selected, `typed` given through the door, and `stored` is what each record keeps.
    void TypeForBothAndExpect(const QString& typed, const QString& stored) {
        const QStringList photos = MakePhotos(HomePath(Trip), 2);
        const int code = RunProgram([&] {
            TExplorer explorer = WaitForExplorer();
            ASSERT_TRUE(WaitForCollectionToSettle());
            explorer.Open(HomePath(Trip));
            explorer.Select(QStringLiteral("IMG_0001.jpg"));
            explorer.Select(QStringLiteral("IMG_0002.jpg"), Qt::ControlModifier);
            Pause(1000);
            GetParam().TypeAndSave(explorer, typed);
            // A fatal failure in the door returns just from the door. Without this check the run
            // would go on to wait for keywords that were never saved.
            if (HasFatalFailure())
                return;
            // EXPECT rather than ASSERT, so a wrong first picture does not hide the result of the
            // second.
            for (const QString& photo : photos)
                EXPECT_TRUE(WaitFor([&] { return StoredKeyWords(photo) == stored; }))
                    << QFileInfo(photo).fileName().toStdString() << " stores \""
                    << StoredKeyWords(photo).toStdString() << '"';
            ASSERT_TRUE(WaitForCollectionToSettle());
        });
        EXPECT_EQ(code, 0);
    }
};

// The second "nature" is dropped and the first keeps its place, so three typed words are stored as
// two.
TEST_P(KeywordsForSeveralPictures, AreStoredOnceEachWithNoBlankInFront) {
    TypeForBothAndExpect(QStringLiteral("nature harbour nature"), QStringLiteral("nature harbour"));
}

// Enter in the keywords box parts two words as a blank does; no line break is stored.
TEST_P(KeywordsForSeveralPictures, AnEnterPartsTheWordsAndIsNotStored) {
    TypeForBothAndExpect(QStringLiteral("tiffword\nharbour\n"), QStringLiteral("tiffword harbour"));
}

INSTANTIATE_TEST_SUITE_P(Door, KeywordsForSeveralPictures,
                         testing::Values(TKeywordDoor{"PropertiesWindow", InThePropertiesWindow},
                                         TKeywordDoor{"InfoTab", InTheInfoTab}),
                         [](const testing::TestParamInfo<TKeywordDoor>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
