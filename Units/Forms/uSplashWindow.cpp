/*
 * Puts up a frameless picture during start-up and paints images with per-pixel transparency onto
 * windows. StartSplash creates the one splash under a lock and registers CloseSplash as its
 * closing routine; CloseSplash takes the pointer out under the same lock and has the widget
 * deleted on the GUI thread. RenderToLayeredWindow gives a window a painter child, or reuses the
 * one it has, and that child then answers the window's paint events. The splash draws itself this
 * way too, set up from its constructor.
 */
#include "uSplashWindow.h"

#include "uCommandLineParams.h"
#include "uResources.h"
#include "uRuntime.h"
#include "uTimeTraces.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <mutex>

namespace {

const QString SwitchNoLogo = QStringLiteral("/NoLogo");
const QString SwitchCmd = QStringLiteral("/cmd");
const QString SplashTitle = QStringLiteral("SplashScreen");
// The painter class declares no meta-object of its own, so findChild recognises it by this name
// alone: no other direct child of such a window may carry it.
const char* const LayeredPainterName = "LumoriaLayeredPainter";

// Paints the picture on its window's paint events; a child object, so it goes with the window.
class TLayeredPainter : public QObject {
public:
    TLayeredPainter(QWidget* window) : QObject(window), FWindow(window) {
        setObjectName(QString::fromLatin1(LayeredPainterName));
        window->installEventFilter(this);
    }
    void SetPicture(const QImage& picture, int opacity) {
        FPicture = picture;
        // Keeps the division by 255 in the paint step within 0 to 1; the splash's 220 becomes
        // about 0.86.
        FOpacity = std::clamp(opacity, 0, 255);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != FWindow || event->type() != QEvent::Paint)
            return false;
        QPainter painter(FWindow);
        if (FWindow->testAttribute(Qt::WA_TranslucentBackground)) {
            // What shows through is the picture's own transparency, not what was painted before.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(FWindow->rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        painter.setOpacity(FOpacity / 255.0);
        painter.drawImage(QPoint(0, 0), FPicture);
        // Ends the event here, so the window's own paintEvent does not run and anything drawn
        // there would not appear.
        return true;
    }

private:
    QWidget* FWindow;
    QImage FPicture;
    int FOpacity = 255;
};

class TSplashWindow : public QWidget {
public:
    TSplashWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus) {
        setWindowTitle(SplashTitle);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFixedSize(SplashSize);
        // SplashPosition counts from a screen corner at 0,0, so the real corner is added for a
        // primary screen that starts elsewhere.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().topLeft() + SplashPosition(screen->geometry().size()));
        // Converted once here to the premultiplied format that QPainter blends efficiently, not at
        // each repaint.
        RenderToLayeredWindow(this, GetLoadingImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                              SplashOpacity, true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The splash has no caption; the whole picture is where the user drags it.
        if (event->button() == Qt::LeftButton && windowHandle())
            windowHandle()->startSystemMove();
    }
};

// Only CloseSplash takes the splash out of here, so whoever takes it owns it alone. Start-up makes
// the splash once, so a closed splash never comes back.
std::mutex SplashLock;
TSplashWindow* Splash = nullptr;

} // namespace

// 322 and 225 are half of the 645 by 450 splash, rounded down. A 1920 by 1080 screen gives 638,
// 315; a screen smaller than the splash gives negative values.
QPoint SplashPosition(const QSize& screen) {
    return QPoint(screen.width() / 2 - 322, screen.height() / 2 - 225);
}

void StartSplash(const QStringList& params) {
    if (IsParamPresentIn(params, SwitchNoLogo))
        return;
    // Held until the function returns, and the mutex is not recursive: nothing called from here on
    // may call CloseSplash or SplashWidget on this thread.
    std::lock_guard guard(SplashLock);
    if (Splash)
        return;
    TW::Current().Start(QStringLiteral("TSplashThread"));
    Splash = new TSplashWindow;
    SetCloseSplashHandler(&CloseSplash);
    // "/cmd" runs commands without windows; its splash stays out of sight until it goes.
    if (!IsParamPresentIn(params, SwitchCmd))
        Splash->show();
    TW::Current().Start(QStringLiteral("TSplashThread - Created"));
}

QWidget* SplashWidget() {
    std::lock_guard guard(SplashLock);
    return Splash;
}

void CloseSplash() {
    TSplashWindow* splash = nullptr;
    {
        std::lock_guard guard(SplashLock);
        // Of several simultaneous callers one gets the pointer and the rest get null, so the
        // widget is deleted once. The lock ends with this block, before the deletion.
        splash = std::exchange(Splash, nullptr);
    }
    if (!splash)
        return;
    QCoreApplication* application = QCoreApplication::instance();
    // Widgets may be destroyed only on the GUI thread. Elsewhere the deletion is queued, so the
    // splash can still be visible when this returns and goes once that thread handles events.
    if (!application || QThread::currentThread() == application->thread()) {
        delete splash;
        TW::Current().Start(QStringLiteral("SPLASH THREAD END"));
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [splash] {
            delete splash;
            TW::Current().Start(QStringLiteral("SPLASH THREAD END"));
        },
        Qt::QueuedConnection);
}

void RenderToLayeredWindow(QWidget* window, const QImage& bitmap, int opacity, bool makeLayered) {
    if (!window)
        return;
    if (makeLayered) {
        window->setAttribute(Qt::WA_TranslucentBackground);
        window->setAutoFillBackground(false);
    }
    // Looks at direct children only, so a painter belonging to a nested widget is not taken for
    // this window's. Reusing the found one keeps a repeated call from stacking event filters; it
    // just swaps picture and opacity.
    auto* painter = window->findChild<TLayeredPainter*>(QString::fromLatin1(LayeredPainterName),
                                                        Qt::FindDirectChildrenOnly);
    if (!painter)
        painter = new TLayeredPainter(window);
    painter->SetPicture(bitmap, opacity);
    window->update();
}
