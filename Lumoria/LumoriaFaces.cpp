// The program's face cascades: OpenCV comes with the module lumoria-faces.so, loaded at the first
// cascade (any thread) and never unloaded, so that it stays out of the start.
#include "uFaceCascade.h"
#include "uLogger.h"
#include "uSpecialFolders.h"

#include <QFile>

#include <dlfcn.h>
#include <mutex>

namespace {

TFaceCascadeModuleEntry ModuleEntry() {
    static TFaceCascadeModuleEntry entry = nullptr;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        const QString file = GetHelperProgramFile(QLatin1String(FaceCascadeModuleName));
        void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            EventLog(QStringLiteral("Face detection: %1 could not be loaded: %2")
                         .arg(file, QString::fromLocal8Bit(dlerror())));
            return;
        }
        entry = reinterpret_cast<TFaceCascadeModuleEntry>(dlsym(handle, FaceCascadeModuleEntry));
        if (!entry)
            EventLog(QStringLiteral("Face detection: %1 has no entry %2")
                         .arg(file, QLatin1String(FaceCascadeModuleEntry)));
    });
    return entry;
}

} // namespace

std::unique_ptr<IFaceCascade> LoadFaceCascade(const QString& file) {
    const TFaceCascadeModuleEntry entry = ModuleEntry();
    return std::unique_ptr<IFaceCascade>(entry ? entry(file) : nullptr);
}
