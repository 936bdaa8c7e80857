#pragma once
// The "Preview settings" dialog: the size and JPEG quality of the thumbnails a collection stores,
// with the size one thumbnail and the whole collection would take, measured on the sample picture,
// and a hover preview of the sample at those settings. OK stores them (a new size makes the refresh
// pass rebuild every thumbnail) and announces the collection change. GUI thread only.

#include "uDBForm.h"
#include "uWindowInterfaces.h"

#include <memory>

class IDBContext;
class TJPEGImage;
class TSettings;

// The typed size: 200 when no number, held within 50..500.
int PreviewSizeFromText(const QString& text);
// The typed quality: 75 when no number, held within 1..100.
int PreviewQualityFromText(const QString& text);
// The template's "%s" filled with SizeInText of the bytes.
QString PreviewSizeLabel(const QString& textTemplate, qint64 bytes);

namespace PreviewSizeControls {
inline const QString CbDBImageSize = QStringLiteral("CbDBImageSize");
inline const QString CbDBJpegquality = QStringLiteral("CbDBJpegquality");
inline const QString WlPreviewDBSize = QStringLiteral("WlPreviewDBSize");
inline const QString WlPreviewDBJpegQuality = QStringLiteral("WlPreviewDBJpegQuality");
inline const QString LbSingleImageSize = QStringLiteral("LbSingleImageSize");
inline const QString LbDatabaseSize = QStringLiteral("LbDatabaseSize");
inline const QString BtnOk = QStringLiteral("BtnOk");
inline const QString BtnCancel = QStringLiteral("BtnCancel");
} // namespace PreviewSizeControls

class TFormDBPreviewSize : public TDBForm, public IFormCollectionPreviewSettings {
    Q_OBJECT
public:
    TFormDBPreviewSize();
    ~TFormDBPreviewSize() override;
    QString GetFormID() const override { return QStringLiteral("DBPreviewSettings"); }

    bool Execute(const QString& collectionFile) override;
    void InterfaceDestroyed() override;

    // The edited values and the sample's size at them (bytes), for the tests.
    int EditedSize() const;
    int EditedQuality() const;
    qint64 SampleBytes() const { return FBytes; }
    // The records the estimate counts; the tests set it before recalculating.
    void SetActiveRecords(qint64 count) { FActiveRecords = count; }
    void Recalculate();
    // Shows the resampled sample as a hover preview at the mouse.
    void ShowPreview();

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TWidgets;
    void SizeChanged();
    void QualityChanged();
    std::unique_ptr<TJPEGImage> Resampled();
    void Ok();

    std::unique_ptr<TWidgets> FWidgets;
    std::shared_ptr<IDBContext> FContext;
    std::unique_ptr<TSettings> FSettings;
    std::unique_ptr<TJPEGImage> FSample;
    qint64 FActiveRecords = 0;
    qint64 FBytes = 0;
};

// Start-up, with RegisterFormInterfaces.
void RegisterPreviewSettingsForm(TFormInterfaces& registry);
