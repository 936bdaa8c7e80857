#pragma once
// The batch window: convert, resize, turn and watermark a set of pictures, with a preview of the
// current one made by a worker; OK runs min(items, processors) workers, each starting the next as it
// ends, with a progress bar. A new window per request (IBatchProcessingForm). What the controls mean
// (the parameters, the resize table, the clamps) are plain routines below the window. GUI thread only.

#include "uImageConvertThread.h"
#include "uThreadForm.h"
#include "uWindowInterfaces.h"

#include <QPointer>
#include <QRect>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QLabel;
namespace Zarvik {
class TLoadingSign;
class TPathEditor;
class TSaveWindowPos;
class TWebLink;
class TZvProgress;
} // namespace Zarvik

// One entry of the resize list: a box, or a scale in percent.
struct TResizeEntry {
    QString Text; // untranslated ("Size: %d%%" entries already filled)
    QSize Box;    // empty for scales
    int Percent = 0;
};
// Entries 0..13; the last is "Custom size:".
const std::vector<TResizeEntry>& ResizeEntries();
// The rotation code of a rotate-list index ("By EXIF" 4, "Left" 3, "Right" 1, "180°" 2); 4 (which
// turns nothing) when no entry is selected.
int RotationCodeOfIndex(int index);
// A size edit's text as a number (100 when it is none), held to 5..5000.
int ClampSizeText(const QString& text);
// Whether the text is a whole number from 5 to 5000: what OK accepts as a custom size.
bool IsSizeText(const QString& text);
// The parts of the box around the preview's rectangle (top, bottom, left, right; empty ones left out):
// what an active style's background erase paints, the picture covering the rest.
std::vector<QRect> PreviewSurroundings(const QRect& box, const QRect& preview);

// What the controls hold when the parameters are filled.
struct TBatchChoices {
    bool Rotate = false;
    int RotateIndex = 0;
    bool Convert = false;
    TGraphicClass ConvertClass; // empty when no format is selected
    bool Resize = false;
    int ResizeIndex = 0;
    QString WidthText;
    QString HeightText;
    bool Watermark = false;
    bool AspectRatio = true;
    bool AddSuffix = true;
    QString Path;
    QString ProcessedText;   // the translated "processed"
    QString ResizeEntryText; // the selected entry as shown
};
// The watermark options are read only when the watermark is on.
TProcessingParams
FillProcessingParams(const TBatchChoices& choices,
                     const std::function<TWatermarkOptions()>& readWatermark = ReadWatermarkOptions);

namespace SizeResizerNames {
inline const QString Preview = QStringLiteral("PbImage");
inline const QString ImageName = QStringLiteral("EdImageName");
inline const QString Back = QStringLiteral("WlBack");
inline const QString Next = QStringLiteral("WlNext");
inline const QString Progress = QStringLiteral("PrbMain");
inline const QString Options = QStringLiteral("PnOptions");
inline const QString Watermark = QStringLiteral("CbWatermark");
inline const QString WatermarkOptions = QStringLiteral("BtWatermarkOptions");
inline const QString Convert = QStringLiteral("CbConvert");
inline const QString ConvertList = QStringLiteral("DdConvert");
inline const QString JPEGOptions = QStringLiteral("BtJPEGOptions");
inline const QString Rotate = QStringLiteral("CbRotate");
inline const QString RotateList = QStringLiteral("DdRotate");
inline const QString Resize = QStringLiteral("CbResize");
inline const QString ResizeList = QStringLiteral("DdResizeAction");
inline const QString Width = QStringLiteral("EdWidth");
inline const QString Height = QStringLiteral("EdHeight");
inline const QString AspectRatio = QStringLiteral("CbAspectRatio");
inline const QString AddSuffix = QStringLiteral("CbAddSuffix");
inline const QString SavePath = QStringLiteral("PeSavePath");
inline const QString ChangeDirectory = QStringLiteral("BtChangeDirectory");
inline const QString SaveAsDefault = QStringLiteral("BtSaveAsDefault");
inline const QString Ok = QStringLiteral("BtOk");
inline const QString Cancel = QStringLiteral("BtCancel");
} // namespace SizeResizerNames

// Starts one worker; the window's default is TImageConvertThread::Start.
using TConvertWorkerFactory = std::function<void(IImageConvertOwner* owner, const TProcessingParams& params,
                                                 std::unique_ptr<TMediaItem> item,
                                                 std::shared_ptr<IDBContext> context, const TGUID& stateID)>;

class TFormSizeResizer : public TThreadForm, public IBatchProcessingForm, public IImageConvertOwner {
    Q_OBJECT
public:
    TFormSizeResizer();
    ~TFormSizeResizer() override;
    QString GetFormID() const override { return QStringLiteral("ConvertImage"); }

    void ExportImages(TDBForm* owner, const TMediaItemCollection& items) override;
    void ResizeImages(TDBForm* owner, const TMediaItemCollection& items) override;
    void ConvertImages(TDBForm* owner, const TMediaItemCollection& items) override;
    bool RotateImages(TDBForm* owner, const TMediaItemCollection& items, bool runAtOnce, int code) override;

    // IImageConvertOwner.
    IThreadStateOwner* StateOwner() override { return this; }
    void ThreadEnd(const TMediaItem& item, bool aborted, const QString& skipped,
                   const QString& note) override;
    void UpdatePreview(const QImage& bitmap, const QString& fileName, int width, int height) override;
    bool StopRequested() override { return FStopping; }

    void SetWorkerFactory(TConvertWorkerFactory factory) { FWorkerFactory = std::move(factory); }
    // The parameters from the controls as they stand.
    TProcessingParams CurrentParams() const;
    // OK's work (also RotateImages with runAtOnce).
    void BtOkClick();
    bool IsProcessing() const { return FProcessing; }
    int ItemCount() const;
    int CurrentIndex() const { return FCurrentIndex; }
    int RunningWorkers() const { return FRunning; }
    // Renders the preview at once (a worker for the current item).
    void RenderPreview();
    void SelectIndex(int index);
    void SetSavePath(const QString& path);
    QString SavePath() const;

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TPreviewBox;
    void SetInfo(TDBForm* owner, const TMediaItemCollection& items);
    // Asks once before turns that must encode JPEGs again, and drops the pictures the user keeps as they
    // are; false when none is left to turn.
    bool KeepsOnlyAgreedTurns(int code);
    void ApplyPreset(const std::function<void()>& preset);
    void LoadSettings();
    void SaveSettings();
    void UpdateEnabling();
    void RestartPreview(int milliseconds = 200);
    void UpdateLinks();
    void AskThumbnail();
    void StartNextWorker();
    void PaintPreview(QPainter& painter);
    void ChangeDirectory();
    void CloseWindow();
    // Whether the user lets the run replace the files that exist where it writes; true when none do.
    bool MayReplaceExistingFiles();
    // The summary after the last worker: how many were written and every file skipped, with why.
    void ShowSummary();
    // Cancel while processing: no worker starts and none writes any more; the run finishes once the
    // running ones ended.
    void StopProcessing();
    // The summary, then the window closes.
    void FinishProcessing();

    std::unique_ptr<TMediaItemCollection> FItems;
    int FCurrentIndex = -1;
    QPointer<TDBForm> FOwner;
    std::shared_ptr<IDBContext> FContext;
    QImage FPreview;
    QSize FPreviewRealSize;
    QSet<QString> FProcessingList;
    int FTotal = 0;
    int FRunning = 0;
    bool FProcessing = false;
    bool FSkipFirstResize = true;
    bool FApplyingPreset = false;
    bool FRunAtOnce = false;
    bool FReencodeAgreed = false;
    int FEnded = 0; // pictures whose worker ended
    int FWritten = 0;
    bool FStopping = false;
    bool FFinished = false;
    QStringList FSkipped; // "name: why", in the order the workers ended
    QStringList FNotes;   // "name: what", of pictures written
    TConvertWorkerFactory FWorkerFactory;
    QTimer FPreviewTimer;

    QWidget* FOptions = nullptr;
    TPreviewBox* FPreviewBox = nullptr;
    QLineEdit* FImageName = nullptr;
    Zarvik::TWebLink* FBack = nullptr;
    Zarvik::TWebLink* FNext = nullptr;
    Zarvik::TLoadingSign* FLoading = nullptr;
    Zarvik::TZvProgress* FProgress = nullptr;
    QCheckBox* FCbWatermark = nullptr;
    QPushButton* FBtWatermarkOptions = nullptr;
    QCheckBox* FCbConvert = nullptr;
    QComboBox* FDdConvert = nullptr;
    QPushButton* FBtJPEGOptions = nullptr;
    QCheckBox* FCbRotate = nullptr;
    QComboBox* FDdRotate = nullptr;
    QCheckBox* FCbResize = nullptr;
    QComboBox* FDdResizeAction = nullptr;
    QLineEdit* FEdWidth = nullptr;
    QLineEdit* FEdHeight = nullptr;
    QLabel* FLbSizeSeparator = nullptr;
    QCheckBox* FCbAspectRatio = nullptr;
    QCheckBox* FCbAddSuffix = nullptr;
    Zarvik::TPathEditor* FPeSavePath = nullptr;
    QPushButton* FBtSaveAsDefault = nullptr;
    QPushButton* FBtOk = nullptr;
    QPushButton* FBtCancel = nullptr;
    Zarvik::TSaveWindowPos* FSaveWindowPos = nullptr;
};
