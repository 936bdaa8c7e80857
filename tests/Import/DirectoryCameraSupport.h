#pragma once
// libgphoto2's directory driver over a folder as the one camera the device layer finds ("disk:" + the
// folder is its port and identifier).

#include "uDeviceManager.h"
#include "uDeviceStreams.h"
#include "uPortableDevices.h"

#include <QString>

#include <vector>

namespace ImportTest {

inline const QString DirectoryCameraModel = QStringLiteral("Directory Browse");

inline QString DirectoryCameraID(const QString& folder) {
    return QStringLiteral("disk:") + folder;
}

inline void InstallDirectoryCamera(const QString& folder) {
    const TGPhotoPort port{DirectoryCameraModel, DirectoryCameraID(folder), QString()};
    SetCameraPortsSource([port] { return std::vector<TGPhotoPort>{port}; });
    InstallDeviceLayer();
}

inline void RemoveDirectoryCamera(const QString& folder) {
    CloseDeviceCamera(DirectoryCameraID(folder));
    SetDeviceManagerFactory({});
    SetDeviceStreams(nullptr);
    SetCameraPortsSource({});
}

} // namespace ImportTest
