#pragma once
// The network: "Network", workgroups, computers ("\\server") and their shares ("\\server\share"), with
// caches of what the last enumeration found (uNetworkBrowsing.h says where they come from); "Network"
// lists the workgroups, then the mounted network file systems as drives named by their remote share.
// Any thread: the caches have locks of their own, enumerations run outside them.

#include "Zarvik.PathProviders.h"

#include <QStringList>

#include <mutex>
#include <vector>

namespace Zarvik {

// The network root: path and name "Network" (then the display-name hook); its icon from the image hook.
class TNetworkItem : public TPathItem {
public:
    TNetworkItem() = default;
    TNetworkItem(const QString& path, int options, int imageSize);

    bool GetCanHaveChildren() const override { return true; }
    bool LoadImage(int options, int imageSize) override;

protected:
    std::unique_ptr<TPathItem> InternalGetParent() const override;
    std::unique_ptr<TPathItem> InternalCreateNewInstance() const override;
};

// Workgroups, computers and shares take their pictures from the image hook too.

// A workgroup or domain: path and name upper-cased. Its path is only supported while the network
// provider's cache knows it, so its provider is found by class.
class TWorkGroupItem : public TPathItem {
public:
    TWorkGroupItem() = default;
    TWorkGroupItem(const QString& path, int options, int imageSize);

    TPathProvider* GetProvider() override;
    bool GetCanHaveChildren() const override { return true; }
    bool LoadImage(int options, int imageSize) override;

protected:
    std::unique_ptr<TPathItem> InternalGetParent() const override;
    std::unique_ptr<TPathItem> InternalCreateNewInstance() const override;
};

// "\\server": path and name without a trailing "\". Its parent is the workgroup that listed it, else
// the network.
class TComputerItem : public TPathItem {
public:
    TComputerItem() = default;
    TComputerItem(const QString& path, int options, int imageSize);

    bool GetCanHaveChildren() const override { return true; }
    bool LoadImage(int options, int imageSize) override;

protected:
    std::unique_ptr<TPathItem> InternalGetParent() const override;
    std::unique_ptr<TPathItem> InternalCreateNewInstance() const override;
};

// "\\server\share", named by the share.
class TShareItem : public TPathItem {
public:
    TShareItem() = default;
    TShareItem(const QString& path, int options, int imageSize);

    bool GetCanHaveChildren() const override { return true; }
    bool LoadImage(int options, int imageSize) override;

protected:
    std::unique_ptr<TPathItem> InternalGetParent() const override;
    std::unique_ptr<TPathItem> InternalCreateNewInstance() const override;
};

struct TWorkgroupComputers {
    QStringList Computers; // computer paths, upper-cased
    QString Workgroup;     // as given
};

// The computers each listed workgroup held.
class TWorkgroupComputerList {
public:
    // Replaces the workgroup's computers (names compared upper-cased), or adds the workgroup.
    void AddWorkgroup(const QString& workgroup, const QStringList& computers);
    // The workgroup that lists the computer; "" when none.
    QString FindWorkgroup(const QString& computerPath) const;

private:
    mutable std::mutex FLock;
    std::vector<TWorkgroupComputers> FItems;
};

class TNetworkProvider : public TPathProvider {
public:
    // By the item's class: the home item gets "Network" (no packet test); "Network" its workgroups,
    // then the mounted network file systems; a workgroup its computers; a computer its shares; a share
    // is listed by the file-system provider. False when an enumeration failed and found nothing.
    bool InternalFillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list, int options,
                               int imageSize, int packetSize, const TLoadListCallBack& callBack) override;
    // A server, a share, "Network", or a workgroup the last listing of "Network" found (any case).
    bool Supports(const QString& path) override;
    bool SupportsItem(TPathItem* item) override;
    std::unique_ptr<TPathItem> CreateFromPath(const QString& path) override;

    TWorkgroupComputerList& Computers() { return FComputers; }
    QStringList Workgroups() const;
    // The result of the last enumeration of the workgroups (0 before the first), so the place can tell
    // why it lists none.
    int WorkgroupsResult() const;

private:
    mutable std::mutex FWorkgroupsLock;
    QStringList FWorkgroups;
    int FWorkgroupsResult = 0;
    TWorkgroupComputerList FComputers;
};

} // namespace Zarvik
