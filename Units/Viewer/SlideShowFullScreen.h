#pragma once
// The full-screen view: a black frameless window over the screen that paints the picture the viewer
// composes and sends keys, clicks, the wheel and the context menu back to the viewer, with the
// floating panel at its top right corner. TShowWindow is what it shares with the slide-show window:
// the panel, the pointer hidden two seconds after the last movement, the display kept awake and the
// keys taken from the whole application while shown. GUI thread only.

#include "uDBForm.h"
#include "uWindowInterfaces.h"

#include <QImage>
#include <QPoint>
#include <QTimer>

#include <memory>

class TDisplayInhibit;

class TShowWindow : public TDBForm {
    Q_OBJECT
public:
    static constexpr int MouseHideMs = 2000;
    static constexpr int MouseMoveSlack = 5;

    ~TShowWindow() override;
    bool CanUseMaskingForModal() override { return false; }
    // The last reference gone: off the screen at once, freed once back in the event loop.
    void InterfaceDestroyed() override {
        hide();
        deleteLater();
    }

    IFullScreenControl* Panel() const { return FPanel.get(); }
    QTimer& MouseTimer() { return FMouseTimer; }
    bool PointerHidden() const { return FPointerHidden; }
    bool KeepsDisplayAwake() const;
    void HideMouse();
    void ShowMouse();
    void MouseTimerTimer();

protected:
    TShowWindow();
    // Creates the panel and keeps the display awake; the windows call it from FormCreate.
    void CreatePanel();
    void ReleasePanel();
    // The viewer's mode this window serves.
    virtual bool ViewerInMode(IViewerForm& viewer) = 0;
    // A key over the window while the viewer runs the mode; true: the key is used up.
    virtual bool KeyDown(IViewerForm& viewer, int key) = 0;
    virtual void Wheel(IViewerForm& viewer, int delta) = 0;
    virtual void Click(IViewerForm& viewer) = 0;
    // Whether the mouse timer may hide the pointer now (besides resting on the panel).
    virtual bool PointerMayHide() { return true; }
    // The pointer lies inside the window or the window is active.
    bool Over() const;

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<IFullScreenControl> FPanel;
    std::unique_ptr<TDisplayInhibit> FInhibit;
    QTimer FMouseTimer;
    QPoint FLastMouse{-1000, -1000};
    bool FPointerHidden = false;
};

class TFullScreenView : public TShowWindow, public IFullScreenImageForm {
    Q_OBJECT
public:
    TFullScreenView();
    QString GetFormID() const override { return QStringLiteral("FullScreenView"); }

    // IFullScreenImageForm.
    void DrawImage(const QImage& bitmap) override;
    void SetCaption(const QString& caption) override;
    void ShowPaused() override;
    void ShowPlaying() override;
    void Close() override { hide(); }
    void DisableNavigation() override;
    void EnableNavigation() override;
    void Show() override;

    const QImage& Image() const { return FImage; }

protected:
    void FormCreate() override;
    void paintEvent(QPaintEvent* event) override;
    bool ViewerInMode(IViewerForm& viewer) override { return viewer.GetIsFullScreenNow(); }
    bool KeyDown(IViewerForm& viewer, int key) override;
    void Wheel(IViewerForm& viewer, int delta) override;
    void Click(IViewerForm& viewer) override { viewer.NextImage(); }

private:
    QImage FImage;
};
