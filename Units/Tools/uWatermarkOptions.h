#pragma once
// The watermark options dialog: a text repeated over a grid of blocks, or a picture blended into an
// area chosen with the mouse; it reads and writes the settings section "Watermark settings" only.
// The area editing is the plain class TWatermarkArea below the window. GUI thread only.

#include "uDBForm.h"

#include <QImage>
#include <QRect>
#include <QSize>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QPushButton;
class QSpinBox;
class QTabWidget;
namespace Zarvik {
class TWatermarkedEdit;
class TWebLink;
} // namespace Zarvik

// Cursor numbers of the area editing; 0 is the default cursor.
constexpr int crUpDown = 140, crLeftRight = 141, crTopLeftBottomRight = 142, crTopRightLeftBottom = 143,
              crHand = 144, crCrop = 145;

// The watermark area in pixels of the preview box, edited by pressing, moving and releasing the mouse.
class TWatermarkArea {
public:
    explicit TWatermarkArea(QSize box);

    QSize Box() const { return FBox; }
    // The two corners as set (any order) and the area between them (right and bottom inclusive).
    QPoint First() const { return FFirst; }
    QPoint Second() const { return FSecond; }
    QRect Area() const;
    void SetCorners(QPoint first, QPoint second);
    // Width / height of the picture (1 until one is chosen).
    void SetAspectRatio(double ratio) { FRatio = ratio > 0 ? ratio : 1.0; }
    void SetKeepProportions(bool keep) { FKeep = keep; }

    void Press(QPoint point);
    // With the button held the area is drawn or dragged; without, nothing changes.
    void Move(QPoint point);
    void Release(QPoint point);
    // The cursor number for the point when no button is held.
    int CursorAt(QPoint point) const;

    // In percent of the box (rounded), smaller values first.
    QRect PercentArea() const;
    // Corners from percents: value x box / 100, rounded half to even.
    void SetPercentCorners(QPoint first, QPoint second);

private:
    enum class TMode { None, Drawing, Dragging };
    struct THits {
        bool Left = false, Top = false, Right = false, Bottom = false, Inside = false;
        bool Any() const { return Left || Top || Right || Bottom || Inside; }
    };
    THits HitsAt(QPoint point) const;
    QPoint Clamp(QPoint point) const;
    QPoint ProportionalCorner(QPoint point) const;
    void Drag(QPoint point);

    QSize FBox;
    QPoint FFirst;
    QPoint FSecond;
    double FRatio = 1.0;
    bool FKeep = false;
    TMode FMode = TMode::None;
    THits FHits;
    QRect FStartArea;
    QPoint FStartPoint;
};

namespace WatermarkNames {
inline const QString Pages = QStringLiteral("PcWatermarkType");
inline const QString Preview = QStringLiteral("PbImage");
inline const QString ImageLink = QStringLiteral("WlWatermarkedImage");
inline const QString KeepProportions = QStringLiteral("CbKeepProportions");
inline const QString ImageTransparency = QStringLiteral("SeImageTransparency");
inline const QString Text = QStringLiteral("EdWatermarkText");
inline const QString BlocksX = QStringLiteral("SeBlocksX");
inline const QString BlocksY = QStringLiteral("SeBlocksY");
inline const QString Color = QStringLiteral("CbColor");
inline const QString Fonts = QStringLiteral("CbFonts");
inline const QString TextTransparency = QStringLiteral("SeTextTransparency");
inline const QString Ok = QStringLiteral("BtnOk");
inline const QString Cancel = QStringLiteral("BtnCancel");
} // namespace WatermarkNames

class TFrmWatermarkOptions : public TDBForm {
    Q_OBJECT
public:
    TFrmWatermarkOptions();
    QString GetFormID() const override { return QStringLiteral("WatermarkOptions"); }

    TWatermarkArea& Area() { return *FArea; }
    // Loads the picture as the watermark; false, changing nothing, when it cannot be loaded.
    bool LoadPicture(const QString& fileName);
    const QImage& Picture() const { return FPicture; }
    // OK's work: writes the section and clears the settings cache.
    void Save();

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class TPreviewBox;
    void ReadSettings();
    void UpdateOkButton();
    void PaintPreview(QPainter& painter);

    std::unique_ptr<TWatermarkArea> FArea;
    QImage FPicture;
    QString FPictureFile;
    QTabWidget* FPages = nullptr;
    TPreviewBox* FPreview = nullptr;
    Zarvik::TWebLink* FImageLink = nullptr;
    QCheckBox* FKeepProportions = nullptr;
    QSpinBox* FImageTransparency = nullptr;
    Zarvik::TWatermarkedEdit* FText = nullptr;
    QSpinBox* FBlocksX = nullptr;
    QSpinBox* FBlocksY = nullptr;
    QComboBox* FColor = nullptr;
    QFontComboBox* FFonts = nullptr;
    QSpinBox* FTextTransparency = nullptr;
    QPushButton* FOk = nullptr;
};

// Blocking: the dialog shown modally, then freed.
void ShowWatermarkOptions();
