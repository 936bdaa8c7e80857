#pragma once
// Fixtures of the effects tool tests: the editor fixture with the effects tool registered and a fixed
// seed for the noise and scatter effects, the dialog driver (a script run inside the dialog's modal
// loop) and the waits for the effects' workers.

#include "EditorTestSupport.h"
#include "EffectsToolUnit.h"
#include "ExEffectFormUnit.h"
#include "ExEffects.h"
#include "WaitSupport.h"
#include "uDBListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTimer>

#include <functional>

inline const QString SepiaID = QStringLiteral("{CA27D483-3F3D-4805-B5CE-56E3D9C3F3ED}");
inline const QString GaussBlurID = QStringLiteral("{C7DB416B-BD8E-4F7D-8A44-309C4FA9B451}");
inline const QString SharpenID = QStringLiteral("{27FEBBB0-C8F5-4493-A1EA-928221CEDB49}");
constexpr uint32_t FixedSeed = 20261219u;

// Every effect worker has delivered or ended.
inline bool WaitForEffectWorkers() {
    return ProcessEventsUntil([] { return ExEffectWorkersRunning() == 0; });
}

// Lets events run for the time.
inline void Pause(int ms) {
    QElapsedTimer timer;
    timer.start();
    ProcessEventsUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

// The effect dialog on screen, or nullptr.
inline TExEffectForm* ShownEffectDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TExEffectForm*>(widget); form && form->isVisible())
            return form;
    return nullptr;
}

// Runs the script once the dialog shows (inside its modal loop); it must end the dialog.
inline void OnEffectDialog(std::function<void(TExEffectForm&)> script) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, script] {
        if (TExEffectForm* form = ShownEffectDialog()) {
            timer->stop();
            timer->deleteLater();
            script(*form);
        }
    });
    timer->start();
}

class TEffectsToolTest : public TEditorTest {
protected:
    void SetUp() override {
        TEditorTest::SetUp();
        RegisterEffectsTool();
        SetEffectSeedSource([] { return FixedSeed; });
    }
    void TearDown() override {
        WaitForEffectWorkers();
        TEditorTest::TearDown();
        SetEffectSeedSource(nullptr);
        UnregisterEditorTool(ekEffects);
    }

    TImageEditor* OpenedEditor(const QImage& picture, const QString& name = QStringLiteral("source.png")) {
        FSourceFile = WritePicture(name, picture);
        TImageEditor* editor = NewEditor();
        EXPECT_TRUE(editor->OpenFileName(FSourceFile, false));
        return editor;
    }
    TEffectsToolPanelClass* OpenEffects(TImageEditor& editor) {
        editor.OpenToolPanel(ekEffects);
        return dynamic_cast<TEffectsToolPanelClass*>(editor.OpenTool());
    }
    static void Select(TEffectsToolPanelClass& panel, int row) {
        panel.EffectsList()->setCurrentIndex(panel.Model()->index(row, 0));
    }
    // Runs a simple effect and waits for its result.
    static bool RunSimple(TEffectsToolPanelClass& panel, int row) {
        Select(panel, row);
        panel.RunSelectedEffect();
        return ProcessEventsUntil([&] { return panel.HasResult(); });
    }
    // Runs an effect with settings: the script's properties (framed) are set in the dialog, the
    // result awaited and Ok pressed.
    static void RunWithSettings(TEffectsToolPanelClass& panel, int row, const QString& properties) {
        OnEffectDialog([properties](TExEffectForm& form) {
            WaitForEffectWorkers();
            if (!properties.isEmpty()) {
                form.Effect()->SetProperties(properties);
                WaitForEffectWorkers();
            }
            form.OkClick();
        });
        Select(panel, row);
        panel.RunSelectedEffect();
    }

    QString FSourceFile;
};
