#pragma once
// The dialog in which the effects tool runs an effect with settings: the effect's controls in a group
// box, the picture before and after in two zoomable views that scroll together, the preview in the
// editor, transparency, and a peek at the editor while Ctrl is held. Given a recorded properties text
// it replays: the controls are disabled and the first result closes it. GUI thread.

#include "ExEffects.h"
#include "uDBForm.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;
class TEffectsToolPanelClass;
class TImageEditorForm;

// A picture at a zoom (percent; 100 = one picture pixel per screen pixel) with scroll bars.
class TScrollingImage : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TScrollingImage(QWidget* parent = nullptr);
    const QImage& Picture() const { return FPicture; }
    void SetPicture(const QImage& picture);
    double Zoom() const { return FZoom; }
    void SetZoom(double percent);
    QPoint ScrollPosition() const;
    void SetScrollPosition(const QPoint& position);
    std::function<void()> OnPositionChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBars();
    QImage FPicture;
    double FZoom = 100;
};

class TExEffectForm : public TDBForm {
    Q_OBJECT
public:
    explicit TExEffectForm(TImageEditorForm* editor);
    ~TExEffectForm() override;

    QString GetFormID() const override { return QStringLiteral("ExEffectForm"); }
    // The editor's preview must stay visible behind the dialog.
    bool DisableMasking() override { return true; }

    // Runs the effect modally; on return properties holds its final properties text. A non-empty
    // properties text replays it. True when the user chose Ok (always for a replay).
    bool ExecuteEffect(TEffectsToolPanelClass* panel, const QImage& source, TExEffectsClass effectClass,
                       QString& properties);

    // 255 - round(position * 255 / 20).
    static int AlphaOf(int position);
    // × or ÷ 1.2 within 1..1600.
    static double ZoomStep(double zoom, bool in);

    // The parts, for the tests.
    TExEffect* Effect() const { return FEffect.get(); }
    TScrollingImage* OriginalImage() const { return FOriginalImage; }
    TScrollingImage* NewImage() const { return FNewImage; }
    QLabel* ZoomLabel() const { return FLabel1; }
    QCheckBox* PreviewBox() const { return FCbPreview; }
    QCheckBox* TransparentBox() const { return FCbTransparent; }
    QSlider* TransparencySlider() const { return FTbTransparent; }
    QGroupBox* EffectPanel() const { return FEffectPanel; }
    QPushButton* OkButton() const { return FBtnOk; }
    QPushButton* CancelButton() const { return FBtnCancel; }
    bool IsReplay() const { return FReplay; }
    void ZoomIn();
    void ZoomOut();
    void OkClick();
    void CancelClick();
    void PreviewClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void EffectDone(const QImage& result);
    void SetZoom(double zoom);
    void CopyPosition(TScrollingImage* from, TScrollingImage* to);
    void UpdateTransparency();
    void TimerTick();

    QPointer<TImageEditorForm> FEditor;
    QPointer<TEffectsToolPanelClass> FPanel;
    std::unique_ptr<TExEffect> FEffect;
    QString FProperties;
    bool FReplay = false;
    bool FSyncing = false;
    bool FPeeking = false;

    TScrollingImage* FOriginalImage = nullptr;
    TScrollingImage* FNewImage = nullptr;
    QToolButton* FSpeedButton1 = nullptr;
    QToolButton* FSpeedButton2 = nullptr;
    QLabel* FLabel1 = nullptr;
    QGroupBox* FEffectPanel = nullptr;
    QCheckBox* FCbPreview = nullptr;
    QCheckBox* FCbTransparent = nullptr;
    QSlider* FTbTransparent = nullptr;
    QPushButton* FBtnOk = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QTimer* FTimer1 = nullptr;
};
