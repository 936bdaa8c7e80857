/*
 * Stands between the map page's script and the window. Positions, zoom and the small number are
 * checked first, and a bad one is logged and refused without reaching the window. Accepted calls
 * run inside Safely, so an exception does not pass into the web channel.
 */
#include "uWebJSExternal.h"

#include "uExplorerMapRules.h"
#include "uLogger.h"

namespace {

// The page's call, with anything it raises logged and answered as a failure.
template <class TCall> auto Safely(const char* name, TCall call) -> decltype(call()) {
    try {
        return call();
    } catch (const std::exception& error) {
        EventLog(QStringLiteral("Map page call %1 failed: %2")
                     .arg(QLatin1String(name), QString::fromUtf8(error.what())));
    } catch (...) {
        EventLog(QStringLiteral("Map page call %1 failed").arg(QLatin1String(name)));
    }
    // Reached only after an exception: gives false for a call that returns bool and nothing for a
    // void one.
    return decltype(call())();
}

void Refused(const char* name) {
    EventLog(QStringLiteral("Map page call %1 refused: a value out of range").arg(QLatin1String(name)));
}

} // namespace

TWebJSExternal::TWebJSExternal(IWebJSExternal& external, QObject* parent)
    : QObject(parent), FExternal(external) {}

// The page gets false for a refused position, for an exception in the window and for the window's
// own refusal alike; only the log tells the first two apart.
bool TWebJSExternal::SaveLocation(double lat, double lng, const QString& fileName) {
    if (!IsValidMapPosition(lat, lng)) {
        Refused("SaveLocation");
        return false;
    }
    return Safely("SaveLocation", [&] { return FExternal.SaveLocation(lat, lng, fileName); });
}

void TWebJSExternal::ZoomPan(double lat, double lng, int zoom) {
    if (!IsValidMapPosition(lat, lng) || !IsValidMapZoom(zoom)) {
        Refused("ZoomPan");
        return;
    }
    Safely("ZoomPan", [&] { FExternal.ZoomPan(lat, lng, zoom); });
}

void TWebJSExternal::UpdateEmbed() {
    Safely("UpdateEmbed", [&] { FExternal.UpdateEmbed(); });
}

void TWebJSExternal::MapStarted() {
    Safely("MapStarted", [&] { FExternal.MapStarted(); });
}

bool TWebJSExternal::CanSaveLocation(double lat, double lng, int value) {
    // The value must fit a signed 8-bit number: 127 passes, 128 is refused.
    if (!IsValidMapPosition(lat, lng) || value < -128 || value > 127) {
        Refused("CanSaveLocation");
        return false;
    }
    return Safely("CanSaveLocation", [&] { return FExternal.CanSaveLocation(lat, lng, value); });
}
