#pragma once
// The device layer on libgphoto2: the cameras and phones it finds on USB as IPManager, IPDevice and
// IPDItem. A device is named by its model and identified by udev's ID_SERIAL (else its port), so it
// keeps its identifier when plugged in again; the bus is never probed on the GUI thread. Storages are
// named by their description or label; item keys are libgphoto2's paths, and display paths
// ("\storage\folder\file") go to the item-name cache. A camera is opened on first use and kept while
// connected; its calls are serialised by its own lock, so any thread may list. A camera that cannot be opened
// (held by the desktop's camera service, say) is logged and lists nothing.

#include "uDeviceManager.h"
#include "uGPhoto.h"

#include <QImage>

#include <functional>

// The middle of a device's thumbnail in the proportion of the picture (width x height as the device
// reports it); the whole thumbnail when the proportion is the same or the size unknown. Pure.
QImage CutPreviewToPicture(const QImage& thumb, int width, int height);

// Where the manager's devices come from: USB detection unless a test hands ports over. Asked on the
// GUI thread, it is called on a thread of its own.
using TCameraPortsSource = std::function<std::vector<TGPhotoPort>()>;
void SetCameraPortsSource(TCameraPortsSource source);

// A new manager on the current ports.
std::shared_ptr<IPManager> CreateGPhotoManager();

// A device went away: its cache entries go and its camera is closed. By identifier.
void CloseDeviceCamera(const QString& deviceID);

// A device came or went (udev's report, with the device's identifier and port): its cache and camera
// go, then the event manager tells the registered windows. GUI thread.
enum class TUdevChange;
void HandleUdevChange(TUdevChange change, const QString& deviceID, const QString& port = QString());

// Start-up, GUI thread: the manager factory, the reader of device items for the picture loading, and
// the udev monitor of connections.
void InstallDeviceLayer();
