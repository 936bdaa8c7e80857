#include "uFrmSteganographyLanding.h"

#include "UnitDBFileDialogs.h"
#include "uBitmap.h"
#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uDevicePaths.h"
#include "uDeviceStreams.h"
#include "uFileAssociations.h"
#include "uFormSteganography.h"
#include "uFrmCreateJPEGSteno.h"
#include "uFrmCreatePNGSteno.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPNGImage.h"
#include "uPNGUtils.h"
#include "uProgramStatistics.h"
#include "uSessionPasswords.h"
#include "uSteganographyNames.h"
#include "uStrongCrypt.h"
#include "uWindowInterfaces.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QSaveFile>

namespace {

const QString NoDataText =
    QStringLiteral("The image does not contain hidden information, or this format is not supported!");
const QString VersionText =
    QStringLiteral("The image contains hidden information, but this format is not supported (version = %d)!");
const QString CorruptedText = QStringLiteral("Information in the file is corrupted! Checksum did not match!");
const QString LoadErrorText = QStringLiteral("Unable to load image from file: %s");
const QString WarningCaption = QStringLiteral("Warning");
const QString InformationCaption = QStringLiteral("Information");
const QString ErrorCaption = QStringLiteral("Error");

QString GraphicClassName(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : TFileAssociations::Instance().GetGraphicClass(u'.' + suffix).Name();
}

QLabel* InfoLabel(QWidget* parent, int top) {
    auto* label = new QLabel(parent);
    label->setGeometry(24, top, 455, 30);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #505050"));
    return label;
}

} // namespace

TWizardStepClass SteganographyLandingStep() {
    return WizardStep<TFrmSteganographyLanding>(QStringLiteral("TFrmSteganographyLanding"));
}

TFrmSteganographyLanding::TFrmSteganographyLanding(QWidget* parent) : TFrameWizardBase(parent) {
    resize(487, 304);
    FLbStepInfo = new QLabel(this);
    FLbStepInfo->setGeometry(0, 0, 487, 44);
    FLbStepInfo->setWordWrap(true);
    FRbHideDataInImage = new QRadioButton(this);
    FRbHideDataInImage->setObjectName(SteganographyNames::HideInImage);
    FRbHideDataInImage->setGeometry(8, 56, 471, 20);
    FRbHideDataInImage->setChecked(true);
    FLbHideDataInImageInfo = InfoLabel(this, 78);
    FRbHideDataInJPEGFile = new QRadioButton(this);
    FRbHideDataInJPEGFile->setObjectName(SteganographyNames::HideInJpeg);
    FRbHideDataInJPEGFile->setGeometry(8, 120, 471, 20);
    FLbHideDataInJPEGFileInfo = InfoLabel(this, 142);
    FRbExtractDataFromImage = new QRadioButton(this);
    FRbExtractDataFromImage->setObjectName(SteganographyNames::Extract);
    FRbExtractDataFromImage->setGeometry(8, 184, 471, 20);
    FCbUseAnotherImage = new QCheckBox(this);
    FCbUseAnotherImage->setObjectName(SteganographyNames::UseAnotherImage);
    FCbUseAnotherImage->setGeometry(8, 270, 471, 20);
    for (QRadioButton* button : {FRbHideDataInImage, FRbHideDataInJPEGFile, FRbExtractDataFromImage})
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (!checked)
                return;
            AddChosenStep();
            Changed();
        });
}

void TFrmSteganographyLanding::Init(TWizardManagerBase* manager, bool firstInitialization) {
    TFrameWizardBase::Init(manager, firstInitialization);
    if (!firstInitialization)
        AddChosenStep();
}

// The manager moves on only to a step that exists, so the chosen one is there before Next.
void TFrmSteganographyLanding::AddChosenStep() {
    if (!Manager())
        return;
    if (FRbHideDataInImage->isChecked())
        Manager()->AddStep(SteganographyRasterStep());
    else if (FRbHideDataInJPEGFile->isChecked())
        Manager()->AddStep(SteganographyJpegStep());
}

void TFrmSteganographyLanding::LoadLanguage() {
    FLbStepInfo->setText(L(QStringLiteral("This wizard helps to create images files with hidden information "
                                          "inside them. Please, choose the necessary option:")));
    FRbHideDataInImage->setText(L(QStringLiteral("Hide information inside image")));
    FLbHideDataInImageInfo->setText(
        L(QStringLiteral("Information will be stored in raster graphics, image will be modified!")));
    FRbHideDataInJPEGFile->setText(L(QStringLiteral("Hide information inside JPEG file")));
    FLbHideDataInJPEGFileInfo->setText(
        L(QStringLiteral("Information will be stored in file after JPEG image information")));
    FRbExtractDataFromImage->setText(L(QStringLiteral("Extract hidden information from image file")));
    FCbUseAnotherImage->setText(L(QStringLiteral("Use another image")));
}

void TFrmSteganographyLanding::SetImageFileName(const QString& fileName) {
    FImageFileName = fileName;
    if (GraphicClassName(fileName) == QLatin1String("TJPEGImage"))
        FRbHideDataInJPEGFile->setChecked(true);
}

bool TFrmSteganographyLanding::InitNextStep() {
    if (FCbUseAnotherImage->isChecked())
        FImageFileName.clear();
    if (FImageFileName.isEmpty()) {
        DBOpenPictureDialog dialog(window());
        dialog.SetFilter(TFileAssociations::Instance().GetFullFilter());
        if (!dialog.Execute())
            return false;
        FCbUseAnotherImage->setChecked(false);
        FImageFileName = dialog.FileName();
    }
    AddChosenStep();
    return true;
}

bool TFrmSteganographyLanding::IsFinal() {
    return FRbExtractDataFromImage->isChecked();
}

void TFrmSteganographyLanding::Execute() {
    if (FCbUseAnotherImage->isChecked() || FImageFileName.isEmpty()) {
        DBOpenPictureDialog dialog(window());
        dialog.SetFilter(
            TFileAssociations::Instance().GetFilter(QStringLiteral(".png|.jpg|.bmp"), true, {}, true));
        if (!dialog.Execute())
            return;
        SetImageFileName(dialog.FileName());
    }
    if (ExtractData(FImageFileName)) {
        SetCompleted(true);
        Changed();
    }
}

void TFrmSteganographyLanding::Warn(const QString& text, const QString& caption) {
    ShowMessageBoxDB(window(), text, L(caption), TD_ICON_WARNING, TD_BUTTON_OK);
}

void TFrmSteganographyLanding::Fail(const QString& text) {
    ShowMessageBoxDB(window(), text, L(ErrorCaption), TD_ICON_ERROR, TD_BUTTON_OK);
}

QString TFrmSteganographyLanding::AskImagePassword(const QString& fileName) {
    QString password = SessionPasswords().FindForFile(fileName);
    if (password.isEmpty()) {
        TFormInterfaces& registry = SteganographyFormRegistry(this);
        if (registry.IsRegistered<IRequestPasswordForm>())
            password = RequestPasswordForm(registry)->ForImage(fileName);
    }
    return password;
}

QImage TFrmSteganographyLanding::LoadGraphicForExtraction(const QString& fileName) {
    const bool bitmapFile =
        QFileInfo(fileName).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
    std::unique_ptr<TGraphic> graphic;
    if (bitmapFile)
        graphic = std::make_unique<TBitmap>();
    else
        graphic = std::make_unique<TPNGImage>();
    if (IsDevicePath(fileName)) {
        LoadImageFromDevice(*graphic, fileName);
    } else if (IsEncryptedFile(fileName)) {
        const QString password = AskImagePassword(fileName);
        if (password.isEmpty()) {
            Fail(L(LoadErrorText).replace(QStringLiteral("%s"), fileName));
            return {};
        }
        graphic = LoadDecryptedGraphic(fileName, password, 0, false);
    } else {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly) || !graphic->LoadFromBytes(file.readAll()))
            graphic.reset();
    }
    if (!graphic || graphic->Empty())
        return {};
    QImage bitmap;
    if (auto* png = dynamic_cast<TPNGImage*>(graphic.get()))
        AssignPNG(bitmap, *png);
    else if (auto* plain = dynamic_cast<TBitmap*>(graphic.get()))
        bitmap = plain->Image();
    return bitmap.isNull() ? bitmap : bitmap.convertToFormat(QImage::Format_BGR888);
}

bool TFrmSteganographyLanding::ExtractData(const QString& imageFileName) {
    InitCiphers();
    FRbExtractDataFromImage->setChecked(true);
    TProgramStatInfo::StenoExtractUsed();
    const QString className = GraphicClassName(imageFileName);
    if (className == QLatin1String("TBitmap") || className == QLatin1String("TPNGImage")) {
        const QImage bitmap = LoadGraphicForExtraction(imageFileName);
        if (bitmap.isNull())
            return false;
        QByteArray container;
        QBuffer stream(&container);
        stream.open(QIODevice::WriteOnly);
        TStenoHeader header;
        QByteArray payload;
        if (!ExtractDataFromRaster(stream, bitmap) || !SplitRasterContainer(container, header, payload)) {
            Warn(L(NoDataText), WarningCaption);
            return false;
        }
        return ProcessHiddenData(header, payload) != TProcessResult::Cancelled;
    }
    if (className == QLatin1String("TJPEGImage"))
        return ExtractFromJpeg(imageFileName);
    Warn(L(NoDataText), WarningCaption);
    return false;
}

bool TFrmSteganographyLanding::ExtractFromJpeg(const QString& fileName) {
    QByteArray bytes;
    QBuffer memory(&bytes);
    memory.open(QIODevice::ReadWrite);
    if (IsDevicePath(fileName)) {
        if (!ReadStreamFromDevice(fileName, memory)) {
            Fail(L(LoadErrorText).replace(QStringLiteral("%s"), fileName));
            return false;
        }
    } else if (IsEncryptedFile(fileName)) {
        const QString password = AskImagePassword(fileName);
        if (password.isEmpty() || !DecryptFileToStream(fileName, password, memory)) {
            Fail(L(LoadErrorText).replace(QStringLiteral("%s"), fileName));
            return false;
        }
    } else {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            Fail(L(LoadErrorText).replace(QStringLiteral("%s"), fileName));
            return false;
        }
        return ProcessJpegStream(file);
    }
    memory.seek(0);
    return ProcessJpegStream(memory);
}

bool TFrmSteganographyLanding::ProcessJpegStream(QIODevice& stream) {
    QByteArray payload;
    QBuffer out(&payload);
    out.open(QIODevice::WriteOnly);
    TStenoHeader header;
    if (!ExtractJpegTrailer(stream, out, header)) {
        Warn(L(NoDataText), WarningCaption);
        return false;
    }
    return ProcessHiddenData(header, payload) == TProcessResult::Saved;
}

TFrmSteganographyLanding::TProcessResult
TFrmSteganographyLanding::ProcessHiddenData(const TStenoHeader& header, const QByteArray& payload) {
    if (header.Version != StenoVersion) {
        Warn(L(VersionText).replace(QStringLiteral("%d"), QString::number(header.Version)), WarningCaption);
        return TProcessResult::NotSaved;
    }
    QString password;
    if (header.Encrypted) {
        TFormInterfaces& registry = SteganographyFormRegistry(this);
        if (registry.IsRegistered<IRequestPasswordForm>())
            password = RequestPasswordForm(registry)->ForFileWithHash(header.FileName, header.PasswordCRC);
        if (password.isEmpty())
            return TProcessResult::Cancelled;
    }
    QByteArray data;
    try {
        data = DecodeStenoPayload(header, payload, password);
    } catch (const std::exception& e) {
        // A cipher this program does not know: nothing to offer.
        EventLogException(e);
        Fail(QString::fromUtf8(e.what()));
        return TProcessResult::NotSaved;
    }
    if (!StenoDataCRCMatches(header, data))
        Warn(L(CorruptedText), InformationCaption);

    DBSaveDialog dialog(window());
    const QString name = StenoSafeFileName(header.FileName);
    if (!name.isEmpty())
        dialog.SetFileName(QFileInfo(FImageFileName).absolutePath() + u'/' + name);
    if (!dialog.Execute())
        return TProcessResult::NotSaved;
    QSaveFile file(dialog.FileName());
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        Fail(file.errorString());
        return TProcessResult::NotSaved;
    }
    return TProcessResult::Saved;
}
