#include "uFrmCreatePNGSteno.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uBitmap.h"
#include "uCryptFiles.h"
#include "uFileAssociations.h"
#include "uFileUtils.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPNGImage.h"
#include "uProgramStatistics.h"
#include "uSteganographyNames.h"
#include "uStenography.h"
#include "uTextFormats.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>

#include <cstring>

namespace {

constexpr std::array<int, 3> LevelBlockSizes{2, 5, 8};
constexpr qint64 FourGiB = qint64(4) * 1024 * 1024 * 1024;

} // namespace

TWizardStepClass SteganographyRasterStep() {
    return WizardStep<TFrmCreatePNGSteno>(QStringLiteral("TFrmCreatePNGSteno"));
}

bool StenoDataFileFits(qint64 fileSize, qint64 limit) {
    return fileSize >= 0 && fileSize < FourGiB && fileSize <= limit;
}

QByteArray EncodeStenoRaster(const QImage& bitmap, bool asBitmap) {
    const QImage image =
        bitmap.format() == QImage::Format_BGR888 ? bitmap : bitmap.convertToFormat(QImage::Format_BGR888);
    if (asBitmap)
        return TBitmap(image).SaveToBytes();
    TPNGImage png;
    png.CreateBlank(COLOR_RGB, 8, image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(png.Scanline(y), image.constScanLine(y), size_t(image.width()) * 3);
    return png.SaveToBytes();
}

TFrmCreatePNGSteno::TFrmCreatePNGSteno(QWidget* parent)
    : TFrmStenoHidingStep(parent, SteganographyNames::RasterPreview, SteganographyNames::RasterFileSize) {
    FEdDataFileName->setReadOnly(true);
    FLbFilter = new QLabel(this);
    FLbFilter->setGeometry(164, 68, 50, 20);
    FCbFilter = new QComboBox(this);
    FCbFilter->setObjectName(SteganographyNames::Filter);
    FCbFilter->setGeometry(216, 66, 280, 22);
    FCbFilter->addItems({QString(), QString(), QString()});
    FCbFilter->setCurrentIndex(1);
}

void TFrmCreatePNGSteno::LoadLanguage() {
    TFrmStenoHidingStep::LoadLanguage();
    FLbFilter->setText(L(QStringLiteral("Filter:")));
    FCbFilter->setItemText(0, L(QStringLiteral("Max size (worse quality, big noise)")));
    FCbFilter->setItemText(1, L(QStringLiteral("Standard size (almost imperceptibly)")));
    FCbFilter->setItemText(2, L(QStringLiteral("Best size (imperceptibly)")));
}

void TFrmCreatePNGSteno::ImageLoaded() {
    for (size_t i = 0; i < LevelBlockSizes.size(); ++i)
        FCapacities[i] = RasterCapacity(FullBitmap(), LevelBlockSizes[i]);
}

qint64 TFrmCreatePNGSteno::GetMaxDataSize() const {
    switch (FCbFilter->currentIndex()) {
    case 0:
        return FCapacities[0];
    case 1:
        return FCapacities[1];
    default:
        return FCapacities[2];
    }
}

bool TFrmCreatePNGSteno::DataFileReady() const {
    return !DataFileName().isEmpty();
}

void TFrmCreatePNGSteno::ChooseDataFile() {
    const qint64 limit = GetMaxDataSize();
    if (limit <= 0) {
        ShowMessageBoxDB(window(), L(QStringLiteral("Please choose larger image for this action!")),
                         L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
        return;
    }
    DBOpenDialog dialog(window());
    dialog.SetFilter(
        L(QStringLiteral("All files (Size < %s)|*?*")).replace(QStringLiteral("%s"), SizeInText(limit)));
    dialog.SetItemFilter([limit](const QFileInfo& file) { return StenoDataFileFits(file.size(), limit); });
    if (!dialog.Execute())
        return;
    FEdDataFileName->setText(dialog.FileName());
    FLbFileSize->setText(
        L(QStringLiteral("File size: %s"))
            .replace(QStringLiteral("%s"), SizeInText(GetFileSizeByStream(dialog.FileName()))));
    Changed();
}

void TFrmCreatePNGSteno::Execute() {
    TProgramStatInfo::StenoUsed();
    // Said before the name is asked for: the user can still go back and have it encrypted.
    WarnWhenPlain();
    DBSavePictureDialog dialog(window());
    dialog.SetFilter(TFileAssociations::Instance().GetFilter(QStringLiteral(".bmp|.png"), false, {}, false));
    dialog.SetFilterIndex(2);
    dialog.SetFileName(ImagePathWithExtension(QStringLiteral(".png")));
    if (!dialog.Execute())
        return;
    const bool asBitmap = dialog.GetFilterIndex() == 1;
    QString fileName = dialog.FileName();
    const QString extension = asBitmap ? QStringLiteral("bmp") : QStringLiteral("png");
    if (QFileInfo(fileName).suffix().compare(extension, Qt::CaseInsensitive) != 0)
        fileName += u'.' + extension;

    QByteArray container;
    QBuffer stream(&container);
    stream.open(QIODevice::ReadWrite);
    if (!Attempt([&](QString& error) {
            return WriteStenoContainer(DataFileName(), DataPassword(), stream, false, &error);
        }))
        return;
    const int blockSize = ChooseBlockSizeForSize(container.size() - StenoHeaderSize, FullBitmap());
    if (blockSize == -1) {
        ShowInformation(L(QStringLiteral("File is too large!")));
        return;
    }
    QImage result;
    if (!HideDataInRaster(FullBitmap(), result, stream, blockSize))
        return;

    QByteArray bytes = EncodeStenoRaster(result, asBitmap);
    if (!ImagePassword().isEmpty()) {
        // The source was encrypted: so is its result, coded before anything is written.
        QByteArray encrypted;
        QBuffer plain(&bytes);
        plain.open(QIODevice::ReadOnly);
        QBuffer out(&encrypted);
        out.open(QIODevice::WriteOnly);
        if (!Attempt(
                [&](QString&) { return EnryptStreamV3(plain, out, ImagePassword(), {}, nullptr, fileName); }))
            return;
        bytes = encrypted;
    }
    QSaveFile file(fileName);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        ShowError(file.errorString());
        return;
    }
    ShowDone(fileName);
    SetCompleted(true);
    Changed();
}
