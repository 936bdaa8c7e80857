#pragma once
// How pictures are prepared for the album service and which access new albums get: section "Share".
// Modal; Ok stores, Cancel stores nothing. GUI thread.

#include "uDBForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
namespace Zarvik {
class TWebLink;
}

class TFormShareSettings : public TDBForm {
    Q_OBJECT
public:
    TFormShareSettings();
    QString GetFormID() const override { return QStringLiteral("PhotoShare"); }

    QComboBox* OutputFormat() const { return FCbOutputFormat; }
    QCheckBox* ResizeToSize() const { return FCbResizeToSize; }
    QComboBox* ImageSize() const { return FCbImageSize; }
    QSpinBox* Width() const { return FSeWidth; }
    QSpinBox* Height() const { return FSeHeight; }
    QCheckBox* PreviewForRAW() const { return FCbPreviewForRAW; }
    QComboBox* DefaultAlbumAccess() const { return FCbDefaultAlbumAccess; }
    Zarvik::TWebLink* JpegSettings() const { return FWlJpegSettings; }
    void Confirm();

protected:
    void FormCreate() override;

private:
    void ApplySizeRule();

    QLabel* FLbOutputFormat = nullptr;
    QComboBox* FCbOutputFormat = nullptr;
    Zarvik::TWebLink* FWlJpegSettings = nullptr;
    QCheckBox* FCbResizeToSize = nullptr;
    QComboBox* FCbImageSize = nullptr;
    QLabel* FLbWidth = nullptr;
    QSpinBox* FSeWidth = nullptr;
    QLabel* FLbHeight = nullptr;
    QSpinBox* FSeHeight = nullptr;
    QCheckBox* FCbPreviewForRAW = nullptr;
    QLabel* FLbAccess = nullptr;
    QComboBox* FCbDefaultAlbumAccess = nullptr;
    QPushButton* FBtnOk = nullptr;
    QPushButton* FBtnCancel = nullptr;
};

// Shows the dialog over the active window; true after Ok.
bool ShowShareSettings();
