/*
 * Gives windows a handful of desktop services, mostly by translating arguments and passing the
 * request on to Qt or to the shell, clipboard and icon modules. The icon question runs through
 * layers: the object handed out by the factory calls ChangeIconDialog, which takes the location
 * text apart, lets ChangeIconDialogW ask for the file and puts the text together again. Nothing is
 * remembered between calls.
 */
#include "uShellIntegration.h"

#include "UnitDBFileDialogs.h"
#include "uClipboardFiles.h"
#include "uDesktopShell.h"
#include "uLinkEditorTypes.h"
#include "uTypeIcons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

namespace {

// The icon files the desktop's themes and programs use.
const QString IconFilesFilter =
    QStringLiteral("Icons (*.png;*.svg;*.svgz;*.xpm;*.ico)|*.png;*.svg;*.svgz;*.xpm;*.ico|All Files (*.*)|*");

class TChangeIconQuestion : public IChangeIconDialog {
public:
    bool Execute(QWidget* owner, QString& location) override { return ChangeIconDialog(owner, location); }
};

bool OnGuiThread() {
    // The cast gives null both without an application and for a console-only one, so thread() is
    // reached only when an application object exists.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

void DisableWindowCloseButton(QWidget& window) {
    // Without the customize hint the window manager keeps its default buttons.
    const bool visible = window.isVisible();
    Qt::WindowFlags flags = window.windowFlags();
    if (!(flags & Qt::CustomizeWindowHint)) {
        // The buttons the window manager gave by default stay, but for Close.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        // Compares the whole type, not one bit: Qt::Dialog and Qt::Tool contain the Qt::Window
        // bit, so a plain flag test would give dialogs minimize and maximize buttons too.
        if ((flags & Qt::WindowType_Mask) == Qt::Window)
            flags |= Qt::WindowMinMaxButtonsHint;
    }
    window.setWindowFlags(flags & ~Qt::WindowCloseButtonHint);
    // Changing the flags hides a shown window.
    if (visible)
        window.show();
}

void CopyTextToClipboard(const QString& text) {
    // A call from another thread is dropped as well, because QClipboard may be used on the GUI
    // thread only.
    if (OnGuiThread())
        QGuiApplication::clipboard()->setText(text);
}

bool ClipboardHasFiles() {
    int effect = ClipboardDropEffectNone;
    QStringList files;
    GetClipboardFileList(effect, files);
    return !files.isEmpty();
}

bool SetDesktopWallpaper(const QString& fileName, int style) {
    // Stretch is also the fallback: 2 and every number other than 0 and 1 end here.
    TWallpaperStyle wallpaperStyle = TWallpaperStyle::Stretch;
    if (style == WallpaperStyleCenter)
        wallpaperStyle = TWallpaperStyle::Center;
    else if (style == WallpaperStyleTile)
        wallpaperStyle = TWallpaperStyle::Tile;
    return SetDesktopWallpaperFile(fileName, wallpaperStyle);
}

bool ChangeIconDialog(QWidget* owner, QString& location) {
    // For example "a.ico,3" gives file "a.ico" and index 3, while "5" gives no file and index 5.
    // Text that is not a number becomes index 0.
    const qsizetype comma = location.indexOf(u',');
    QString file = comma < 0 ? QString() : location.left(comma);
    bool ok = false;
    int index = (comma < 0 ? location : location.mid(comma + 1)).trimmed().toInt(&ok);
    if (!ok)
        index = 0;
    if (!ChangeIconDialogW(owner, file, index))
        return false;
    // Written only after the user accepted, so a cancelled dialog leaves the caller's location as
    // it was.
    location = file + u',' + QString::number(index);
    return true;
}

bool ChangeIconDialogW(QWidget* owner, QString& fileName, int& /*index*/) {
    DBOpenDialog dialog(owner);
    dialog.SetFilter(IconFilesFilter);
    dialog.SetFilterIndex(1);
    if (!fileName.isEmpty())
        dialog.SetFileName(fileName);
    // An accepted dialog without a file name counts as cancelled, and fileName stays untouched.
    if (!dialog.Execute() || dialog.FileName().isEmpty())
        return false;
    // Icon files hold one picture: the index is kept as the location gave it.
    fileName = dialog.FileName();
    return true;
}

std::shared_ptr<IChangeIconDialog> CreateChangeIconDialog() {
    return std::make_shared<TChangeIconQuestion>();
}

void ShowFileProperties(const QString& fileName) {
    ShowItemProperties({fileName});
}

QImage ExtractAssociatedIconSafe(const QString& path) {
    constexpr int largeIconSize = 32;
    const std::shared_ptr<ITypeIconProvider> provider = TypeIconProvider();
    return provider ? provider->GetTypeIcon(path, largeIconSize) : QImage();
}

void SetToolWindowStyle(QWidget& window) {
    const bool visible = window.isVisible();
    // The other flags are kept. Qt::Tool includes the window bit, so even a child widget becomes a
    // window of its own.
    window.setWindowFlags(window.windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    if (visible)
        window.show();
}
