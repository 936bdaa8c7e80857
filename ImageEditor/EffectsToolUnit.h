#pragma once
// The editor's effects tool: every effect as a thumbnail of the picture, simple effects first. A
// simple effect runs on a worker; an effect with settings runs in the effect dialog. The finished
// result shows as the editor's preview until "Apply" records it ("Effects" and the effect's ID and
// properties) or "Close tool" drops it. Replay fills the list with the recorded effect only, runs it
// and applies it. GUI thread.

#include "ToolsUnit.h"
#include "uEditorTypes.h"
#include "uEffectsManager.h"

#include <QImage>

#include <memory>

class QModelIndex;
class QPainter;
class QStandardItemModel;
class QStyleOptionViewItem;
class TBitmapImageList;
class TDBListView;
namespace Zarvik {
class TWebLink;
}

inline const QString EffectsToolID = QStringLiteral("{2AA20ABA-9205-4655-9BCE-DF3534C4DD79}");

class TEffectsToolPanelClass : public TToolsPanelClass, public IEditorEffectsTool {
    Q_OBJECT
public:
    explicit TEffectsToolPanelClass(QWidget* owner);
    ~TEffectsToolPanelClass() override;

    // IEditorEffectsTool
    void SetPreviewSource(const QImage& preview) override;
    void FillEffects(const QString& filter) override;

    QString GetName() const override { return QStringLiteral("EffectsTool"); }
    QString GetID() const override { return EffectsToolID; }
    // The held result's effect ID, "[", its properties, "]".
    QString GetProperties() override;
    void SetProperties(const QString& properties) override { (void)properties; }
    void ExecuteProperties(const QString& action, TNotifyEvent onDone) override;
    void ClosePanel() override;
    // Apply: records and hands over the held result; closes the tool in every case.
    void MakeImage() override;
    void CloseToolClick();

    void RunSelectedEffect();
    // From the simple effects' workers (main thread).
    void OnEffectDone(const QImage& bitmap, int token);
    void OnEffectProgress(int percent, int token);
    // From the effect dialog: a null picture is no result.
    void SetEffectResult(const QImage& bitmap);
    // The editor's preview, for the dialog.
    void ShowTempImage(const QImage& image) { SetTempImage(image); }
    void EndTempImage() { CancelTempImage(true); }

    // The current run; counts up across all panels, so a result of a freed panel never passes.
    int RequestToken() const { return FRequestToken; }
    bool HasResult() const { return !FResult.isNull(); }
    const QImage& Result() const { return FResult; }
    TDBListView* EffectsList() const { return FList; }
    QStandardItemModel* Model() const { return FModel; }
    TBitmapImageList& Thumbnails() { return *FImages; }
    const TEffectsManager& Manager() const { return *FManager; }
    Zarvik::TWebLink* ApplyLink() const { return FApply; }
    Zarvik::TWebLink* CloseLink() const { return FClose; }
    bool IsReplay() const { return FReplay; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Clears the status text and the progress once the running effect ended.
    void ShowEffectEnded();
    void PaintItemThumbnail(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index);
    void AddItem(int number, const QImage& thumbnail, const QString& caption);
    void FreeResult();
    void Layout();
    void Finish();

    std::unique_ptr<TEffectsManager> FManager;
    TBaseEffectProcedures FBaseEffects;
    TExEffects FExEffects;
    QImage FPreviewSource;
    std::unique_ptr<TBitmapImageList> FImages;
    TDBListView* FList = nullptr;
    QStandardItemModel* FModel = nullptr;
    Zarvik::TWebLink* FApply = nullptr;
    Zarvik::TWebLink* FClose = nullptr;
    QImage FResult;
    int FRequestToken = 0;
    QString FRunningID;
    QString FResultID;
    QString FFillProperties;
    QString FCurrentProperties;
    bool FReplay = false;
    // Apply was clicked on a chosen effect that had not run: its result is applied when it comes.
    bool FApplyWhenDone = false;
    bool FRunningIsDialog = false;
    TNotifyEvent FOnDone;
};

// Registers the tool (kind 5, replayable; the actions window names a step "Effects [name]").
void RegisterEffectsTool();
// The actions window's caption of an effects step.
QString EffectsActionCaption(const QString& action);
