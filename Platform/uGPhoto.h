#pragma once
// Cameras and phones through libgphoto2: detection, and one opened camera's folders, files, storages,
// reading and deleting. Every call answers libgphoto2's result code (0 for success, negative for an
// error); a busy camera is asked again a few times, waiting longer each time. A camera object is not
// safe between threads: its owner serialises the calls.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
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

// What the camera told of itself: a picture taken, a folder made, a file changed.
struct TGPhotoEvent {
    enum class TKind { FileAdded, FolderAdded, FileChanged };
    TKind Kind = TKind::FileAdded;
    QString Folder;
    QString Name;
};

struct TGPhotoCameraData;

// libgphoto2's codes for a stopped transfer and for a failed or short one.
inline constexpr int GPhotoErrorCancel = -112;
inline constexpr int GPhotoErrorIO = -7;
// A driver's answer for what it cannot do.
inline constexpr int GPhotoErrorNotSupported = -6;

// A battery setting's text ("85%", "100") as percent; -1 for anything else (a word, a value over 100).
int ParseGPhotoBatteryLevel(const QString& text);

// libgphoto2's text for a result code.
QString GPhotoResultText(int code);

// Called as libgphoto2 reports a transfer, with the destination's size so far; false asks the driver to
// stop. Runs on the calling thread while the camera is busy: it must not wait on another thread.
using TGPhotoProgress = std::function<bool(qint64 destinationSize)>;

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
    // The file's bytes, or its preview's. A stop asked by the progress gives GP_ERROR_CANCEL, whatever
    // the driver answered.
    int ReadFile(const QString& folder, const QString& name, bool preview, QByteArray& data,
                 const TGPhotoProgress& progress = {});
    // The file's bytes written at the open descriptor's position, streamed; the descriptor stays open.
    int ReadFileToDescriptor(const QString& folder, const QString& name, int descriptor,
                             const TGPhotoProgress& progress);
    // Writes the bytes as a new file of the folder (an upload; a name the folder has is the driver's to
    // refuse or replace).
    int PutFile(const QString& folder, const QString& name, const QByteArray& data);
    // The battery's charge in percent as the driver's "batterylevel" setting tells it; GP_ERROR_NOT_SUPPORTED
    // when the device has none or it is not a level.
    int BatteryLevel(int& percent);
    // The events the camera has for us, waiting at most timeoutMs for the first (0: only those already
    // there); libgphoto2 adds the files they name to its listings. GP_ERROR_NOT_SUPPORTED for a driver that
    // reports none: its listings are read anew from the device.
    int TakeEvents(int timeoutMs, std::vector<TGPhotoEvent>& events);
    // Drops what libgphoto2 keeps of the listings, so the next ones are read from the device.
    int ForgetListings();
    int DeleteFile(const QString& folder, const QString& name);
    int RemoveFolder(const QString& folder, const QString& name);

private:
    TGPhotoCameraData* FData;
};
