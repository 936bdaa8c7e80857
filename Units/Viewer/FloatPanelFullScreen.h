#pragma once
// The small floating panel of full screen and the slide show: play, pause, previous, next and close,
// at the top right corner of the show window. Its buttons call the viewer. GUI thread only.

#include "uDBForm.h"
#include "uWindowInterfaces.h"

#include <QPointer>

class QAction;
class QToolBar;

namespace FloatPanelNames {
inline const QString TbPlay = QStringLiteral("TbPlay");
inline const QString TbPause = QStringLiteral("TbPause");
inline const QString TbPrev = QStringLiteral("TbPrev");
inline const QString TbNext = QStringLiteral("TbNext");
inline const QString TbClose = QStringLiteral("TbClose");
} // namespace FloatPanelNames

class TFloatPanel : public TDBForm, public IFullScreenControl {
    Q_OBJECT
public:
    static constexpr int PanelWidth = 153;
    static constexpr int PanelHeight = 25;
    static constexpr int ButtonWidth = 27;

    TFloatPanel();
    QString GetFormID() const override { return QStringLiteral("FloatPanel"); }
    using TDBForm::SetPosition;

    // Shown above the window it was placed for.
    void Show() override;
    // IFullScreenControl.
    void Hide() override { hide(); }
    void Close() override { hide(); }
    void ShowPaused() override { SetPlaying(false); }
    void ShowPlaying() override { SetPlaying(true); }
    bool HasMouse() override;
    void SetPosition(QWidget* form) override;
    void SetButtonsEnabled(bool value) override;
    void SetPlaying(bool value) override;
    void InterfaceDestroyed() override {
        hide();
        deleteLater();
    }

    QAction* TbPlay() const { return FPlay; }
    QAction* TbPause() const { return FPause; }
    QAction* TbPrev() const { return FPrev; }
    QAction* TbNext() const { return FNext; }
    QAction* TbClose() const { return FClose; }
    // The icon of a button (0 play … 4 close): normal, hot and disabled images.
    QImage NormalImage(int index) const { return FNormal.value(index); }
    QImage HotImage(int index) const { return FHot.value(index); }
    QImage DisabledImage(int index) const { return FDisabled.value(index); }

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RecreateImLists();
    // The window manager keeps a tool window above the window it belongs to, never above any other:
    // the panel belongs to the show's window, not to the program's hidden leader.
    void KeepAboveOwner();
    void TbPlayClick();
    void TbPrevClick();
    void TbNextClick();
    void TbCloseClick();

    QToolBar* FButtons = nullptr;
    QAction* FPlay = nullptr;
    QAction* FPause = nullptr;
    QAction* FPrev = nullptr;
    QAction* FNext = nullptr;
    QAction* FClose = nullptr;
    QPointer<QWidget> FOwner; // the window the panel was placed for
    QList<QImage> FNormal;
    QList<QImage> FHot;
    QList<QImage> FDisabled;
};
