/*
 * Shows one button per folder and hands the clicked folder back to a caller that waits in Execute.
 * Execute builds the buttons, runs the window modally and then copies FSelected, which is the only
 * link between a click and the answer. It is emptied before each run, so closing the window in any
 * way other than by a folder button answers with an empty string. FormCreate has to run first,
 * because it sets FTop, the height at which the buttons start.
 */
#include "uFormSelectDuplicateDirectories.h"

#include "uControlHelpers.h"
#include "uDriveUtils.h"
#include "uIconUtils.h"
#include "uMounts.h"

#include <QCommandLinkButton>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>

namespace {

const QString CaptionText = QStringLiteral("Select directory with originals");
const QString InfoText = QStringLiteral(
    "Please select directory with original photos. Duplicate photos from other directories will be deleted.");
const QString CancelText = QStringLiteral("Cancel");
const QString CancelNoteText = QStringLiteral("Cancel pending operation");
const QString InfoFontName = QStringLiteral("Tahoma");
const QString PictureIcon = QStringLiteral("DELDUPLICAT");
constexpr int Gap = 7;
constexpr int PictureIconSize = 48;

// "/photos/a//" becomes "/photos/a". The size test keeps the root folder "/" from shrinking to an
// empty string.
QString WithoutTrailingSlash(const QString& folder) {
    QString result = folder;
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

QStringList MountPoints() {
    QStringList points;
    for (const TMountEntry& entry : MountedVolumes(ReadMountTable()))
        points.append(entry.MountPoint);
    return points;
}

} // namespace

// The slash is cut first because QFileInfo gives an empty file name for a path ending in one, and
// because mount points are compared as exact strings. With "/mnt/usb" mounted and labelled "USB",
// the folder "/mnt/usb/" gives "USB (/mnt/usb/)", while "/home/x/Pics/" gives "Pics".
QString DuplicateDirectoryCaption(const QString& folder, const QStringList& mountPoints,
                                  const std::function<QString(const QString&)>& driveLabel) {
    const QString path = WithoutTrailingSlash(folder);
    if (mountPoints.contains(path))
        return driveLabel(path) + QStringLiteral(" (") + folder + u')';
    return QFileInfo(path).fileName();
}

TFormSelectDuplicateDirectories::TFormSelectDuplicateDirectories() = default;

void TFormSelectDuplicateDirectories::FormCreate() {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetPosition(TPosition::poScreenCenter);
    auto* imMain = new QLabel(this);
    imMain->setGeometry(8, 0, 137, 65);
    imMain->setAlignment(Qt::AlignCenter);
    imMain->setPixmap(QPixmap::fromImage(LoadIconFromResourceEx(PictureIcon, PictureIconSize)));
    auto* lbInfo = new QLabel(L(InfoText), this);
    lbInfo->setGeometry(151, 8, 476, 57);
    lbInfo->setWordWrap(true);
    QFont font(InfoFontName);
    font.setPixelSize(16);
    lbInfo->setFont(font);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: 64 + 1 + 7 puts the
    // first button at 72.
    FTop = imMain->geometry().bottom() + 1 + Gap;
    setWindowTitle(L(CaptionText));
    setFixedSize(FormClientWidth, FTop);
}

void TFormSelectDuplicateDirectories::BuildButtons(QStringList& directories) {
    FSelected.clear();
    qDeleteAll(FButtons);
    FButtons.clear();
    // This empty entry stands for the cancel button. It goes into the caller's own list and is
    // still there when Execute returns.
    directories.append(QString());
    const QStringList mounts = MountPoints();
    int y = FTop;
    for (qsizetype i = 0; i < directories.size(); ++i) {
        const QString& entry = directories[i];
        // Cancel is recognised by its place at the end, not by its text being empty.
        const bool cancel = i == directories.size() - 1;
        auto* button = new QCommandLinkButton(this);
        button->setObjectName(DuplicateDirectoriesControls::DirectoryButton + QString::number(i));
        button->setGeometry(Gap, y, FormClientWidth - 2 * Gap, 41);
        if (cancel) {
            button->setText(L(CancelText));
            button->setDescription(L(CancelNoteText));
            connect(button, &QCommandLinkButton::clicked, this, [this] { close(); });
        } else {
            button->setText(DuplicateDirectoryCaption(entry, mounts, GetDriveDisplayLabel));
            button->setDescription(entry);
            // The capture copies the string although entry is a reference, so the click does not
            // depend on the caller's list.
            connect(button, &QCommandLinkButton::clicked, this, [this, entry] {
                FSelected = entry;
                close();
            });
        }
        button->show();
        AdjustButtonHeight(button);
        // Uses the height left by AdjustButtonHeight, so a taller button pushes the later ones
        // down. Two folders and cancel at 41 pixels each end at 72 + 3 * 48 = 216, which becomes
        // the window height.
        y += button->height() + Gap;
        FButtons.append(button);
    }
    setFixedSize(FormClientWidth, y);
}

void TFormSelectDuplicateDirectories::Execute(QStringList& directories, QString& selected) {
    BuildButtons(directories);
    ShowModal();
    selected = FSelected;
}

void TFormSelectDuplicateDirectories::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        FSelected.clear();
        close();
        return;
    }
    TDBForm::keyPressEvent(event);
}

// The deletion waits for the event loop, so code of this window that is still running can finish
// first.
void TFormSelectDuplicateDirectories::InterfaceDestroyed() {
    deleteLater();
}

void RegisterSelectDuplicateDirectoriesForm(TFormInterfaces& registry) {
    registry.RegisterFormInterface<IFormSelectDuplicateDirectories, TFormSelectDuplicateDirectories>();
}
