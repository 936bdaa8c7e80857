#pragma once
// The image editor as the scenarios drive it: opened from the explorer's item menu, its fields retyped,
// its file dialogs answered by typing a name.

#include "ScenarioSupport.h"

#include "uEditorTypes.h"
#include "uImageEditor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QSize>

#include <memory>

namespace Scenario {

// Replaces the field's text as the user does: the whole text selected, then the new one typed.
inline void Retype(QLineEdit* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    Click(edit);
    Key(edit, Qt::Key_A, Qt::ControlModifier);
    Type(edit, text);
}

// The item menu's editor entry, and the editor once it shows the picture of that size; nullptr when it
// never does.
inline TImageEditor* OpenInEditor(TExplorer& explorer, const QString& name, QSize size = QSize(800, 600)) {
    const auto choice = explorer.ChooseFromItemMenu(name, QStringLiteral("Image editor"));
    EXPECT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
    auto* editor = qobject_cast<TImageEditor*>(WaitForWindow(QStringLiteral("TImageEditor")));
    EXPECT_NE(editor, nullptr) << "no editor window opened";
    QWidget* crop = editor ? Child(editor, EditorNames::ToolLink(ekCrop)) : nullptr;
    const bool loaded =
        crop && WaitFor([&] { return crop->isEnabled() && editor->CurrentImage().size() == size; });
    EXPECT_TRUE(loaded) << "the picture did not load into the editor";
    return loaded ? editor : nullptr;
}

// The folder opened in the first explorer and its IMG_0001.jpg (800 x 600) in the editor.
inline TImageEditor* OpenFirstPhotoInEditor(const QString& folder) {
    TExplorer explorer = WaitForExplorer();
    explorer.Open(folder);
    return OpenInEditor(explorer, QStringLiteral("IMG_0001.jpg"));
}

// Answers the next file dialog by typing the name (a full path) and clicking its accept button; tells
// later whether it came.
inline std::shared_ptr<bool> WhenFileDialogOpens(const QString& fileName) {
    return WhenWindowOpens(QStringLiteral("QFileDialog"), [fileName](QWidget* window) {
        auto* edit = qobject_cast<QLineEdit*>(Child(window, QStringLiteral("fileNameEdit")));
        // In the folder the dialog shows, the name alone, as a user types it: the dialog selects what a
        // typed path passes through, a folder included, and would open that folder instead.
        auto* dialog = qobject_cast<QFileDialog*>(window);
        const QFileInfo file(fileName);
        const bool here = dialog && file.absolutePath() == QFileInfo(dialog->directory().absolutePath()).absoluteFilePath();
        Retype(edit, here ? file.fileName() : fileName);
        // The list of completions takes the next click; Escape puts it away as it does for the user.
        if (QCompleter* completer = edit->completer(); completer && completer->popup()->isVisible())
            Key(completer->popup(), Qt::Key_Escape);
        auto* buttons = qobject_cast<QDialogButtonBox*>(Child(window, QStringLiteral("buttonBox")));
        ASSERT_NE(buttons, nullptr);
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                Click(button);
                return;
            }
        ADD_FAILURE() << "the file dialog has no accept button";
    });
}

} // namespace Scenario
