#pragma once
// The wizard step that hides a file in a picture's raster and saves the result as PNG or BMP. The
// quality level bounds the file that may be chosen (the capacity at block size 2, 5 or 8); the
// embedding itself takes the largest block size that fits. A picture that was opened with a password
// is saved encrypted with it, coded in memory: no plain copy is written. GUI thread only.

#include "uFrmStenoHidingStep.h"

#include <array>

class QComboBox;

class TFrmCreatePNGSteno : public TFrmStenoHidingStep {
    Q_OBJECT
public:
    explicit TFrmCreatePNGSteno(QWidget* parent = nullptr);

    void LoadLanguage() override;
    void Execute() override;
    // The limit of the selected quality level; 0 or less when the picture is too small for it.
    qint64 GetMaxDataSize() const;

protected:
    void ChooseDataFile() override;
    bool DataFileReady() const override;
    void ImageLoaded() override;

private:
    QLabel* FLbFilter = nullptr;
    QComboBox* FCbFilter = nullptr;
    std::array<qint64, 3> FCapacities{}; // at block sizes 2, 5 and 8
};

TWizardStepClass SteganographyRasterStep();
// Whether the raster step's file dialog lists the file: under 4 GiB and not above the limit.
bool StenoDataFileFits(qint64 fileSize, qint64 limit);
// The picture as PNG (colour type 2, no gamma or profile) or BMP, 24 bits, bytes as they are.
QByteArray EncodeStenoRaster(const QImage& bitmap, bool asBitmap);
