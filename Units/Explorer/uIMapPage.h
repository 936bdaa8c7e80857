#pragma once
// The explorer's map page as the window's frame talks to it: its start, the location it shows and the
// answer of the IP-location service. The map's own part implements it; until it is installed the window
// has none and the map start only marks the map started. GUI thread only.

#include <QString>

#include <memory>

// A location held for the item whose information is shown.
struct TMapLocation {
    QString FileName;    // without folder
    double DateTime = 0; // the item's date plus its time of day, a TDateTime
    double Latitude = 0;
    double Longitude = 0;
};

class IMapPage {
public:
    virtual ~IMapPage() = default;
    // 1 while a location waits for the page to start.
    virtual int Tag() const = 0;
    virtual void SetTag(int tag) = 0;
    // Whether the page's script window is known (the page loaded and has not gone).
    virtual bool ScriptWindowKnown() const = 0;
    virtual void ShowLocation(const TMapLocation& location) = 0;
    // The current item's name and date go to the page.
    virtual void SendCurrentItem() = 0;
    // The IP-location reply, handed to the page's TryToResolvePosition as data (never as script text).
    virtual void TryToResolvePosition(const QString& reply) = 0;
    // showPanaramio() or hidePanaramio().
    virtual void SetPanoramioShown(bool shown) = 0;
};
