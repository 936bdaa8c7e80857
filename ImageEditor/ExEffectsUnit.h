/*
 * Offers the effects as classes over two bases. The one-slider classes add a constructor, an ID
 * and in some cases a thumbnail value, and leave the rest to TExEffectOneParamCustom. The others
 * override Execute, GetProperties, SetProperties and GetPreview themselves and share the pattern
 * of a private Compute that reads the controls. Their settings live in the controls alone, with no
 * second copy in the effect, so Execute must have built them before properties are read or
 * written. GetPreview can be called without that.
 */
#pragma once
// The effects with settings of the effects tool: seven one-slider effects and the six with controls
// of their own (the Custom Effect is in uCustomMatrixEffect). Names and captions are translated in
// the scope "Effects"; properties are "Key=value;" pairs, integers decimal, colours as their value
// (red lowest), booleans "TRUE"/"FALSE". GUI thread.

#include "ExEffectsUnitW.h"

class QCheckBox;
class QPushButton;

// One-slider effects ------------------------------------------------------------------------------

class TSplitBlurEffect : public TExEffectOneParamCustom {
public:
    TSplitBlurEffect();
    // The ID is fixed text and is not translated, so it stays the same in each language, unlike
    // the name.
    QString GetID() const override { return QStringLiteral("{1017603E-3059-4604-9AFD-E942F1C8B38E}"); }
    // The thumbnail uses 10, while the slider starts at 5.
    int GetBestValue() const override { return 10; }
};

class TGrayScaleEffect : public TExEffectOneParamCustom {
public:
    TGrayScaleEffect();
    QString GetID() const override { return QStringLiteral("{BE5AE21F-5F27-4ADE-AAAF-FB9A8F591C08}"); }
};

class TSepeaEffect : public TExEffectOneParamCustom {
public:
    TSepeaEffect();
    QString GetID() const override { return QStringLiteral("{DE6F7AEB-BDE7-4D36-859A-656645A7FBBC}"); }
};

// The result depends on a seed as well as on the slider, so two runs at one value normally differ.
class TAddColorNoiseEffect : public TExEffectOneParamCustom {
public:
    TAddColorNoiseEffect();
    QString GetID() const override { return QStringLiteral("{4FFBD84A-DA88-4A50-96CF-929951489DB8}"); }
};

class TAddMonoNoiseEffect : public TExEffectOneParamCustom {
public:
    TAddMonoNoiseEffect();
    QString GetID() const override { return QStringLiteral("{483B513B-2EAD-467C-A738-9A3B7BF446D0}"); }
};

class TFishEyeEffect : public TExEffectOneParamCustom {
public:
    TFishEyeEffect();
    QString GetID() const override { return QStringLiteral("{1FED9DDE-0B92-48B8-8C73-1D90901A8DE9}"); }
    // Twice the slider's starting position of 10.
    int GetBestValue() const override { return 20; }
};

class TTwistEffect : public TExEffectOneParamCustom {
public:
    TTwistEffect();
    QString GetID() const override { return QStringLiteral("{33EC7CD0-5512-490C-AE6E-4D38C564BF3E}"); }
    // A tenth of the slider's starting position of 100.
    int GetBestValue() const override { return 10; }
};

// Effects with their own controls -------------------------------------------------------------------

class TDisorderEffect : public TExEffect {
public:
    QString GetID() const override { return QStringLiteral("{088EC8E3-4F6B-4863-92AF-E47E5A7982A5}"); }
    // Translated on each call, whereas the one-slider effects fix their name in the constructor.
    QString GetName() const override { return TranslateEffectText(QStringLiteral("Disorder")); }
    QString GetProperties() override;
    void SetProperties(const QString& properties) override;
    bool Execute(const QImage& source, QGroupBox* panel, bool start) override;
    void GetPreview(QImage& source, QImage& dest) override;

private:
    void Compute();
    // The controls are null until Execute sets them; Compute and the two properties methods rely
    // on that having happened.
    QLabel* FLabelW = nullptr;
    QLabel* FLabelH = nullptr;
    QSlider* FLengthW = nullptr;
    QSlider* FLengthH = nullptr;
    TEffectColorSwatch* FColor = nullptr;
};

// Blurs with one slider that counts tenths of the radius, so the saved EffectSize is ten times the
// radius shown.
class TGausBlur : public TExEffect {
public:
    QString GetID() const override { return QStringLiteral("{C7DB416B-BD8E-4F7D-8A44-309C4FA9B451}"); }
    QString GetName() const override { return TranslateEffectText(QStringLiteral("Gauss blur")); }
    QString GetProperties() override;
    void SetProperties(const QString& properties) override;
    bool Execute(const QImage& source, QGroupBox* panel, bool start) override;
    void GetPreview(QImage& source, QImage& dest) override;

private:
    void Compute();
    QLabel* FLabel = nullptr;
    QSlider* FSlider = nullptr;
};

// Sharpens with one slider from 0 to 30. The caption shows a tenth of the position, while the
// routine gets the alpha from AlphaOf.
class TSharpen : public TExEffect {
public:
    QString GetID() const override { return QStringLiteral("{27FEBBB0-C8F5-4493-A1EA-928221CEDB49}"); }
    QString GetName() const override { return TranslateEffectText(QStringLiteral("Sharpen")); }
    QString GetProperties() override;
    void SetProperties(const QString& properties) override;
    bool Execute(const QImage& source, QGroupBox* panel, bool start) override;
    void GetPreview(QImage& source, QImage& dest) override;
    // The routine's alpha for a slider position: 2.0 at 0 to 5.0 at 30.
    static float AlphaOf(int position) { return static_cast<float>((position + 20) / 10.0); }

private:
    void Compute();
    QLabel* FLabel = nullptr;
    QSlider* FSlider = nullptr;
};

// Keeps its two sizes independent, each from 1 to 30, and passes them to the routine as 16-bit
// numbers.
class TPixelsEffect : public TExEffect {
public:
    QString GetID() const override { return QStringLiteral("{4F530D08-B94C-4C5A-8C84-DF61210F414D}"); }
    QString GetName() const override { return TranslateEffectText(QStringLiteral("Pixels")); }
    QString GetProperties() override;
    void SetProperties(const QString& properties) override;
    bool Execute(const QImage& source, QGroupBox* panel, bool start) override;
    void GetPreview(QImage& source, QImage& dest) override;

private:
    void Compute();
    QLabel* FLabelW = nullptr;
    QLabel* FLabelH = nullptr;
    QSlider* FWidth = nullptr;
    QSlider* FHeight = nullptr;
};

// Its Execute ignores start, so a caller that passes false must still expect a computation and a
// call of OnDone.
class TWaveEffect : public TExEffect {
public:
    QString GetID() const override { return QStringLiteral("{9E1AE930-6903-497B-AA2F-CFABE87A10B8}"); }
    QString GetName() const override { return TranslateEffectText(QStringLiteral("Wave")); }
    QString GetProperties() override;
    void SetProperties(const QString& properties) override;
    bool Execute(const QImage& source, QGroupBox* panel, bool start) override;
    void GetPreview(QImage& source, QImage& dest) override;

private:
    void Compute();
    QLabel* FLabelF = nullptr;
    QLabel* FLabelL = nullptr;
    QSlider* FFrequency = nullptr;
    QSlider* FLength = nullptr;
    QCheckBox* FHorizontal = nullptr;
    TEffectColorSwatch* FColor = nullptr;
};

class TReplaceColorEffect : public TExEffect {
public:
    QString GetID() const override { return QStringLiteral("{8911A34F-074F-452A-BD58-13102F049DF0}"); }
    QString GetName() const override { return TranslateEffectText(QStringLiteral("Replace color")); }
    QString GetProperties() override;
    void SetProperties(const QString& properties) override;
    bool Execute(const QImage& source, QGroupBox* panel, bool start) override;
    void GetPreview(QImage& source, QImage& dest) override;
    // Null before Execute; the button is a child of the panel, so the caller must not delete it or
    // keep the pointer longer than the panel lives.
    QPushButton* SelectColorButton() const { return FSelect; }

private:
    // Called by both sliders, both swatches and the end of a colour pick.
    void Compute();
    QLabel* FLabelV = nullptr;
    QLabel* FLabelS = nullptr;
    QSlider* FValue = nullptr;
    QSlider* FSize = nullptr;
    TEffectColorSwatch* FBaseColor = nullptr;
    TEffectColorSwatch* FNewColor = nullptr;
    QPushButton* FSelect = nullptr;
    // True while Execute is building the controls; Compute does nothing during that time.
    bool FBuilding = false;
};
