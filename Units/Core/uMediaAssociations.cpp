/*
 * Fills the player settings on a first start, tests file names against the installed table of
 * picture extensions, and passes association requests to an installed writer. The writer sits in a
 * holder made on first use and guarded by its own lock; the table is fetched anew for each test,
 * so a name checked before it is installed counts as no picture.
 */
#include "uMediaAssociations.h"

#include "uNeighbourServices.h"
#include "uPathUtils.h"
#include "uSettings.h"

#include <mutex>

namespace {

const QString KeySeparator = QStringLiteral("\\");
const QString ExtensionListMark = QStringLiteral("|");

struct TInstallerHolder {
    std::mutex Lock;
    TGraphicFileAssociationsInstaller Installer;
};

TInstallerHolder& Holder() {
    static TInstallerHolder holder;
    return holder;
}

} // namespace

void InitMediaAssociations() {
    TAppSettings& settings = AppSettings();
    // One sub-key is enough to skip the filling, so extensions missing from an existing section
    // are not added back.
    if (!settings.ReadKeys(MediaAssociationsSection).isEmpty())
        return;
    // No player ships with the program here, so every extension starts with the desktop's player.
    for (const QString& extension : DefaultMediaExtensions.split(u','))
        settings.WriteString(MediaAssociationsSection + KeySeparator + extension, QString(), QString());
}

bool IsGraphicFile(const QString& fileName) {
    const QString extension = GetExt(fileName);
    // A "|" inside the extension could match across two entries of the list.
    if (extension.isEmpty() || extension.contains(ExtensionListMark))
        return false;
    const auto associations = FileAssociations();
    if (!associations)
        return false;
    // GetExt gives "JPG" for "a.jpg", while the table holds "|.jpg|.png|"; the marks on both sides
    // keep ".jp" from matching ".jpg".
    const QString wanted = ExtensionListMark + u'.' + extension.toLower() + ExtensionListMark;
    return associations->GetExtensionList().contains(wanted);
}

void SetGraphicFileAssociationsInstaller(TGraphicFileAssociationsInstaller installer) {
    auto& holder = Holder();
    std::lock_guard guard(holder.Lock);
    holder.Installer = std::move(installer);
}

bool InstallGraphicFileAssociationsFromParams(const QString& programFile, const QString& associationList) {
    TGraphicFileAssociationsInstaller installer;
    {
        auto& holder = Holder();
        std::lock_guard guard(holder.Lock);
        // Copied so that the writer runs after the lock is released: it may take long, and the
        // mutex is not recursive, so a writer that installs another one would otherwise block
        // itself.
        installer = holder.Installer;
    }
    if (!installer)
        return false;
    installer(programFile, associationList);
    return true;
}
