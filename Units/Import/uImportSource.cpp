/*
 * Finds places that may hold pictures and shows each as a button, with the search on worker
 * threads and the window's state kept to the GUI thread. LoadSourceList starts one loader per
 * drive kind and one for devices; they hand their finds to AddButton through ThreadSynchronizeProc
 * and report their end to LoaderFinished. ReorderButtons lays out the row and shows or hides the
 * waiting signs by FLoaders. Device and mount events restart one timer, whose end clears the
 * buttons and begins the search again. A click opens the import on the button's path and closes
 * the window.
 */
#include "uImportSource.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.PathProviders.h"
#include "uBlockDevices.h"
#include "uDeviceManager.h"
#include "uDriveUtils.h"
#include "uImportModal.h"
#include "uMounts.h"
#include "uResources.h"
#include "uThemesUtils.h"
#include "uThreadTask.h"
#include "uVistaFuncs.h"

#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

// Used both to search a device and as the path of its button, so the import receives the same form
// of path that the search used.
const QString DevicesPrefix = QStringLiteral("Devices\\");
// Must stay below SourceButtonStep: a step of 135 leaves 3 pixels between neighbours.
constexpr int ButtonWidth = 132;
constexpr int ButtonHeight = 152;
constexpr int ButtonTop = 4;
constexpr int FirstLeft = 5;
// The size before the first button only: AddButton then sets the height to 162 and ReorderButtons
// sets the width.
constexpr int ClientWidth = 526;
constexpr int ClientHeight = 165;
constexpr int DeviceChangeDelayMs = 1000;
constexpr int DeviceListPacket = 10;

// The caption in at most two lines of the width, broken between words; what the second line cannot
// hold ends in an ellipsis.
QStringList CaptionLines(const QString& caption, const QFontMetrics& metrics, int width) {
    // A caption that fits is returned as it is, before the split below can drop repeated spaces.
    if (metrics.horizontalAdvance(caption) <= width)
        return {caption};
    const QStringList words = caption.split(u' ', Qt::SkipEmptyParts);
    QString first;
    qsizetype used = 0;
    for (; used < words.size(); ++used) {
        const QString longer = first.isEmpty() ? words[used] : first + u' ' + words[used];
        if (metrics.horizontalAdvance(longer) > width)
            break;
        first = longer;
    }
    // The first word alone is too wide, or the words fit once repeated spaces are gone; either way
    // there is nothing for a second line.
    if (first.isEmpty() || used == words.size())
        return {metrics.elidedText(caption, Qt::ElideRight, width)};
    return {first, metrics.elidedText(words.mid(used).join(u' '), Qt::ElideRight, width)};
}

const char* PictureOf(TImportSourceType type) {
    switch (type) {
    case TImportSourceType::Camera:
        return "IMPORT_CAMERA";
    case TImportSourceType::RemovableDrive:
        return "IMPORT_USB";
    case TImportSourceType::UsbDisk:
        return "IMPORT_HDD";
    case TImportSourceType::CD:
        return "IMPORT_CD";
    case TImportSourceType::Folder:
        break;
    }
    // The folder kind leaves the switch by its break and gets its picture here, as would a value
    // outside the enumeration.
    return "IMPORT_DIRECTORY";
}

// Guards VolumeSource, which the drive loaders read on their own threads while
// SetImportVolumeSource may replace it.
std::mutex VolumeSourceLock;
TImportVolumeSource VolumeSource;

// Walks the mount table and leaves out network and pseudo file systems, volumes whose block device
// cannot be queried, and those ClassifyVolume gives no kind, such as a fixed disk that is not on
// USB.
std::vector<TImportVolume> SystemVolumes() {
    std::vector<TImportVolume> volumes;
    for (const TMountEntry& mount : MountedVolumes(ReadMountTable())) {
        if (mount.IsNetwork || mount.IsPseudo)
            continue;
        TBlockDeviceInfo info;
        if (!QueryBlockDevice(mount.Source, info))
            continue;
        const std::optional<TImportSourceType> kind =
            ClassifyVolume(info.Properties, info.Removable, info.MmcParent);
        if (kind)
            volumes.push_back({mount.MountPoint, GetVolumeLabel(mount.MountPoint), *kind});
    }
    return volumes;
}

// Whether the device's tree holds a file: breadth first through the path providers, by packets.
bool DeviceHoldsFile(const QString& deviceName) {
    std::deque<std::unique_ptr<Zarvik::TPathItem>> queue;
    if (auto root = Zarvik::PathProviderManager().CreatePathItem(DevicesPrefix + deviceName))
        queue.push_back(std::move(root));
    bool found = false;
    while (!queue.empty() && !found) {
        std::unique_ptr<Zarvik::TPathItem> item = std::move(queue.front());
        queue.pop_front();
        Zarvik::TPathProvider* provider = item->GetProvider();
        if (!provider)
            continue;
        Zarvik::TPathItemCollection list;
        // Kept between the calls of look, so that items already examined are not queued a second
        // time when the same list is handed over again.
        int seen = 0;
        auto look = [&](Zarvik::TPathItemCollection& items) {
            for (; seen < items.Count() && !found; ++seen) {
                // An item that cannot have children counts as a file and ends the search. The
                // others are copied into the queue, because the list they stand in is gone at the
                // end of this round.
                if (items[seen]->GetCanHaveChildren())
                    queue.push_back(items[seen]->Copy());
                else
                    found = true;
            }
        };
        provider->FillChildListRef(
            nullptr, item.get(), list, Zarvik::PATH_LOAD_NO_IMAGE, 0, DeviceListPacket,
            [&](QObject*, Zarvik::TPathItem*, Zarvik::TPathItemCollection& items, bool& breakLoop) {
                look(items);
                breakLoop = found;
            });
        // Takes in items the callback was not shown; look goes on at seen and so passes over those
        // already done.
        look(list);
    }
    return found;
}

} // namespace

// Sorts indices and leaves the given list as it is. For the SortKeys 3000, 0 and 1000 the order is
// 1, 2, 0, the lefts are 5, 140 and 275, and the width is 405.
TSourceButtonLayout SortSourceButtons(const std::vector<TButtonInfo>& buttons) {
    TSourceButtonLayout layout;
    layout.Order.resize(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i)
        layout.Order[i] = int(i);
    std::stable_sort(layout.Order.begin(), layout.Order.end(), [&](int a, int b) {
        if (buttons[a].SortKey != buttons[b].SortKey)
            return buttons[a].SortKey < buttons[b].SortKey;
        return buttons[a].Path < buttons[b].Path;
    });
    for (size_t i = 0; i < layout.Order.size(); ++i)
        layout.Lefts.push_back(int(i) * SourceButtonStep + FirstLeft);
    layout.Width = int(buttons.size()) * SourceButtonStep;
    return layout;
}

std::optional<TImportSourceType> ClassifyVolume(const QMap<QString, QString>& properties, bool removable,
                                                bool mmcParent) {
    // Tested first, because an optical drive can also be removable or on USB and would otherwise
    // be taken for another kind.
    if (properties.value(QStringLiteral("ID_CDROM")) == QStringLiteral("1"))
        return TImportSourceType::CD;
    if (removable || mmcParent ||
        properties.value(QStringLiteral("ID_DRIVE_FLASH_SD")) == QStringLiteral("1"))
        return TImportSourceType::RemovableDrive;
    // Reached only by volumes that are not removable, so a USB stick that reports itself as
    // removable has already been classed as a removable drive.
    if (properties.value(QStringLiteral("ID_BUS")) == QStringLiteral("usb"))
        return TImportSourceType::UsbDisk;
    return std::nullopt;
}

TImportVolumeSource SetImportVolumeSource(TImportVolumeSource source) {
    std::lock_guard guard(VolumeSourceLock);
    // After the swap the parameter holds the former source, which the caller can later install
    // again.
    std::swap(VolumeSource, source);
    return source;
}

std::vector<TImportVolume> ImportVolumes() {
    // The source is copied under the lock and called outside it, so a slow listing holds up
    // neither the other loaders nor SetImportVolumeSource.
    TImportVolumeSource source;
    {
        std::lock_guard guard(VolumeSourceLock);
        source = VolumeSource;
    }
    return source ? source() : SystemVolumes();
}

// Stops at the first file found. A missing or unreadable folder lists no entries and so counts as
// empty.
bool FolderHoldsFile(const QString& folder) {
    std::deque<QString> queue{folder};
    while (!queue.empty()) {
        const QDir dir(queue.front());
        queue.pop_front();
        // Hidden entries count too, so a folder with nothing but a hidden file gives true. The
        // order has no effect on the answer, hence no sorting.
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& entry : entries) {
            // Must come before isDir, which follows links: a link to a folder further up could
            // send the search round in circles.
            if (entry.isSymLink())
                continue;
            if (entry.isDir())
                queue.push_back(entry.filePath());
            else if (entry.isFile())
                return true;
        }
    }
    return false;
}

TFormImportSource::TFormImportSource() {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetPosition(TPosition::poScreenCenter);
}

// Cuts off what could still call the window before its members go: first the mount watcher and the
// device notification, then the loaders, whose bodies use this. The watcher is null when
// FormCreate has not run.
TFormImportSource::~TFormImportSource() {
    if (FMountWatcher)
        FMountWatcher->Stop();
    GetDeviceEventManager()->UnregisterNotification(this);
    TerminateAllThreads();
}

// Has to run before LoadSourceList and DeviceChanged, which use the label, the loading sign and
// the timer without a null check.
void TFormImportSource::FormCreate() {
    setWindowTitle(L(QStringLiteral("Import photos and video")));
    setFixedSize(ClientWidth, ClientHeight);
    FLbLoadingMessage =
        new QLabel(L(QStringLiteral("Please wait until program searches for sources with images")), this);
    FLbLoadingMessage->setObjectName(SourceLoadingMessageName);
    FLbLoadingMessage->setWordWrap(true);
    FLbLoadingMessage->setAlignment(Qt::AlignCenter);
    FLbLoadingMessage->resize(99, 101);
    FLsLoading = new Zarvik::TLoadingSign(this);
    FLsLoading->setObjectName(QStringLiteral("LsLoading"));
    FLsLoading->resize(34, 34);
    FTmrDeviceChanges = new QTimer(this);
    FTmrDeviceChanges->setObjectName(QStringLiteral("TmrDeviceChanges"));
    FTmrDeviceChanges->setInterval(DeviceChangeDelayMs);
    FTmrDeviceChanges->setSingleShot(true);
    connect(FTmrDeviceChanges, &QTimer::timeout, this, [this] { ReloadSources(); });

    // Registered after the timer has been made, because the handler starts it.
    GetDeviceEventManager()->RegisterNotification(
        this,
        PortableEventBit(TPortableEventType::DeviceConnected) |
            PortableEventBit(TPortableEventType::DeviceDisconnected),
        [this](TPortableEventType, const QString&, const QString&, const QString&) { DeviceChanged(); });
    // The call queued below may run after the window has been destroyed; the QPointer is null by
    // then and the call does nothing.
    QPointer<TFormImportSource> self(this);
    FMountWatcher = std::make_unique<TMountTableWatcher>([self](const QList<TMountChange>&) {
        // Queued to qApp, so that DeviceChanged runs on the GUI thread whichever thread the
        // watcher reports from; a QTimer may be started only from its own thread.
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->DeviceChanged();
            },
            Qt::QueuedConnection);
    });
    FMountWatcher->Start();
}

void TFormImportSource::Execute() {
    // Returns while the loaders are still at work, so the window opens at once and its buttons
    // come in one by one.
    LoadSourceList();
    RunImportModal(*this);
}

void TFormImportSource::InterfaceDestroyed() {
    // Deletion waits for the event loop, so a method of the window that is still running can
    // finish first.
    deleteLater();
}

void TFormImportSource::closeEvent(QCloseEvent* event) {
    // Closing only hides: the window goes with the last reference to it.
    TThreadForm::closeEvent(event);
}

void TFormImportSource::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TThreadForm::keyPressEvent(event);
}

void TFormImportSource::LoadSourceList() {
    // Loaders of an earlier list no longer reach the window.
    NewFormState();
    // The loaders cut off above no longer count themselves down; without the reset their share
    // would keep the waiting signs on for good.
    FLoaders = 0;
    FLbLoadingMessage->show();
    FLsLoading->show();
    FLsLoading->SetActive(true);
    // Each start raises FLoaders at once, so the count stands at 4 before the first LoaderFinished
    // can be carried out on this thread.
    StartDriveLoader(TImportSourceType::CD);
    StartDriveLoader(TImportSourceType::UsbDisk);
    StartDriveLoader(TImportSourceType::RemovableDrive);
    StartDeviceLoader();
    // Added after the loaders have been counted: AddButton calls ReorderButtons, which would hide
    // the waiting signs if FLoaders were still 0.
    AddButton(L(QStringLiteral("Select a folder")), QString(), TImportSourceType::Folder);
}

void TFormImportSource::StartDriveLoader(TImportSourceType kind) {
    ++FLoaders;
    TThreadTask::Create(this, [this, kind](TThreadTask& thread) {
        // Every drive loader lists all volumes and keeps those of its own kind, so a slow CD does
        // not delay the buttons of USB disks.
        std::vector<TImportVolume> volumes = ImportVolumes();
        std::stable_sort(volumes.begin(), volumes.end(), [](const TImportVolume& a, const TImportVolume& b) {
            return a.MountPoint < b.MountPoint;
        });
        for (const TImportVolume& volume : volumes) {
            // The cheap tests stand first, since FolderHoldsFile may walk a whole volume before it
            // can say no.
            if (volume.Kind != kind || thread.IsTerminated() || !FolderHoldsFile(volume.MountPoint))
                continue;
            const QString caption = volume.Label.isEmpty() ? volume.MountPoint : volume.Label;
            // A false result ends the loader at once, and FLoaders is not counted down by it.
            if (!TThreadTask::ThreadSynchronizeProc(thread,
                                                    [&] { AddButton(caption, volume.MountPoint, kind); }))
                return;
        }
        TThreadTask::ThreadSynchronizeProc(thread, [this] { LoaderFinished(); });
    });
}

void TFormImportSource::StartDeviceLoader() {
    ++FLoaders;
    TThreadTask::Create(this, [this](TThreadTask& thread) {
        // Without a manager there are no devices to search, but LoaderFinished below must still
        // run, or the waiting signs would never go.
        if (std::shared_ptr<IPManager> manager = CreateDeviceManagerInstance()) {
            manager->FillDevicesWithCallBack(
                [&](TPDeviceList& packet, bool& cancel, void*) {
                    for (const std::shared_ptr<IPDevice>& device : packet) {
                        const QString name = device->GetName();
                        // May list many folders of the device, which is why it runs here on the
                        // loader's thread and not inside the synchronised call.
                        if (!DeviceHoldsFile(name))
                            continue;
                        if (!TThreadTask::ThreadSynchronizeProc(thread, [&] {
                                AddButton(name, DevicesPrefix + name, TImportSourceType::Camera);
                            })) {
                            // The return leaves only this callback; the flag asks the manager to
                            // end its enumeration as well.
                            cancel = true;
                            return;
                        }
                    }
                },
                nullptr);
        }
        TThreadTask::ThreadSynchronizeProc(thread, [this] { LoaderFinished(); });
    });
}

// Paints picture and caption into one image, since the button shows nothing but its icon. If the
// picture is missing, 96 pixels are kept free for it, which gives an image of 124 by 136.
QImage TFormImportSource::ButtonPicture(const QString& caption, TImportSourceType type) const {
    const QImage picture = TResourceUtils::LoadPng(QString::fromLatin1(PictureOf(type)));
    const int captionHeight = 40;
    const int pictureHeight = picture.isNull() ? 96 : picture.height();
    const int width = ButtonWidth - 8;
    QImage result(width, pictureHeight + captionHeight, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    if (!picture.isNull())
        painter.drawImage((width - picture.width()) / 2, 0, picture);
    QFont font = this->font();
    font.setBold(true);
    font.setPointSize(12);
    painter.setFont(font);
    painter.setPen(Zarvik::ToQColor(Theme().GetWindowTextColor()));
    // Centred in the caption area; a name too long for one line takes a second.
    const QStringList lines = CaptionLines(caption, painter.fontMetrics(), width);
    const int lineHeight = painter.fontMetrics().height();
    // Two lines of 18 pixels leave 4 of the 40 free, so the text starts 2 below the picture. The
    // max keeps taller text from moving up into the picture.
    const int top = pictureHeight + std::max(0, (captionHeight - lineHeight * int(lines.size())) / 2);
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(0, top + int(i) * lineHeight, width, lineHeight),
                         Qt::AlignHCenter | Qt::AlignVCenter, lines[i]);
    // Painting has to end before the image is returned or drawn onto another one.
    painter.end();
    if (IsCustomStyleActive())
        return result;
    // Without a custom style the transparent image is laid over the palette's window colour, so
    // the icon becomes opaque.
    QImage composed(result.size(), QImage::Format_BGR888);
    composed.fill(palette().color(QPalette::Window));
    QPainter over(&composed);
    over.drawImage(0, 0, result);
    return composed;
}

void TFormImportSource::AddButton(const QString& caption, const QString& path, TImportSourceType type) {
    // Updates are held back until the end of the method, so a visible window does not show the new
    // button at left 0 before ReorderButtons has placed it.
    const bool visible = isVisible();
    if (visible)
        setUpdatesEnabled(false);
    auto info = std::make_unique<TButtonInfo>();
    info->Caption = caption;
    info->Path = path;
    info->SourceType = type;
    // Follows the order of the enumeration, from 0 for cameras to 4000 for the folder, so the
    // folder button always stands last.
    info->SortKey = int(type) * 1000;
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("SourceButton"));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setGeometry(0, ButtonTop, ButtonWidth, ButtonHeight);
    const QImage picture = ButtonPicture(caption, type);
    button->setIcon(QIcon(QPixmap::fromImage(picture)));
    button->setIconSize(picture.size());
    button->setToolTip(caption);
    // The handler keeps the address of the info and not a position, since positions change with
    // each sorting. Moving the unique_ptr leaves the address valid.
    const TButtonInfo* key = info.get();
    connect(button, &QToolButton::clicked, this, [this, key] { ChooseButton(key); });
    button->show();
    // The list owns the info, while the button is owned by the window as its Qt parent.
    FButtons.push_back({std::move(info), button});
    setFixedHeight(ButtonHeight + 10);
    ReorderButtons();
    if (visible)
        setUpdatesEnabled(true);
}

void TFormImportSource::LoaderFinished() {
    // Only the last loader causes a new layout here; with FLoaders at 0 it takes the waiting signs
    // away. The reset keeps the count from going below zero.
    if (--FLoaders <= 0) {
        FLoaders = 0;
        ReorderButtons();
    }
}

void TFormImportSource::ReorderButtons() {
    std::vector<TButtonInfo> infos;
    for (const TButton& button : FButtons)
        infos.push_back(*button.Info);
    const TSourceButtonLayout layout = SortSourceButtons(infos);
    std::vector<TButton> ordered;
    for (size_t i = 0; i < layout.Order.size(); ++i) {
        // Each index occurs once in Order, so no entry is moved from twice, and the emptied list
        // is replaced right after the loop.
        TButton& button = FButtons[size_t(layout.Order[i])];
        button.Button->move(layout.Lefts[i], ButtonTop);
        ordered.push_back(std::move(button));
    }
    FButtons = std::move(ordered);
    int clientWidth;
    // While loaders run, the signs are centred 55 pixels to the right of the buttons' width. Two
    // buttons take 270, so the centre is at 325 in a window 375 wide; when the search is over, 275
    // remain.
    if (FLoaders > 0) {
        FLbLoadingMessage->move(layout.Width + 55 - FLbLoadingMessage->width() / 2,
                                (height() - FLbLoadingMessage->height()) / 2);
        FLsLoading->move(layout.Width + 55 - FLsLoading->width() / 2, (height() - FLsLoading->height()) / 2);
        FLbLoadingMessage->show();
        FLsLoading->show();
        clientWidth = layout.Width + 105;
    } else {
        FLbLoadingMessage->hide();
        FLsLoading->SetActive(false);
        FLsLoading->hide();
        clientWidth = layout.Width + 5;
    }
    setFixedWidth(clientWidth);
    if (const QScreen* screen = this->screen()) {
        // The width has just changed, so the window is centred again from left to right; its
        // vertical position stays as it was.
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - frameGeometry().width()) / 2, y());
    }
}

// The pointers are owned by FButtons and hold until ReloadSources clears it or the window is
// destroyed.
std::vector<const TButtonInfo*> TFormImportSource::Buttons() const {
    std::vector<const TButtonInfo*> result;
    for (const TButton& button : FButtons)
        result.push_back(button.Info.get());
    return result;
}

// Compares addresses and not contents, so a copy of an info is not found and gives null.
QToolButton* TFormImportSource::ButtonOf(const TButtonInfo* info) const {
    for (const TButton& button : FButtons)
        if (button.Info.get() == info)
            return button.Button;
    return nullptr;
}

void TFormImportSource::ChooseButton(const TButtonInfo* info) {
    QString path;
    if (info->SourceType == TImportSourceType::Folder) {
        path = SelectFolder(this, windowTitle());
        // With no folder chosen the window stays open with its list.
        if (path.isEmpty())
            return;
    } else
        path = info->Path;
    if (std::shared_ptr<IImportForm> import = FormInterfaces().CreateNewForm<IImportForm>())
        import->FromFolder(path);
    SetModalResult(mrOk);
    close();
}

void TFormImportSource::DeviceChanged() {
    // Starting a running timer begins its interval anew, so a burst of events leads to one reload,
    // a second after the last of them.
    FTmrDeviceChanges->start();
}

void TFormImportSource::ReloadSources() {
    FTmrDeviceChanges->stop();
    setUpdatesEnabled(false);
    // The buttons go before their infos, whose addresses the click handlers hold. Clearing the
    // list alone would leave the buttons standing in the window.
    for (TButton& button : FButtons)
        delete button.Button;
    FButtons.clear();
    setUpdatesEnabled(true);
    LoadSourceList();
}
