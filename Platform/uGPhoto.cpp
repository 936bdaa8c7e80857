/*
 * Drives libgphoto2 for one camera per object, and lists the cameras on the bus. Open ties a
 * driver and a port to the camera handle and starts it; until that has succeeded, the other
 * operations refuse with GP_ERROR_BAD_PARAMETERS or answer false. Most device calls go through
 * Retrying, which repeats them while the camera is busy, so each retried step must be able to
 * start afresh. Both ways of reading a file meet in GetFile, which hooks progress and cancelling
 * into the camera's context. Detecting, opening and closing share one process-wide lock.
 */
#include "uGPhoto.h"

#include "uUdevMonitor.h"

#include <gphoto2/gphoto2.h>

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Defined here so that the header needs no libgphoto2 types. Handle is set early in Open, while
// Opened becomes true only after gp_camera_init succeeds; the destructor relies on that
// difference.
struct TGPhotoCameraData {
    Camera* Handle = nullptr;
    GPContext* Context = nullptr;
    bool Opened = false;
};

// The header repeats these codes as plain numbers; a mismatch with the library's own stops the
// build.
static_assert(GPhotoErrorCancel == GP_ERROR_CANCEL && GPhotoErrorIO == GP_ERROR_IO &&
              GPhotoErrorNotSupported == GP_ERROR_NOT_SUPPORTED);

namespace {

const QString DiskPortPrefix = QStringLiteral("disk:");

// A list filled by the call, read as names; the list is freed in every case.
template <class TCall> int ReadNames(TCall call, QStringList& names) {
    // Names are appended and never cleared here, so a caller that retries must empty its list
    // first. Positive results are folded into GP_OK.
    CameraList* list = nullptr;
    int rc = gp_list_new(&list);
    if (rc < GP_OK)
        return rc;
    rc = call(list);
    if (rc >= GP_OK) {
        const int count = gp_list_count(list);
        for (int i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (gp_list_get_name(list, i, &name) >= GP_OK && name)
                names.append(QString::fromUtf8(name));
        }
    }
    gp_list_free(list);
    return rc < GP_OK ? rc : GP_OK;
}

// A busy camera is asked again, ten times in all, waiting a little longer each time (about 3 s at most).
constexpr int BusyAttempts = 10;

// Only GP_ERROR_CAMERA_BUSY leads to another try; any other answer, good or bad, is returned at
// once. The waits are 10, 20, 40 and so on up to 640 ms, then 1000 ms twice, 3270 ms in all. The
// calling thread sleeps through them.
template <class TCall> int Retrying(TCall call) {
    int rc = GP_ERROR_CAMERA_BUSY;
    for (int attempt = 0; attempt < BusyAttempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(qMin(10 << (attempt - 1), 1000)));
        rc = call();
        if (rc != GP_ERROR_CAMERA_BUSY)
            return rc;
    }
    return rc;
}

// One transfer's progress: the destination's size told at every report, a stop kept until the end
// (the driver may not hear it, and some answer GP_OK to a stopped copy).
struct TTransfer {
    const TGPhotoProgress* Progress = nullptr;
    // Asked for its size only when Descriptor is negative, that is, when the transfer goes to
    // memory.
    CameraFile* File = nullptr;
    int Descriptor = -1;
    bool Stopped = false;

    // For a descriptor this is the size of the whole file, so bytes that stood before the
    // transfer's start are counted too. A failed query reads as 0.
    qint64 DestinationSize() const {
        if (Descriptor >= 0) {
            struct stat info;
            return ::fstat(Descriptor, &info) == 0 ? qint64(info.st_size) : 0;
        }
        const char* bytes = nullptr;
        unsigned long size = 0;
        return gp_file_get_data_and_size(File, &bytes, &size) >= GP_OK ? qint64(size) : 0;
    }
    // A missing or empty progress function never stops a transfer. Once it has answered false it
    // is not called again.
    void Report() {
        if (!Stopped && Progress && *Progress && !(*Progress)(DestinationSize()))
            Stopped = true;
    }
};

// The returned number identifies the operation to the later callbacks; they ignore it, as the data
// pointer already leads to the one transfer.
unsigned int TransferStart(GPContext*, float, const char*, void* data) {
    static_cast<TTransfer*>(data)->Report();
    return 1;
}
void TransferUpdate(GPContext*, unsigned int, float, void* data) {
    static_cast<TTransfer*>(data)->Report();
}
void TransferStop(GPContext*, unsigned int, void*) {}
// The driver polls this between steps, so a stop takes effect only when it next asks.
GPContextFeedback TransferCancel(GPContext*, void* data) {
    return static_cast<TTransfer*>(data)->Stopped ? GP_CONTEXT_FEEDBACK_CANCEL : GP_CONTEXT_FEEDBACK_OK;
}

// libgphoto2 loads its port and camera drivers through libltdl, which is not thread-safe: two
// threads detecting or opening cameras at once freed each other's driver names.
std::recursive_mutex& DriverLock() {
    // Created on first use, which C++ makes safe when several threads arrive together.
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

// Spaces are trimmed before and after the percent sign is removed, so " 85 % " gives 85. "101",
// "+5" and an empty text give -1; the plus needs its own test because toInt accepts it.
int ParseGPhotoBatteryLevel(const QString& text) {
    QString number = text.trimmed();
    if (number.endsWith(u'%'))
        number = number.chopped(1).trimmed();
    bool ok = false;
    const int percent = number.toInt(&ok);
    return ok && percent >= 0 && percent <= 100 && !number.startsWith(u'+') ? percent : -1;
}

QString GPhotoResultText(int code) {
    return QString::fromUtf8(gp_result_as_string(code));
}

// Found cameras are added behind whatever the vector already holds. The lock is held to the end,
// since autodetection loads the drivers.
int GPhotoDetectCameras(std::vector<TGPhotoPort>& cameras) {
    const std::lock_guard<std::recursive_mutex> lock(DriverLock());
    GPContext* context = gp_context_new();
    CameraList* list = nullptr;
    int rc = gp_list_new(&list);
    if (rc >= GP_OK) {
        rc = gp_camera_autodetect(list, context);
        const int count = rc >= GP_OK ? gp_list_count(list) : 0;
        for (int i = 0; i < count; ++i) {
            const char* model = nullptr;
            const char* port = nullptr;
            if (gp_list_get_name(list, i, &model) < GP_OK || gp_list_get_value(list, i, &port) < GP_OK)
                continue;
            const QString portText = QString::fromUtf8(port);
            if (!portText.startsWith(DiskPortPrefix))
                cameras.push_back({QString::fromUtf8(model), portText, QString()});
        }
        gp_list_free(list);
    }
    gp_context_unref(context);
    if (rc < GP_OK || cameras.empty())
        return rc < GP_OK ? rc : GP_OK;
    QStringList ports;
    for (const TGPhotoPort& camera : cameras)
        ports.append(camera.Port);
    // The result is matched to the cameras by index, so the ports must be listed in the vector's
    // order. All entries get their identifier set, including any the caller passed in.
    const QStringList ids = UdevDeviceIDs(ports, UdevSerialsByPort());
    for (size_t i = 0; i < cameras.size(); ++i)
        cameras[i].DeviceID = ids[qsizetype(i)];
    return GP_OK;
}

// gp_camera_file_get with the progress wired to the context for the length of the call.
static int GetFile(TGPhotoCameraData* data, const QString& folder, const QString& name, CameraFileType type,
                   CameraFile* file, int descriptor, const TGPhotoProgress& progress) {
    // Lives on this stack frame while the context points at it, so the callbacks must be removed
    // before returning.
    TTransfer transfer;
    transfer.Progress = &progress;
    transfer.File = file;
    transfer.Descriptor = descriptor;
    gp_context_set_progress_funcs(data->Context, TransferStart, TransferUpdate, TransferStop, &transfer);
    gp_context_set_cancel_func(data->Context, TransferCancel, &transfer);
    int rc = gp_camera_file_get(data->Handle, folder.toUtf8().constData(), name.toUtf8().constData(), type,
                                file, data->Context);
    // A last report with the whole file, so the receiver sees the end.
    if (rc >= GP_OK)
        transfer.Report();
    // The context outlives this call and serves later ones; callbacks left in place would use a
    // transfer that no longer exists.
    gp_context_set_progress_funcs(data->Context, nullptr, nullptr, nullptr, nullptr);
    gp_context_set_cancel_func(data->Context, nullptr, nullptr);
    // A stop wins over the driver's result, even when it was first asked for in the last report of
    // a complete copy. As the code is not the busy one, Retrying does not start the transfer
    // again.
    return transfer.Stopped ? int(GP_ERROR_CANCEL) : rc;
}

TGPhotoCamera::TGPhotoCamera() : FData(new TGPhotoCameraData) {}

// The order matters: gp_camera_exit needs both the handle and the context, so they are released
// after it. A camera whose Open failed part way is released without the exit call.
TGPhotoCamera::~TGPhotoCamera() {
    const std::lock_guard<std::recursive_mutex> lock(DriverLock());
    if (FData->Handle) {
        if (FData->Opened)
            gp_camera_exit(FData->Handle, FData->Context);
        gp_camera_unref(FData->Handle);
    }
    if (FData->Context)
        gp_context_unref(FData->Context);
    delete FData;
}

// The model selects the driver and the port tells where the device is; both must be set before
// gp_camera_init. If a step after gp_camera_new fails, the handle stays, so another Open on this
// object is refused and the caller needs a new one.
int TGPhotoCamera::Open(const TGPhotoPort& port) {
    const std::lock_guard<std::recursive_mutex> lock(DriverLock());
    if (FData->Handle)
        return GP_ERROR_BAD_PARAMETERS;
    FData->Context = gp_context_new();
    int rc = gp_camera_new(&FData->Handle);
    if (rc < GP_OK)
        return rc;
    CameraAbilitiesList* abilitiesList = nullptr;
    rc = gp_abilities_list_new(&abilitiesList);
    if (rc >= GP_OK)
        rc = gp_abilities_list_load(abilitiesList, FData->Context);
    if (rc >= GP_OK) {
        const int index = gp_abilities_list_lookup_model(abilitiesList, port.Model.toUtf8().constData());
        CameraAbilities abilities;
        // A negative index is itself the error code, for instance for a model the library does not
        // know.
        rc = index < GP_OK ? index : gp_abilities_list_get_abilities(abilitiesList, index, &abilities);
        if (rc >= GP_OK)
            rc = gp_camera_set_abilities(FData->Handle, abilities);
    }
    if (abilitiesList)
        gp_abilities_list_free(abilitiesList);
    if (rc < GP_OK)
        return rc;
    GPPortInfoList* portList = nullptr;
    rc = gp_port_info_list_new(&portList);
    if (rc >= GP_OK)
        rc = gp_port_info_list_load(portList);
    if (rc >= GP_OK) {
        const int index = gp_port_info_list_lookup_path(portList, port.Port.toUtf8().constData());
        GPPortInfo info;
        rc = index < GP_OK ? index : gp_port_info_list_get_info(portList, index, &info);
        if (rc >= GP_OK)
            rc = gp_camera_set_port_info(FData->Handle, info);
    }
    if (portList)
        gp_port_info_list_free(portList);
    if (rc < GP_OK)
        return rc;
    // The driver lock is still held here, so a busy camera also delays detecting, opening and
    // closing others for as long as the retries last.
    rc = Retrying([this] { return gp_camera_init(FData->Handle, FData->Context); });
    FData->Opened = rc >= GP_OK;
    return rc < GP_OK ? rc : GP_OK;
}

bool TGPhotoCamera::IsOpen() const {
    return FData->Opened;
}

// False also covers a camera that is not open or whose abilities cannot be read. The device type
// is a set of bits, hence the mask.
bool TGPhotoCamera::IsAudioPlayer() {
    CameraAbilities abilities;
    return FData->Opened && gp_camera_get_abilities(FData->Handle, &abilities) >= GP_OK &&
           (abilities.device_type & GP_DEVICE_AUDIO_PLAYER);
}

// Adds to the vector without clearing it. An entry is added for every storage, however few details
// the driver gave.
int TGPhotoCamera::Storages(std::vector<TGPhotoStorage>& storages) {
    if (!FData->Opened)
        return GP_ERROR_BAD_PARAMETERS;
    CameraStorageInformation* infos = nullptr;
    int count = 0;
    const int rc =
        Retrying([&] { return gp_camera_get_storageinfo(FData->Handle, &infos, &count, FData->Context); });
    if (rc < GP_OK)
        return rc;
    for (int i = 0; i < count; ++i) {
        const CameraStorageInformation& info = infos[i];
        TGPhotoStorage storage;
        // The bits in fields tell which members the driver filled in; the others keep their
        // defaults. Sizes come in units of 1024 bytes, so 2000 becomes 2048000 bytes.
        if (info.fields & GP_STORAGEINFO_BASE)
            storage.BaseDir = QString::fromUtf8(info.basedir);
        if (info.fields & GP_STORAGEINFO_DESCRIPTION)
            storage.Description = QString::fromUtf8(info.description);
        if (info.fields & GP_STORAGEINFO_LABEL)
            storage.Label = QString::fromUtf8(info.label);
        if (info.fields & GP_STORAGEINFO_MAXCAPACITY)
            storage.Capacity = qint64(info.capacitykbytes) * 1024;
        if (info.fields & GP_STORAGEINFO_FREESPACEKBYTES)
            storage.Free = qint64(info.freekbytes) * 1024;
        storages.push_back(storage);
    }
    // The library allocates this array with malloc and leaves freeing it to the caller.
    std::free(infos);
    return GP_OK;
}

int TGPhotoCamera::ListFolders(const QString& folder, QStringList& names) {
    if (!FData->Opened)
        return GP_ERROR_BAD_PARAMETERS;
    const QByteArray path = folder.toUtf8();
    return Retrying([&] {
        // Emptied on each try, so a repeated listing cannot hold names twice; after an error the
        // list is empty.
        names.clear();
        return ReadNames(
            [&](CameraList* list) {
                return gp_camera_folder_list_folders(FData->Handle, path.constData(), list, FData->Context);
            },
            names);
    });
}

int TGPhotoCamera::ListFiles(const QString& folder, QStringList& names) {
    if (!FData->Opened)
        return GP_ERROR_BAD_PARAMETERS;
    const QByteArray path = folder.toUtf8();
    return Retrying([&] {
        names.clear();
        return ReadNames(
            [&](CameraList* list) {
                return gp_camera_folder_list_files(FData->Handle, path.constData(), list, FData->Context);
            },
            names);
    });
}

// Only details the driver marks as present are written, so the caller should pass a fresh info:
// members not reported keep their old values.
int TGPhotoCamera::FileInfo(const QString& folder, const QString& name, TGPhotoFileInfo& info) {
    if (!FData->Opened)
        return GP_ERROR_BAD_PARAMETERS;
    CameraFileInfo fileInfo;
    const int rc = Retrying([&] {
        return gp_camera_file_get_info(FData->Handle, folder.toUtf8().constData(), name.toUtf8().constData(),
                                       &fileInfo, FData->Context);
    });
    if (rc < GP_OK)
        return rc;
    const CameraFileInfoFile& file = fileInfo.file;
    if (file.fields & GP_FILE_INFO_SIZE)
        info.Size = qint64(file.size);
    if (file.fields & GP_FILE_INFO_MTIME)
        info.MTime = qint64(file.mtime);
    if (file.fields & GP_FILE_INFO_TYPE)
        info.MimeType = QString::fromUtf8(file.type);
    if (file.fields & GP_FILE_INFO_WIDTH)
        info.Width = int(file.width);
    if (file.fields & GP_FILE_INFO_HEIGHT)
        info.Height = int(file.height);
    return GP_OK;
}

// Each try uses a new CameraFile, so bytes from a broken-off try cannot mix with the next. The
// caller's data is replaced only on success.
int TGPhotoCamera::ReadFile(const QString& folder, const QString& name, bool preview, QByteArray& data,
                            const TGPhotoProgress& progress) {
    if (!FData->Opened)
        return GP_ERROR_BAD_PARAMETERS;
    return Retrying([&] {
        CameraFile* file = nullptr;
        int rc = gp_file_new(&file);
        if (rc < GP_OK)
            return rc;
        rc = GetFile(FData, folder, name, preview ? GP_FILE_TYPE_PREVIEW : GP_FILE_TYPE_NORMAL, file, -1,
                     progress);
        if (rc >= GP_OK) {
            const char* bytes = nullptr;
            unsigned long size = 0;
            rc = gp_file_get_data_and_size(file, &bytes, &size);
            if (rc >= GP_OK)
                data = QByteArray(bytes, qsizetype(size));
        }
        gp_file_unref(file);
        return rc < GP_OK ? rc : GP_OK;
    });
}

int TGPhotoCamera::ReadFileToDescriptor(const QString& folder, const QString& name, int descriptor,
                                        const TGPhotoProgress& progress) {
    if (!FData->Opened)
        return GP_ERROR_BAD_PARAMETERS;
    // Every try starts again from this position. A descriptor that cannot seek, such as a pipe,
    // fails here before the camera is asked.
    const off_t start = ::lseek(descriptor, 0, SEEK_CUR);
    if (start < 0)
        return GP_ERROR_IO;
    return Retrying([&] {
        // A busy camera may have written a little before it said so.
        if (::ftruncate(descriptor, start) != 0 || ::lseek(descriptor, start, SEEK_SET) != start)
            return int(GP_ERROR_IO);
        // libgphoto2 closes the descriptor it is given.
        const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return int(GP_ERROR_IO);
        CameraFile* file = nullptr;
        // The duplicate shares its file position with the caller's descriptor, so what the driver
        // writes moves both. On success the CameraFile takes over the duplicate; on failure it is
        // still ours to close.
        int rc = gp_file_new_from_fd(&file, own);
        if (rc < GP_OK) {
            ::close(own);
            return rc;
        }
        rc = GetFile(FData, folder, name, GP_FILE_TYPE_NORMAL, file, descriptor, progress);
        gp_file_unref(file);
        return rc < GP_OK ? rc : GP_OK;
    });
}

// One CameraFile is filled once and serves all tries, as sending does not change what it should
// hold. Empty data skips the append and sends a file without content.
int TGPhotoCamera::PutFile(const QString& folder, const QString& name, const QByteArray& data) {
    if (!FData->Opened)
        return GP_ERROR_BAD_PARAMETERS;
    CameraFile* file = nullptr;
    int rc = gp_file_new(&file);
    if (rc < GP_OK)
        return rc;
    const QByteArray fileName = name.toUtf8();
    rc = gp_file_set_name(file, fileName.constData());
    if (rc >= GP_OK && !data.isEmpty())
        rc = gp_file_append(file, data.constData(), static_cast<unsigned long>(data.size()));
    if (rc >= GP_OK)
        rc = Retrying([&] {
            return gp_camera_folder_put_file(FData->Handle, folder.toUtf8().constData(), fileName.constData(),
                                             GP_FILE_TYPE_NORMAL, file, FData->Context);
        });
    gp_file_unref(file);
    return rc < GP_OK ? rc : GP_OK;
}

// Every failure to get the setting, whatever its cause, becomes GP_ERROR_NOT_SUPPORTED. The
// caller's percent is written only on success.
int TGPhotoCamera::BatteryLevel(int& percent) {
    if (!FData->Opened)
        return GP_ERROR_BAD_PARAMETERS;
    CameraWidget* widget = nullptr;
    int rc = Retrying(
        [&] { return gp_camera_get_single_config(FData->Handle, "batterylevel", &widget, FData->Context); });
    if (rc < GP_OK)
        return GP_ERROR_NOT_SUPPORTED;
    CameraWidgetType type;
    rc = gp_widget_get_type(widget, &type);
    // Stays -1 for other widget types and for unusable values, which the check after the widget is
    // freed turns into an error.
    int level = -1;
    if (rc >= GP_OK && type == GP_WIDGET_RANGE) {
        float value = 0;
        // Rounds to the nearest whole percent: 84.6 becomes 85.
        if (gp_widget_get_value(widget, &value) >= GP_OK && value >= 0 && value <= 100)
            level = int(value + 0.5f);
    } else if (rc >= GP_OK && (type == GP_WIDGET_TEXT || type == GP_WIDGET_MENU || type == GP_WIDGET_RADIO)) {
        const char* value = nullptr;
        if (gp_widget_get_value(widget, &value) >= GP_OK && value)
            level = ParseGPhotoBatteryLevel(QString::fromUtf8(value));
    }
    gp_widget_free(widget);
    if (level < 0)
        return GP_ERROR_NOT_SUPPORTED;
    percent = level;
    return GP_OK;
}

// Events are added to the vector, and those taken before an error stay in it. With 150 waiting,
// one call handles 100 and leaves 50.
int TGPhotoCamera::TakeEvents(int timeoutMs, std::vector<TGPhotoEvent>& events) {
    if (!FData->Opened)
        return GP_ERROR_BAD_PARAMETERS;
    // A camera that keeps talking cannot hold its caller for ever: the rest waits for the next call.
    constexpr int MostEventsPerCall = 100;
    for (int taken = 0; taken < MostEventsPerCall; ++taken) {
        CameraEventType type = GP_EVENT_UNKNOWN;
        void* data = nullptr;
        // Only the first wait may block; later ones use 0 and just drain what is there. A negative
        // timeout counts as 0.
        const int rc = gp_camera_wait_for_event(FData->Handle, taken == 0 ? std::max(0, timeoutMs) : 0, &type,
                                                &data, FData->Context);
        if (rc < GP_OK) {
            std::free(data);
            return rc;
        }
        // Only these kinds carry a CameraFilePath. Data of other kinds must not be read as one,
        // but is still freed below.
        const bool withPath =
            type == GP_EVENT_FILE_ADDED || type == GP_EVENT_FOLDER_ADDED || type == GP_EVENT_FILE_CHANGED;
        if (withPath && data) {
            const auto* path = static_cast<const CameraFilePath*>(data);
            TGPhotoEvent event;
            event.Kind = type == GP_EVENT_FILE_ADDED     ? TGPhotoEvent::TKind::FileAdded
                         : type == GP_EVENT_FOLDER_ADDED ? TGPhotoEvent::TKind::FolderAdded
                                                         : TGPhotoEvent::TKind::FileChanged;
            // The length is bounded by the array's size, so a name that fills it without a closing
            // zero is not read past its end.
            event.Folder = QString::fromUtf8(path->folder, int(qstrnlen(path->folder, sizeof(path->folder))));
            event.Name = QString::fromUtf8(path->name, int(qstrnlen(path->name, sizeof(path->name))));
            events.push_back(event);
        }
        std::free(data);
        // A timeout means that nothing more is waiting.
        if (type == GP_EVENT_TIMEOUT)
            break;
    }
    return GP_OK;
}

// Clears the library's own cache in memory, so there is no busy camera to wait for and no retry.
int TGPhotoCamera::ForgetListings() {
    if (!FData->Opened)
        return GP_ERROR_BAD_PARAMETERS;
    const int rc = gp_filesystem_reset(FData->Handle->fs);
    return rc < GP_OK ? rc : GP_OK;
}

int TGPhotoCamera::DeleteFile(const QString& folder, const QString& name) {
    if (!FData->Opened)
        return GP_ERROR_BAD_PARAMETERS;
    const int rc = Retrying([&] {
        return gp_camera_file_delete(FData->Handle, folder.toUtf8().constData(), name.toUtf8().constData(),
                                     FData->Context);
    });
    return rc < GP_OK ? rc : GP_OK;
}

// Takes the parent folder and the name of the folder inside it, not one joined path.
int TGPhotoCamera::RemoveFolder(const QString& folder, const QString& name) {
    if (!FData->Opened)
        return GP_ERROR_BAD_PARAMETERS;
    const int rc = Retrying([&] {
        return gp_camera_folder_remove_dir(FData->Handle, folder.toUtf8().constData(),
                                           name.toUtf8().constData(), FData->Context);
    });
    return rc < GP_OK ? rc : GP_OK;
}
