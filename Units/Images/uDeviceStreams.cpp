/*
 * Keeps one process-wide reader behind a mutex and sends each device read through a shared copy of
 * it; a picture load copies the item into a memory buffer first and decodes only when the copy
 * succeeded and holds bytes.
 */
#include "uDeviceStreams.h"

#include "uGraphic.h"
#include "uLogger.h"
#include "uRAWImage.h"

#include <QBuffer>

#include <mutex>
#include <utility>

namespace {

std::mutex StreamsLock;
std::shared_ptr<IDeviceStreams> Streams;

} // namespace

std::shared_ptr<IDeviceStreams> SetDeviceStreams(std::shared_ptr<IDeviceStreams> streams) {
    std::lock_guard guard(StreamsLock);
    return std::exchange(Streams, std::move(streams));
}

std::shared_ptr<IDeviceStreams> DeviceStreams() {
    std::lock_guard guard(StreamsLock);
    return Streams;
}

bool ReadStreamFromDevice(const QString& path, QIODevice& stream) {
    // Held for the length of the read, so a reader replaced meanwhile finishes its work.
    const std::shared_ptr<IDeviceStreams> streams = DeviceStreams();
    if (!streams) {
        EventLog(QStringLiteral("ReadStreamFromDevice: no device layer to read \"%1\"").arg(path));
        return false;
    }
    return streams->ReadStreamFromDevice(path, stream);
}

void LoadImageFromDevice(TGraphic& graphic, const QString& path) {
    if (auto* raw = dynamic_cast<TRAWImage*>(&graphic))
        raw->SetIsPreview(true);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    if (!ReadStreamFromDevice(path, stream) || stream.size() == 0)
        return;
    // Writing moves the buffer's position forward, so without the rewind the decoder would start
    // behind the data.
    stream.seek(0);
    graphic.LoadFromStream(stream);
}
