/*
 * Builds the settings controls of thirteen image effects and turns their values into calls of the
 * pixel routines. Seven effects just fill in the fields of a shared one-slider base: routine,
 * name, caption format and starting position. In the other six, Execute builds and connects the
 * controls, a change calls Compute, and Compute reads the controls on the GUI thread and hands
 * copies of the values to a worker through StartComputation. Execute has to come before Compute,
 * GetProperties and SetProperties, which use the controls it made. The GetPreview methods here
 * call the routine directly with fixed values and need no controls.
 */
#include "ExEffectsUnit.h"

#include "Effects.h"
#include "EffectsDistortion.h"
#include "EffectsFilters.h"
#include "GBlur2.h"
#include "uScreenColorPicker.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

// Decodes as UTF-8 because some captions hold Cyrillic letters, then looks up the translation. A
// constructor that calls it fixes the language of that moment for the life of the effect.
QString Tr(const char* text) {
    return TExEffect::TranslateEffectText(QString::fromUtf8(text));
}

// The value is not escaped, so it must hold no semicolon: ReadProperty ends a value at the next
// one. The callers pass integers and TRUE or FALSE.
QString Pair(const QString& key, const QString& value) {
    return key + QLatin1Char('=') + value + QLatin1Char(';');
}
// Slider values are ints and widen to qint64 to land here: 5 under the key LengthW gives
// "LengthW=5;".
QString Pair(const QString& key, qint64 value) {
    return Pair(key, QString::number(value));
}

// A slider with its caption label above it, the label 5 pixels below `top`'s control.
struct TCaptionedSlider {
    QLabel* Label;
    QSlider* Slider;
};
// Returns both controls so that the caller can rewrite the caption later and place the next row
// below the slider.
TCaptionedSlider AddCaptionedSlider(QWidget* panel, int top, const QString& caption, int minimum, int maximum,
                                    int position) {
    QLabel* label = AddEffectLabel(panel, top, caption);
    // The label has to exist first, because the slider's top is the label's bottom plus BelowOf's
    // default gap of 5.
    return {label, AddEffectSlider(panel, BelowOf(label), minimum, maximum, position)};
}

// A 17 x 17 swatch 8 pixels below the previous control, its caption 5 pixels to its right.
TEffectColorSwatch* AddSwatch(QWidget* panel, int top, TColor color, const QString& caption) {
    auto* swatch = new TEffectColorSwatch(panel, color);
    swatch->setGeometry(8, top, 17, 17);
    // Qt leaves a child widget hidden when it is added to a parent that is already visible, hence
    // the explicit show.
    swatch->show();
    auto* label = new QLabel(caption, panel);
    // The caption starts at x = 30; being 15 high and one pixel lower, it is centred on the
    // 17-pixel swatch.
    label->setGeometry(8 + 17 + 5, top + 1, 200, 15);
    label->show();
    return swatch;
}

// The lambda keeps its own copy of compute, and the slider as context ends the connection when the
// slider is destroyed. The functions passed in capture the effect, so the effect must stay alive
// as long as the slider can signal.
void Recompute(QSlider* slider, const std::function<void()>& compute) {
    QObject::connect(slider, &QSlider::valueChanged, slider, [compute] { compute(); });
}

// Moves a slider without emitting valueChanged, so that SetProperties can load several settings
// and then compute once. QSlider clamps to its range: a stored EffectSize of 500 leaves the Gauss
// blur slider at 200. The caption stays as it was until the Compute that follows.
void SetSlider(QSlider* slider, int value) {
    const QSignalBlocker block(slider);
    slider->setValue(value);
}

} // namespace

// One-slider effects ------------------------------------------------------------------------------

TSplitBlurEffect::TSplitBlurEffect() {
    FProc = [](QImage& s, QImage& d, int v, const TEffectProgressCallback& p) { SplitBlur(s, d, v, p); };
    FName = Tr("Linear blur");
    // FName must be set first, because the caption is put together from the translated name.
    FCaptionFormat = FName + QStringLiteral(" [%d]");
    FMaximum = 100;
    FPosition = 5;
}

TGrayScaleEffect::TGrayScaleEffect() {
    FProc = [](QImage& s, QImage& d, int v, const TEffectProgressCallback& p) {
        CustomGrayScale(s, d, v, p);
    };
    FName = Tr("Custom grayscale");
    // The colon is added after the translation, so it is not part of the text that is looked up.
    FCaptionFormat = Tr("Сolor - Grayscale [%d]") + QStringLiteral(":");
    FPosition = 50;
}

TSepeaEffect::TSepeaEffect() {
    FProc = [](QImage& s, QImage& d, int v, const TEffectProgressCallback& p) { CustomSepia(s, d, v, p); };
    FName = Tr("Custom sepia");
    // The format itself is translated here, so a translation has to keep the %d or the caption has
    // no place for the number.
    FCaptionFormat = Tr("Sepia value [%d]");
    FPosition = 50;
}

TAddColorNoiseEffect::TAddColorNoiseEffect() {
    FProc = [](QImage& s, QImage& d, int v, const TEffectProgressCallback& p) {
        // Takes a new seed on each run, so the same slider value gives different noise each time
        // unless SetEffectSeedSource has installed a fixed source.
        AddColorNoise(s, d, v, NextEffectSeed(), p);
    };
    FName = Tr("Color noise");
    FCaptionFormat = FName + QStringLiteral(" [%d]");
    FPosition = 50;
}

TAddMonoNoiseEffect::TAddMonoNoiseEffect() {
    FProc = [](QImage& s, QImage& d, int v, const TEffectProgressCallback& p) {
        // NextEffectSeed may be called on any thread, so this routine is not tied to the GUI
        // thread by its seed.
        AddMonoNoise(s, d, v, NextEffectSeed(), p);
    };
    FName = Tr("Mono noise");
    FCaptionFormat = FName + QStringLiteral(" [%d]");
    FPosition = 50;
}

TFishEyeEffect::TFishEyeEffect() {
    FProc = [](QImage& s, QImage& d, int v, const TEffectProgressCallback& p) { FishEye(s, d, v, p); };
    FName = Tr("Fish eye");
    FCaptionFormat = FName + QStringLiteral(" [%d]");
    FPosition = 10;
}

TTwistEffect::TTwistEffect() {
    FProc = [](QImage& s, QImage& d, int v, const TEffectProgressCallback& p) { Twist(s, d, v, p); };
    FName = Tr("Twist");
    FCaptionFormat = FName + QStringLiteral(" [%d]");
    // Raised together with the start below, which has to lie inside the range.
    FMaximum = 1000;
    FPosition = 100;
}

// Disorder -----------------------------------------------------------------------------------------

bool TDisorderEffect::Execute(const QImage& source, QGroupBox* panel, bool start) {
    // Stored before anything can call Compute, because the worker gets a copy of FSource.
    FSource = source;
    panel->setTitle(GetName());
    // The 1 in both captions is a placeholder; Compute replaces it with the slider's value, 5 at
    // the start.
    const TCaptionedSlider w =
        AddCaptionedSlider(panel, 20, FormatEffectInt(Tr("Horizontal Disorder [%d]"), 1), 1, 250, 5);
    const TCaptionedSlider h = AddCaptionedSlider(
        panel, BelowOf(w.Slider), FormatEffectInt(Tr("Vertical Disorder [%d]"), 1), 1, 250, 5);
    FLabelW = w.Label, FLengthW = w.Slider, FLabelH = h.Label, FLengthH = h.Slider;
    FColor = AddSwatch(panel, BelowOf(FLengthH, 8), 0, Tr("Background color"));
    // Connected after the sliders have their starting positions, so building them starts no
    // computation and start alone decides on the first one.
    Recompute(FLengthW, [this] { Compute(); });
    Recompute(FLengthH, [this] { Compute(); });
    FColor->OnChange = [this] { Compute(); };
    if (start)
        Compute();
    return true;
}

// Rewrites the captions, then starts a worker. The settings are copied into the lambda because
// widgets may not be read off the GUI thread. Each call outdates the one before, so while changes
// follow each other in less than the 100 ms wait, the routine runs for the last one only.
void TDisorderEffect::Compute() {
    const int w = FLengthW->value(), h = FLengthH->value();
    const TColor color = FColor->Color();
    FLabelW->setText(FormatEffectInt(Tr("Horizontal Disorder [%d]"), w));
    FLabelH->setText(FormatEffectInt(Tr("Vertical Disorder [%d]"), h));
    StartComputation(100, [w, h, color](QImage& copy, const TEffectProgressCallback& progress) {
        QImage dest;
        // The seed is drawn inside the routine, so a computation outdated during its wait uses
        // none up.
        Disorder(copy, dest, w, h, color, NextEffectSeed(), progress);
        return dest;
    });
}

// A new panel gives "LengthW=5;LengthH=5;Color=0;". The square brackets that SetProperties expects
// around the pairs are not added here.
QString TDisorderEffect::GetProperties() {
    return Pair(QStringLiteral("LengthW"), FLengthW->value()) +
           Pair(QStringLiteral("LengthH"), FLengthH->value()) +
           Pair(QStringLiteral("Color"), qint64(FColor->Color()));
}

// A key that is absent reads as 1, not as the panel's starting value. The sliders move with their
// signals blocked, so the Compute at the end is what refreshes the captions and starts the worker.
void TDisorderEffect::SetProperties(const QString& properties) {
    SetSlider(FLengthW, ReadIntProperty(properties, QStringLiteral("LengthW"), 1));
    SetSlider(FLengthH, ReadIntProperty(properties, QStringLiteral("LengthH"), 1));
    FColor->SetColor(static_cast<TColor>(ReadIntProperty(properties, QStringLiteral("Color"), 1)));
    Compute();
}

// Runs on the calling thread with 10, 10 and white, not with the panel's starting 5, 5 and 0.
void TDisorderEffect::GetPreview(QImage& source, QImage& dest) {
    Disorder(source, dest, 10, 10, clWhite, NextEffectSeed());
}

// Gauss blur ---------------------------------------------------------------------------------------

bool TGausBlur::Execute(const QImage& source, QGroupBox* panel, bool start) {
    FSource = source;
    panel->setTitle(GetName());
    FLabel = AddEffectLabel(panel, 20, FormatEffectFloat(Tr("Radius: [%2.1f]"), 0.0));
    // The slider holds whole numbers, so it counts tenths: 1 to 200 means a radius of 0.1 to 20.0,
    // starting at 1.0. The minimum of 1 keeps the radius above zero.
    FSlider = AddEffectSlider(panel, BelowOf(FLabel), 1, 200, 10);
    Recompute(FSlider, [this] { Compute(); });
    if (start)
        Compute();
    return true;
}

void TGausBlur::Compute() {
    const double radius = FSlider->value() / 10.0;
    FLabel->setText(FormatEffectFloat(Tr("Сила эффекта: [%2.1f]"), radius));
    // Waits 300 ms where the other effects here wait 100, so more of the positions passed in a
    // drag are dropped before their blur begins.
    StartComputation(300, [radius](QImage& copy, const TEffectProgressCallback& progress) {
        bool stop = false;
        progress(1, stop);
        // GBlur changes the picture in place, so the worker's copy is itself the result and there
        // is no separate dest.
        GBlur(0, 100, copy, radius, progress);
        return copy;
    });
}

// Stores the slider position, not the radius: EffectSize=25 stands for 2.5.
QString TGausBlur::GetProperties() {
    return Pair(QStringLiteral("EffectSize"), FSlider->value());
}

void TGausBlur::SetProperties(const QString& properties) {
    SetSlider(FSlider, ReadIntProperty(properties, QStringLiteral("EffectSize"), 1));
    Compute();
}

void TGausBlur::GetPreview(QImage& source, QImage& dest) {
    // The blur works in place, so it needs a deep copy to leave the caller's source unchanged.
    dest = source.copy();
    GBlur(0, 100, dest, 3);
}

// Sharpen ------------------------------------------------------------------------------------------

bool TSharpen::Execute(const QImage& source, QGroupBox* panel, bool start) {
    FSource = source;
    panel->setTitle(GetName());
    FLabel = AddEffectLabel(panel, 20, FormatEffectFloat(Tr("Effect size: [%2.1f]"), 1.0));
    FSlider = AddEffectSlider(panel, BelowOf(FLabel), 0, 30, 10);
    Recompute(FSlider, [this] { Compute(); });
    if (start)
        Compute();
    return true;
}

// Caption and routine use different scales: position 10 is shown as 1.0 but gives an alpha of (10
// + 20) / 10 = 3.0.
void TSharpen::Compute() {
    const int position = FSlider->value();
    FLabel->setText(FormatEffectFloat(Tr("Effect size: [%2.1f]"), position / 10.0));
    const float alpha = AlphaOf(position);
    StartComputation(100, [alpha](QImage& copy, const TEffectProgressCallback& progress) {
        QImage dest;
        Sharpen(copy, dest, alpha, progress);
        return dest;
    });
}

// The position is stored, not the alpha, so a change to AlphaOf would also change what saved texts
// produce.
QString TSharpen::GetProperties() {
    return Pair(QStringLiteral("EffectSize"), FSlider->value());
}

void TSharpen::SetProperties(const QString& properties) {
    SetSlider(FSlider, ReadIntProperty(properties, QStringLiteral("EffectSize"), 1));
    Compute();
}

void TSharpen::GetPreview(QImage& source, QImage& dest) {
    // An alpha of 5 is what AlphaOf gives at position 30, the top of the slider.
    Sharpen(source, dest, 5);
}

// Pixels -------------------------------------------------------------------------------------------

bool TPixelsEffect::Execute(const QImage& source, QGroupBox* panel, bool start) {
    FSource = source;
    panel->setTitle(GetName());
    const TCaptionedSlider w = AddCaptionedSlider(panel, 20, FormatEffectInt(Tr("Width [%d]"), 1), 1, 30, 3);
    const TCaptionedSlider h =
        AddCaptionedSlider(panel, BelowOf(w.Slider), FormatEffectInt(Tr("Height [%d]"), 1), 1, 30, 3);
    FLabelW = w.Label, FWidth = w.Slider, FLabelH = h.Label, FHeight = h.Slider;
    Recompute(FWidth, [this] { Compute(); });
    Recompute(FHeight, [this] { Compute(); });
    if (start)
        Compute();
    return true;
}

void TPixelsEffect::Compute() {
    const int w = FWidth->value(), h = FHeight->value();
    FLabelW->setText(FormatEffectInt(Tr("Width [%d]"), w));
    FLabelH->setText(FormatEffectInt(Tr("Height [%d]"), h));
    StartComputation(100, [w, h](QImage& copy, const TEffectProgressCallback& progress) {
        QImage dest;
        // The casts lose nothing, because both sliders stay within 1 to 30; that minimum also
        // keeps a zero size from the routine.
        Pixels(copy, dest, static_cast<uint16_t>(w), static_cast<uint16_t>(h), progress);
        return dest;
    });
}

QString TPixelsEffect::GetProperties() {
    return Pair(QStringLiteral("EffectWidthSize"), FWidth->value()) +
           Pair(QStringLiteral("EffectHeightSize"), FHeight->value());
}

// Sizes outside 1 to 30 are clamped by the sliders, so a stored 0 becomes 1.
void TPixelsEffect::SetProperties(const QString& properties) {
    SetSlider(FWidth, ReadIntProperty(properties, QStringLiteral("EffectWidthSize"), 1));
    SetSlider(FHeight, ReadIntProperty(properties, QStringLiteral("EffectHeightSize"), 1));
    Compute();
}

void TPixelsEffect::GetPreview(QImage& source, QImage& dest) {
    // The same 3 by 3 the sliders start with.
    Pixels(source, dest, 3, 3);
}

// Wave ---------------------------------------------------------------------------------------------

bool TWaveEffect::Execute(const QImage& source, QGroupBox* panel, bool start) {
    (void)start; // always computes at once
    FSource = source;
    panel->setTitle(GetName());
    const TCaptionedSlider f = AddCaptionedSlider(panel, 20, FormatEffectInt(Tr("Width [%d]"), 1), 1, 30, 3);
    const TCaptionedSlider l =
        AddCaptionedSlider(panel, BelowOf(f.Slider), FormatEffectInt(Tr("Height [%d]"), 1), 1, 30, 3);
    FLabelF = f.Label, FFrequency = f.Slider, FLabelL = l.Label, FLength = l.Slider;
    FHorizontal = new QCheckBox(Tr("Horizontal"), panel);
    FHorizontal->setGeometry(8, BelowOf(FLength), 250, 17);
    FHorizontal->show();
    FColor = AddSwatch(panel, BelowOf(FHorizontal, 8), 0, Tr("Background color"));
    Recompute(FFrequency, [this] { Compute(); });
    Recompute(FLength, [this] { Compute(); });
    // toggled is also emitted by setChecked, which is why SetProperties blocks the box's signals.
    QObject::connect(FHorizontal, &QCheckBox::toggled, FHorizontal, [this] { Compute(); });
    FColor->OnChange = [this] { Compute(); };
    Compute();
    return true;
}

void TWaveEffect::Compute() {
    const int frequency = FFrequency->value(), length = FLength->value();
    const bool horizontal = FHorizontal->isChecked();
    const TColor color = FColor->Color();
    FLabelF->setText(FormatEffectInt(Tr("Frequency [%d]"), frequency));
    FLabelL->setText(FormatEffectInt(Tr("Length [%d]"), length));
    // The capture copies the four locals. No member is named inside, so the routine holds neither
    // the effect nor its controls.
    StartComputation(100, [=](QImage& copy, const TEffectProgressCallback& progress) {
        QImage dest;
        // Wave takes the length before the frequency, the reverse of the order in the panel and
        // the properties. Both are ints, so swapping them would still compile.
        Wave(copy, dest, length, frequency, horizontal, color, progress);
        return dest;
    });
}

// A new panel gives "Frequency=3;Length=3;Horizontal=FALSE;Color=0;".
QString TWaveEffect::GetProperties() {
    return Pair(QStringLiteral("Frequency"), FFrequency->value()) +
           Pair(QStringLiteral("Length"), FLength->value()) +
           Pair(QStringLiteral("Horizontal"),
                FHorizontal->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) +
           Pair(QStringLiteral("Color"), qint64(FColor->Color()));
}

void TWaveEffect::SetProperties(const QString& properties) {
    SetSlider(FFrequency, ReadIntProperty(properties, QStringLiteral("Frequency"), 1));
    SetSlider(FLength, ReadIntProperty(properties, QStringLiteral("Length"), 1));
    {
        const QSignalBlocker block(FHorizontal);
        // Without the key the box becomes checked, although it starts unchecked in a new panel.
        FHorizontal->setChecked(ReadBoolProperty(properties, QStringLiteral("Horizontal"), true));
    }
    FColor->SetColor(static_cast<TColor>(ReadIntProperty(properties, QStringLiteral("Color"), 1)));
    Compute();
}

void TWaveEffect::GetPreview(QImage& source, QImage& dest) {
    Wave(source, dest, 10, 10, true, clWhite);
}

// Replace color ------------------------------------------------------------------------------------

bool TReplaceColorEffect::Execute(const QImage& source, QGroupBox* panel, bool start) {
    FSource = source;
    // Makes Compute return at once until the sliders and swatches it reads exist. It has to be
    // cleared before the Compute for start, which would otherwise do nothing.
    FBuilding = true;
    panel->setTitle(GetName());
    const TCaptionedSlider v =
        AddCaptionedSlider(panel, 20, FormatEffectInt(Tr("Disorder [%d]"), 1), 1, 255, 100);
    const TCaptionedSlider s =
        AddCaptionedSlider(panel, BelowOf(v.Slider), FormatEffectInt(Tr("Value [%d]"), 1), 1, 10, 2);
    FLabelV = v.Label, FValue = v.Slider, FLabelS = s.Label, FSize = s.Slider;
    FBaseColor = AddSwatch(panel, BelowOf(FSize, 8), 0, Tr("Selected Color"));
    FNewColor = AddSwatch(panel, BelowOf(FBaseColor, 8), clWhite, Tr("New Color"));
    FSelect = new QPushButton(Tr("Select color"), panel);
    // At least 80 wide, and wider when the translated text needs it.
    FSelect->setGeometry(8, BelowOf(FNewColor), std::max(80, FSelect->sizeHint().width()), 21);
    FSelect->show();
    Recompute(FValue, [this] { Compute(); });
    Recompute(FSize, [this] { Compute(); });
    FBaseColor->OnChange = [this] { Compute(); };
    FNewColor->OnChange = [this] { Compute(); };
    // A plain click asks for the colour to replace as a click on its swatch does.
    auto* picker = new TScreenColorPicker(FSelect, [this] { FBaseColor->Ask(); });
    // A picked colour just updates the swatch; the computation waits for OnEnd.
    picker->OnColor = [this](TColor color) { FBaseColor->SetColor(color); };
    picker->OnEnd = [this] { Compute(); };
    FBuilding = false;
    if (start)
        Compute();
    return true;
}

void TReplaceColorEffect::Compute() {
    if (FBuilding)
        return;
    const int value = FValue->value(), size = FSize->value();
    const TColor base = FBaseColor->Color(), to = FNewColor->Color();
    FLabelV->setText(FormatEffectInt(Tr("Disorder [%d]"), value));
    FLabelS->setText(FormatEffectInt(Tr("Value [%d]"), size));
    StartComputation(100, [=](QImage& copy, const TEffectProgressCallback& progress) {
        QImage dest;
        ReplaceColor(copy, dest, base, to, value, size, progress);
        return dest;
    });
}

// Saves all four settings; the casts select the integer form of Pair for the colours.
QString TReplaceColorEffect::GetProperties() {
    return Pair(QStringLiteral("ReplaceColorValue"), FValue->value()) +
           Pair(QStringLiteral("ReplaceColorSize"), FSize->value()) +
           Pair(QStringLiteral("ColorBase"), qint64(FBaseColor->Color())) +
           Pair(QStringLiteral("ColorTo"), qint64(FNewColor->Color()));
}

void TReplaceColorEffect::SetProperties(const QString& properties) {
    SetSlider(FValue, ReadIntProperty(properties, QStringLiteral("ReplaceColorValue"), 1));
    SetSlider(FSize, ReadIntProperty(properties, QStringLiteral("ReplaceColorSize"), 1));
    FBaseColor->SetColor(static_cast<TColor>(ReadIntProperty(properties, QStringLiteral("ColorBase"), 1)));
    FNewColor->SetColor(static_cast<TColor>(ReadIntProperty(properties, QStringLiteral("ColorTo"), 1)));
    Compute();
}

// 100 and 2 are also the sliders' starting positions, but the two colours differ from the
// swatches' starting ones.
void TReplaceColorEffect::GetPreview(QImage& source, QImage& dest) {
    ReplaceColor(source, dest, 16711680, 32768, 100, 2);
}
