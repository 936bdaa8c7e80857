/*
 * Hands the path model two functions, one that names places and one that gives them icons. Both
 * recognise a place by its class through dynamic_cast and leave the classes they do not know
 * untouched, so such items keep the name and picture they have.
 */
#include "uExplorerHooks.h"

#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Network.h"
#include "uIconUtils.h"
#include "uTranslate.h"

namespace {

const QString PathScope = QStringLiteral("Path");

QString IconResourceOf(const Zarvik::TPathItem& item) {
    // The tests run from top to bottom and the first match decides the icon.
    if (dynamic_cast<const Zarvik::THomeItem*>(&item) || dynamic_cast<const Zarvik::TComputerItem*>(&item))
        return QStringLiteral("COMPUTER");
    if (dynamic_cast<const Zarvik::TShareItem*>(&item))
        return QStringLiteral("SHARE");
    if (dynamic_cast<const Zarvik::TWorkGroupItem*>(&item))
        return QStringLiteral("WORKGROUP");
    if (dynamic_cast<const Zarvik::TNetworkItem*>(&item))
        return QStringLiteral("NETWORK");
    return {};
}

} // namespace

void InstallExplorerHooks() {
    Zarvik::SetOnPathItemDisplayName([](Zarvik::TPathItem& item) {
        if (dynamic_cast<Zarvik::THomeItem*>(&item))
            item.SetDisplayName(
                TTranslateManager::Instance().Translate(QStringLiteral("My computer"), PathScope));
        else if (dynamic_cast<Zarvik::TNetworkItem*>(&item))
            item.SetDisplayName(
                TTranslateManager::Instance().Translate(QStringLiteral("Network"), PathScope));
    });
    Zarvik::SetOnPathItemImage([](Zarvik::TPathItem& item, int imageSize) {
        const QString name = IconResourceOf(item);
        // An empty name means the place has no icon here, so its picture stays as it is.
        if (name.isEmpty())
            return;
        QImage icon = LoadIconFromResourceEx(name, imageSize);
        if (!icon.isNull())
            item.UpdateImage(Zarvik::TPathImage::CreateFromIcon(std::move(icon)));
    });
}
