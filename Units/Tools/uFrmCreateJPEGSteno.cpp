#include "uFrmCreateJPEGSteno.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uBitmap.h"
#include "uCryptFiles.h"
#include "uDevicePaths.h"
#include "uDeviceStreams.h"
#include "uFileAssociations.h"
#include "uFileUtils.h"
#include "uFormSteganography.h"
#include "uImageLoading.h"
#include "uJPEGImage.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uProgramStatistics.h"
#include "uSteganographyNames.h"
#include "uStenography.h"
#include "uTextFormats.h"
#include "uWindowInterfaces.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

TWizardStepClass SteganographyJpegStep() {
    return WizardStep<TFrmCreateJPEGSteno>(QStringLiteral("TFrmCreateJPEGSteno"));
}

TFrmCreateJPEGSteno::TFrmCreateJPEGSteno(QWidget* parent)
    : TFrmStenoHidingStep(parent, SteganographyNames::JpegPreview, SteganographyNames::JpegFileSize) {
    FLbResultImageSize = new QLabel(this);
    FLbResultImageSize->setObjectName(SteganographyNames::ResultSize);
    FLbResultImageSize->setGeometry(164, 64, 330, 16);
    FCbConvertImage = new QCheckBox(this);
    FCbConvertImage->setObjectName(SteganographyNames::ConvertImage);
    FCbConvertImage->setGeometry(164, 264, 160, 20);
    FWblJpegOptions = new Zarvik::TWebLink(this);
    FWblJpegOptions->setObjectName(SteganographyNames::JpegOptions);
    FWblJpegOptions->setGeometry(330, 266, 166, 18);
    FWblJpegOptions->setEnabled(false);
    const auto updateOptions = [this] {
        FWblJpegOptions->setEnabled(FCbConvertImage->isChecked() &&
                                    SteganographyFormRegistry(this).IsRegistered<IJpegOptionsForm>());
    };
    connect(FCbConvertImage, &QCheckBox::toggled, this, updateOptions);
    connect(FWblJpegOptions, &Zarvik::TWebLink::OnClick, this, [this] {
        TFormInterfaces& registry = SteganographyFormRegistry(this);
        if (registry.IsRegistered<IJpegOptionsForm>())
            JpegOptionsForm(registry)->Execute(StenoJpegSection);
    });
    connect(FEdDataFileName, &QLineEdit::textChanged, this, [this] { Changed(); });
    connect(FEdDataFileName, &Zarvik::TWatermarkedEdit::editingFinished, this, [this] {
        FDataFileSize = std::max<qint64>(0, GetFileSizeByStream(DataFileName()));
        UpdateSizes();
    });
}

void TFrmCreateJPEGSteno::LoadLanguage() {
    TFrmStenoHidingStep::LoadLanguage();
    FCbConvertImage->setText(L(QStringLiteral("Convert image")));
    FWblJpegOptions->SetText(L(QStringLiteral("JPEG Options")));
    UpdateSizes();
}

void TFrmCreateJPEGSteno::ImageLoading() {
    FDataFileSize = 0;
    const bool jpeg =
        TFileAssociations::Instance().GetGraphicClass(u'.' + QFileInfo(ImageFileName()).suffix()).Name() ==
        QLatin1String("TJPEGImage");
    FCbConvertImage->setChecked(!jpeg);
    FCbConvertImage->setEnabled(jpeg);
    FWblJpegOptions->setEnabled(FCbConvertImage->isChecked() &&
                                SteganographyFormRegistry(this).IsRegistered<IJpegOptionsForm>());
    UpdateSizes();
}

void TFrmCreateJPEGSteno::UpdateSizes() {
    const QString size = L(QStringLiteral("File size: %s"));
    FLbFileSize->setText(QString(size).replace(QStringLiteral("%s"), SizeInText(FDataFileSize)));
    FLbResultImageSize->setText(
        L(QStringLiteral("Result file size: %s"))
            .replace(QStringLiteral("%s"), SizeInText(ImageFileSize() + FDataFileSize)));
}

bool TFrmCreateJPEGSteno::DataFileReady() const {
    return FileExistsSafe(DataFileName());
}

void TFrmCreateJPEGSteno::ChooseDataFile() {
    DBOpenDialog dialog(window());
    dialog.SetFilter(L(QStringLiteral("All files (*.*)|*.*")));
    if (!dialog.Execute())
        return;
    FEdDataFileName->setText(dialog.FileName());
    FDataFileSize = std::max<qint64>(0, GetFileSizeByStream(dialog.FileName()));
    UpdateSizes();
    Changed();
}

QByteArray TFrmCreateJPEGSteno::JpegBytes() {
    const QString source = ImageFileName();
    QByteArray bytes;
    if (FCbConvertImage->isChecked()) {
        TFormInterfaces& registry = SteganographyFormRegistry(this);
        if (registry.IsRegistered<IJpegOptionsForm>())
            JpegOptionsForm(registry)->Execute(StenoJpegSection);
        TJPEGImage jpeg;
        const bool made = Attempt([&](QString& error) {
            if (!jpeg.Assign(TBitmap(FullBitmap()))) {
                error = jpeg.LastError();
                return false;
            }
            SetJPEGGraphicSaveOptions(StenoJpegSection, jpeg);
            return true;
        });
        if (!made)
            return {};
        bytes = jpeg.SaveToBytes();
        // The EXIF goes in now: a rewrite of the finished file could lose what follows the picture.
        if (FLoadInfo) {
            QBuffer stream(&bytes);
            stream.open(QIODevice::ReadWrite);
            try {
                FLoadInfo->AppendExifToStream(stream, jpeg);
            } catch (const std::exception& e) {
                EventLogException(e);
            }
        }
        return bytes;
    }
    QBuffer memory(&bytes);
    memory.open(QIODevice::ReadWrite);
    bool read;
    if (IsDevicePath(source))
        read = ReadStreamFromDevice(source, memory);
    else if (!ImagePassword().isEmpty())
        read = DecryptFileToStream(source, ImagePassword(), memory);
    else {
        QFile file(source);
        read = file.open(QIODevice::ReadOnly);
        if (read)
            bytes = file.readAll();
    }
    if (!read || bytes.isEmpty()) {
        ShowError(
            L(QStringLiteral("Unable to load image from file: %s")).replace(QStringLiteral("%s"), source));
        return {};
    }
    return bytes;
}

void TFrmCreateJPEGSteno::Execute() {
    TProgramStatInfo::StenoUsed();
    // Said before the name is asked for: the user can still go back and have it encrypted.
    WarnWhenPlain();
    DBSavePictureDialog dialog(window());
    dialog.SetFilter(TFileAssociations::Instance().GetFilter(QStringLiteral(".jpg"), true, {}, false));
    dialog.SetFileName(ImagePathWithExtension(QStringLiteral(".jpg")));
    if (!dialog.Execute())
        return;
    QString fileName = dialog.FileName();
    if (TFileAssociations::Instance().GetGraphicClass(u'.' + QFileInfo(fileName).suffix()).Name() !=
        QLatin1String("TJPEGImage"))
        fileName += QStringLiteral(".jpg");

    QByteArray jpeg = JpegBytes();
    if (jpeg.isEmpty())
        return;
    QBuffer stream(&jpeg);
    stream.open(QIODevice::ReadOnly);
    if (!Attempt([&](QString& error) {
            return HideDataInJpegStream(DataFileName(), fileName, stream, DataPassword(), ImagePassword(),
                                        &error);
        }))
        return;
    ShowDone(fileName);
    SetCompleted(true);
    Changed();
}
