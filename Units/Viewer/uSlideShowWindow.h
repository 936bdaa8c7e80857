#pragma once
// The slide-show window: full screen, it cross-fades from one picture to the next. Each picture is
// made into a frame of the window's size by a thread of its own (UnitDirectXSlideShowCreator), one
// picture ahead; the window blends the outgoing and incoming frames row by row and paints the result.
// The viewer keeps the list and the position; the window steps it. GUI thread only.

#include "SlideShowFullScreen.h"
#include "UnitDirectXSlideShowCreator.h"

class TDirectShowForm : public TShowWindow, public ISlideShowForm, public ISlideShowFrameTarget {
    Q_OBJECT
public:
    static constexpr int FadeTimerMs = 10;
    static constexpr int DefaultSlideDelay = 40;
    static constexpr int DefaultSlideSteps = 25;
    enum class TPrepareKind { Forward, Backward, Now };

    TDirectShowForm();
    ~TDirectShowForm() override;
    QString GetFormID() const override { return QStringLiteral("Viewer"); }

    // ISlideShowForm.
    void Next() override;
    void Previous() override;
    void Pause() override;
    void Play() override;
    void Start() override;
    void Close() override { hide(); }
    void DisableNavigation() override;
    void EnableNavigation() override;
    void Show() override;
    void ListChanged() override;

    // ISlideShowFrameTarget.
    bool IsCurrentOrNextId(const TGUID& id) const override;
    bool IsCurrentId(const TGUID& id) const override;
    void NewImage(const QImage& frame) override;
    void NewAnimatedImage(const QImage& frame, std::shared_ptr<TGraphic> graphic, int rotation) override;

    void PrepareImage(TPrepareKind kind);
    void FadeTimerTimer();
    void DelayTimerTimer();

    // State the tests read.
    QTimer& DelayTimer() { return FDelayTimer; }
    QTimer& FadeTimer() { return FFadeTimer; }
    bool DelayIsFirst() const { return FDelayFirst; }
    int FramesTaken() const { return FFramesTaken; }
    bool Paused() const { return FPaused; }
    bool Backward() const { return FBackward; }
    uint8_t Alpha() const { return FAlpha; }
    const TGUID& CurrentSID() const { return FCurrentSID; }
    const TGUID& NextSID() const { return FNextSID; }
    const QImage& Incoming() const { return FIncoming; }
    const QImage& Display() const { return FDisplay; }
    bool Animates() const { return FAnimation != nullptr; }
    std::shared_ptr<TDirectXSlideShowCreatorManager> Manager() const { return FManager; }
    QSize FrameSize() const;

protected:
    void FormCreate() override;
    void paintEvent(QPaintEvent* event) override;
    bool ViewerInMode(IViewerForm& viewer) override { return viewer.GetIsSlideShowNow(); }
    bool KeyDown(IViewerForm& viewer, int key) override;
    void Wheel(IViewerForm& viewer, int delta) override;
    void Click(IViewerForm& viewer) override;
    bool PointerMayHide() override;

private:
    void NewIds();
    void RotateIds();
    void BeginFade();
    void BlendAndPaint(uint8_t alpha);
    // The title names the picture at that place of the viewer's list.
    void ShowCaptionOf(int position);
    // An animated picture's frames, each fitted as its first one was, replace the incoming frame.
    void StopAnimation();
    void AnimationTimerTimer();
    void AnimationFrameReady();

    QTimer FDelayTimer;
    QTimer FFadeTimer;
    bool FDelayFirst = false;
    std::shared_ptr<TDirectXSlideShowCreatorManager> FManager;
    uint8_t FAlpha = 0;
    double FPhase;
    // The setting's steps, read when a fade begins.
    int FFadeSteps = 1;
    // The list place each prepared frame shows, by its SID (the last few).
    std::vector<std::pair<TGUID, int>> FPreparedPositions;
    TGUID FCurrentSID;
    TGUID FNextSID;
    bool FBackward = false;
    bool FPaused = false;
    int FFramesTaken = 0;
    QImage FOutgoing;
    QImage FIncoming;
    QImage FDisplay;
    std::shared_ptr<TGraphic> FAnimation;
    QImage FAnimationFrame;
    int FAnimationFrameIndex = -1;
    int FAnimationRotation = 0;
    QTimer FAnimationTimer;
};
