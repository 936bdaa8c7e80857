#pragma once
// The data-hiding wizard's first step: the choice between hiding in the raster, hiding after the JPEG
// data and extracting, and the picture it works on. Extraction runs here: the picture is read (a
// raster carrier through its pixels, a JPEG through its trailer), the password asked when the data is
// encrypted, and the hidden file offered in a save dialog. GUI thread only; the boxes, dialogs and the
// password question block.

#include "uFrameWizardBase.h"
#include "uStenography.h"

#include <QImage>

class QCheckBox;
class QIODevice;
class QLabel;
class QRadioButton;

class TFrmSteganographyLanding : public TFrameWizardBase {
    Q_OBJECT
public:
    explicit TFrmSteganographyLanding(QWidget* parent = nullptr);

    // Stores the picture; a JPEG preselects hiding after its data.
    void SetImageFileName(const QString& fileName);
    QString ImageFileName() const { return FImageFileName; }
    // The extraction for one picture: true when the hidden file was offered (a raster carrier) or
    // saved (a JPEG); false after a warning, an error or a cancelled password question.
    bool ExtractData(const QString& imageFileName);
    // The picture's pixels for extraction (24 bits); null, after the error box where one is due, when
    // it cannot be loaded.
    QImage LoadGraphicForExtraction(const QString& fileName);
    // Looks for the trailer in the stream; true when the hidden file was saved.
    bool ProcessJpegStream(QIODevice& stream);

    enum class TProcessResult { Saved, NotSaved, Cancelled };
    // Checks the version, asks the password, decodes, checks the CRC and offers the file for saving.
    TProcessResult ProcessHiddenData(const TStenoHeader& header, const QByteArray& payload);

    void LoadLanguage() override;
    void Init(TWizardManagerBase* manager, bool firstInitialization) override;
    bool InitNextStep() override;
    bool IsFinal() override;
    void Execute() override;

private:
    void AddChosenStep();
    void Warn(const QString& text, const QString& caption);
    void Fail(const QString& text);
    QString AskImagePassword(const QString& fileName);
    bool ExtractFromJpeg(const QString& fileName);

    QString FImageFileName;
    QLabel* FLbStepInfo = nullptr;
    QRadioButton* FRbHideDataInImage = nullptr;
    QLabel* FLbHideDataInImageInfo = nullptr;
    QRadioButton* FRbHideDataInJPEGFile = nullptr;
    QLabel* FLbHideDataInJPEGFileInfo = nullptr;
    QRadioButton* FRbExtractDataFromImage = nullptr;
    QCheckBox* FCbUseAnotherImage = nullptr;
};

TWizardStepClass SteganographyLandingStep();
