#pragma once
// The base of the effects with settings: each builds its controls inside the effect dialog's group
// box, recomputes on a worker whenever a setting changes, shows progress in the editor and writes its
// settings as a properties text ("Key=value;" pairs) that a recorded step reads back. An effect is
// listed in GOM() while it lives; its workers test that, and the effect's current computation number,
// on the GUI thread before they touch it. GUI thread, except the workers' routines.

#include "uColor.h"
#include "uDBThread.h"
#include "uEffectTypes.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QSlider;
class TImageEditorForm;
class TExEffect;

// A parametric class: makes a new instance (the effects tool's registry keeps these).
using TExEffectsClass = std::unique_ptr<TExEffect> (*)();
template <class TEffect> std::unique_ptr<TExEffect> CreateExEffect() {
    return std::make_unique<TEffect>();
}

class TExEffect {
public:
    // A finished result; a null picture when the computation failed (nothing to show or apply).
    using TDoneEvent = std::function<void(const QImage& result)>;

    TExEffect();
    virtual ~TExEffect();
    TExEffect(const TExEffect&) = delete;
    TExEffect& operator=(const TExEffect&) = delete;

    TDoneEvent OnDone;
    TImageEditorForm* Editor() const { return FEditor; }
    void SetEditor(TImageEditorForm* editor) { FEditor = editor; }

    virtual QString GetID() const;
    virtual QString GetProperties() { return QString(); }
    // Given the framed text ("[" pairs "]"); recomputes.
    virtual void SetProperties(const QString& properties) { (void)properties; }
    // Keeps the source, captions the group box with GetName, builds the controls in it and, with
    // start, computes once. True when it built controls.
    virtual bool Execute(const QImage& source, QGroupBox* panel, bool start);
    virtual QString GetName() const { return QString(); }
    // The thumbnail's parameter; -1 none.
    virtual int GetBestValue() const { return -1; }
    // The list thumbnail, synchronously and without progress; the base copies the source.
    virtual void GetPreview(QImage& source, QImage& dest);

    // Reading a framed properties text as the tools read action strings (TToolsPanelClass::GetProperty):
    // the part from the first "[" to the ";" of the first ";]" after it; the characters after
    // key + "=" up to the next ";". Empty when either is absent.
    static QString ReadProperty(const QString& text, const QString& key);
    static int ReadIntProperty(const QString& text, const QString& key, int defaultValue);
    static bool ReadBoolProperty(const QString& text, const QString& key, bool defaultValue);
    static QString TranslateEffectText(const QString& text);

    // The current computation; a new one outdates every worker started before.
    int Token() const { return FToken; }
    // The editor's progress bar, while the editor is open.
    void ShowProgress(int percent);
    // A worker's result: handed to OnDone when its computation is still the current one.
    void Deliver(const QImage& result, int token);

protected:
    // Starts a worker on a copy of the source that waits waitMs, then (when its computation is still
    // current) runs compute on it and delivers what it returns. A routine's exception is logged and
    // delivered as no result.
    using TCompute = std::function<QImage(QImage& copy, const TEffectProgressCallback& progress)>;
    void StartComputation(int waitMs, TCompute compute);

    QImage FSource;

private:
    TImageEditorForm* FEditor = nullptr;
    int FToken = 0;
};

// The worker of every effect with settings.
class TExEffectThread : public TDBThread {
public:
    TExEffectThread(TExEffect* effect, int token, int waitMs, QImage copy,
                    std::function<QImage(QImage&, const TEffectProgressCallback&)> compute);
    ~TExEffectThread() override;

protected:
    void Execute() override;

private:
    bool IsCurrent();
    void Progress(int percent, bool& stop);

    TExEffect* FEffect;
    int FToken;
    int FWaitMs;
    QImage FCopy;
    std::function<QImage(QImage&, const TEffectProgressCallback&)> FCompute;
};

// Tests: how many routines the workers have started (after their wait and check), and how many
// workers have not finished their run yet.
int ExEffectRoutineRuns();
int ExEffectWorkersRunning();

// The seeds of the noise and scatter effects: a fresh one per computation; tests install a fixed
// source (nullptr restores the random one). Any thread.
uint32_t NextEffectSeed();
void SetEffectSeedSource(std::function<uint32_t()> source);

// Delphi's Format for the one number of an effect's caption: "%d" takes the integer, "%2.1f" the
// value with one decimal; other texts are left as they are (a translation cannot inject a format).
QString FormatEffectInt(const QString& format, int value);
QString FormatEffectFloat(const QString& format, double value);

// A colour swatch: a press asks IColorDialogService and, when accepted, takes the colour and calls
// the change handler.
class TEffectColorSwatch : public QWidget {
    Q_OBJECT
public:
    TEffectColorSwatch(QWidget* parent, TColor color);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    // As a click does: asks for a colour and, on OK, takes it and calls OnChange.
    void Ask();
    std::function<void()> OnChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TColor FColor;
};

// The layout helpers of the effects' controls: a label at (8, top), a slider 5 below it, 250 wide.
QLabel* AddEffectLabel(QWidget* panel, int top, const QString& text);
QSlider* AddEffectSlider(QWidget* panel, int top, int minimum, int maximum, int position);
// The control's bottom plus the gap.
int BelowOf(const QWidget* control, int gap = 5);
