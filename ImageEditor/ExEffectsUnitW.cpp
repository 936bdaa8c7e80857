/*
 * Puts a caption and a slider on the effect's panel and runs the routine on a copy of the picture
 * with the slider's value.
 */
#include "ExEffectsUnitW.h"

#include <QGroupBox>
#include <QLabel>
#include <QSlider>

bool TExEffectOneParamCustom::Execute(const QImage& source, QGroupBox* panel, bool start) {
    (void)start; // one slider always computes at once
    FSource = source;
    panel->setTitle(GetName());
    FLabel = AddEffectLabel(panel, 20, QString());
    FSlider = AddEffectSlider(panel, BelowOf(FLabel), 1, FMaximum, FPosition);
    QObject::connect(FSlider, &QSlider::valueChanged, FSlider, [this] { Compute(); });
    Compute();
    return true;
}

void TExEffectOneParamCustom::Compute() {
    const int value = FSlider->value();
    FLabel->setText(FormatEffectInt(FCaptionFormat, value));
    // Routine and value are captured by copy, so the worker touches neither this object nor the
    // slider.
    TOneParamEffectProc proc = FProc;
    StartComputation(100, [proc, value](QImage& copy, const TEffectProgressCallback& progress) {
        QImage dest;
        proc(copy, dest, value, progress);
        return dest;
    });
}

void TExEffectOneParamCustom::GetPreview(QImage& source, QImage& dest) {
    const int best = GetBestValue();
    // A negative best value stands for none.
    FProc(source, dest, best < 0 ? 50 : best, {});
}
