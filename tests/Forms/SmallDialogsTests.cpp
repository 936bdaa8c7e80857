/*
 * Drives the small modal windows and the folder link editor without a user. A step handed to
 * Inside before Execute acts on the open window: it fills the edit, then clicks a button or emits
 * Enter. Afterwards the test compares what Execute returned with what reached the caller's value
 * or object. The FolderEditor tests leave the window out and call the editor directly, with
 * TFakeHost in the window's place. The last test registers the program's forms in one go and has
 * to put back the process-wide hooks it replaced, because the tests after it share them.
 */
#include "FormsTestSupport.h"
#include "ScreenshotSupport.h"
#include "UnitDBFileDialogs.h"
#include "UnitStringPromtForm.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.PathProviders.Init.h"
#include "Zarvik.PathProviders.h"
#include "uActionProgress.h"
#include "uCollectionMaintenance.h"
#include "uDBCollectionManager.h"
#include "uFormLinkItemEditor.h"
#include "uFormRegistration.h"
#include "uGroupReplace.h"
#include "uImageLoading.h"
#include "uLinkListEditorFolders.h"
#include "uMenuDialogs.h"
#include "uSettings.h"
#include "uWindowInterfaces.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Delivers pending deleteLater events at once. A null receiver stands for every object of this
// thread. Without this call a deferred delete would wait for an event loop, and a test that looks
// for a freed window right after releasing it would look too early.
void ProcessDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The registry is a member, and the framework builds a new fixture for each test, so registrations
// made in one test do not reach the next.
class SmallDialogs : public testing::Test {
protected:
    // StringPromtForm and LinkItemEditorForm look up their windows in this registry, so both
    // classes have to be registered before a test asks for one.
    void SetUp() override {
        FRegistry.RegisterFormInterface<IStringPromtForm, TFormStringPromt>();
        FRegistry.RegisterFormInterface<IFormLinkItemEditor, TFormLinkItemEditor>();
    }
    TFormInterfaces FRegistry;
};

// Cancel differs from OK in the return value alone. The typed text ends up in value in both cases,
// so a caller has to check the result before using the text.
TEST_F(SmallDialogs, ThePromptHandsBackTheTypedText) {
    const struct { bool Ok; } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        auto prompt = StringPromtForm(FRegistry);
        auto* window = dynamic_cast<TFormStringPromt*>(prompt.get());
        ASSERT_NE(window, nullptr);
        // Execute does not return until the window is answered, so the answer has to be arranged
        // before the call. The case is captured by value and the window by pointer, which stays
        // valid because prompt still holds the form.
        Inside([window, c] {
            window->EdString()->setText(QStringLiteral("Holiday 2024"));
            if (c.Ok)
                window->BtnOK()->click();
            else
                window->BtnCancel()->click();
        });
        // The proposal differs from the typed text, so finding "Holiday 2024" in value afterwards
        // shows that it was written back.
        QString value = QStringLiteral("proposal");
        EXPECT_EQ(prompt->Execute(QStringLiteral("Rename"), QStringLiteral("New name:"), value), c.Ok);
        EXPECT_EQ(value, QStringLiteral("Holiday 2024"));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Rename"));
        // Execute hides the window but does not free it. The form lives as long as prompt, which
        // is why its title can still be read here.
        EXPECT_FALSE(window->isVisible());
    }
}

// The text passed in through value must already be in the edit when the window opens, and Enter
// there has to give the same answer as the OK button.
TEST_F(SmallDialogs, EnterInThePromptAnswersOk) {
    auto prompt = StringPromtForm(FRegistry);
    auto* window = dynamic_cast<TFormStringPromt*>(prompt.get());
    ASSERT_NE(window, nullptr);
    Inside([window] {
        EXPECT_EQ(window->EdString()->Text(), QStringLiteral("start"));
        EXPECT_EQ(window->EdString()->WatermarkText(), QStringLiteral("Enter your text here"));
        SaveScreenshot(*window, QStringLiteral("string_prompt"));
        // Emitting the signal directly tests the connection between the edit and the OK answer
        // without relying on keyboard focus, which a test run may not get.
        emit window->EdString()->returnPressed();
    });
    // Nothing is typed in this test, so the same text appears in the edit when the step runs.
    QString value = QStringLiteral("start");
    EXPECT_TRUE(prompt->Execute(QStringLiteral("Caption"),
                                QStringLiteral("Please type a name for the new folder"), value));
    EXPECT_EQ(window->BtnOK()->text(), QStringLiteral("Ok"));
    EXPECT_EQ(window->BtnCancel()->text(), QStringLiteral("Cancel"));
    // The buttons sit 3 pixels below the edit and the window ends 3 pixels below them.
    EXPECT_EQ(window->BtnOK()->y(), window->EdString()->geometry().bottom() + 1 + 3);
    // QRect::bottom() is top + height - 1, which is why 1 is added before the gap. A button at y
    // 40 with a height of 25 has its bottom at 64, so the window has to be 64 + 1 + 3 = 68 high.
    EXPECT_EQ(window->height(), window->BtnOK()->geometry().bottom() + 1 + 3);
}

// The caller holds an interface pointer, not the form, so dropping that pointer has to destroy the
// whole window.
TEST_F(SmallDialogs, APromptFreesItselfWhenItsInterfaceIsReleased) {
    auto prompt = StringPromtForm(FRegistry);
    // QPointer becomes null when its object is destroyed, so it can be read after the release,
    // where a plain pointer would dangle.
    const QPointer<TDBForm> window = dynamic_cast<TDBForm*>(prompt.get());
    prompt.reset();
    // The release may merely schedule the delete, so pending deletes are carried out before the
    // check.
    ProcessDeletes();
    EXPECT_TRUE(window.isNull());
}

// Passes every call to the folder editor and records what the window asked.
class TRecordingEditor : public ILinkEditor {
public:
    // The home directory is the folder that the CurrentDirectory action would add. The registry is
    // held by the fixture and has to outlive this editor.
    explicit TRecordingEditor(TFormInterfaces& registry) : FEditor(nullptr, QDir::homePath(), registry) {}
    void SetForm(IFormLinkItemEditorData* editorData) override {
        // Null is recorded too, because a call with null is how the editor learns that the window
        // has let go of it.
        Forms.push_back(editorData);
        FEditor.SetForm(editorData);
    }
    std::unique_ptr<TDataObject> CreateNewItem(ILinkItemSelectForm* sender, TDataObject* data,
                                               const QString& actionName,
                                               const TListElements& elements) override {
        return FEditor.CreateNewItem(sender, data, actionName, elements);
    }
    void CreateEditorForItem(ILinkItemSelectForm* sender, TDataObject* data,
                             IFormLinkItemEditorData* editorData) override {
        // The address is what counts here: it shows whether the editor was given the caller's own
        // object or a copy.
        EditedObjects.push_back(data);
        FEditor.CreateEditorForItem(sender, data, editorData);
    }
    void UpdateItemFromEditor(ILinkItemSelectForm* sender, TDataObject* data,
                              IFormLinkItemEditorData* editorData) override {
        // An entry here means that a save was carried through, so the list stays empty when the
        // window is closed without saving.
        UpdatedObjects.push_back(data);
        FEditor.UpdateItemFromEditor(sender, data, editorData);
    }
    void FillActions(const TAddActionProcedure& addActions) override { FEditor.FillActions(addActions); }
    bool OnDelete(ILinkItemSelectForm* sender, TDataObject* data, QWidget* editor) override {
        return FEditor.OnDelete(sender, data, editor);
    }
    bool OnApply(ILinkItemSelectForm* sender) override { return FEditor.OnApply(sender); }

    // Borrowed pointers in the order of the calls. The lists own nothing, so an entry is good for
    // comparing addresses but not for access once its window or object is gone.
    std::vector<IFormLinkItemEditorData*> Forms;
    std::vector<TDataObject*> EditedObjects;
    std::vector<TDataObject*> UpdatedObjects;

private:
    TLinkListEditorFolder FEditor;
};

// Save has to write into the very object the caller passed, and Close has to leave it as it was.
// Both runs go through the same steps up to the button.
TEST_F(SmallDialogs, TheSingleItemWindowSavesIntoTheObjectItself) {
    Zarvik::RegisterPathProviders();
    for (const bool save : {true, false}) {
        TFolderLinkInfo folder(QStringLiteral("Home"), QDir::homePath(), QString(), 3);
        // The test keeps its own share of the editor, so the recorded calls can still be read
        // after Execute has returned.
        const auto editor = std::make_shared<TRecordingEditor>(FRegistry);
        auto window = LinkItemEditorForm(FRegistry);
        auto* form = dynamic_cast<TFormLinkItemEditor*>(window.get());
        ASSERT_NE(form, nullptr);
        Inside([form, save] {
            // The controls in the panel are made by the folder editor and not by the form, so the
            // form has no accessor for them and they are found by their tag.
            auto* edit =
                FindChildByTag<Zarvik::TWatermarkedEdit>(form->GetEditorPanel(), FolderEditorTitleTag);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), QStringLiteral("Home"));
            edit->setText(QStringLiteral("My pictures"));
            if (save) {
                // The picture has to be taken before the click, since the click ends the dialog.
                SaveScreenshot(*form, QStringLiteral("link_item_editor_folder"));
                form->BtnSave()->click();
            } else {
                form->BtnClose()->click();
            }
        });
        EXPECT_EQ(window->Execute(QStringLiteral("Edit folder"), folder, editor), save);
        EXPECT_EQ(folder.Title, save ? QStringLiteral("My pictures") : QStringLiteral("Home"));
        // The sort order has no field in the editor, so a save must carry it over unchanged
        // instead of resetting it to 0.
        EXPECT_EQ(folder.SortOrder, 3);
        // One entry means that the panel was filled once, and its address shows that it was filled
        // for folder itself.
        ASSERT_EQ(editor->EditedObjects.size(), 1u);
        EXPECT_EQ(editor->EditedObjects[0], &folder);
        // After Close the list is empty: the old title survives because no update was requested,
        // not because one was undone.
        EXPECT_EQ(editor->UpdatedObjects,
                  save ? std::vector<TDataObject*>{&folder} : std::vector<TDataObject*>{});
        // Opened with the window, closed with none.
        ASSERT_EQ(editor->Forms.size(), 2u);
        // The form and its interface part can have different addresses under multiple inheritance.
        // The cast gives the same pointer that the editor received.
        EXPECT_EQ(editor->Forms[0], static_cast<IFormLinkItemEditorData*>(form));
        EXPECT_EQ(editor->Forms[1], nullptr);
        EXPECT_EQ(form->BtnSave()->text(), QStringLiteral("Save"));
        EXPECT_EQ(form->GetTopPanel(), nullptr);
    }
}

// Enter takes a longer way here than in the prompt. The edit belongs to the folder editor, which
// calls ApplyChanges on its host, and the window answers that by saving and closing.
TEST_F(SmallDialogs, EnterInTheFolderEditorSavesTheSingleItem) {
    TFolderLinkInfo folder(QStringLiteral("Home"), QDir::homePath(), QString(), 0);
    auto window = LinkItemEditorForm(FRegistry);
    auto* form = dynamic_cast<TFormLinkItemEditor*>(window.get());
    ASSERT_NE(form, nullptr);
    Inside([form] {
        auto* edit = FindChildByTag<Zarvik::TWatermarkedEdit>(form->GetEditorPanel(), FolderEditorTitleTag);
        ASSERT_NE(edit, nullptr);
        edit->setText(QStringLiteral("Typed"));
        emit edit->returnPressed();
    });
    EXPECT_TRUE(window->Execute(QStringLiteral("Edit"), folder,
                                std::make_shared<TLinkListEditorFolder>(nullptr, QString(), FRegistry)));
    EXPECT_EQ(folder.Title, QStringLiteral("Typed"));
}

// A host without a window: a panel and the editing copy.
class TFakeHost : public IFormLinkItemEditorData {
public:
    // Editing works on a clone, so the original keeps its values until UpdateItemFromEditor copies
    // them over.
    explicit TFakeHost(const TFolderLinkInfo& original) : Copy(original.Clone()) {}
    // Counts the requests instead of saving, so a test can tell that Enter reached the host
    // exactly once.
    void ApplyChanges() override { ++Applied; }
    TDataObject* GetEditingData() override { return Copy.get(); }
    // Hands out the address of a member, so the host has to outlive any use the editor makes of
    // the panel.
    QWidget* GetEditorPanel() override { return &Panel; }
    QWidget* GetTopPanel() override { return nullptr; }

    std::unique_ptr<TDataObject> Copy;
    // Controls the editor places in the panel become its children, and Qt deletes them together
    // with it.
    QWidget Panel;
    int Applied = 0;
};

class FolderEditor : public testing::Test {
protected:
    // Runs once before the first test of this suite rather than before each one, as the
    // registration is not tied to a fixture object.
    static void SetUpTestSuite() { Zarvik::RegisterPathProviders(); }
    // Stays empty in these tests, so no location picker can be found. The disabled "Add directory"
    // and "Change location" links depend on that.
    TFormInterfaces FRegistry;
    // A real directory, since the editor has to resolve the path. It is removed again when the
    // test ends.
    QTemporaryDir FDir;
};

TEST_F(FolderEditor, CurrentDirectoryAddsTheCurrentFolder) {
    TLinkListEditorFolder editor(nullptr, FDir.path(), FRegistry);
    const std::unique_ptr<TDataObject> added =
        editor.CreateNewItem(nullptr, nullptr, QStringLiteral("CurrentDirectory"), {});
    const auto* info = dynamic_cast<TFolderLinkInfo*>(added.get());
    ASSERT_NE(info, nullptr);
    // Comparing QDir objects instead of strings keeps a different spelling of the same folder,
    // such as a trailing separator, from failing the test.
    EXPECT_EQ(QDir(info->Path), QDir(FDir.path()));
    // The title is the last part of the path: a folder /tmp/abc gets the title "abc".
    EXPECT_EQ(info->Title, QFileInfo(FDir.path()).fileName());
    EXPECT_EQ(info->Icon, QString());
    EXPECT_EQ(info->SortOrder, 0);
}

// A path that cannot be resolved gives a null item, so a caller has to check the result before
// adding it to a list.
TEST_F(FolderEditor, CurrentDirectoryOnAnUnknownPathAddsNothing) {
    for (const QString& path : {QStringLiteral("nowhere:\\unknown"), QStringLiteral("::{bogus}")}) {
        SCOPED_TRACE(path.toStdString());
        TLinkListEditorFolder editor(nullptr, path, FRegistry);
        EXPECT_EQ(editor.CreateNewItem(nullptr, nullptr, QStringLiteral("CurrentDirectory"), {}), nullptr);
    }
}

TEST_F(FolderEditor, AddWithoutALocationPickerAddsNothingAndIsDisabled) {
    TLinkListEditorFolder editor(nullptr, FDir.path(), FRegistry);
    EXPECT_EQ(editor.CreateNewItem(nullptr, nullptr, QStringLiteral("Add"), {}), nullptr);
    // The links are held by pointer, so their addresses stay the same when the vector grows.
    std::vector<std::unique_ptr<Zarvik::TWebLink>> links;
    QStringList names;
    // FillActions hands the work back to its caller. It passes the action names and a procedure,
    // the caller makes one link for each name, and the procedure sets that link's text and state.
    editor.FillActions([&](const QStringList& actions, const TProcessActionLinkProcedure& process) {
        names = actions;
        for (const QString& action : actions) {
            links.push_back(std::make_unique<Zarvik::TWebLink>());
            process(action, links.back().get());
        }
    });
    EXPECT_EQ(names, QStringList({QStringLiteral("Add"), QStringLiteral("CurrentDirectory")}));
    // The links were made in the order of the names, so index 0 is Add and index 1 is
    // CurrentDirectory. The checks below rely on that order.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->Text(), QStringLiteral("Add directory"));
    EXPECT_FALSE(links[0]->isEnabled());
    EXPECT_EQ(links[1]->Text(), QStringLiteral("Current directory"));
    EXPECT_TRUE(links[1]->isEnabled());
}

TEST_F(FolderEditor, OnApplyCountsOneUse) {
    TLinkListEditorFolder editor(nullptr, FDir.path(), FRegistry);
    // The counter is kept in the settings and may already have a value from earlier use, so the
    // test compares the difference and not a fixed number.
    const int before = AppSettings().ReadInteger(QStringLiteral("Stat"), QStringLiteral("QL"), 0);
    EXPECT_TRUE(editor.OnApply(nullptr));
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("Stat"), QStringLiteral("QL"), 0), before + 1);
    // Deleting is agreed to even with null arguments, so this editor has no veto of its own here.
    EXPECT_TRUE(editor.OnDelete(nullptr, nullptr, nullptr));
}

TEST_F(FolderEditor, TheEditorPanelIsBuiltOnceAndFilledFromTheObject) {
    TFolderLinkInfo folder(QStringLiteral("Trip"), FDir.path(), QString(), 1);
    TFakeHost host(folder);
    // Declared after the host and therefore destroyed before it, so the host pointer given to
    // SetForm stays valid for the editor's whole life.
    TLinkListEditorFolder editor(nullptr, FDir.path(), FRegistry);
    editor.SetForm(&host);
    editor.CreateEditorForItem(nullptr, &folder, &host);
    // The second call has to find the existing controls and fill them again. Building them anew
    // would leave eight children instead of four.
    editor.CreateEditorForItem(nullptr, &folder, &host);
    EXPECT_EQ(host.Panel.children().size(), 4);
    auto* edit = FindChildByTag<Zarvik::TWatermarkedEdit>(&host.Panel, FolderEditorTitleTag);
    auto* icon = FindChildByTag<Zarvik::TWebLink>(&host.Panel, FolderEditorIconTag);
    auto* location = FindChildByTag<Zarvik::TWebLink>(&host.Panel, FolderEditorLocationTag);
    auto* path = FindChildByTag<QLabel>(&host.Panel, FolderEditorPathTag);
    // All four are tested together because the checks below dereference each of them.
    ASSERT_TRUE(edit && icon && location && path);
    EXPECT_EQ(edit->text(), QStringLiteral("Trip"));
    EXPECT_EQ(edit->geometry().topLeft(), QPoint(35, 8));
    EXPECT_EQ(path->text(), FDir.path());
    EXPECT_EQ(path->pos(), QPoint(35, 35));
    EXPECT_EQ(location->Text(), QStringLiteral("Change location"));
    EXPECT_EQ(location->x(), 240);
    // Neither the change-icon question nor the location picker is there yet.
    EXPECT_FALSE(icon->isEnabled());
    EXPECT_FALSE(location->isEnabled());

    // Enter applies; the update takes the copy's values and the edit's title.
    emit edit->returnPressed();
    EXPECT_EQ(host.Applied, 1);
    // The new path is set on the copy alone, so finding it in folder later shows that the update
    // reads GetEditingData and not the label, which still has the temporary folder.
    static_cast<TFolderLinkInfo*>(host.Copy.get())->Path = QStringLiteral("/elsewhere");
    edit->setText(QStringLiteral("Renamed"));
    editor.UpdateItemFromEditor(nullptr, &folder, &host);
    EXPECT_EQ(folder.Title, QStringLiteral("Renamed"));
    EXPECT_EQ(folder.Path, QStringLiteral("/elsewhere"));
}

// Two kinds of failure are kept apart: a tag that is not there gives null, while the right tag on
// a control of another class raises an exception.
TEST_F(FolderEditor, FindChildByTagRaisesForAnotherClass) {
    QWidget panel;
    auto* label = new QLabel(&panel);
    label->setProperty(TagProperty, 4);
    // The search for tag 7 has to pass this child as well, so a missing property must count as no
    // match.
    new QWidget(&panel); // no Tag at all
    EXPECT_EQ(FindChildByTag<QLabel>(&panel, 4), label);
    EXPECT_EQ(FindChildByTag<QLabel>(&panel, 7), nullptr);
    EXPECT_EQ(FindChildByTag<QLabel>(nullptr, 4), nullptr);
    // The text of the exception is checked too, which needs a catch block with access to the
    // object.
    try {
        FindChildByTag<Zarvik::TWebLink>(&panel, 4);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid class typecast"));
    }
}

// With an existing object CreateNewItem does a second job: it fills the row's controls from that
// object and returns null, as there is no new item to hand over.
TEST_F(FolderEditor, ARowShowsTheTitleAndThePath) {
    TFolderLinkInfo folder(QStringLiteral("Trip"), FDir.path(), QString(), 0);
    TLinkListEditorFolder editor(nullptr, FDir.path(), FRegistry);
    Zarvik::TWebLink link;
    QLabel label;
    // The width leaves room for the whole path, so the label can be compared with the full text
    // however long the temporary path is.
    label.resize(2000, 20);
    EXPECT_EQ(
        editor.CreateNewItem(nullptr, &folder, QString(),
                             {{TListElementType::leWebLink, &link}, {TListElementType::leInfoLabel, &label}}),
        nullptr);
    EXPECT_EQ(link.Text(), QStringLiteral("Trip"));
    EXPECT_EQ(label.text(), FDir.path());
}

TEST(FolderLinkInfo, CloneAndAssignCopyTheFourValues) {
    const TFolderLinkInfo original(QStringLiteral("T"), QStringLiteral("/p"), QStringLiteral("/i.ico,2"), 5);
    // Clone returns the base type, so the cast also checks that the copy is a folder link again.
    const std::unique_ptr<TDataObject> clone = original.Clone();
    const auto* copy = dynamic_cast<TFolderLinkInfo*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Title, original.Title);
    EXPECT_EQ(copy->Path, original.Path);
    EXPECT_EQ(copy->Icon, original.Icon);
    EXPECT_EQ(copy->SortOrder, original.SortOrder);
    TFolderLinkInfo target;
    target.Assign(&original);
    EXPECT_EQ(target.Icon, original.Icon);
    // An object of another class must be ignored. The title stays "T" from the first Assign and
    // does not become "x".
    TDatabaseInfo other(QStringLiteral("x"), QStringLiteral("y"), QString(), QString(), 1);
    target.Assign(&other);
    EXPECT_EQ(target.Title, QStringLiteral("T"));
}

} // namespace

namespace {

TEST(FormRegistration, RegistersThePromptTheSingleItemWindowAndTheFileDialogs) {
    // Lives as long as the process: the group questions it installs keep a reference to it.
    static TFormInterfaces registry;
    // Each setter returns the hook that was in place. Passing null saves the old one and also
    // clears the slot, so a hook found after RegisterFormInterfaces must come from that call.
    const auto previousQuestions = SetGroupReplaceQuestions(nullptr);
    const auto previousDialogs = SetFileDialogService(nullptr);
    const auto previousProgress = SetActionProgressFactory(nullptr);
    const auto previousPassword = SetImagePasswordRequest(nullptr);
    const auto previousUpgradeUI = SetCollectionUpgradeUI(nullptr);
    RegisterFormInterfaces(registry);
    EXPECT_TRUE(registry.IsRegistered<ICollectionAddItemForm>());
    EXPECT_TRUE(registry.IsRegistered<IBackgroundTaskStatusForm>());
    EXPECT_TRUE(registry.IsRegistered<IFormCollectionPreviewSettings>());
    EXPECT_TRUE(registry.IsRegistered<IFormSelectDuplicateDirectories>());
    EXPECT_NE(CollectionMaintenance(), nullptr);
    // One call does both things: it puts the earlier hook back and returns the one that the
    // registration installed.
    EXPECT_NE(SetCollectionUpgradeUI(previousUpgradeUI), nullptr) << "the upgrade shows its status window";
    // Cleared once it has been checked, so that later tests in the same process do not run with
    // the routines installed here.
    SetCollectionMaintenance(nullptr);
    EXPECT_TRUE(registry.IsRegistered<IRequestPasswordForm>());
    EXPECT_TRUE(registry.IsRegistered<IEncryptForm>());
    // Taking the hook out returns it for the check. The earlier request is put back at the end of
    // the test.
    EXPECT_NE(SetImagePasswordRequest(nullptr), nullptr);
    EXPECT_TRUE(registry.IsRegistered<IStringPromtForm>());
    EXPECT_TRUE(registry.IsRegistered<IFormLinkItemEditor>());
    EXPECT_TRUE(registry.IsRegistered<ILinkItemSelectForm>());
    EXPECT_NE(SetCollectionSyncEditor(nullptr), nullptr);
    // The registration offers no location picker, which matches the disabled links in the folder
    // editor tests.
    EXPECT_FALSE(registry.IsRegistered<ISelectLocationForm>());
    EXPECT_NE(FileDialogService(), nullptr);
    EXPECT_NE(ChangeDateRoutine(), nullptr) << "the item menu's date dialog";
    SetChangeDateRoutine({});
    auto prompt = StringPromtForm(registry);
    EXPECT_NE(dynamic_cast<TFormStringPromt*>(prompt.get()), nullptr);
    auto editor = LinkItemEditorForm(registry);
    EXPECT_NE(dynamic_cast<TFormLinkItemEditor*>(editor.get()), nullptr);
    // From here on the saved hooks go back. A return before this point would leave the registered
    // ones in place for the tests that follow.
    SetImagePasswordRequest(previousPassword);
    SetActionProgressFactory(previousProgress);
    SetFileDialogService(previousDialogs);
    SetGroupReplaceQuestions(previousQuestions);
}

} // namespace
