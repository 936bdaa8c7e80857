#pragma once
// The import source window: one big button per place that holds pictures (each camera or phone, each
// removable drive, each USB disk, each CD or DVD with files) and one to pick a folder; a button opens the
// import window on its place. Four loaders look for sources at once on their own threads; a device
// coming or going, or a volume mounted or unmounted, reloads the list after a second. GUI thread.

#include "uThreadForm.h"
#include "uWindowInterfaces.h"

#include <QMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QTimer;
class QToolButton;
class TMountTableWatcher;
namespace Zarvik {
class TLoadingSign;
}

enum class TImportSourceType : quint8 { Camera = 0, RemovableDrive = 1, UsbDisk = 2, CD = 3, Folder = 4 };

struct TButtonInfo {
    QString Caption;
    QString Path; // "Devices\" + device name, a mount point, or empty for the folder button
    TImportSourceType SourceType = TImportSourceType::Folder;
    int SortKey = 0; // type × 1000
};

// The order of the buttons (by SortKey, equal keys by path), each one's left and the width they take.
struct TSourceButtonLayout {
    std::vector<int> Order; // indices into the given list
    std::vector<int> Lefts; // by position in Order
    int Width = 0;
};
constexpr int SourceButtonStep = 135;
TSourceButtonLayout SortSourceButtons(const std::vector<TButtonInfo>& buttons);

// The kind of source a volume is from udev's properties of its block device: ID_CDROM a CD; a removable
// disk or an SD/MMC card a removable drive; ID_BUS=usb otherwise a USB disk; anything else none.
std::optional<TImportSourceType> ClassifyVolume(const QMap<QString, QString>& properties, bool removable,
                                                bool mmcParent);

// A mounted volume that may become a button.
struct TImportVolume {
    QString MountPoint;
    QString Label; // the caption; the mount point when empty
    TImportSourceType Kind = TImportSourceType::RemovableDrive;
};
// Lists the volumes of the three drive kinds; any thread. Tests pass temporary folders with kinds.
using TImportVolumeSource = std::function<std::vector<TImportVolume>()>;
// Installs the source (empty: the mounted volumes as udev classifies them) and returns the one before.
TImportVolumeSource SetImportVolumeSource(TImportVolumeSource source);
std::vector<TImportVolume> ImportVolumes();

// Breadth first from the folder, never through a link: whether any regular file lies below it.
bool FolderHoldsFile(const QString& folder);

// Object names of the window's parts.
inline const QString SourceLoadingMessageName = QStringLiteral("LbLoadingMessage");

class TFormImportSource : public TThreadForm, public ISelectSourceForm {
    Q_OBJECT
public:
    TFormImportSource();
    ~TFormImportSource() override;
    QString GetFormID() const override { return QStringLiteral("ImportSource"); }
    void Show() override { TDBForm::Show(); }
    void RestoreFromMinimized() override { TDBForm::RestoreFromMinimized(); }
    // Starts the loaders and shows the window modally until a source is chosen or it is closed.
    void Execute() override;
    void InterfaceDestroyed() override;

    // For the tests: the buttons in their order, the loaders still running, the device timer.
    std::vector<const TButtonInfo*> Buttons() const;
    QToolButton* ButtonOf(const TButtonInfo* info) const;
    int LoadersRunning() const { return FLoaders; }
    QTimer* DeviceTimer() const { return FTmrDeviceChanges; }
    void ChooseButton(const TButtonInfo* info);
    // Starts the four loaders and adds the folder button.
    void LoadSourceList();

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct TButton {
        std::unique_ptr<TButtonInfo> Info;
        QToolButton* Button = nullptr;
    };
    void StartDriveLoader(TImportSourceType kind);
    void StartDeviceLoader();
    void AddButton(const QString& caption, const QString& path, TImportSourceType type);
    void LoaderFinished();
    void ReorderButtons();
    void DeviceChanged();
    void ReloadSources();
    QImage ButtonPicture(const QString& caption, TImportSourceType type) const;

    std::vector<TButton> FButtons;
    int FLoaders = 0;
    QTimer* FTmrDeviceChanges = nullptr;
    QLabel* FLbLoadingMessage = nullptr;
    Zarvik::TLoadingSign* FLsLoading = nullptr;
    std::unique_ptr<TMountTableWatcher> FMountWatcher;
};
