/*
 * Tests the mapping of disc labels to folders from both sides: the dialogs through which a user
 * picks a location, and the lookups that later resolve a path by its label. A test queues the
 * paths a file dialog will return and the answers message boxes will give, runs the selection or a
 * form, then checks the returned label, the mapping table and the boxes that were asked. Queued
 * paths and answers are consumed in order, so they must be set before the call that needs them.
 * The last test leaves the dialogs aside and checks which database records count as belonging to a
 * label.
 */
#include "FileDialogSupport.h"
#include "ScreenshotSupport.h"
#include "ToolsTestSupport.h"
#include "uCDIndexFile.h"
#include "uCDMapper.h"
#include "uDiscMapping.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The mapping table lives for the process: each test uses labels of its own.
class CDMapperTest : public TToolsTest {
protected:
    // Installing the queued dialogs hands back the service that was active before. It is kept so
    // that TearDown can put it back, since the service is shared by the whole process.
    void SetUp() override {
        TToolsTest::SetUp();
        FSavedDialogs = SetFileDialogService(Dialogs);
    }
    // Undoes the global changes before the base fixture is taken down. The callback has to be
    // cleared because a test may install a lambda that captures its own local variables by
    // reference, and these are gone once the test body returns.
    void TearDown() override {
        SetFileDialogService(FSavedDialogs);
        SetAskForCDCallback({});
        TToolsTest::TearDown();
    }
    // Creates a file whose content cannot be read as an index, along with its parent folders. A
    // failed ASSERT leaves only this helper, not the calling test, which would then go on without
    // the file.
    void Write(const QString& relative) const {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an index");
    }
    // Gives an empty string when the label has no mapping, so a test can check for absence and for
    // a path with the same comparison.
    static QString MappedPath(const QString& label) {
        const auto mapping = CDMapper().GetCDMappingByLabel(label);
        return mapping ? mapping->Path : QString();
    }

    // Shared with the installed service, which lets a test refill Files between two calls and read
    // back the recorded Requests.
    std::shared_ptr<TQueuedDialogs> Dialogs = std::make_shared<TQueuedDialogs>();

private:
    std::shared_ptr<IFileDialogService> FSavedDialogs;
};

// The user picks E, but the index lies one level down in E/HolidayM1, and that inner folder
// becomes the mapped path. The label comes from the index, since no required label is passed in.
TEST_F(CDMapperTest, AFolderMapsToTheFolderOfItsIndexFile) {
    ASSERT_TRUE(WriteCDMapFile(Path(QStringLiteral("E")), QStringLiteral("HolidayM1")));
    Dialogs->Files = {Path(QStringLiteral("E"))};
    EXPECT_EQ(SelectCDLocation(nullptr, QString()), QStringLiteral("HolidayM1"));
    EXPECT_EQ(MappedPath(QStringLiteral("HolidayM1")), Path(QStringLiteral("E/HolidayM1/")));
    ASSERT_EQ(Dialogs->Requests.size(), 1u);
    EXPECT_TRUE(Dialogs->Requests[0].Options & fdoPickFolders);
    EXPECT_EQ(Dialogs->Requests[0].NameFilters.size(), 1);
    EXPECT_TRUE(Boxes->Asked.empty());

    // The index file itself maps the same way.
    Dialogs->Files = {Path(QStringLiteral("E/HolidayM1/DBCDMap.map"))};
    // Without this removal the mapping from the first half would still be there, and the lookup
    // below would pass even if picking the index file did nothing.
    CDMapper().RemoveCDMapping(QStringLiteral("HolidayM1"));
    EXPECT_EQ(SelectCDLocation(nullptr, QString()), QStringLiteral("HolidayM1"));
    // The lookup uses another case than the index file does, so this also holds labels to be
    // case-insensitive.
    EXPECT_EQ(MappedPath(QStringLiteral("holidaym1")), Path(QStringLiteral("E/HolidayM1/")));
}

TEST_F(CDMapperTest, AFolderWithoutIndexMapsOnlyAsTheRequiredDiscsRoot) {
    QDir().mkpath(Path(QStringLiteral("plain")));
    Dialogs->Files = {Path(QStringLiteral("plain"))};
    // Without a required disc nothing is asked, but the user is told why nothing was mapped.
    Boxes->Answers = {ID_OK};
    EXPECT_EQ(SelectCDLocation(nullptr, QString()), QString());
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_TRUE(Boxes->Asked[0].Content.startsWith(QStringLiteral("Unable to find file DBCDMap.map")));
    EXPECT_EQ(Boxes->Asked[0].Buttons, TD_BUTTON_OK);
    // The checks further down count boxes from zero and read Asked[0], so the box of the first
    // half must not remain.
    Boxes->Asked.clear();

    // Two rounds over the same folder: the first consumes ID_NO and must leave RootM2 unmapped,
    // the second consumes ID_YES and maps it to the picked folder itself. The stored path ends in
    // a slash although the picked one does not.
    Dialogs->Files = {Path(QStringLiteral("plain")), Path(QStringLiteral("plain"))};
    Boxes->Answers = {ID_NO, ID_YES};
    EXPECT_EQ(SelectCDLocation(nullptr, QStringLiteral("RootM2")), QString());
    EXPECT_EQ(MappedPath(QStringLiteral("RootM2")), QString());
    EXPECT_EQ(SelectCDLocation(nullptr, QStringLiteral("RootM2")), QStringLiteral("RootM2"));
    EXPECT_EQ(MappedPath(QStringLiteral("RootM2")), Path(QStringLiteral("plain/")));
    ASSERT_EQ(Boxes->Asked.size(), 2u);
    EXPECT_TRUE(Boxes->Asked[0].Content.contains(QStringLiteral("\"RootM2\"")));
}

// Covers two ways to fail: a file with the wrong name, and one with the right name but unreadable
// content. Each must show one box and return an empty label, and the required label must not be
// mapped as a fallback, unlike with a plain folder.
TEST_F(CDMapperTest, AFileThatIsNoLoadableIndexMapsNothing) {
    Write(QStringLiteral("other.txt"));
    Write(QStringLiteral("bad/DBCDMap.map"));
    Dialogs->Files = {Path(QStringLiteral("other.txt")), Path(QStringLiteral("bad/DBCDMap.map"))};
    EXPECT_EQ(SelectCDLocation(nullptr, QStringLiteral("BadM3")), QString());
    EXPECT_EQ(SelectCDLocation(nullptr, QStringLiteral("BadM3")), QString());
    ASSERT_EQ(Boxes->Asked.size(), 2u);
    EXPECT_EQ(Boxes->Asked[0].Content, QStringLiteral("Unable to find file DBCDMap.map by address \"%1\"")
                                           .arg(Path(QStringLiteral("other.txt"))));
    EXPECT_EQ(MappedPath(QStringLiteral("BadM3")), QString());
}

// The form wants WantedM4 while folder F holds OtherM4. Answering ID_NO keeps the form open with
// mrNone, yet OtherM4 is mapped all the same. Answering ID_YES closes it with mrCancel and a false
// Result, because the wanted disc was still not found.
TEST_F(CDMapperTest, TheDialogKeepsOpenForAnotherDiscUnlessTheUserAgrees) {
    ASSERT_TRUE(WriteCDMapFile(Path(QStringLiteral("F")), QStringLiteral("OtherM4")));
    std::unique_ptr<TFormCDMapInfo> form(CreateForm<TFormCDMapInfo>());
    form->Prepare(QStringLiteral("WantedM4"));
    EXPECT_EQ(form->findChild<QLineEdit*>(CDMapperNames::DiscName)->text(), QStringLiteral("WantedM4"));
    SaveScreenshot(*form, QStringLiteral("CDMapInfo"));

    Dialogs->Files = {Path(QStringLiteral("F")), Path(QStringLiteral("F"))};
    Boxes->Answers = {ID_NO, ID_YES};
    form->SelectDriveClick();
    EXPECT_EQ(form->ModalResult(), TDBForm::mrNone);
    EXPECT_EQ(MappedPath(QStringLiteral("OtherM4")), Path(QStringLiteral("F/OtherM4/")));
    form->SelectDriveClick();
    EXPECT_EQ(form->ModalResult(), TDBForm::mrCancel);
    EXPECT_FALSE(form->Result());

    // The index spells the label in lower case and must still count as the wanted disc, which
    // closes the form with mrOk.
    ASSERT_TRUE(WriteCDMapFile(Path(QStringLiteral("G")), QStringLiteral("wantedm4")));
    std::unique_ptr<TFormCDMapInfo> second(CreateForm<TFormCDMapInfo>());
    second->Prepare(QStringLiteral("WantedM4"));
    Dialogs->Files = {Path(QStringLiteral("G"))};
    second->SelectDriveClick();
    EXPECT_TRUE(second->Result());
    EXPECT_EQ(second->ModalResult(), TDBForm::mrOk);
}

TEST_F(CDMapperTest, DontAskAgainStopsTheQuestionWhenResolving) {
    int asked = 0;
    // The comma operator counts the call and then returns false, so the question is reported as
    // not answered with a disc.
    SetAskForCDCallback([&](const QString&) { return ++asked, false; });
    QString name = QStringLiteral("::quietm5::\\a.jpg");
    DiscMapping::DoProcessPath(name, true);
    EXPECT_EQ(asked, 1);
    std::unique_ptr<TFormCDMapInfo> form(CreateForm<TFormCDMapInfo>());
    form->Prepare(QStringLiteral("QuietM5"));
    form->DontAskClick();
    EXPECT_FALSE(form->Result());
    // The same label is resolved again with asking allowed, so an unchanged counter shows that the
    // question was held back. The path writes the label in lower case, while the form was prepared
    // with QuietM5.
    DiscMapping::DoProcessPath(name, true);
    EXPECT_EQ(asked, 1);
}

TEST_F(CDMapperTest, TheMapperListsKnownDiscsWithTheirLocations) {
    // Processing a path is enough to make its label known, even with asking turned off. This gives
    // the list a row without a location.
    DiscMapping::ProcessPath(QStringLiteral("::onlynamedm6::\\a.jpg"), false);
    CDMapper().AddCDMapping(QStringLiteral("MountedM6"), Path(QStringLiteral("m")));
    std::unique_ptr<TFormCDMapper> form(CreateForm<TFormCDMapper>(FContext));
    auto* list = form->findChild<QTreeWidget*>(CDMapperNames::List);
    ASSERT_NE(list, nullptr);
    QTreeWidgetItem* named = nullptr;
    QTreeWidgetItem* mounted = nullptr;
    // Rows are searched by label and not by position, because labels of other tests run in the
    // same process may be listed too. Column 0 holds a number that starts at 1.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        EXPECT_EQ(row->text(0), QString::number(i + 1));
        if (row->text(1) == QStringLiteral("onlynamedm6"))
            named = row;
        if (row->text(1) == QStringLiteral("MountedM6"))
            mounted = row;
    }
    ASSERT_NE(named, nullptr);
    ASSERT_NE(mounted, nullptr);
    EXPECT_EQ(named->text(2), QString());
    EXPECT_EQ(mounted->text(2), Path(QStringLiteral("m/")));

    auto* explore = form->findChild<QAction*>(CDMapperNames::Explore);
    // The action's visibility follows the current row: hidden for a disc without a location, shown
    // for one that has a path.
    list->setCurrentItem(named);
    EXPECT_FALSE(explore->isVisible());
    list->setCurrentItem(mounted);
    EXPECT_TRUE(explore->isVisible());
    SaveScreenshot(*form, QStringLiteral("CDMapper"));
    // The mounted row is still current here. Unmounting clears its path but keeps the label known,
    // so the disc itself can still be looked up.
    form->UnmountClick();
    EXPECT_EQ(MappedPath(QStringLiteral("MountedM6")), QString());
    EXPECT_TRUE(CDMapper().GetCDByLabel(QStringLiteral("MountedM6")).has_value());
}

// The label contains % and _, which are wildcards in an SQL LIKE pattern. Unescaped, a%_b would
// also match aXYb, with % taking X and _ taking Y. The third record has the label in the middle of
// its path, so only a match at the start may count. The search differs in case from the stored
// path and must still find the first record.
TEST_F(CDMapperTest, RefreshingALabelTakesOnlyItsRecords) {
    const qint32 own = InsertImage(FFile, QStringLiteral("::a%_b::\\x.jpg"), 0, {});
    InsertImage(FFile, QStringLiteral("::aXYb::\\y.jpg"), 0, {});
    InsertImage(FFile, QStringLiteral("::other::\\::a%_b::z.jpg"), 0, {});
    TMediaItemCollection items;
    FindDiscRecords(FContext, QStringLiteral("A%_B"), items);
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.Items(0).ID, own);
    EXPECT_TRUE(items.Items(0).Selected);
}

} // namespace
