#pragma once
// The wizard step that hides a file after the data of a JPEG file: the JPEG itself, or the picture
// converted to JPEG first (always for a picture of another format) with the options of the section
// "JpegSteganography" and the source's EXIF. A picture that was opened with a password gives a result
// encrypted with it as a whole. The result is written once; it may replace its own source. GUI thread.

#include "uFrmStenoHidingStep.h"

class QCheckBox;

class TFrmCreateJPEGSteno : public TFrmStenoHidingStep {
    Q_OBJECT
public:
    explicit TFrmCreateJPEGSteno(QWidget* parent = nullptr);

    void LoadLanguage() override;
    void Execute() override;

protected:
    void ChooseDataFile() override;
    bool DataFileReady() const override;
    void ImageLoading() override;

private:
    // The JPEG bytes the container follows: converted from the full bitmap, or the source's own
    // (decrypted in memory when it is encrypted). Empty after an error box.
    QByteArray JpegBytes();
    void UpdateSizes();

    QLabel* FLbResultImageSize = nullptr;
    QCheckBox* FCbConvertImage = nullptr;
    Zarvik::TWebLink* FWblJpegOptions = nullptr;
    qint64 FDataFileSize = 0;
};

TWizardStepClass SteganographyJpegStep();
// The settings section of the conversion's JPEG options.
inline const QString StenoJpegSection = QStringLiteral("JpegSteganography");
