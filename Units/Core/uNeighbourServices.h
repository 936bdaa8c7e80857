#pragma once
// What the core asks of subsystems built on top of it. Each subsystem installs its part at
// start-up; until then the core gets the empty answer. Safe from any thread.

#include <QString>
#include <Qt>

#include <functional>
#include <memory>

// The table of supported picture formats (the image subsystem).
class IFileAssociations {
public:
    virtual ~IFileAssociations() = default;
    // Every supported extension with its dot, lower case, each between two "|": "|.jpg|.png|".
    virtual QString GetExtensionList() = 0;
};

void SetFileAssociations(std::shared_ptr<IFileAssociations> associations);
// nullptr until the image subsystem has installed its table.
std::shared_ptr<IFileAssociations> FileAssociations();

// Frees what the device layer keeps for one thread, named by its system identifier
// (QThread::currentThreadId() on that thread).
using TCleanUpThreadDevicesHandler = std::function<void(Qt::HANDLE threadId)>;
void SetCleanUpThreadDevicesHandler(TCleanUpThreadDevicesHandler handler);
// Called as every worker thread object is destroyed; nothing until the device layer installs its
// handler.
void CleanUpThreadDevices(Qt::HANDLE threadId);
