#pragma once
// The effect made of one slider and one routine: the routine runs on a worker at every slider change
// with the slider's value; a one-slider effect records no properties. Subclasses give the routine,
// name, caption format (one %d), initial position and maximum in their constructors. GUI thread.

#include "ExEffects.h"

class TExEffectOneParamCustom : public TExEffect {
public:
    TExEffectOneParamCustom() = default;

    bool Execute(const QImage& source, QGroupBox* panel, bool start) override;
    QString GetName() const override { return FName; }
    // The routine with GetBestValue (50 when none).
    void GetPreview(QImage& source, QImage& dest) override;

    QSlider* Slider() const { return FSlider; }
    QLabel* Caption() const { return FLabel; }

protected:
    void Compute();

    TOneParamEffectProc FProc;
    QString FCaptionFormat;
    QString FName;
    int FPosition = 50;
    int FMaximum = 100;

private:
    QLabel* FLabel = nullptr;
    QSlider* FSlider = nullptr;
};
