#pragma once
// The map popup's picture: the selected item's thumbnail drawn on white into the popup's image element,
// served to the page through a scheme of ours. Each map page registers its thumbnail source under a
// number of its own; the page's addresses name that number, so a page sees only its own window's item.
// GUI thread, except DrawMapThumbnail (pure, any thread).

#include "uMapPane.h"

#include <QImage>
#include <QWebEngineUrlSchemeHandler>

inline constexpr char MapThumbnailScheme[] = "lumoria-thumb";
// What the page asks for when it gives no size: the image element's 204 x 204.
constexpr int MapThumbnailDefaultSize = 204;
constexpr int MapThumbnailMaxSize = 2048;
// The size the window is asked for.
constexpr int MapThumbnailSourceSize = 200;

// A 24-bit width x height picture: white, with an icon centred as it is, a 32-bit picture centred as it
// is, any other picture shrunk into (width - 4) x (height - 4), given the shadow frame and centred. Null
// (nothing drawn) for a null picture or an empty size.
QImage DrawMapThumbnail(const TMapThumbnail& thumbnail, int width, int height);

// Before the engine's first profile or page; a second call does nothing.
void RegisterMapThumbnailScheme();

// The scheme's handler, one per profile.
class TBrowserEmbedDraw : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    // The number the page's addresses carry; Unregister before the source goes.
    static int Register(TMapThumbnailSource source);
    static void Unregister(int id);
    // "lumoria-thumb:<id>?w=..&h=..&n=<generation>".
    static QString Address(int id);

    void requestStarted(QWebEngineUrlRequestJob* job) override;
};
