/*
 * Runs a colour pick from a button's mouse events. With the grab method, a press begins it, moves
 * read the screen and the release ends it. With the portal, the press sends a D-Bus request and
 * the answer arrives later as a signal, which ends the pick instead of the release. Both ways end
 * in Finish, which calls OnEnd.
 */
#include "uScreenColorPicker.h"

#include "Zarvik.Controls.StyleServices.h"
#include "uLogger.h"

#include <QAbstractButton>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

namespace {
const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
} // namespace

TScreenPickMethod ScreenPickMethod() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("xcb"))
        return TScreenPickMethod::Grab;
    if (platform.startsWith(QStringLiteral("wayland"))) {
        // The interface is null when there is no session bus connection.
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (bus && bus->isServiceRegistered(PortalService).value())
            return TScreenPickMethod::Portal;
    }
    return TScreenPickMethod::None;
}

bool CanPickScreenColor() {
    return ScreenPickMethod() != TScreenPickMethod::None;
}

TScreenColorPicker::TScreenColorPicker(QAbstractButton* button, std::function<void()> ask)
    : QObject(button), FButton(button), FAsk(std::move(ask)), FMethod(ScreenPickMethod()) {
    button->installEventFilter(this);
    // Released without a drag the button did nothing, which reads as broken: the colour is asked
    // for. The portal's pick runs on after the release and answers itself.
    connect(button, &QAbstractButton::clicked, this, [this] {
        // The clicked signal comes after the release has passed the filter, so Finish has already
        // run. FReported still tells whether the drag read a colour, because only the next Begin
        // resets it.
        if (FAsk && FMethod != TScreenPickMethod::Portal && !FReported)
            FAsk();
    });
}

bool TScreenColorPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FButton || FMethod == TScreenPickMethod::None)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            Begin();
        break;
    case QEvent::MouseMove:
        if (FPicking && FMethod == TScreenPickMethod::Grab)
            ReportAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::MouseButtonRelease:
        // The portal request is sent during the press, so by the release FPortalPending is already
        // set if an answer is awaited, and ending the pick is left to PortalResponse.
        if (FPicking && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !FPortalPending)
            Finish();
        break;
    default:
        break;
    }
    // The button still gets its events; without them it would neither look pressed nor emit
    // clicked.
    return false;
}

void TScreenColorPicker::Begin() {
    FPicking = true;
    FReported = false;
    if (FMethod == TScreenPickMethod::Portal) {
        AskPortal();
        return;
    }
    // Override cursors stack in Qt, so this one needs exactly one restore, which Finish does for
    // the same method.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
}

void TScreenColorPicker::Finish() {
    // Makes a second call harmless: the cursor is not restored twice and OnEnd is not repeated.
    if (!FPicking)
        return;
    FPicking = false;
    if (FMethod == TScreenPickMethod::Grab)
        QGuiApplication::restoreOverrideCursor();
    if (OnEnd)
        OnEnd();
}

void TScreenColorPicker::ReportAt(const QPoint& global) {
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen)
        return;
    // The grab takes coordinates relative to the screen. On a screen whose left top is at 1920, 0,
    // the global point 2000, 50 becomes 80, 50.
    const QPoint local = global - screen->geometry().topLeft();
    const QImage pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
    if (pixel.isNull() || OnColor == nullptr)
        return;
    // Set only once a pixel was really read, so a drag that read nothing still counts as a plain
    // click.
    FReported = true;
    OnColor(Zarvik::ToTColor(pixel.pixelColor(0, 0)));
}

void TScreenColorPicker::AskPortal() {
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("PickColor"));
    call << QString() << QVariantMap();
    // Blocks for the reply, which carries only the path of a request object; the colour itself
    // comes in that object's Response signal.
    const QDBusReply<QDBusObjectPath> reply = QDBusConnection::sessionBus().call(call);
    if (!reply.isValid()) {
        EventLog(QStringLiteral("Screen colour pick: %1").arg(reply.error().message()));
        Finish();
        return;
    }
    FPortalPending = QDBusConnection::sessionBus().connect(
        PortalService, reply.value().path(), QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"), this, SLOT(PortalResponse(uint, QVariantMap)));
    // Without the subscription no answer would arrive, so the pick ends now rather than leaving
    // FPicking set.
    if (!FPortalPending)
        Finish();
}

void TScreenColorPicker::PortalResponse(uint response, const QVariantMap& results) {
    FPortalPending = false;
    // Response 0 means success; after a cancelled pick no colour is reported, but the pick still
    // ends below.
    if (response == 0 && results.contains(QStringLiteral("color"))) {
        const QDBusArgument argument = results.value(QStringLiteral("color")).value<QDBusArgument>();
        double r = 0, g = 0, b = 0;
        // The portal sends the colour as a structure of three doubles from 0 to 1, so it has to be
        // opened before reading. For example 1.0, 0.0, 0.0 is pure red.
        argument.beginStructure();
        argument >> r >> g >> b;
        argument.endStructure();
        if (OnColor)
            OnColor(Zarvik::ToTColor(QColor::fromRgbF(float(r), float(g), float(b))));
    }
    Finish();
}
