#pragma once
// The import window: a source (camera, drive or folder) and a destination, the source's pictures as
// series of one day each (labelled, re-dated, merged, split and left out by the user) and, in the simple
// mode, one label and date for the whole import; Ok starts the import worker. Scan and preview threads
// fill it through IImportScanTarget and deliver only while their state (the source) and sub-state (the
// pictures shown) are current. It keeps the program running while it is open. GUI thread.

#include "uImportScanTarget.h"
#include "uImportSeriesBoxes.h"
#include "uThreadForm.h"
#include "uWindowInterfaces.h"

#include <QElapsedTimer>

#include <memory>

class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStandardItemModel;
class QTimer;
class TBitmapImageList;
class TDBListView;
class TImportPicturesOptions;
namespace Zarvik {
class TLoadingSign;
class TPathEditor;
class TWatermarkedEdit;
class TWebLink;
} // namespace Zarvik

// What the settings give a job.
struct TImportJobSettings {
    QString Pattern;
    bool OnlyImages = false;
    bool DeleteFiles = false;
    bool AddToCollection = true;
};
// The stored settings with their defaults.
TImportJobSettings ReadImportJobSettings();

// The job the window's Ok starts, from its state (mode 0 simple, 1 extended). Extended: each entry not
// left out files its pictures under its label and date (a group's series under the group's). Simple
// with the scan complete: groups are split (in `entries`) and every series, left out or not, is filed
// under the simple label and date (a series' own day without one). Simple mid-scan: the whole source
// as one operation, which the worker expands. No context is set.
std::unique_ptr<TImportPicturesOptions>
BuildImportOptions(int mode, bool scanComplete, TSelectDateCollection& entries, const QString& simpleLabel,
                   TDateTime simpleDate, const TImportJobSettings& settings, const Zarvik::TPathItem& source,
                   const Zarvik::TPathItem& destination);

class TFormImportImages : public TThreadForm,
                          public IImportForm,
                          public IImportScanTarget,
                          public IImportSeriesHost {
    Q_OBJECT
public:
    static constexpr int SimpleMode = 0;
    static constexpr int ExtendedMode = 1;
    static constexpr int PreviewSize = 125;

    TFormImportImages();
    ~TFormImportImages() override;
    QString GetFormID() const override { return QStringLiteral("ImportPictures"); }
    void Show() override { TDBForm::Show(); }
    void RestoreFromMinimized() override { TDBForm::RestoreFromMinimized(); }

    // IImportForm: a camera by name, a drive by its mount point, any path.
    void FromDevice(const QString& deviceName) override;
    void FromDrive(const QString& mountPoint) override;
    void FromFolder(const QString& path) override;
    QString SourcePath() const { return FSourcePath; }

    // IImportScanTarget (the state owner's calls are TThreadForm's).
    QObject* OwnerObject() override { return TThreadForm::OwnerObject(); }
    bool IsActualState(const TGUID& state) override { return TThreadForm::IsActualState(state); }
    bool IsActiveForm() override { return TThreadForm::IsActiveForm(); }
    TGUID GetStateID() override { return TThreadForm::GetStateID(); }
    void RegisterThread(TThreadEx* thread) override { TThreadForm::RegisterThread(thread); }
    TGUID GetSubStateID() override { return SubStateID(); }
    void ShowLoadingSign() override;
    void AddScanItems(const std::vector<TScanItem>& items) override;
    void ScanFinished(bool terminated) override;
    void AddPreviewItems(std::vector<std::unique_ptr<Zarvik::TPathItem>>& items,
                         const std::vector<QImage>& icons) override;
    void ReplacePreview(const QString& path, const QImage& thumbnail) override;

    // IImportSeriesHost.
    bool IsExtendedMode() override { return FMode == ExtendedMode; }
    void SetSeriesCaption(const QString& caption) override;
    void ShowSeriesPictures(TImportPathItems items) override;

    // What the user can do, for the tests.
    int Mode() const { return FMode; }
    bool ScanComplete() const { return FScanComplete; }
    bool PicturesShown() const { return FPicturesShown; }
    TSelectDateBoxes& Boxes() { return *FBoxes; }
    Zarvik::TPathEditor* SourceEditor() const { return FPeImportFromPath; }
    Zarvik::TPathEditor* DestinationEditor() const { return FPeImportToPath; }
    QPushButton* OkButton() const { return FBtnOk; }
    QGroupBox* SeriesGroup() const { return FGbSeries; }
    int PreviewCount() const;
    void ToggleMode();
    void ToggleShowPictures();
    void OpenSettings();
    // The simple mode's label and date (ImportNoDate for none).
    void SetSimpleLabel(const QString& label);
    void SetSimpleDate(TDateTime date);
    // Opens the simple date picker; the date it shows.
    QDate EditSimpleDate();
    void StartImport();

protected:
    void FormCreate() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SourceChanged();
    void LayoutSeries();
    void LayoutMode(bool reset);
    void PlaceBottomControls();
    void UpdateShowHideLink();
    void LayoutSimpleOptions();
    void EditSimpleLabel();
    void CloseLabelEditor(bool store);
    void CloseDateEditor(bool store);
    void ClearPreview();
    void StartPreview(TImportPathItems items);
    void SelectSourceFolder();
    void SelectDestinationFolder();
    void OpenViewer(int row);
    int FilesCount() const;
    qint64 FilesSize() const;

    int FMode = SimpleMode;
    bool FPicturesShown = false;
    bool FScanComplete = false;
    bool FCreating = true;
    QString FSimpleLabel;
    TDateTime FSimpleDate;
    bool FEditingLabel = false;
    bool FEditingDate = false;
    QString FSourcePath;
    std::unique_ptr<TBitmapImageList> FImageList;
    TImportPathItems FPreviewItems;
    QTimer* FLayoutTimer = nullptr;
    QElapsedTimer FCreated;
    QElapsedTimer FLastLayout;
    qint64 FLastLayoutMs = 0;

    QLabel* FLbImportFrom = nullptr;
    Zarvik::TPathEditor* FPeImportFromPath = nullptr;
    QPushButton* FBtnSelectPathFrom = nullptr;
    QLabel* FLbImportTo = nullptr;
    Zarvik::TPathEditor* FPeImportToPath = nullptr;
    QPushButton* FBtnSelectPathTo = nullptr;
    QGroupBox* FGbSeries = nullptr;
    QScrollArea* FSbSeries = nullptr;
    QLabel* FImInfo = nullptr;
    QLabel* FLbSeriesInfo = nullptr;
    TDBListView* FElvPreview = nullptr;
    QStandardItemModel* FPreviewModel = nullptr;
    Zarvik::TWebLink* FWlMode = nullptr;
    Zarvik::TLoadingSign* FLsMain = nullptr;
    Zarvik::TWebLink* FWlHideShowPictures = nullptr;
    QWidget* FPnSimpleOptions = nullptr;
    Zarvik::TWebLink* FWlLabel = nullptr;
    Zarvik::TWatermarkedEdit* FWedLabel = nullptr;
    Zarvik::TWebLink* FWlSetLabel = nullptr;
    Zarvik::TWebLink* FWlDate = nullptr;
    QDateEdit* FDtpDate = nullptr;
    Zarvik::TWebLink* FWlSetDate = nullptr;
    Zarvik::TWebLink* FWlResetDate = nullptr;
    QPushButton* FBtnSettings = nullptr;
    QPushButton* FBtnOk = nullptr;
    QPushButton* FBtnCancel = nullptr;
    TSelectDateBoxes* FBoxes = nullptr;
};
