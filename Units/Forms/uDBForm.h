#pragma once
// The base of every window. A window is made on the GUI thread only, by CreateForm, which runs its
// creation steps once it is fully built; it is listed in TFormCollection and in GOM while it lives
// and translates its texts in its own scope. Placement in a cascade and the shade over the other
// windows during a modal run live here too. GUI thread only, except where a comment says so.

#include "uFormInterfaceBase.h"
#include "uFormatEx.h"

#include <QColor>
#include <QWidget>

#include <atomic>
#include <memory>

class QEventLoop;
class QLabel;
class QScreen;

class TDBForm : public QWidget, public IDBForm, public virtual IFormInterface {
    Q_OBJECT
public:
    // Whose monitor FixFormPosition places the window on; the desktop leaves it where it is.
    enum class TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
    // How the window wants to be placed; poDesigned once it has been.
    enum class TPosition {
        poDesigned,
        poDefault,
        poDefaultPosOnly,
        poDefaultSizeOnly,
        poScreenCenter,
        poDesktopCenter,
        poMainFormCenter,
        poOwnerFormCenter
    };
    static constexpr int mrNone = 0;
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    ~TDBForm() override;

    // The translation scope of the window's texts ("System" for the form manager).
    virtual QString GetFormID() const = 0;
    // A braced GUID made for this window.
    const QString& WindowID() const { return FWindowID; }
    // Any thread: the text translated in the window's scope; LF then fills "{0}", "{1}" …
    QString L(const QString& text) const;
    QString LF(const QString& text, const QList<TFormatArg>& args) const;
    QString TA(const QString& text, const QString& scope) const;
    // Brackets the translation of many captions: this thread holds the translation lock meanwhile.
    void BeginTranslate();
    void EndTranslate();

    void Show() override;
    // Shows a minimised window restored (maximised again when it was).
    void RestoreFromMinimized() override;
    // Moves the window to its monitor and off the windows already open at its place, 20 pixels
    // right and down per window, as long as it stays inside that window's monitor. A maximised
    // window stays.
    void FixFormPosition();

    // Blocking: shows the window application-modal until it is closed or given a modal result,
    // and returns that result (mrCancel when closed); the other windows are shaded meanwhile.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    // A result other than mrNone ends the modal run.
    void SetModalResult(int result);
    // Counted: the first Shade covers the window with a dimmed copy of itself, the last Unshade
    // takes it away.
    void Shade();
    void ShowShade();
    void Unshade();
    int ShadeCount() const { return FShadeCount; }
    bool IsShadeShown() const;

    TDefaultMonitor DefaultMonitor() const { return FDefaultMonitor; }
    void SetDefaultMonitor(TDefaultMonitor monitor) { FDefaultMonitor = monitor; }
    TPosition Position() const { return FPosition; }
    // poScreenCenter: the first show centres the window in the work area of its default monitor's
    // screen (its own screen when that monitor has none), unless its code has moved it already.
    void SetPosition(TPosition position) { FPosition = position; }
    // True while the window handles its resize to a normal state and its minimising.
    bool IsRestoring() const { return FRestoring; }
    bool IsMinimizing() const { return FMinimizing; }

    // References of the window's interfaces handed out by TFormInterfaces; any thread adds one,
    // the GUI thread releases, and the last release calls InterfaceDestroyed.
    void AddInterfaceRef() { FInterfaceRefCount.fetch_add(1); }
    void ReleaseInterfaceRef();
    int InterfaceRefCount() const { return FInterfaceRefCount.load(); }

    // The window sets its style-dependent colours.
    virtual void ApplyStyle() {}
    // The window reads its settings again (at creation and after the options are saved).
    virtual void ApplySettings() {}
    // The window manager draws the frames here: nothing to widen and no frame repaint to follow.
    virtual void FixFormSizeForStyle() {}
    virtual void AfterFramePainted() {}
    // The last handed-out interface reference has gone; windows handed out as new close here.
    virtual void InterfaceDestroyed() {}
    // Whether another window's modal run may shade this one.
    virtual bool CanUseMaskingForModal() { return true; }
    // True: this window's modal run shades nothing.
    virtual bool DisableMasking() { return false; }

protected:
    // Raises Exception "Can't create form from non-main thread!" off the GUI thread, before any
    // part of the widget exists. The window is top-level even with a parent (which then owns it).
    explicit TDBForm(QWidget* parent = nullptr);

    // The window's own creation step: the first of CreateForm's steps.
    virtual void FormCreate() {}
    // The colour the shade blends toward.
    virtual QColor ShadeColour() const;

    bool event(QEvent* event) override;
    // Ends a modal run with mrCancel unless a result is set; overrides call it.
    void closeEvent(QCloseEvent* event) override;

private:
    template <class TForm, class... TArgs> friend TForm* CreateForm(TArgs&&... args);
    void DoCreate();
    int RunModalLoop();
    // The screen of the default monitor setting; nullptr for the desktop or when it names none.
    QScreen* DefaultMonitorScreen() const;
    void CentreOnFirstShow();

    QString FWindowID;
    std::atomic<int> FInterfaceRefCount{0};
    bool FRestoring = false;
    bool FMinimizing = false;
    TDefaultMonitor FDefaultMonitor = TDefaultMonitor::dmActiveForm;
    TPosition FPosition = TPosition::poDefaultPosOnly;
    QLabel* FShadePanel = nullptr; // a child: Qt frees it with the window
    int FShadeCount = 0;
    QEventLoop* FModalLoop = nullptr;
    int FModalResult = mrNone;
};

// Makes every window: constructs it, then runs its creation steps (FormCreate; the wait for the
// style, except for the form manager; the font; FixFormSizeForStyle, ApplyStyle, ApplySettings),
// which a base constructor cannot, being unable to call the window's own overrides. A failing
// step frees the window. The window has no owner unless its constructor was given a parent: its
// code closes it with delete-on-close or deletes it.
template <class TForm, class... TArgs> TForm* CreateForm(TArgs&&... args) {
    static_assert(std::is_base_of_v<TDBForm, TForm>);
    auto form = std::make_unique<TForm>(std::forward<TArgs>(args)...);
    static_cast<TDBForm&>(*form).DoCreate();
    return form.release();
}
