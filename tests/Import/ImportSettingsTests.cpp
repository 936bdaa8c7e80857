/*
 * Tests the import settings dialog and the pattern editor it opens, comparing their controls with
 * what reaches the settings. Values are written by Confirm, so a cancelled dialog leaves the
 * settings as they were. The editor is normally run modally; the tests install a callback that
 * gets the form instead, works on it and returns its result. The list of patterns is stored as one
 * text with a line for each pattern.
 */
#include "../Support/ScreenshotSupport.h"
#include "../Support/SettingsTestSupport.h"
#include "ImportTestSupport.h"
#include "Zarvik.Controls.WatermarkedMemo.h"
#include "uFormImportPicturesSettings.h"
#include "uImportModal.h"
#include "uImportSettingsKeys.h"
#include "uPicturesImportPatternEdit.h"
#include "uSettings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

using namespace ImportTest;

namespace {

QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

class ImportSettings : public testing::Test {
protected:
    // The modal callback is shared by the whole program, so the previous one is kept and put back
    // after each test.
    void SetUp() override { FSaved = SetImportModalRun({}); }
    void TearDown() override { SetImportModalRun(FSaved); }
    std::unique_ptr<TFormImportPicturesSettings> Dialog() {
        // The created form is owned by the caller, and the smart pointer deletes it at the end of
        // the test.
        return std::unique_ptr<TFormImportPicturesSettings>(CreateForm<TFormImportPicturesSettings>());
    }
    QString Stored(const QString& key) {
        // The default tells a key that was never written from one stored as an empty text.
        return AppSettings().ReadString(ImportSettingsSection, key, QStringLiteral("<none>"));
    }

    TScopedSettingsFiles FSettings;
    const TNoLanguage FNoLanguage;
    TImportModalRun FSaved;
};

TEST_F(ImportSettings, FirstUseOffersTheDefaults) {
    auto dialog = Dialog();
    EXPECT_EQ(Items(dialog->FormatCombo()), ImportDefaultPatterns());
    EXPECT_EQ(dialog->FormatCombo()->currentIndex(), 0);
    EXPECT_EQ(dialog->FormatCombo()->currentText(), ImportDefaultPattern);
    EXPECT_FALSE(dialog->OnlyImages()->isChecked());
    EXPECT_FALSE(dialog->DeleteAfterImport()->isChecked()) << "the card is emptied only when asked for";
    EXPECT_TRUE(dialog->AddToCollection()->isChecked());
    EXPECT_TRUE(dialog->OpenDestination()->isChecked());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Import settings"));
    SaveScreenshot(*dialog, QStringLiteral("import-settings"));
}

TEST_F(ImportSettings, AStoredPatternNotInTheListSelectsTheFirstAndOkStoresIt) {
    // The chosen pattern is missing from the list stored next to it, so the combo falls back to
    // the first line, "A\YYYY". Confirm then stores that choice over the old one.
    AppSettings().WriteString(ImportSettingsSection, ImportPatternKey, QStringLiteral("gone\\pattern"));
    AppSettings().WriteString(ImportSettingsSection, ImportPatternListKey, QStringLiteral("A\\YYYY\nB\\MM"));
    auto dialog = Dialog();
    EXPECT_EQ(Items(dialog->FormatCombo()), (QStringList{"A\\YYYY", "B\\MM"}));
    EXPECT_EQ(dialog->FormatCombo()->currentText(), QStringLiteral("A\\YYYY"));
    dialog->OnlyImages()->setChecked(true);
    dialog->OpenDestination()->setChecked(false);
    dialog->Confirm();
    EXPECT_EQ(dialog->ModalResult(), TDBForm::mrOk);
    EXPECT_EQ(Stored(ImportPatternKey), QStringLiteral("A\\YYYY"));
    EXPECT_EQ(Stored(ImportOnlyImagesKey), QStringLiteral("True"));
    EXPECT_EQ(Stored(ImportOpenDestinationKey), QStringLiteral("False"));
    // This box was not touched, yet its value is stored too: Confirm writes the unchanged options
    // along with the changed ones.
    EXPECT_EQ(Stored(ImportDeleteFilesKey), QStringLiteral("False"));
}

TEST_F(ImportSettings, CancelStoresNothing) {
    auto dialog = Dialog();
    dialog->OnlyImages()->setChecked(true);
    dialog->DeleteAfterImport()->setChecked(false);
    dialog->findChild<QPushButton*>(QStringLiteral("BtnCancel"))->click();
    EXPECT_EQ(dialog->ModalResult(), TDBForm::mrCancel);
    // All three keys still read as unwritten although a box was changed before cancelling.
    EXPECT_EQ(Stored(ImportOnlyImagesKey), QStringLiteral("<none>"));
    EXPECT_EQ(Stored(ImportDeleteFilesKey), QStringLiteral("<none>"));
    EXPECT_EQ(Stored(ImportPatternKey), QStringLiteral("<none>"));
}

TEST_F(ImportSettings, OneEditedPatternIsOfferedAndSelected) {
    int runs = 0;
    // Has to be installed before ChangePatterns, which calls it in the middle of its own work. The
    // callback edits and confirms the form, and the result it returns stands for the user's
    // answer.
    SetImportModalRun([&runs](TDBForm& form) {
        ++runs;
        // The cast to a reference throws if some other form is opened, so the test can't go on
        // with the wrong one.
        auto& editor = dynamic_cast<TPicturesImportPatternEdit&>(form);
        EXPECT_EQ(editor.Memo()->toPlainText(), ImportDefaultPatterns().join(u'\n'));
        editor.Memo()->setPlainText(QStringLiteral("Trips\\YYYY (LABEL)"));
        SaveScreenshot(editor, QStringLiteral("import-pattern-editor"));
        editor.Confirm();
        return editor.ModalResult();
    });
    auto dialog = Dialog();
    dialog->ChangePatterns();
    // The counter proves that the editor was really opened, since the checks inside the callback
    // would otherwise be silently left out.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Items(dialog->FormatCombo()), (QStringList{"Trips\\YYYY (LABEL)"}));
    EXPECT_EQ(dialog->FormatCombo()->currentIndex(), 0);
    // The editor stores the list itself: the settings dialog has not been confirmed at this point.
    EXPECT_EQ(Stored(ImportPatternListKey), QStringLiteral("Trips\\YYYY (LABEL)"));
}

TEST_F(ImportSettings, EditorNeedsAPatternThatIsNotBlank) {
    const struct {
        const char* Name;
        const char* Memo;
        bool Ok;
        const char* Stored;
    } cases[] = {
        {"empty memo", "", false, "<none>"},
        {"blanks only", "   \n\t\n", false, "<none>"},
        {"one pattern", "YYYY", true, "YYYY"},
        {"blank lines dropped", "YYYY\n  \nMM\n", true, "YYYY\nMM"},
    };
    for (const auto& c : cases) {
        AppSettings().DeleteValues(ImportSettingsSection);
        std::unique_ptr<TPicturesImportPatternEdit> editor(CreateForm<TPicturesImportPatternEdit>());
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit directory fotmats"));
        editor->Memo()->setPlainText(QString::fromUtf8(c.Memo));
        EXPECT_EQ(editor->OkEnabled(), c.Ok) << c.Name;
        editor->Confirm();
        // With nothing but blanks in the memo, Confirm neither closes the form nor stores
        // anything: the result stays mrNone. Otherwise blank lines are dropped, so "YYYY", "  "
        // and "MM" are saved as two patterns.
        EXPECT_EQ(editor->ModalResult(), c.Ok ? TDBForm::mrOk : TDBForm::mrNone) << c.Name;
        EXPECT_EQ(Stored(ImportPatternListKey), QString::fromUtf8(c.Stored)) << c.Name;
    }
}

} // namespace
