#pragma once
// Fixtures of the editor tools' tests: colour questions answered from a queue, and an editor holding
// a given picture.

#include "EditorTestSupport.h"
#include "uColorDialogService.h"

#include <QColor>

#include <deque>
#include <optional>

// Answers the colour questions in turn (nullopt: cancelled); counts them.
class TQueuedColours : public IColorDialogService {
public:
    std::optional<QColor> GetColor(QWidget*, const QColor& initial, const QString&) override {
        ++Asked;
        Initial = initial;
        if (Answers.empty())
            return std::nullopt;
        const std::optional<QColor> answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::deque<std::optional<QColor>> Answers;
    int Asked = 0;
    QColor Initial;
};

class TEditorToolTest : public TEditorTest {
protected:
    void SetUp() override {
        TEditorTest::SetUp();
        Colours = std::make_shared<TQueuedColours>();
        FSavedColours = SetColorDialogService(Colours);
    }
    void TearDown() override {
        TEditorTest::TearDown();
        SetColorDialogService(FSavedColours);
    }
    TImageEditor* EditorWith(const QImage& picture) {
        TImageEditor* editor = NewEditor();
        editor->LoadBitmap(picture);
        return editor;
    }
    template <typename TTool> TTool* OpenTool(TImageEditor& editor, TEditorToolKind kind) {
        editor.OpenToolPanel(kind);
        return dynamic_cast<TTool*>(editor.OpenTool());
    }

    std::shared_ptr<TQueuedColours> Colours;

private:
    std::shared_ptr<IColorDialogService> FSavedColours;
};
