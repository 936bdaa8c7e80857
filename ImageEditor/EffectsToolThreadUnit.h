#pragma once
// The worker of a simple effect: runs the routine on its own copy of the picture and hands the result
// to the effects panel in a bridge call, once it knows the editor is still open, the panel is its open
// tool and the request is the panel's latest; otherwise the result is dropped.

#include "uDBThread.h"
#include "uEffectTypes.h"

#include <QImage>

class TEffectsToolPanelClass;
class TImageEditorForm;

// Tests: how many workers have been told to stop because a newer run replaced theirs.
int StoppedEffectWorkers();

class TBaseEffectThread : public TDBThread {
public:
    TBaseEffectThread(TEffectsToolPanelClass* panel, TImageEditorForm* editor, int token, QImage source,
                      TBaseEffectProc proc);

protected:
    void Execute() override;

private:
    // GUI thread: the panel, if it is still the open tool of the open editor.
    TEffectsToolPanelClass* LivePanel() const;
    void Progress(int percent, bool& stop);
    void SetProgress(int percent);

    TEffectsToolPanelClass* FPanel;
    TImageEditorForm* FEditor;
    int FToken;
    QImage FSource;
    TBaseEffectProc FProc;
    bool FStopped = false;
};
