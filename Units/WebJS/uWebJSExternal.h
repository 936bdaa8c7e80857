#pragma once
// The page's "external" object on the map page's web channel: its five slots take the page's calls
// to the window's IWebJSExternal. Values outside data sent are checked (positions finite and in range,
// zoom within the map's levels) and refused otherwise; an exception in the window becomes a failing
// answer, never a crash. GUI thread only.

#include "uMapPane.h"

#include <QObject>

class TWebJSExternal : public QObject {
    Q_OBJECT
public:
    TWebJSExternal(IWebJSExternal& external, QObject* parent);

public slots:
    bool SaveLocation(double lat, double lng, const QString& fileName);
    void ZoomPan(double lat, double lng, int zoom);
    void UpdateEmbed();
    void MapStarted();
    bool CanSaveLocation(double lat, double lng, int value);

private:
    IWebJSExternal& FExternal;
};
