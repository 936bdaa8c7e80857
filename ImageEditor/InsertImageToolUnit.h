#pragma once
// The insert image tool: a second picture (the clipboard's when the tool opens, or one loaded from a
// file) fitted with its proportions into a rectangle dragged over the picture, centred in it, and
// mixed with the picture by one of eight methods and a transparency; live on the view, into the
// picture on Apply. Free placement. A step records the rectangle, the method, the transparency and
// the inserted picture's file; its replay loads that file again (a picture from the clipboard is not
// kept, so such a step says it cannot be replayed). GUI thread only.

#include "CustomSelectTool.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

inline const QString InsertImageToolID = QStringLiteral("{CA9E5AFD-E92D-4105-8F7B-978A6EBA9D74}");

// Where a picture of `picture` size goes in the rectangle (right() and bottom() on its larger
// corner): fitted by ProportionalFit and centred, as a rectangle of w div 2 * 2 by h div 2 * 2 pixels;
// `fitted` gets the fitted size. Empty for a rectangle or picture without area.
QRect InsertImagePlacement(const QRect& rect, QSize picture, QSize& fitted);

class InsertImageToolPanelClass : public TCustomSelectToolClass {
    Q_OBJECT
public:
    explicit InsertImageToolPanelClass(QWidget* owner);

    QString GetName() const override { return QStringLiteral("InsertImageTool"); }
    QString GetID() const override { return InsertImageToolID; }
    void SetProperties(const QString&) override {}

    // "Load image": asks for a file and loads it; a file that does not load keeps the picture and
    // says so. True when a picture was loaded.
    bool LoadImage();
    const QImage& Picture() const { return FPicture; }
    // The file the picture came from; "" for the clipboard's or a given one.
    const QString& PictureFile() const { return FPictureFile; }
    void SetPicture(const QImage& picture, const QString& fileName = QString());

    QPushButton* LoadButton() const { return FLoadButton; }
    QComboBox* MethodList() const { return FMethod; }
    QSlider* TransparencyBar() const { return FTransparency; }
    QLabel* TransparencyCaption() const { return FTransparencyCaption; }

    void DoEffect(QImage& bitmap, const QRect& rect, bool final) override;
    void DoSaveSettings() override;
    void DoBorder(QImage& bitmap, const QRect& rect) override;
    // "Method", "Transparency" and "ImageFile" (encoded).
    QString ToolProperties() override;
    QString ApplyToolProperties(const QString& action) override;

private:
    void Changed();

    QImage FPicture;
    QString FPictureFile;
    QPushButton* FLoadButton = nullptr;
    QComboBox* FMethod = nullptr;
    QSlider* FTransparency = nullptr;
    QLabel* FTransparencyCaption = nullptr;
    bool FLoading = true;
};

void RegisterInsertImageTool();
