/*
 * Looks up a device node in udev by its device number and copies out what callers need. The number
 * comes from stat, so a symbolic link to the node works as well as its own name. The udev objects
 * are released on return, while info keeps copies.
 */
#include "uBlockDevices.h"

#include <QFile>

#include <libudev.h>
#include <sys/stat.h>

#include <memory>

namespace {

struct TUdevRelease {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};

// A null device or a missing attribute counts as not set; the value is trimmed because sysfs ends
// it with a newline.
bool AttributeIsOne(udev_device* device, const char* name) {
    const char* value = device ? udev_device_get_sysattr_value(device, name) : nullptr;
    return value && QByteArray(value).trimmed() == "1";
}

} // namespace

bool QueryBlockDevice(const QString& source, TBlockDeviceInfo& info) {
    // Cleared first, so a false return leaves no values from an earlier query.
    info = TBlockDeviceInfo();
    struct stat status {};
    if (!source.startsWith(u'/') || stat(QFile::encodeName(source).constData(), &status) != 0 ||
        !S_ISBLK(status.st_mode))
        return false;
    std::unique_ptr<udev, TUdevRelease> context(udev_new());
    if (!context)
        return false;
    std::unique_ptr<udev_device, TUdevRelease> device(
        udev_device_new_from_devnum(context.get(), 'b', status.st_rdev));
    if (!device)
        return false;
    for (udev_list_entry* entry = udev_device_get_properties_list_entry(device.get()); entry;
         entry = udev_list_entry_get_next(entry))
        info.Properties.insert(QString::fromUtf8(udev_list_entry_get_name(entry)),
                               QString::fromUtf8(udev_list_entry_get_value(entry)));
    // The parents below are owned by the device.
    udev_device* disk = device.get();
    const char* type = udev_device_get_devtype(disk);
    // The "removable" attribute belongs to the whole disk: for sdb1 it is read from sdb.
    if (type && QByteArray(type) == "partition")
        disk = udev_device_get_parent_with_subsystem_devtype(device.get(), "block", "disk");
    info.Removable = AttributeIsOne(disk, "removable");
    info.MmcParent = udev_device_get_parent_with_subsystem_devtype(device.get(), "mmc", nullptr) != nullptr;
    return true;
}
