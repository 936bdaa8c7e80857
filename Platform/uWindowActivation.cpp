/*
 * Finds the startup token the launcher left in the environment and uses it to bring a window
 * forward. UseActivationToken chooses the route: with an X11 connection, UseStartupId sets a
 * window property, messages the root window and flushes; otherwise the token goes back into the
 * environment for the toolkit. Without LUMORIA_HAVE_XCB only the second route is built.
 */
#include "uWindowActivation.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWindow>

#ifdef LUMORIA_HAVE_XCB
#include <xcb/xcb.h>

#include <cstring>
#include <memory>
#endif

namespace {

const char* const ActivationTokenVariable = "XDG_ACTIVATION_TOKEN";
const char* const StartupIdVariable = "DESKTOP_STARTUP_ID";

#ifdef LUMORIA_HAVE_XCB
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // The 0 lets the server create a missing atom, so XCB_ATOM_NONE means the request failed. Each
    // call waits for a server round trip, and the reply must be released with free.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<quint16>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

xcb_window_t RootOf(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : XCB_WINDOW_NONE;
}

// The startup-notification protocol sends its text in 20-byte pieces: the first under
// _NET_STARTUP_INFO_BEGIN, the others under _NET_STARTUP_INFO, ending with a zero byte.
void SendStartupRemove(xcb_connection_t* connection, xcb_window_t root, const QByteArray& id) {
    QByteArray text = "remove: ID=\"";
    // Quotes and backslashes are escaped so the id cannot end its quoted value early: a"b is sent
    // as "a\"b".
    for (const char c : id) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    text += '"';
    // The zero must be part of the text, because size() does not count QByteArray's own terminator
    // and the receiver would miss the end.
    text += '\0';
    const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    constexpr int Piece = 20;
    // A 30-character id without escapes makes 12 + 30 + 2 = 44 bytes, sent from offsets 0, 20 and
    // 40. The last piece carries 4 bytes, and the zeroed event pads the rest.
    for (int offset = 0; offset < text.size(); offset += Piece) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, text.constData() + offset, std::min<int>(Piece, text.size() - offset));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
}

void UseStartupId(xcb_connection_t* connection, xcb_window_t window, const QString& token) {
    const QByteArray id = token.toUtf8();
    const xcb_window_t root = RootOf(connection);
    const xcb_atom_t startupId = Atom(connection, "_NET_STARTUP_ID");
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    // Set before the activation message: the server handles one connection's requests in order, so
    // the manager can already find the id on the window.
    if (startupId != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, startupId, utf8, 8,
                            static_cast<quint32>(id.size()), id.constData());
    // Source 1, an application's own request: the manager weighs its time against the user's last input.
    const xcb_atom_t active = Atom(connection, "_NET_ACTIVE_WINDOW");
    if (active != XCB_ATOM_NONE && root != XCB_WINDOW_NONE) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = active;
        event.data.data32[0] = 1;
        // Becomes 0 when the id carries no time.
        event.data.data32[1] = StartupIdTimestamp(token);
        // Window managers select these substructure events on the root window, which is how the
        // request reaches them.
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    }
    if (root != XCB_WINDOW_NONE)
        SendStartupRemove(connection, root, id);
    // Requests are buffered on the client side; without the flush the last ones could wait there
    // until something else is sent.
    xcb_flush(connection);
}
#endif

} // namespace

QString ActivationTokenFromEnvironment() {
    const QString token = qEnvironmentVariable(ActivationTokenVariable);
    return token.isEmpty() ? qEnvironmentVariable(StartupIdVariable) : token;
}

QString ActivationTokenOfThisStart() {
    // Initialised once, even with several threads calling. Later changes to the environment,
    // including the qputenv in UseActivationToken, do not alter it.
    static const QString token = ActivationTokenFromEnvironment();
    return token;
}

quint32 StartupIdTimestamp(const QString& startupId) {
    // The digits must end the id: "host-42_TIME123456" gives 123456, "_TIME5x" gives 0. A number
    // beyond 32 bits, such as 4294967296, fails in toUInt and also gives 0.
    static const QRegularExpression time(QStringLiteral("_TIME([0-9]+)$"));
    const QRegularExpressionMatch match = time.match(startupId);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const quint32 value = match.captured(1).toUInt(&ok);
    return ok ? value : 0;
}

void UseActivationToken(QWindow* window, const QString& token) {
    if (!window || token.isEmpty())
        return;
#ifdef LUMORIA_HAVE_XCB
    // The offscreen platform answers as an X11 application too, without a connection of its own.
    auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
        UseStartupId(connection, static_cast<xcb_window_t>(window->winId()), token);
        return;
    }
#endif
    qputenv(ActivationTokenVariable, token.toUtf8());
}
