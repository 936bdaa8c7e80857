#pragma once
// The rotate tool: by the EXIF orientation, a quarter turn either way, half a turn, a mirror either
// way or any angle on a chosen background. Every change starts a worker whose result shows as the
// preview; Apply records it, Close tool restores the picture. The same panel replays rotate steps
// without being shown. GUI thread.

#include "RotateToolThreadUnit.h"
#include "ToolsUnit.h"
#include "uColor.h"

#include <QColor>
#include <QImage>

class QButtonGroup;
class QSpinBox;
class QToolButton;
namespace Zarvik {
class TAngle;
}

// The list's items.
enum TRotateItem : int {
    riChoose = 0,
    riAuto = 1,
    riLeft = 2,
    riRight = 3,
    riHalf = 4,
    riFlipHorizontal = 5,
    riFlipVertical = 6,
    riCustom = 7
};

// Auto (EXIF): the item the EXIF orientation stands for (rotation code 1 right, 2 half, 3 left),
// choose (none) for anything else and without EXIF.
int RotateItemForExif(bool hasExif, qint32 orientation);
// The routine of items 2 to 6; none for the free angle and the rest.
TRotateRoutine RotateRoutineForItem(int item);
TColor ToTColor(const QColor& color);
QColor FromTColor(TColor color);

class TRotateToolPanelClass : public TPreviewToolPanelClass {
    Q_OBJECT
public:
    static inline const QString ToolID = QStringLiteral("{747B3EAF-6219-4A96-B974-ABEB1405914B}");
    static inline const QString ActionsGroupName = QStringLiteral("RotateActions");
    static inline const QString AngleName = QStringLiteral("RotateAngle");
    static inline const QString AngleEditName = QStringLiteral("RotateAngleEdit");
    static inline const QString SwatchName = QStringLiteral("BackgroundSwatch");

    explicit TRotateToolPanelClass(QWidget* owner);

    QString GetName() const override { return QStringLiteral("RotateTool"); }
    QString GetID() const override { return ToolID; }
    QString GetProperties() override;
    void SetProperties(const QString&) override {}
    void ExecuteProperties(const QString& action, TNotifyEvent onDone) override;
    // The turn of the pixels; the corners a custom angle opens become transparent.
    QImage AlphaAfter(const QImage& alpha, const QImage& result) override;
    int ItemIndex() const;
    void SetItemIndex(int item);
    int AngleValue() const;
    QColor Background() const { return FBackground; }
    void SetBackground(const QColor& color);

private:
    void StartComputation();
    // The item chosen, Auto resolved by the EXIF.
    int TurnItem() const;
    void PickerChanged();
    // A custom angle set: the custom item chosen and the turn previewed.
    void AngleChosen();
    void SwatchClicked();

    QColor FBackground = Qt::black;
    QButtonGroup* FItems = nullptr;
    Zarvik::TAngle* FAngle = nullptr;
    QSpinBox* FAngleEdit = nullptr;
    QToolButton* FSwatch = nullptr;
};

// Registers the rotate tool (kind 3, replayable).
void RegisterRotateTool();
