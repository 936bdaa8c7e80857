#pragma once
// The text tool: text written into a rectangle dragged over the picture, with font, size and colour,
// a quarter-turn rotation, left, centred or right alignment with word wrapping and an optional soft
// outline; live on the view, into the picture on Apply. Free placement: the rectangle may reach past
// the picture. A step records the rectangle and every setting of the text, and replays with them.
// GUI thread only.

#include "CustomSelectTool.h"

#include "uColor.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TToolColorSwatch;

inline const QString TextToolID = QStringLiteral("{E52516CC-8235-4A1D-A135-6D84A2E298E9}");

// The pictures of the alignment buttons, drawn here: "LEFTTEXT", "CENTERTEXT", "RIGHTTEXT".
QImage TextAlignmentPicture(const QString& name);

// The font size drawn: the size, times the zoom while previewing, rounded (at least 1).
int TextToolFontSize(int size, double zoom, bool final);
// The outline drawn: the value; while previewing times the zoom, rounded, within 1..100.
int TextToolOutlineSize(int value, double zoom, bool final);

class TextToolClass : public TCustomSelectToolClass {
    Q_OBJECT
public:
    // The sizes the size list offers.
    static constexpr std::array<int, 21> FontSizes = {8,  10, 12, 14, 16,  18,  20,  24,  28,  32, 45,
                                                      50, 60, 70, 80, 100, 120, 150, 200, 400, 600};

    explicit TextToolClass(QWidget* owner);

    QString GetName() const override { return QStringLiteral("TextTool"); }
    QString GetID() const override { return TextToolID; }
    void SetProperties(const QString&) override {}

    // The size text as a number; 12 when it is not one.
    int FontSizeValue() const;
    // The sizes drawn at the editor's zoom.
    int DrawnFontSize(bool final) const { return TextToolFontSize(FontSizeValue(), GetZoom(), final); }
    int DrawnOutlineSize(bool final) const;
    // 0 Normal, 1 90°, 2 180°, 3 270°.
    int Rotation() const;
    // 1 left, 2 centre, 3 right.
    int Orientation() const;

    QPlainTextEdit* TextMemo() const { return FMemo; }
    QComboBox* FontList() const { return FFontList; }
    QComboBox* SizeList() const { return FSizeList; }
    TToolColorSwatch* FontColorSwatch() const { return FFontColor; }
    QRadioButton* RotationButton(int index) const { return FRotation[index]; }
    QToolButton* OrientationButton(int orientation) const { return FOrientation[orientation - 1]; }
    QCheckBox* OutlineBox() const { return FOutline; }
    QSpinBox* OutlineSizeEdit() const { return FOutlineSize; }
    TToolColorSwatch* OutlineColorSwatch() const { return FOutlineColor; }

    void DoEffect(QImage& bitmap, const QRect& rect, bool final) override;
    void DoSaveSettings() override;
    void DoBorder(QImage& bitmap, const QRect& rect) override;
    // "Text" and "FontName" (encoded), "FontSize", "FontColor", "Rotation", "Orientation", "Outline",
    // "OutlineSize", "OutlineColor".
    QString ToolProperties() override;
    QString ApplyToolProperties(const QString& action) override;

private:
    void Changed();
    void OutlineToggled();

    QPlainTextEdit* FMemo = nullptr;
    QComboBox* FFontList = nullptr;
    QComboBox* FSizeList = nullptr;
    TToolColorSwatch* FFontColor = nullptr;
    std::array<QRadioButton*, 4> FRotation{};
    std::array<QToolButton*, 3> FOrientation{};
    QButtonGroup* FOrientationGroup = nullptr;
    QCheckBox* FOutline = nullptr;
    QSpinBox* FOutlineSize = nullptr;
    TToolColorSwatch* FOutlineColor = nullptr;
    bool FLoading = true;
};

void RegisterTextTool();
