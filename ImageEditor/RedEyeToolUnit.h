#pragma once
// The red-eye tool: the user drags a rectangle around an eye; inside the ellipse filling it strongly
// red pixels take the chosen eye colour, live on the view and on Apply. A step records the rectangle,
// the level and the eye colour, and replays with them. GUI thread only.

#include "CustomSelectTool.h"

#include "uColor.h"

class QComboBox;
class QLabel;
class QSlider;

class TRedEyeToolPanelClass : public TCustomSelectToolClass {
    Q_OBJECT
public:
    static inline const QString ToolID = QStringLiteral("{3D2B384F-F4EB-457C-A11C-BDCE1C20FFFF}");

    explicit TRedEyeToolPanelClass(QWidget* owner);

    QString GetName() const override { return QStringLiteral("RedEyeTool"); }
    QString GetID() const override { return ToolID; }
    void SetProperties(const QString&) override {}

    int LevelValue() const { return FLevel; }
    TColor CustomColor() const { return FCustomColor; }
    QSlider* ValueBar() const { return FValueBar; }
    QLabel* ValueLabel() const { return FValueLabel; }
    QComboBox* ColorList() const { return FColorList; }

protected:
    void DoEffect(QImage& bitmap, const QRect& rect, bool final) override;
    void DoSaveSettings() override;
    void DoBorder(QImage& bitmap, const QRect& rect) override;
    // "Level", "EyeColor" (the list's index) and "CustomColor".
    QString ToolProperties() override;
    QString ApplyToolProperties(const QString& action) override;

private:
    void LevelChanged();
    void ColorChanged();

    QLabel* FValueLabel = nullptr;
    QSlider* FValueBar = nullptr;
    QComboBox* FColorList = nullptr;
    int FLevel = 50;
    TColor FCustomColor = 0;
    bool FLoading = true;
};

void RegisterRedEyeTool();
