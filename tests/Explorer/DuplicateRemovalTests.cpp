/*
 * Checks how duplicate pictures are removed, first as a plan made in memory, then on files and
 * records. Items with the same hash form a group; planning asks which folder to keep where needed
 * and sorts the copies into those that stay, go, merge or differ, and DuplicateActions turns the
 * plan into files and record IDs. The plan tests replace the folder question and the disk with
 * lists. The tests at the end run the whole removal in an explorer, with scripted answers to the
 * folder question and the message box.
 */
#include "../Core/FileTestSupport.h"
#include "ExplorerReactionsSupport.h"
#include "uDuplicateRemoval.h"
#include "uFormInterfaces.h"
#include "uTextFormats.h"
#include "uWindowInterfaces.h"

#include <QDir>
#include <QSet>

#include <functional>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TMediaItem> Item(const QString& file, const QString& hash, qint32 id, qint64 size = 100) {
    auto item = std::make_unique<TMediaItem>();
    item->FileName = file;
    item->ImageHash = hash;
    item->ID = id;
    item->FileSize = size;
    return item;
}

// Sorted, so that the checks do not depend on the order in which the plan holds its items.
QStringList Files(const std::vector<std::unique_ptr<TMediaItem>>& items) {
    QStringList files;
    for (const auto& item : items)
        files << item->FileName;
    files.sort();
    return files;
}

// Runs the planner with a script: Answers are used up from the front, and when none is left the
// empty string means the question was cancelled. Existing plays the disk for both the plan and its
// actions. Actions reads the Plan that Run stored, so Run comes first.
struct TPlanRun {
    QList<QStringList> Asked;
    QStringList Answers;
    QSet<QString> Existing;
    TDuplicatePlan Plan;

    void Run(const TMediaItemCollection& items) {
        Plan = PlanDuplicateRemoval(
            items,
            [this](const QStringList& folders) {
                Asked << folders;
                return Answers.isEmpty() ? QString() : Answers.takeFirst();
            },
            [this](const QString& file) { return Existing.contains(file); });
    }
    TDuplicateActions Actions() const {
        return DuplicateActions(Plan, [this](const QString& file) { return Existing.contains(file); });
    }
};

TEST(DuplicatePlan, AChoiceForTwoFoldersIsAskedOnceAndServesEveryGroupWithTheChosenFolder) {
    TMediaItemCollection items;
    TPlanRun run;
    // File, hash and ID as text. The groups h1 and h2 both lie in /A and /B, so one question
    // settles them; h3 lies in /A and /C and follows the choice of /A without a question. The
    // copies with IDs 2, 4 and 6 go. A second question would find no answer left and cancel.
    const char* const files[][3] = {{"/A/1.jpg", "h1", "1"}, {"/B/1.jpg", "h1", "2"},
                                    {"/A/2.jpg", "h2", "3"}, {"/B/2.jpg", "h2", "4"},
                                    {"/A/3.jpg", "h3", "5"}, {"/C/3.jpg", "h3", "6"}};
    for (const auto& file : files) {
        items.Add(
            Item(QString::fromUtf8(file[0]), QString::fromUtf8(file[1]), QString::fromUtf8(file[2]).toInt()));
        run.Existing.insert(QString::fromUtf8(file[0]));
    }
    run.Answers = {QStringLiteral("/A")};
    run.Run(items);
    ASSERT_EQ(run.Asked.size(), 1);
    EXPECT_EQ(QSet<QString>(run.Asked[0].begin(), run.Asked[0].end()),
              (QSet<QString>{QStringLiteral("/A"), QStringLiteral("/B")}));
    EXPECT_EQ(Files(run.Plan.Keep), (QStringList{"/A/1.jpg", "/A/2.jpg", "/A/3.jpg"}));
    EXPECT_EQ(Files(run.Plan.Delete), (QStringList{"/B/1.jpg", "/B/2.jpg", "/C/3.jpg"}));
    const TDuplicateActions actions = run.Actions();
    EXPECT_EQ(QSet<qint32>(actions.IDs.begin(), actions.IDs.end()), (QSet<qint32>{2, 4, 6}));
    EXPECT_EQ(actions.Files.size(), 3);
}

TEST(DuplicatePlan, FolderNamesCompareExactly) {
    TMediaItemCollection items;
    TPlanRun run;
    // The two folders differ only in case. Taken as one folder they would be merged without a
    // question, so the single question shows that they are kept apart.
    for (const char* file : {"/a/1.jpg", "/A/1.jpg"}) {
        items.Add(Item(QString::fromUtf8(file), QStringLiteral("h"), 0));
        run.Existing.insert(QString::fromUtf8(file));
    }
    run.Answers = {QStringLiteral("/a")};
    run.Run(items);
    EXPECT_EQ(run.Asked.size(), 1);
    EXPECT_EQ(Files(run.Plan.Keep), QStringList{"/a/1.jpg"});
}

TEST(DuplicatePlan, ASameFolderPairIsMergedWithoutAQuestion) {
    TMediaItemCollection items;
    TPlanRun run;
    items.Add(Item(QStringLiteral("/A/x.jpg"), QStringLiteral("h"), 1));
    items.Add(Item(QStringLiteral("/A/y.jpg"), QStringLiteral("h"), 2));
    run.Existing = {QStringLiteral("/A/x.jpg"), QStringLiteral("/A/y.jpg")};
    run.Run(items);
    EXPECT_TRUE(run.Asked.isEmpty());
    ASSERT_EQ(run.Plan.Merges.size(), 1u);
    // The second item, ID 2, is the one that stays, and the first is merged into it: its file and
    // its record 1 go.
    EXPECT_EQ(run.Plan.Merges[0].Target->FileName, QStringLiteral("/A/y.jpg"));
    EXPECT_EQ(Files(run.Plan.Merges[0].Items), QStringList{"/A/x.jpg"});
    EXPECT_EQ(run.Plan.ChosenTargets, 1);
    const TDuplicateActions actions = run.Actions();
    EXPECT_EQ(actions.Files, QStringList{"/A/x.jpg"});
    EXPECT_EQ(actions.IDs, QList<qint32>{1});
    // Both sizes are that of the one file of 100 bytes that goes. A single arg call fills both
    // places marked %1.
    EXPECT_EQ(DuplicateQuestion(QStringLiteral("{0} ({1}) {2} ({3})"), run.Plan).toStdString(),
              QStringLiteral("1 (%1) 1 (%1)").arg(SizeInText(100)).toStdString());
}

TEST(DuplicatePlan, AGroupOfMissingFilesOnlyMerges) {
    TMediaItemCollection items;
    TPlanRun run;
    items.Add(Item(QStringLiteral("/A/x.jpg"), QStringLiteral("h"), 1));
    items.Add(Item(QStringLiteral("/B/y.jpg"), QStringLiteral("h"), 2));
    // Existing is left empty, so neither file is on disk. Although the folders differ, nothing is
    // asked; record 1 is merged into record 2 and no file is listed for deletion.
    run.Run(items);
    EXPECT_TRUE(run.Asked.isEmpty());
    ASSERT_EQ(run.Plan.Merges.size(), 1u);
    EXPECT_EQ(run.Plan.Merges[0].Target->ID, 2);
    const TDuplicateActions actions = run.Actions();
    EXPECT_TRUE(actions.Files.isEmpty());
    EXPECT_EQ(actions.IDs, QList<qint32>{1});
}

TEST(DuplicatePlan, CancellingTheFolderQuestionPlansNothing) {
    TMediaItemCollection items;
    TPlanRun run;
    items.Add(Item(QStringLiteral("/A/x.jpg"), QStringLiteral("h"), 1));
    items.Add(Item(QStringLiteral("/B/x.jpg"), QStringLiteral("h"), 2));
    run.Existing = {QStringLiteral("/A/x.jpg"), QStringLiteral("/B/x.jpg")};
    run.Run(items);
    EXPECT_TRUE(run.Plan.Cancelled);
    EXPECT_TRUE(run.Plan.Empty());
    EXPECT_TRUE(run.Plan.Keep.empty());
}

// A copy that is another file and holds information the copy that stays lacks is not planned to go,
// in another folder as beside the one that stays; a copy whose information is held goes.
TEST(DuplicatePlan, ACopyWithInformationOfItsOwnStays) {
    TMediaItemCollection items;
    TPlanRun run;
    items.Add(Item(QStringLiteral("/A/x.jpg"), QStringLiteral("h"), 1));
    items.Add(Item(QStringLiteral("/B/own.jpg"), QStringLiteral("h"), 2));
    items.Add(Item(QStringLiteral("/B/plain.jpg"), QStringLiteral("h"), 3));
    items.Add(Item(QStringLiteral("/C/first.jpg"), QStringLiteral("g"), 4));
    items.Add(Item(QStringLiteral("/C/beside.jpg"), QStringLiteral("g"), 5));
    run.Existing = {QStringLiteral("/A/x.jpg"), QStringLiteral("/B/own.jpg"), QStringLiteral("/B/plain.jpg"),
                    QStringLiteral("/C/first.jpg"), QStringLiteral("/C/beside.jpg")};
    run.Answers = {QStringLiteral("/A")};
    // Called directly because Run does not pass the last function, which says whether the other
    // copy has information the kept one lacks. In group h, /A is chosen, own.jpg differs and
    // plain.jpg goes. In group g both copies share a folder, and first.jpg differs, so it is not
    // merged into beside.jpg. Only ID 3 is left to remove.
    run.Plan = PlanDuplicateRemoval(
        items,
        [&run](const QStringList& folders) {
            run.Asked << folders;
            return run.Answers.isEmpty() ? QString() : run.Answers.takeFirst();
        },
        [&run](const QString& file) { return run.Existing.contains(file); },
        [](const TMediaItem&, const TMediaItem& other) {
            return other.FileName.endsWith(QLatin1String("own.jpg")) ||
                   other.FileName.endsWith(QLatin1String("first.jpg"));
        });
    EXPECT_EQ(Files(run.Plan.Differing), (QStringList{"/B/own.jpg", "/C/first.jpg"}));
    const TDuplicateActions actions = run.Actions();
    EXPECT_EQ(actions.Files, QStringList{"/B/plain.jpg"});
    EXPECT_EQ(actions.IDs, QList<qint32>{3});
}

struct THeldCase {
    // Also becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* Name;
    std::function<void(TMediaItem& kept, TMediaItem& other)> Fill;
    bool Held;
};

// gtest finds this by the argument's type and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const THeldCase& heldCase, std::ostream* out) {
    *out << heldCase.Name;
}

class HeldInformation : public testing::TestWithParam<THeldCase> {};

TEST_P(HeldInformation, IsWhatTheKeptCopyHoldsToo) {
    TMediaItem kept;
    TMediaItem other;
    GetParam().Fill(kept, other);
    EXPECT_EQ(HoldsInfoOf(kept, other), GetParam().Held);
}

INSTANTIATE_TEST_SUITE_P(
    Duplicates, HeldInformation,
    testing::Values(
        THeldCase{"Nothing", [](TMediaItem&, TMediaItem&) {}, true},
        THeldCase{"OwnKeywords",
                  [](TMediaItem&, TMediaItem& o) { o.KeyWords = QStringLiteral("flower spring"); }, false},
        THeldCase{"KeywordsHeld",
                  [](TMediaItem& k, TMediaItem& o) {
                      // The kept copy has both words of the other, in another order and case and
                      // with one more, and that counts as held.
                      k.KeyWords = QStringLiteral("Spring flower bee");
                      o.KeyWords = QStringLiteral("flower spring");
                  },
                  true},
        THeldCase{"OwnDate",
                  [](TMediaItem& k, TMediaItem& o) {
                      // Both copies are marked as having a date, so the values decide: 39000
                      // against 44257 is information of its own.
                      k.IsDate = o.IsDate = true;
                      k.Date = 39000;
                      o.Date = 44257;
                  },
                  false},
        THeldCase{"SameDate",
                  [](TMediaItem& k, TMediaItem& o) {
                      k.IsDate = o.IsDate = true;
                      k.Date = o.Date = 44257;
                  },
                  true},
        THeldCase{"OwnRating", [](TMediaItem&, TMediaItem& o) { o.Rating = 4; }, false},
        THeldCase{"OwnComment", [](TMediaItem&, TMediaItem& o) { o.Comment = QStringLiteral("A storm"); },
                  false},
        THeldCase{"CommentHeld",
                  [](TMediaItem& k, TMediaItem& o) {
                      k.Comment = QStringLiteral("A storm at sea");
                      o.Comment = QStringLiteral("A storm at sea");
                  },
                  true},
        THeldCase{"OwnGroups", [](TMediaItem&, TMediaItem& o) { o.Groups = QStringLiteral("${A}[#Alpha#]"); },
                  false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The folder question's window for the tests: answers from a script.
QStringList& FolderAnswers() {
    // Shared through a function because the form is created by way of the registered interface,
    // where a test cannot hand it anything.
    static QStringList answers;
    return answers;
}

class TScriptedDuplicateFolders : public TDBForm, public IFormSelectDuplicateDirectories {
public:
    QString GetFormID() const override { return QStringLiteral("TestDuplicateFolders"); }
    // Returns the next scripted folder, or an empty one for a cancelled question. The caller's
    // list comes back one entry longer. The form disposes of itself, and deleteLater puts that off
    // to the event loop, so the caller can still finish with it.
    void Execute(QStringList& directories, QString& selected) override {
        directories.append(QString());
        selected = FolderAnswers().isEmpty() ? QString() : FolderAnswers().takeFirst();
        deleteLater();
    }
};

class DuplicateRemoval : public TExplorerReactionsTest {
protected:
    void SetUp() override {
        TExplorerReactionsTest::SetUp();
        // gtest builds a new fixture for each test; the static keeps the registration to one per
        // process.
        static bool registered = false;
        if (!registered) {
            FormInterfaces()
                .RegisterFormInterface<IFormSelectDuplicateDirectories, TScriptedDuplicateFolders>();
            registered = true;
        }
        FolderAnswers().clear();
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("A"))));
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("B"))));
        MakeImage(QStringLiteral("A/x.jpg"));
        MakeImage(QStringLiteral("B/x.jpg"));
        for (const char* name : {"A/x.jpg", "B/x.jpg"}) {
            const QString file = Path(QString::fromUtf8(name));
            // The item carries the ID of the inserted record, so that a removal reaches that
            // record. FIDs[0] is the copy in A, FIDs[1] the one in B.
            const qint32 id = InsertImage(FFile, file, 1);
            FItems.Add(Item(file, QStringLiteral("h"), id));
            FIDs << id;
        }
    }
    qint32 Attr(qint32 id) {
        return ReadValue(FFile, QStringLiteral("SELECT Attr FROM ImageTable WHERE ID=%1").arg(id)).toInt();
    }
    void Run() {
        Open();
        TDuplicateRemoval removal(*FExplorer, FContext);
        removal.Execute(FItems);
        // Each shade laid over the explorer has to be taken off again, also when a question is
        // cancelled.
        EXPECT_EQ(FExplorer->ShadeCount(), 0);
    }

    TMediaItemCollection FItems;
    QList<qint32> FIDs;
};

TEST_F(DuplicateRemoval, CancelAtEitherQuestionChangesNothing) {
    Run(); // the folder question cancelled
    EXPECT_TRUE(FBoxes->Requests.isEmpty());
    FolderAnswers() = {Path(QStringLiteral("A"))};
    FBoxes->Answers = {ID_CANCEL};
    Run();
    // One box over both runs: the first run ended at the folder question, the second got as far as
    // the message box and was cancelled there.
    ASSERT_EQ(FBoxes->Requests.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("B/x.jpg"))));
    EXPECT_EQ(Attr(FIDs[1]), 0);
}

TEST_F(DuplicateRemoval, TheChosenFolderKeepsItsCopyAndTheOtherGoes) {
    const QString data = FFolder.path() + QStringLiteral("/.data");
    ASSERT_TRUE(QDir().mkpath(data));
    // The desktop trash on Linux lies under XDG_DATA_HOME, so a file moved there ends up in the
    // test's own folder. Set before Run, and the directory has to exist by then.
    TScopedEnvironment dataHome("XDG_DATA_HOME", data.toUtf8());
    FolderAnswers() = {Path(QStringLiteral("A"))};
    FBoxes->Answers = {ID_OK};
    Run();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("A/x.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("B/x.jpg"))));
    EXPECT_EQ(Attr(FIDs[0]), 0);
    EXPECT_NE(Attr(FIDs[1]), 0);
}

} // namespace
