#pragma once
// Cameras and phones through libgphoto2: detection, and one opened camera's folders, files, storages,
// reading and deleting. Every call answers libgphoto2's result code (0 for success, negative for an
// error). A camera object is not safe between threads: its owner serialises the calls.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct TGPhotoPort {
    QString Model;
    QString Port;
    // What names the device while it is plugged in and after it is plugged in again: udev's ID_SERIAL,
    // as UdevDeviceIDs gives it; empty means the port.
    QString DeviceID;
    QString ID() const { return DeviceID.isEmpty() ? Port : DeviceID; }
};

// The cameras libgphoto2 finds on USB, with their identifiers; its "disk:" ports (mounted cards and
// drives) are left out. Slow (it probes the bus): not for the GUI thread.
int GPhotoDetectCameras(std::vector<TGPhotoPort>& cameras);

struct TGPhotoStorage {
    QString BaseDir;
    QString Description;
    QString Label;
    qint64 Capacity = 0; // bytes, 0 when unknown
    qint64 Free = 0;
};

struct TGPhotoFileInfo {
    qint64 Size = 0;
    qint64 MTime = 0; // seconds since 1970, 0 when unknown
    QString MimeType;
    int Width = 0;
    int Height = 0;
};

struct TGPhotoCameraData;

class TGPhotoCamera {
public:
    TGPhotoCamera();
    ~TGPhotoCamera();
    TGPhotoCamera(const TGPhotoCamera&) = delete;
    TGPhotoCamera& operator=(const TGPhotoCamera&) = delete;

    // The driver of the model on the port. A camera opens once.
    int Open(const TGPhotoPort& port);
    bool IsOpen() const;
    // True for a device the driver calls an audio player (phones and players).
    bool IsAudioPlayer();
    int Storages(std::vector<TGPhotoStorage>& storages);
    int ListFolders(const QString& folder, QStringList& names);
    int ListFiles(const QString& folder, QStringList& names);
    int FileInfo(const QString& folder, const QString& name, TGPhotoFileInfo& info);
    // The file's bytes, or its preview's.
    int ReadFile(const QString& folder, const QString& name, bool preview, QByteArray& data);
    int DeleteFile(const QString& folder, const QString& name);
    int RemoveFolder(const QString& folder, const QString& name);

private:
    TGPhotoCameraData* FData;
};
