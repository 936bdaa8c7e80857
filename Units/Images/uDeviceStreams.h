#pragma once
// Reading the items of cameras and phones ("Devices\" paths) into memory for the picture loading,
// without linking the device layer: the device layer registers its reader at start-up. Until then no
// item can be read. Safe from any thread.

#include <QIODevice>
#include <QString>

#include <memory>

class IDeviceStreams {
public:
    virtual ~IDeviceStreams() = default;
    // Copies the item the path names into the stream; false when the device or the item is missing.
    virtual bool ReadStreamFromDevice(const QString& path, QIODevice& stream) = 0;
};

// Start-up; tests register a fake and reset it with nullptr. Returns the reader registered before.
std::shared_ptr<IDeviceStreams> SetDeviceStreams(std::shared_ptr<IDeviceStreams> streams);
// nullptr until the device layer has registered its reader.
std::shared_ptr<IDeviceStreams> DeviceStreams();

// Through the registered reader; false, with a log line, while none is registered.
bool ReadStreamFromDevice(const QString& path, QIODevice& stream);

class TGraphic;
// Loads the picture from the device item (a RAW picture its embedded preview); the graphic stays as it
// was when the device or the item is missing, the copy fails or gives no bytes. Blocks on the device.
void LoadImageFromDevice(TGraphic& graphic, const QString& path);
