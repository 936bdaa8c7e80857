#pragma once
// The image editor as the scenarios drive it: opened from the explorer's item menu, its fields retyped,
// its file dialogs answered by typing a name, menus walked with the pointer.

#include "ScenarioSupport.h"

#include "ImageHistoryUnit.h"
#include "ResizeToolUnit.h"
#include "ToolsUnit.h"
#include "UnitJPEGOptions.h"
#include "uActionsForm.h"
#include "uEditorTypes.h"
#include "uImageEditor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QSize>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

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

// The editor's context menu, opened on its picture, and the entry chosen ("Save as", "Exit" …).
inline std::shared_ptr<TMenuChoice> ChooseFromEditorMenu(TImageEditor& editor, const QString& caption) {
    const auto choice = ChooseFromNextMenu(caption);
    Click(Child(&editor, EditorNames::View), QPoint(20, 20), Qt::RightButton);
    // The menu pops up without a loop of its own.
    EXPECT_TRUE(WaitFor([&] { return choice->Opened; }, 5000)) << "the editor's menu did not open";
    return choice;
}

// The tool's link clicked, and the tool open.
inline void OpenTool(TImageEditor& editor, TEditorToolKind kind) {
    Click(Child(&editor, EditorNames::ToolLink(kind)));
    ASSERT_TRUE(WaitFor([&] { return editor.OpenTool() != nullptr; }))
        << "tool " << int(kind) << " did not open";
    // Its controls laid out, as they are by the time the user reaches for them.
    Pause(100);
}

// The open tool's radio button by caption, clicked on its circle.
inline void ChooseMode(TImageEditor& editor, const QString& caption) {
    QRadioButton* found = nullptr;
    for (QRadioButton* button : editor.OpenTool()->findChildren<QRadioButton*>())
        if (button->text() == caption)
            found = button;
    ASSERT_NE(found, nullptr) << caption.toStdString();
    Click(found, QPoint(6, found->height() / 2));
}

// The editor's actions window, shown from its menu.
inline QWidget* ShowActions(TImageEditor& editor) {
    QWidget* window = editor.ActionsForm();
    if (window->isVisible())
        return window;
    const auto actions = ChooseFromEditorMenu(editor, QStringLiteral("Actions"));
    EXPECT_TRUE(actions->Found);
    EXPECT_TRUE(WaitFor([&] { return window->isVisible(); })) << "no actions window";
    return window;
}

// The file dialog's button of the role (accept, reject) clicked.
inline void ClickFileDialogButton(QWidget* window, QDialogButtonBox::ButtonRole role) {
    auto* buttons = qobject_cast<QDialogButtonBox*>(Child(window, QStringLiteral("buttonBox")));
    ASSERT_NE(buttons, nullptr);
    for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) == role) {
            Click(button);
            return;
        }
    ADD_FAILURE() << "the file dialog has no button of role " << int(role);
}

// Answers the next file dialog by typing the name (a full path) and clicking its accept button; tells
// later whether it came. `caption`: a part of the dialog's caption, when several are armed at once;
// `fileType`: a part of the file type to choose first (with the arrow keys in the dialog's type list).
inline std::shared_ptr<bool> WhenFileDialogOpens(const QString& fileName,
                                                 const QString& caption = QStringLiteral("QFileDialog"),
                                                 const QString& fileType = QString()) {
    return WhenWindowOpens(caption, [fileName, fileType](QWidget* window) {
        if (!fileType.isEmpty()) {
            auto* types = qobject_cast<QComboBox*>(Child(window, QStringLiteral("fileTypeCombo")));
            ASSERT_NE(types, nullptr);
            Key(types, Qt::Key_Home);
            for (int i = 0; i < types->count() && !types->currentText().contains(fileType); ++i)
                Key(types, Qt::Key_Down);
            ASSERT_TRUE(types->currentText().contains(fileType))
                << "no file type " << fileType.toStdString() << " in the dialog";
        }
        auto* edit = qobject_cast<QLineEdit*>(Child(window, QStringLiteral("fileNameEdit")));
        // In the folder the dialog shows, the name alone, as a user types it: the dialog selects what a
        // typed path passes through, a folder included, and would open that folder instead.
        auto* dialog = qobject_cast<QFileDialog*>(window);
        const QFileInfo file(fileName);
        const bool here =
            dialog && file.absolutePath() == QFileInfo(dialog->directory().absolutePath()).absoluteFilePath();
        Retype(edit, here ? file.fileName() : fileName);
        // The list of completions takes the next click; Escape puts it away as it does for the user.
        if (QCompleter* completer = edit->completer(); completer && completer->popup()->isVisible())
            Key(completer->popup(), Qt::Key_Escape);
        ClickFileDialogButton(window, QDialogButtonBox::AcceptRole);
    });
}

// Where a picture point shows on the editor's view (the picture fitted and centred).
inline QPoint OnView(TImageEditor& editor, QPointF picture) {
    QWidget* view = Child(&editor, EditorNames::View);
    const double zoom = editor.GetZoom();
    const QSize size = editor.CurrentImage().size();
    const QPointF origin((view->width() - size.width() * zoom) / 2,
                         (view->height() - size.height() * zoom) / 2);
    return (origin + picture * zoom).toPoint();
}

// A drag with the left button over the picture through the points.
inline void Drag(TImageEditor& editor, const std::vector<QPointF>& points) {
    QWidget* view = Child(&editor, EditorNames::View);
    QTest::mousePress(view, Qt::LeftButton, {}, OnView(editor, points.front()));
    for (size_t i = 1; i < points.size(); ++i) {
        const QPointF from = points[i - 1], to = points[i];
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(view, OnView(editor, from + (to - from) * step / 4.0));
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, OnView(editor, points.back()));
}

// The mean difference per colour channel of two pictures, over every `step`th pixel each way; 255 when
// their sizes differ.
inline double MeanDifference(const QImage& first, const QImage& second, int step = 1) {
    if (first.size() != second.size() || first.isNull())
        return 255;
    double difference = 0;
    qint64 count = 0;
    for (int y = 0; y < first.height(); y += step)
        for (int x = 0; x < first.width(); x += step, ++count) {
            const QRgb a = first.pixel(x, y);
            const QRgb b = second.pixel(x, y);
            difference +=
                std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    return difference / (3.0 * double(count));
}

// Whether a question asked contains the text.
inline bool AskedAbout(const std::vector<TQuestion>& asked, const QString& text) {
    return std::any_of(asked.begin(), asked.end(), [&](const TQuestion& question) {
        return question.Request.Content.contains(text) || question.Request.Instruction.contains(text);
    });
}

// Chooses the entry of the next popup menu by caption path ("Collection Item/Apply actions/Select") as
// the user does: the pointer rests on each submenu's entry until the submenu opens (filling itself as
// it opens), then the last entry is clicked. Arm before the click that opens the menu; Found tells
// later whether the whole path was there and enabled.
inline std::shared_ptr<TMenuChoice> HoverThroughNextMenu(const QString& captionPath) {
    auto choice = std::make_shared<TMenuChoice>();
    const QStringList parts = captionPath.split(u'/');
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(50);
    auto level = std::make_shared<int>(0);
    auto waited = std::make_shared<int>(0);
    auto last = std::make_shared<QPointer<QMenu>>();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        choice->Opened = true;
        if (menu == last->data()) {
            // The pointer rests on the entry; its submenu has not opened (yet).
            if (++*waited > 60) {
                choice->Captions << QStringLiteral("| %1 opened nothing").arg(parts[*level - 1]);
                menu->close();
                timer->deleteLater();
            }
            return;
        }
        *waited = 0;
        QAction* found = nullptr;
        for (QAction* action : menu->actions()) {
            QString caption = action->text().section(u'\t', 0, 0);
            caption.remove(u'&');
            if (!action->isSeparator() && action->isVisible() && caption == parts[*level])
                found = action;
        }
        if (*level == 0)
            choice->Captions = MenuCaptions(*menu);
        if (!found || !found->isEnabled()) {
            if (*level > 0)
                choice->Captions
                    << QStringLiteral("| in %1: %2").arg(parts[*level - 1], MenuCaptions(*menu).join(u','));
            if (found)
                choice->Captions << QStringLiteral("| %1 disabled").arg(parts[*level]);
            menu->close();
            timer->deleteLater();
            return;
        }
        const QPoint at = menu->actionGeometry(found).center();
        if (*level + 1 == parts.size()) {
            choice->Found = choice->Enabled = true;
            timer->deleteLater();
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            return;
        }
        *last = menu;
        ++*level;
        QTest::mouseMove(menu, at);
    });
    timer->start();
    return choice;
}

// Right-clicks the item and walks the item menu to "Apply actions/Select"; fails when it is not there.
inline void ApplyActionsFromItemMenu(TExplorer& explorer, const QString& name) {
    const auto choice = HoverThroughNextMenu(QStringLiteral("Collection Item/Apply actions/Select"));
    Click(explorer.List().viewport(), explorer.ItemRect(name).center(), Qt::RightButton);
    WaitFor([&] { return choice->Opened && !QApplication::activePopupWidget(); }, 15000);
    ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
}

// The item menu's Apply actions over the pictures named (IMG_0001.jpg and IMG_0002.jpg) of the folder
// shown, from the menu of the last: the action file and the target folder chosen, the JPEG options
// taken as they are.
inline void StartBatch(TExplorer& explorer, const QString& actionFile, const QString& folder,
                       const QStringList& names = {QStringLiteral("IMG_0001.jpg"),
                                                   QStringLiteral("IMG_0002.jpg")}) {
    for (const QString& name : names)
        explorer.Select(name, name == names.front() ? Qt::NoModifier : Qt::ControlModifier);
    const auto target = WhenFileDialogOpens(folder, QStringLiteral("Please select directory"));
    const auto file = WhenFileDialogOpens(actionFile);
    const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"),
                                      [](QWidget* window) { Click(Child(window, JpegOptionsNames::Ok)); });
    ASSERT_NO_FATAL_FAILURE(ApplyActionsFromItemMenu(explorer, names.back()));
    ASSERT_TRUE(WaitFor([&] { return *file && *jpeg && *target; })) << "the batch's dialogs did not come";
}

// The resize tool opened with its Scale mode chosen (on the radio button's circle: the button is wider
// than what takes a click); its scale box.
inline QComboBox* OpenScaleBox(TImageEditor& editor) {
    Click(Child(&editor, EditorNames::ToolLink(ekResize)));
    auto* scale = editor.findChild<QComboBox*>(TResizeToolPanelClass::ScaleBoxName);
    EXPECT_NE(scale, nullptr) << "no resize panel opened";
    QRadioButton* scaleMode = nullptr;
    for (QRadioButton* button : editor.findChildren<QRadioButton*>())
        if (button->text() == QStringLiteral("Scale"))
            scaleMode = button;
    EXPECT_NE(scaleMode, nullptr);
    if (!scale || !scaleMode)
        return nullptr;
    Click(scaleMode, QPoint(6, scaleMode->height() / 2));
    EXPECT_TRUE(scaleMode->isChecked());
    return scale;
}

// Rotate right chosen in the rotate tool and applied: one step more.
inline void ApplyRightTurn(TImageEditor& editor) {
    const int steps = editor.History().Count();
    const QSize turned = editor.CurrentImage().size().transposed();
    ASSERT_NO_FATAL_FAILURE(OpenTool(editor, ekRotate));
    ASSERT_NO_FATAL_FAILURE(ChooseMode(editor, QStringLiteral("Rotate right")));
    ASSERT_TRUE(WaitFor([&] { return editor.CurrentImage().size() == turned; })) << "no turn";
    Click(Child(editor.OpenTool(), TToolsPanelClass::ApplyLinkName));
    ASSERT_TRUE(WaitFor([&] {
        return editor.OpenTool() == nullptr && editor.History().Count() == steps + 1;
    })) << "the turn was not applied";
}

} // namespace Scenario
