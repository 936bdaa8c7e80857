#pragma once
// What udev knows of the block device behind a mounted volume: its properties (ID_BUS, ID_CDROM,
// ID_DRIVE_FLASH_SD …), whether its disk is marked removable and whether it hangs below an MMC/SD
// host (built-in card readers mark no removable flag). Safe from any thread; blocks briefly.

#include <QMap>
#include <QString>

struct TBlockDeviceInfo {
    QMap<QString, QString> Properties;
    bool Removable = false; // the disk's (or the partition's disk's) "removable" attribute is 1
    bool MmcParent = false;
};

// False when the source is no block device udev knows (a network share, a bind mount, a folder).
bool QueryBlockDevice(const QString& source, TBlockDeviceInfo& info);
