// The breadcrumb bar over temporary folders (the file-system places) and over held test places whose
// listings and icons the test releases in the order it wants.
#include "HeldPlacesSupport.h"
#include "ScreenshotSupport.h"
#include "WaitSupport.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.PathProviders.Init.h"
#include "uDBThreadManager.h"

#include <QAction>
#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

// ---- the fitting rules ----

TEST(PathEditorFitting, WhichPartsShowAndWhere) {
    // A part with text width w gets a button of w + 15 and uses w + 30 of the bar, which begins at
    // 22. For w = 50 the button is 65 wide, its drop-down starts two pixels before the button's
    // end, at 22 + 65 − 2 = 85, and the next button at 22 + 80 = 102. Parts are taken from the
    // last one backwards while they fit, then laid out from the left.
    struct TCase {
        const char* Name;
        std::vector<int> Widths;
        int Available;
        std::vector<TPathPartPlace> Places;
    };
    const TCase cases[] = {
        {"no parts", {}, 500, {}},
        {"all fit", {50, 60}, 500, {{0, 22, 65, 85}, {1, 102, 75, 175}}},
        // 22 + 90 = 112 for the last, + 80 = 192 <= 192 for the one before: exactly fits.
        {"the boundary counts as fitting", {50, 60}, 192, {{0, 22, 65, 85}, {1, 102, 75, 175}}},
        {"one pixel less drops the first", {50, 60}, 191, {{1, 22, 75, 95}}},
        {"nothing fits: the last part alone, capped at W - 16", {40, 400}, 200, {{1, 22, 184, 204}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TPathPartPlace> places = FitPathParts(c.Widths, c.Available);
        // Stops the test on a wrong count, since the loop below would otherwise read past the end
        // of the expected list.
        ASSERT_EQ(places.size(), c.Places.size());
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].Part, c.Places[i].Part);
            EXPECT_EQ(places[i].ButtonLeft, c.Places[i].ButtonLeft);
            EXPECT_EQ(places[i].ButtonWidth, c.Places[i].ButtonWidth);
            EXPECT_EQ(places[i].DropDownLeft, c.Places[i].DropDownLeft);
        }
    }
}

// In Qt button and menu texts a single ampersand marks a shortcut letter and a double one draws a
// plain ampersand. Each one is doubled without looking at its neighbours, so the function must be
// applied just once to a name.
TEST(PathEditorFitting, AmpersandsAreDoubled) {
    EXPECT_EQ(DoubleAmpersands(QStringLiteral("Tom & Jerry")), QStringLiteral("Tom && Jerry"));
    EXPECT_EQ(DoubleAmpersands(QStringLiteral("&&")), QStringLiteral("&&&&"));
    EXPECT_EQ(DoubleAmpersands(QStringLiteral("plain")), QStringLiteral("plain"));
}

// ---- the editor ----

QList<QToolButton*> Buttons(TPathEditor& editor, const QString& name) {
    // Hidden buttons are skipped, so the editor must be on screen for this to find anything.
    QList<QToolButton*> shown;
    for (QToolButton* button : editor.findChildren<QToolButton*>(name))
        if (button->isVisible())
            shown.append(button);
    // The order of child objects says nothing about their place on the bar, so they are sorted
    // from left to right. That lets tests use an index as a position.
    std::sort(shown.begin(), shown.end(), [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
    return shown;
}
QList<QToolButton*> Parts(TPathEditor& editor) {
    return Buttons(editor, QStringLiteral("PathEditorPart"));
}
// The drop-down at index n belongs to the part at index n of Parts(), because both lists are
// sorted by position.
QList<QToolButton*> DropDowns(TPathEditor& editor) {
    return Buttons(editor, QStringLiteral("PathEditorDropDown"));
}
QLineEdit* Edit(TPathEditor& editor) {
    return editor.findChild<QLineEdit*>(QStringLiteral("PathEditorEdit"));
}

QStringList EntryTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts.append(action->text());
    return texts;
}
// The menu's default entry, which it shows bold.
QStringList BoldEntries(const QMenu& menu) {
    return menu.defaultAction() ? QStringList({menu.defaultAction()->text()}) : QStringList();
}

// Clicks the drop-down and runs `inside` while its menu is open, then closes the menu.
void WithDropDown(TPathEditor& editor, int index, const std::function<void(QMenu& menu)>& inside) {
    // The click does not return until the menu has closed, so whatever must happen while it is
    // open is queued on a timer beforehand. The flag proves that the timer ran before the click
    // came back.
    bool ran = false;
    QTimer::singleShot(0, &editor, [&] {
        QMenu* menu = editor.PopupMenu();
        // The timer can fire before the menu is on screen, hence the wait.
        EXPECT_TRUE(ProcessEventsUntil([&] { return menu->isVisible(); }));
        // A failed ASSERT in the callback returns from the callback alone, so the menu is still
        // closed below and the click can end.
        inside(*menu);
        ran = true;
        menu->close();
    });
    const QList<QToolButton*> dropDowns = DropDowns(editor);
    ASSERT_LT(index, dropDowns.size());
    dropDowns[index]->click();
    EXPECT_TRUE(ran);
}

// Gives each test a shown editor 800 pixels wide, a temporary folder, and counters fed by the
// editor's signals. The suite registers the place providers once for the tests that follow.
class TPathEditorTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterPathProviders();
        RegisterHeldPlaces(false);
    }
    void SetUp() override {
        THeldPlaces::Instance().Reset();
        // Taken before the editor exists, so that later counts above it come from workers the
        // editor started.
        FThreadsBefore = DBThreadManager().ThreadCount();
        ASSERT_TRUE(FRoot.isValid());
        FEditor = std::make_unique<TPathEditor>();
        FEditor->resize(800, 25);
        FEditor->show();
        // Connected before a test sets its first path, so that this first change is counted too.
        connect();
    }
    // The editor goes first, then the held places are reset, and only then are the workers
    // awaited. Waiting last keeps a worker of this test out of the thread count with which the
    // next one starts.
    void TearDown() override {
        FEditor.reset();
        THeldPlaces::Instance().Reset();
        EXPECT_TRUE(WorkersDone());
    }
    void connect() {
        QObject::connect(FEditor.get(), &TPathEditor::OnUserChange, [this] { ++FUserChanges; });
        QObject::connect(FEditor.get(), &TPathEditor::OnPathRejected,
                         [this](QObject*, const QString& text) { FRejected << text; });
        QObject::connect(FEditor.get(), &TPathEditor::OnChange, [this] { ++FChanges; });
        QObject::connect(FEditor.get(), &TPathEditor::OnFillLevel, [this] { ++FFills; });
    }
    bool WorkersDone() {
        // At most, not equal: a thread that was running before the test may have ended in the
        // meantime.
        return ProcessEventsUntil([&] { return DBThreadManager().ThreadCount() <= FThreadsBefore; });
    }
    // Creates the missing folders in between as well and accepts those that exist, so tests can
    // build overlapping trees. It uses EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    QString MakeFolders(const QString& relative) {
        const QString path = FRoot.filePath(relative);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    QTemporaryDir FRoot;
    std::unique_ptr<TPathEditor> FEditor;
    int FThreadsBefore = 0;
    // Counts changes made through the bar, such as a menu choice or the reload button; SetPath
    // does not raise it.
    int FUserChanges = 0;
    QStringList FRejected;
    int FChanges = 0;
    // Counts lists that have reached the open menu. It grows through the whole test, so a second
    // drop-down waits for 2.
    int FFills = 0;
};

TEST_F(TPathEditorTest, AFolderShowsItsChainUpToTheRootAndTheLastPartAlwaysFits) {
    const QString deep = MakeFolders(QStringLiteral("one/two/three"));
    FEditor->SetPath(deep);
    EXPECT_EQ(FEditor->Path(), deep);
    ASSERT_NE(FEditor->PathEx(), nullptr);
    EXPECT_EQ(FEditor->PathEx()->GetPath(), deep);
    EXPECT_EQ(FChanges, 1);
    const QStringList shown = FEditor->ShownParts();
    ASSERT_GE(shown.size(), 4);
    // Compares just the last three parts, as those above them depend on where the system keeps its
    // temporary folders.
    EXPECT_EQ(shown.mid(shown.size() - 3),
              QStringList({FRoot.filePath("one"), FRoot.filePath("one/two"), deep}));
    EXPECT_EQ(Parts(*FEditor).last()->text(), QStringLiteral("three"));
    EXPECT_EQ(Parts(*FEditor).size(), DropDowns(*FEditor).size());

    // So deep that nothing fits: the current part alone, W - 16 wide.
    const QString longName = QString(60, QLatin1Char('x'));
    const QString deeper = MakeFolders(QStringLiteral("one/two/three/") + longName);
    FEditor->resize(120, 25);
    FEditor->SetPath(deeper);
    ASSERT_EQ(FEditor->ShownParts(), QStringList({deeper}));
    // The extended button takes 20 off the width of 120, and a lone part is capped at 16 less than
    // the remaining 100, which gives 84.
    EXPECT_EQ(Parts(*FEditor).first()->width(), 120 - 20 - 16);
    EXPECT_EQ(Parts(*FEditor).first()->x(), 22);
}

// Text widths depend on the font, so the test compares counts instead of naming the parts that
// drop out. The current folder must stay, and widening the bar must bring back the rest.
TEST_F(TPathEditorTest, ResizingChangesWhichPartsShow) {
    const QString deep = MakeFolders(QStringLiteral("alpha/beta/gamma/delta"));
    FEditor->SetPath(deep);
    const int wide = FEditor->ShownParts().size();
    FEditor->resize(200, 25);
    const QStringList narrow = FEditor->ShownParts();
    EXPECT_LT(narrow.size(), wide);
    EXPECT_EQ(narrow.last(), deep);
    EXPECT_EQ(Parts(*FEditor).size(), narrow.size()) << "the old buttons left the bar";
    FEditor->resize(800, 25);
    EXPECT_EQ(FEditor->ShownParts().size(), wide);
}

TEST_F(TPathEditorTest, AmpersandsShowLiterallyOnButtonsAndMenuEntries) {
    THeldPlaces::Instance().SetChildren(QStringLiteral("Held\\Tom & Jerry"), {QStringLiteral("Cats & Dogs")});
    FEditor->SetPath(QStringLiteral("Held\\Tom & Jerry"));
    ASSERT_EQ(Parts(*FEditor).size(), 3); // the home item, "Held", the place
    EXPECT_EQ(Parts(*FEditor).last()->text(), QStringLiteral("Tom && Jerry"));
    // Index 2 is the place itself, after the home item and "Held". The list comes from a worker,
    // so the entries are read after the fill is counted.
    WithDropDown(*FEditor, 2, [&](QMenu& menu) {
        ASSERT_TRUE(ProcessEventsUntil([&] { return FFills == 1; }));
        EXPECT_EQ(EntryTexts(menu), QStringList({QStringLiteral("Cats && Dogs")}));
    });
}

// Opens two drop-downs in turn while both listings are held back, so the first menu is closed with
// its list still on the way. That list is then let go first and must not land in the second menu.
TEST_F(TPathEditorTest, ALateListOfAnEarlierDropDownIsDropped) {
    auto& places = THeldPlaces::Instance();
    places.SetChildren(HeldRoot, {QStringLiteral("A"), QStringLiteral("Other")});
    places.SetChildren(QStringLiteral("Held\\A"), {QStringLiteral("B"), QStringLiteral("B2")});
    FEditor->SetPath(QStringLiteral("Held\\A\\B"));
    ASSERT_EQ(FEditor->ShownParts().size(), 4);
    places.HoldListing(HeldRoot);
    places.HoldListing(QStringLiteral("Held\\A"));

    // With its listing held, the menu can show nothing but the loading text.
    WithDropDown(*FEditor, 1, [&](QMenu& menu) {
        EXPECT_EQ(EntryTexts(menu), QStringList({PathEditorDefaultLoadingText}));
    });
    WithDropDown(*FEditor, 2, [&](QMenu& menu) {
        // The outdated list is finished before the wanted one is released. Were it accepted, the
        // first fill would show "A" and "Other" instead of "B" and "B2".
        places.ReleaseListing(HeldRoot);
        ASSERT_TRUE(ProcessEventsUntil([&] { return places.ListingsFinished(HeldRoot) == 1; }));
        places.ReleaseListing(QStringLiteral("Held\\A"));
        ASSERT_TRUE(ProcessEventsUntil([&] { return FFills == 1; }));
        EXPECT_EQ(EntryTexts(menu), QStringList({QStringLiteral("B"), QStringLiteral("B2")}));
        EXPECT_EQ(BoldEntries(menu), QStringList({QStringLiteral("B")})) << "the next part on the path";
    });
    // Once the workers have ended no list can still arrive, so the count of one fill is final.
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(FFills, 1) << "the root's late list was dropped";
    EXPECT_EQ(FEditor->ChildList().Count(), 2);
}

// The bold entry is the child that comes next on the current path. The last part has no such
// child, while the part before it marks "last".
TEST_F(TPathEditorTest, TheLastPartsListHasNoBoldEntryAndChoosingAnEntryNavigates) {
    const QString deep = MakeFolders(QStringLiteral("top/mid/last"));
    MakeFolders(QStringLiteral("top/mid/last/child"));
    MakeFolders(QStringLiteral("top/mid/sibling"));
    FEditor->SetPath(deep);
    const int last = DropDowns(*FEditor).size() - 1;

    WithDropDown(*FEditor, last, [&](QMenu& menu) {
        ASSERT_TRUE(ProcessEventsUntil([&] { return FFills == 1; }));
        EXPECT_EQ(EntryTexts(menu), QStringList({QStringLiteral("child")}));
        EXPECT_TRUE(BoldEntries(menu).isEmpty());
    });
    WithDropDown(*FEditor, last - 1, [&](QMenu& menu) {
        ASSERT_TRUE(ProcessEventsUntil([&] { return FFills == 2; }));
        QStringList entries = EntryTexts(menu);
        // The order of the entries is not what is tested here, so they are sorted before the
        // comparison.
        entries.sort();
        EXPECT_EQ(entries, QStringList({QStringLiteral("last"), QStringLiteral("sibling")}));
        EXPECT_EQ(BoldEntries(menu), QStringList({QStringLiteral("last")}));
        for (QAction* action : menu.actions())
            if (action->text() == QStringLiteral("sibling"))
                action->trigger();
    });
    EXPECT_EQ(FEditor->Path(), FRoot.filePath(QStringLiteral("top/mid/sibling")));
    EXPECT_EQ(FUserChanges, 1);
}

// The menu opens with its loading text, and when the list turns out empty it closes by itself.
// That still counts as a fill.
TEST_F(TPathEditorTest, AnEmptyListClosesTheOpenMenu) {
    FEditor->SetPath(QStringLiteral("Held\\Empty"));
    bool closedByList = false;
    WithDropDown(*FEditor, 2,
                 [&](QMenu& menu) { closedByList = ProcessEventsUntil([&] { return !menu.isVisible(); }); });
    EXPECT_TRUE(closedByList);
    EXPECT_EQ(FFills, 1);
}

// The owner hears of the refused text, to say why; no change of place is reported.
TEST_F(TPathEditorTest, EnterOnAnUnsupportedTextRestoresThePathAndTellsTheOwnerWhatWasRefused) {
    const QString deep = MakeFolders(QStringLiteral("kept/here"));
    FEditor->SetPath(deep);
    const QStringList shown = FEditor->ShownParts();
    FEditor->StartEdit();
    EXPECT_TRUE(FEditor->Editing());
    // The buttons are hidden while typing, and Parts() returns visible ones, so the list is empty
    // although the path is kept.
    EXPECT_TRUE(Parts(*FEditor).isEmpty());
    QLineEdit* edit = Edit(*FEditor);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), deep);
    edit->setText(QStringLiteral("no such place"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(FEditor->Editing());
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(FEditor->Path(), deep);
    EXPECT_EQ(FEditor->ShownParts(), shown);
    EXPECT_EQ(FUserChanges, 0);
    EXPECT_EQ(FRejected, QStringList{QStringLiteral("no such place")});
}

// Just the sign itself is replaced and the rest of the text is appended: "~/EditorHomeSign/inside"
// becomes the home path plus "/EditorHomeSign/inside". Both sides are cleaned so that a trailing
// separator makes no difference.
TEST_F(TPathEditorTest, TheHomeSignStandsForTheHomeFolder) {
    const QString home = QDir::homePath();
    QDir(home).mkpath(QStringLiteral("EditorHomeSign/inside"));
    for (const QString& typed : {QStringLiteral("~"), QStringLiteral("~/EditorHomeSign/inside")}) {
        SCOPED_TRACE(typed.toStdString());
        FEditor->StartEdit();
        Edit(*FEditor)->setText(typed);
        QTest::keyClick(Edit(*FEditor), Qt::Key_Return);
        EXPECT_EQ(QDir::cleanPath(FEditor->Path()), QDir::cleanPath(home + typed.mid(1)));
        EXPECT_TRUE(FRejected.isEmpty());
    }
}

TEST_F(TPathEditorTest, LeavingTheEditByFocusShowsATypedPlaceWithoutTellingTheOwner) {
    FEditor->SetPath(MakeFolders(QStringLiteral("from")));
    const QString typed = MakeFolders(QStringLiteral("to/there"));
    FEditor->StartEdit();
    Edit(*FEditor)->setText(typed);
    // The event is sent straight to the line edit, so the test does not depend on the window
    // system giving the window real focus.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(Edit(*FEditor), &focusOut);
    EXPECT_FALSE(FEditor->Editing());
    EXPECT_EQ(FEditor->Path(), typed);
    EXPECT_EQ(FEditor->ShownParts().last(), typed);
    // The bar has moved to the typed place, but unlike a choice from a menu this is not reported
    // as a user change.
    EXPECT_EQ(FUserChanges, 0);
}

TEST_F(TPathEditorTest, AClickOnTheFreeAreaStartsTyping) {
    FEditor->SetPath(MakeFolders(QStringLiteral("x")));
    QWidget* panel = FEditor->findChild<QWidget*>(QStringLiteral("PathEditorPanel"));
    ASSERT_NE(panel, nullptr);
    // At 800 wide this is x = 740, to the left of the extended button at 778 and meant to be clear
    // of a short chain of parts.
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(FEditor->width() - 60, 10));
    EXPECT_TRUE(FEditor->Editing());
    // Setting the path it already has is enough to bring the buttons back.
    FEditor->SetPath(FEditor->Path());
    EXPECT_FALSE(FEditor->Editing()) << "showing a place leaves typing";
}

// One button has two jobs. Normally a click counts as a user change; once loading can be broken
// off it shows the stop icon, and the click raises OnBreakLoading without another user change.
TEST_F(TPathEditorTest, TheExtendedButtonReloadsOrStopsWithItsGlyph) {
    QStringList asked;
    FEditor->GetSystemIcon = [&](TPathEditor*, const QString& type) {
        asked.append(type);
        QImage glyph(16, 16, QImage::Format_ARGB32);
        glyph.fill(Qt::red);
        return TPathImage::CreateFromIcon(glyph);
    };
    FEditor->SetPath(HeldRoot);
    QToolButton* extended = FEditor->findChild<QToolButton*>(QStringLiteral("PathEditorExtendedButton"));
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->x(), 800 - 20 - 2);
    EXPECT_FALSE(extended->icon().isNull());
    EXPECT_TRUE(asked.contains(PathEditorReloadIcon));
    EXPECT_TRUE(asked.contains(PathEditorPlaceholderIcon));
    int breaks = 0;
    QObject::connect(FEditor.get(), &TPathEditor::OnBreakLoading, [&] { ++breaks; });
    extended->click();
    EXPECT_EQ(FUserChanges, 1);
    FEditor->SetCanBreakLoading(true);
    EXPECT_TRUE(asked.contains(PathEditorStopIcon));
    extended->click();
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(FUserChanges, 1);

    FEditor->SetHideExtendedButton(true);
    FEditor->SetPath(QStringLiteral("Held\\Other"));
    // The button may still exist as a child; the helper returns visible ones, so an empty list
    // means that it is not shown.
    EXPECT_TRUE(Buttons(*FEditor, QStringLiteral("PathEditorExtendedButton")).isEmpty());
}

// The current item alone is offered, not the parts above it, and the picture the owner puts into
// the item ends up in the image label.
TEST_F(TPathEditorTest, AnItemWithoutIconIsOfferedToTheOwner) {
    QStringList offered;
    FEditor->GetItemIconEvent = [&](TPathEditor*, TPathItem* item) {
        offered.append(item->GetPath());
        QImage blue(16, 16, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        item->UpdateImage(TPathImage::CreateFromIcon(blue));
    };
    FEditor->SetPath(QStringLiteral("Held\\NoIcon"));
    // The offer comes after the icon worker has found nothing, so the workers must finish before
    // the result is read.
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(offered, QStringList({QStringLiteral("Held\\NoIcon")}));
    const QLabel* image = FEditor->findChild<QLabel*>(QStringLiteral("PathEditorImage"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixmap().toImage().pixelColor(8, 8), QColor(Qt::blue));
}

// Both kinds of worker, icon and listing, are stopped halfway and the editor is destroyed under
// them. When they go on, they must neither call the owner nor leave an item behind.
TEST_F(TPathEditorTest, AnEditorDestroyedWhileItsWorkersRunGetsNothingAndTheyFreeTheirItems) {
    auto& places = THeldPlaces::Instance();
    const int liveBefore = places.LiveItems.load();
    places.HoldIcon(QStringLiteral("Held\\Busy\\NoIcon"));
    places.HoldListing(QStringLiteral("Held\\Busy"));
    int offered = 0;
    FEditor->GetItemIconEvent = [&](TPathEditor*, TPathItem*) { ++offered; };
    FEditor->SetPath(QStringLiteral("Held\\Busy\\NoIcon"));
    WithDropDown(*FEditor, 2, [](QMenu&) {});
    // Waits until the listing worker is really inside its listing. Without this the editor could
    // be gone before the work had begun, and the test would prove nothing.
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return places.ListingsStarted(QStringLiteral("Held\\Busy")) == 1; }));
    EXPECT_GT(DBThreadManager().ThreadCount(), FThreadsBefore);

    FEditor.reset();
    places.ReleaseIcon(QStringLiteral("Held\\Busy\\NoIcon"));
    places.ReleaseListing(QStringLiteral("Held\\Busy"));
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(offered, 0);
    // The count includes the items the editor held and those the workers made, so one item left
    // over on either side shows here.
    EXPECT_EQ(places.LiveItems.load(), liveBefore);
}

TEST_F(TPathEditorTest, ScreenshotOfTheBarOnADeepFolder) {
    const QString deep = MakeFolders(QStringLiteral("Pictures/2024/Holidays & Trips/Mountains"));
    QImage arrow(16, 16, QImage::Format_ARGB32);
    arrow.fill(Qt::transparent);
    {
        QPainter painter(&arrow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(90, 90, 90), 1.5));
        painter.drawLine(QPointF(6, 4), QPointF(10, 8));
        painter.drawLine(QPointF(10, 8), QPointF(6, 12));
    }
    FEditor->SetSeparatorImage(arrow);
    FEditor->SetShowBorder(true);
    FEditor->resize(640, 25);
    FEditor->SetPath(deep);
    // Waits for the workers, so that the picture shows the bar with its icons settled.
    ASSERT_TRUE(WorkersDone());
    SaveScreenshot(*FEditor, QStringLiteral("path-editor"));
}

} // namespace
