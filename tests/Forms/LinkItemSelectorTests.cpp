/*
 * Tests the dialog that shows a list of objects as rows to drag, open, remove and add. The
 * geometry functions are checked on their own first. The other tests call Run, which queues a step
 * and then enters the dialog's modal Execute, so the step drives the open dialog with made-up
 * mouse and key events. TTestEditor stands in for the editor and records its calls in order, and
 * FNow replaces the animation clock, so rows move only as far as a test lets time pass.
 */
#include "FormsTestSupport.h"
#include "ScreenshotSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uFormLinkItemSelector.h"
#include "uWindowInterfaces.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

using Zarvik::TWebLink;

namespace {

class TNamedObject : public TDataObject {
public:
    explicit TNamedObject(const QString& name) : Name(name) {}
    std::unique_ptr<TDataObject> Clone() const override { return std::make_unique<TNamedObject>(Name); }
    // A source of another type, or null, leaves the name as it was.
    void Assign(const TDataObject* source) override {
        if (const auto* other = dynamic_cast<const TNamedObject*>(source))
            Name = other->Name;
    }
    QString Name;
};

// Names rows after their object; "Add" makes "New"; records what the dialog asked.
class TTestEditor : public ILinkEditor {
public:
    void SetForm(IFormLinkItemEditorData* editorData) override {
        Calls << (editorData ? "SetForm" : "SetForm none");
    }
    // Serves two purposes. With an object it fills that row's link and label and returns null;
    // without one it creates the object for the chosen action.
    std::unique_ptr<TDataObject> CreateNewItem(ILinkItemSelectForm*, TDataObject* data, const QString& action,
                                               const TListElements& elements) override {
        if (auto* object = dynamic_cast<TNamedObject*>(data)) {
            if (auto* link = dynamic_cast<TWebLink*>(elements.at(TListElementType::leWebLink)))
                link->SetText(object->Name);
            if (auto* label = dynamic_cast<QLabel*>(elements.at(TListElementType::leInfoLabel)))
                label->setText(QStringLiteral("/photos/") + object->Name);
            return nullptr;
        }
        Calls << QStringLiteral("Action ") + action;
        return std::make_unique<TNamedObject>(QStringLiteral("New"));
    }
    void CreateEditorForItem(ILinkItemSelectForm*, TDataObject* data,
                             IFormLinkItemEditorData* host) override {
        Calls << QStringLiteral("Edit ") + static_cast<TNamedObject*>(data)->Name;
        if (!FEdit) {
            // Created on the first edit as a child of the host's panel, which then owns it. Later
            // edits in the same dialog reuse it.
            FEdit = new QLabel(host->GetEditorPanel());
            FEdit->setGeometry(8, 8, 200, 20);
        }
    }
    void UpdateItemFromEditor(ILinkItemSelectForm*, TDataObject* data, IFormLinkItemEditorData*) override {
        auto* object = static_cast<TNamedObject*>(data);
        // The suffix makes an applied edit visible in the caller's list, so saving and cancelling
        // can be told apart.
        object->Name += QStringLiteral(" edited");
        Calls << QStringLiteral("Update ") + object->Name;
    }
    void FillActions(const TAddActionProcedure& addActions) override {
        addActions({QStringLiteral("Add")},
                   [](const QString&, TWebLink* link) { link->SetText("Add item"); });
    }
    // Agrees to the removal, so a click on the remove link takes effect without a question.
    bool OnDelete(ILinkItemSelectForm*, TDataObject*, QWidget*) override { return true; }
    bool OnApply(ILinkItemSelectForm*) override {
        Calls << QStringLiteral("Apply");
        return true;
    }
    QStringList Calls;
    QLabel* FEdit = nullptr;
};

TDataObjectList Objects(int count) {
    TDataObjectList list;
    for (int i = 0; i < count; ++i)
        list.push_back(std::make_unique<TNamedObject>(QStringLiteral("Row %1").arg(i)));
    return list;
}

QString NameAt(const TDataObjectList& list, int index) {
    return static_cast<TNamedObject*>(list[size_t(index)].get())->Name;
}

// Takes global positions and maps them for each event, because the link itself moves during a drag
// and a fixed local point would drift with it.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
    const QPointF local = target->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses on the row's link, moves by (dx, dy) in one step and releases there.
void DragRow(TFormLinkItemSelector* dialog, int row, int dx, int dy) {
    // Held for the whole drag. After a swap RowLink(row) would return a different link, while the
    // release must reach the one that was pressed.
    TWebLink* link = dialog->RowLink(row);
    const QPoint start = link->mapToGlobal(QPoint(5, 5));
    const QPoint end = start + QPoint(dx, dy);
    SendMouse(link, QEvent::MouseButtonPress, start, Qt::LeftButton);
    SendMouse(link, QEvent::MouseMove, end, Qt::LeftButton);
    SendMouse(link, QEvent::MouseButtonRelease, end, Qt::NoButton);
}

void PressKey(QWidget* window, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
}

class LinkItemSelector : public testing::Test {
protected:
    void SetUp() override {
        RegisterLinkItemSelectForm(FRegistry);
        // Time stands still unless a test changes FNow. The previous clock has to be restored in
        // TearDown, because this lambda refers to the fixture.
        FPrevious = SetLinkListAnimationClock([this] { return FNow; });
    }
    void TearDown() override { SetLinkListAnimationClock(FPrevious); }

    // Runs the dialog on the list; the step runs inside it.
    bool Run(TDataObjectList& list, std::function<void(TFormLinkItemSelector*)> step) {
        auto form = LinkItemSelectForm(FRegistry);
        auto* dialog = dynamic_cast<TFormLinkItemSelector*>(form.get());
        EXPECT_NE(dialog, nullptr);
        // Execute blocks until the dialog has a result, so the step is handed over beforehand and
        // runs inside its event loop. If the step sets no result, or a failed ASSERT leaves it
        // early, the cancel below still ends the loop.
        Inside([dialog, step] {
            step(dialog);
            if (dialog->ModalResult() == TDBForm::mrNone)
                dialog->SetModalResult(TDBForm::mrCancel);
        });
        return form->Execute(430, QStringLiteral("List"), FEditor, list);
    }

    TFormInterfaces FRegistry;
    std::shared_ptr<TTestEditor> FEditor = std::make_shared<TTestEditor>();
    qint64 FNow = 1000;
    TAnimationClock FPrevious;
};

// Rows are 18 + 6 = 24 apart and start at 8. Between 8 and 56 the held row follows the mouse
// exactly. Outside that range it gives way by at most 8 pixels: 50 too high (-42) gives 1, and 100
// or more gives 0.
TEST(LinkListGeometry, RubberBandHoldsTheRowWithinEightPixels) {
    const int rowHeight = 18; // last row of 3 at 8 + 2 x 24 = 56
    const struct {
        int Wanted;
        int Expected;
    } cases[] = {{8, 8}, {30, 30}, {56, 56}, {-92, 0}, {-500, 0}, {-42, 1}, {7, 7}, {156, 64}, {1000, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(RubberBandTop(c.Wanted, 3, rowHeight), c.Expected) << c.Wanted;
}

// The result is the row to swap with, or -1 for none. Band limits are excluded, so top 19 swaps
// with row 0 while 20 belongs to neither row, and a held row inside its own band, such as 32 for
// row 1, stays put.
TEST(LinkListGeometry, TheHeldRowSwapsOnlyInsideAnotherRowsBand) {
    const int rowHeight = 18; // row 0 band (-4, 20), row 1 band (20, 44)
    const struct {
        int Top;
        int Held;
        int Expected;
    } cases[] = {{32, 1, -1}, {19, 1, 0}, {20, 1, -1}, {-3, 1, 0},
                 {-4, 1, -1}, {21, 0, 1}, {43, 0, 1},  {44, 0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(LinkOrderSwapRow(c.Top, c.Held, 2, rowHeight), c.Expected) << c.Top << " " << c.Held;
}

// The curve is sqrt(1 - (1 - t)^2), fast at first and slow at the end. For t = 0.8 going from 50
// to 10 that is 50 - 40 x 0.9798 = 10.8, rounded to 11. Past the duration the end value holds.
TEST(LinkListGeometry, AnimationEasesOutOverFiveHundredMilliseconds) {
    EXPECT_EQ(AnimatedValue(0, 100, 0, 500), 0);
    EXPECT_EQ(AnimatedValue(0, 100, 250, 500), 87); // sqrt(0.75)
    EXPECT_EQ(AnimatedValue(0, 100, 500, 500), 100);
    EXPECT_EQ(AnimatedValue(0, 100, 900, 500), 100);
    EXPECT_EQ(AnimatedValue(50, 10, 400, 500), 11); // ease(0.8) = 0.9798
    // Row 2 starts at 8 + 2 x 24 = 56.
    EXPECT_EQ(LinkRowTop(2, 18), 56);
    EXPECT_EQ(LinkListContentHeight(3, 18, 25, 16), 3 * 24 + 25 + 16 + 32);
}

TEST_F(LinkItemSelector, TwentyRowsDisableTheActionsAndARemovalEnablesThem) {
    TDataObjectList list = Objects(LinkListMaxRows);
    Run(list, [&](TFormLinkItemSelector* dialog) {
        ASSERT_EQ(dialog->ActionLinks().size(), 1u);
        EXPECT_FALSE(dialog->ActionLinks()[0]->isEnabled());
        // A drag by zero is a plain click and opens the row.
        DragRow(dialog, 3, 0, 0);
        ASSERT_TRUE(dialog->IsEditing());
        emit NamedControl<TWebLink>(dialog, TFormLinkItemSelector::RemoveName)->OnClick(nullptr);
        EXPECT_FALSE(dialog->IsEditing());
        EXPECT_EQ(dialog->RowCount(), LinkListMaxRows - 1);
        EXPECT_TRUE(dialog->ActionLinks()[0]->isEnabled());
        // The tag holds the row's index, so the rows after a removed one have to be renumbered.
        for (int i = 0; i < dialog->RowCount(); ++i)
            EXPECT_EQ(dialog->RowLink(i)->property(TagProperty).toInt(), i);
        // The action adds a row again, and the twentieth disables the links once more.
        emit dialog->ActionLinks()[0]->OnClick(nullptr);
        EXPECT_EQ(dialog->RowCount(), LinkListMaxRows);
        EXPECT_FALSE(dialog->ActionLinks()[0]->isEnabled());
    });
    // The step sets no result, so the dialog ends cancelled, yet the removal and the new row are
    // in the caller's list. The dialog works on that list directly, and cancelling does not undo
    // such changes.
    ASSERT_EQ(list.size(), size_t(LinkListMaxRows));
    EXPECT_EQ(NameAt(list, 2), QStringLiteral("Row 2"));
    EXPECT_EQ(NameAt(list, 3), QStringLiteral("Row 4"));
    EXPECT_EQ(NameAt(list, LinkListMaxRows - 1), QStringLiteral("New"));
}

TEST_F(LinkItemSelector, AClickOpensTheRowOnlyWithinThreePixels) {
    // The limit applies to each axis separately, so (-3, -3) still counts as a click although it
    // is more than four pixels away in a straight line.
    const struct {
        int Dx;
        int Dy;
        bool Opens;
    } cases[] = {{0, 3, true}, {3, 0, true}, {-3, -3, true}, {0, 4, false}, {4, 0, false}, {0, -4, false}};
    for (const auto& c : cases) {
        TDataObjectList list = Objects(3);
        Run(list, [&](TFormLinkItemSelector* dialog) {
            DragRow(dialog, 1, c.Dx, c.Dy);
            EXPECT_EQ(dialog->IsEditing(), c.Opens) << c.Dx << "," << c.Dy;
            if (c.Opens) {
                EXPECT_EQ(dialog->EditedRow(), 1);
            }
        });
    }
}

TEST_F(LinkItemSelector, TheFirstRowPulledUpStaysAtTopZero) {
    TDataObjectList list = Objects(3);
    Run(list, [&](TFormLinkItemSelector* dialog) {
        // Ends any running row movement, so the positions checked below start from rest.
        dialog->FinishAnimations();
        TWebLink* link = dialog->RowLink(0);
        const QPoint start = link->mapToGlobal(QPoint(5, 5));
        SendMouse(link, QEvent::MouseButtonPress, start, Qt::LeftButton);
        SendMouse(link, QEvent::MouseMove, start - QPoint(0, 100), Qt::LeftButton);
        // Row 0 rests at 8, so 100 pixels up asks for -92, which the rubber band turns into 0.
        // Pulling 300 up changes nothing more.
        EXPECT_EQ(link->y(), 0);
        SendMouse(link, QEvent::MouseMove, start - QPoint(0, 300), Qt::LeftButton);
        EXPECT_EQ(link->y(), 0);
        EXPECT_EQ(dialog->RowLabel(0)->y(), 0);
        // Released, it goes back to its row.
        SendMouse(link, QEvent::MouseButtonRelease, start - QPoint(0, 300), Qt::NoButton);
        // The clock jumps over the whole animation, so a single step brings the row to its final
        // place.
        FNow += LinkListAnimationMs;
        dialog->AnimationStep();
        EXPECT_EQ(link->y(), 8);
        EXPECT_FALSE(dialog->IsEditing());
    });
}

TEST_F(LinkItemSelector, DraggingTheSecondRowOverTheFirstSwapsTheCallersObjects) {
    TDataObjectList list = Objects(3);
    const bool ok = Run(list, [&](TFormLinkItemSelector* dialog) {
        dialog->FinishAnimations();
        TWebLink* second = dialog->RowLink(1);
        // One row distance up, since rows are 6 pixels apart. That puts the held row exactly where
        // row 0 rests, inside its band.
        DragRow(dialog, 1, 0, -(dialog->RowHeight() + 6));
        // The link object itself changes rows. The controls move along with their object and are
        // not refilled in place.
        EXPECT_EQ(dialog->RowLink(0), second);
        EXPECT_EQ(second->property(TagProperty).toInt(), 0);
        EXPECT_EQ(dialog->RowLabel(0)->text(), QStringLiteral("/photos/Row 1"));
        // A drag that moved rows opens nothing.
        EXPECT_FALSE(dialog->IsEditing());
    });
    // The new order stays in the caller's list although the dialog was cancelled.
    EXPECT_FALSE(ok);
    EXPECT_EQ(NameAt(list, 0), QStringLiteral("Row 1"));
    EXPECT_EQ(NameAt(list, 1), QStringLiteral("Row 0"));
    EXPECT_EQ(NameAt(list, 2), QStringLiteral("Row 2"));
}

TEST_F(LinkItemSelector, EscapeCancelsTheOpenRowAndThenClosesWithoutOk) {
    TDataObjectList list = Objects(2);
    bool stillOpen = false;
    const bool ok = Run(list, [&](TFormLinkItemSelector* dialog) {
        DragRow(dialog, 0, 0, 0);
        ASSERT_TRUE(dialog->IsEditing());
        PressKey(dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog->IsEditing());
        // Noted between the two key presses: the first Escape may close the open row but not the
        // dialog.
        stillOpen = dialog->isVisible();
        PressKey(dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(ok);
    EXPECT_EQ(NameAt(list, 0), QStringLiteral("Row 0"));
    EXPECT_FALSE(FEditor->Calls.join(u'|').contains(QStringLiteral("Update")));
    // The dialog lets go of the shared editor at the end, so the editor keeps no pointer to a form
    // that is gone.
    EXPECT_EQ(FEditor->Calls.back(), QStringLiteral("SetForm none"));
}

TEST_F(LinkItemSelector, SaveWithARowOpenAppliesItBeforeOnApply) {
    TDataObjectList list = Objects(2);
    const bool ok = Run(list, [&](TFormLinkItemSelector* dialog) {
        DragRow(dialog, 1, 0, 0);
        ASSERT_TRUE(dialog->IsEditing());
        NamedControl<QPushButton>(dialog, TFormLinkItemSelector::SaveName)->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(NameAt(list, 1), QStringLiteral("Row 1 edited"));
    const qsizetype update = FEditor->Calls.indexOf(QStringLiteral("Update Row 1 edited"));
    // indexOf returns -1 for a missing entry, which would pass the comparison below without this
    // check.
    ASSERT_GE(update, 0);
    EXPECT_LT(update, FEditor->Calls.indexOf(QStringLiteral("Apply")));
}

TEST_F(LinkItemSelector, WithoutAHeaderTheTopPanelIsHiddenAndAnOpenRowSetsTheWidth) {
    TDataObjectList list = Objects(3);
    Run(list, [&](TFormLinkItemSelector* dialog) {
        dialog->FinishAnimations();
        EXPECT_TRUE(NamedControl<QWidget>(dialog, TFormLinkItemSelector::TopPanelName)->isHidden());
        EXPECT_EQ(dialog->width(), 430);
        EXPECT_EQ(dialog->height(),
                  LinkListContentHeight(3, dialog->RowHeight(),
                                        NamedControl<QWidget>(dialog, "BtnSave")->height(),
                                        NamedControl<QWidget>(dialog, "WlRemove")->height()));
        SaveScreenshot(*dialog, QStringLiteral("link_list_editor_three_rows"));
        DragRow(dialog, 2, 0, 0);
        dialog->FinishAnimations();
        QWidget* panel = NamedControl<QWidget>(dialog, TFormLinkItemSelector::EditorPanelName);
        // QRect::right() is the last pixel inside the panel, so 1 is added to reach its edge,
        // followed by a margin of 16.
        EXPECT_EQ(dialog->width(), panel->geometry().right() + 1 + 16);
        // The open row moves up to the first row's place, and the other rows are pushed just past
        // the right edge, out of sight.
        EXPECT_EQ(dialog->RowLink(2)->y(), 8);
        EXPECT_EQ(dialog->RowLink(0)->x(), dialog->width());
    });
}

} // namespace
