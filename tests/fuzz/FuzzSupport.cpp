/*
 * Gives every fuzz target one process-wide set-up: a temporary home, the environment variables
 * that point at it, registry files below it, a silent event log and an offscreen Qt application.
 * FuzzStartup builds it on the first call and returns at once on later ones, so targets may call
 * it for each input. FuzzHome is empty before that call and again after FuzzShutdown.
 */
#include "FuzzSupport.h"

#include "uDecodeHelper.h"
#include "uLogger.h"
#include "uRegistryStore.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

struct TFuzzProcess {
    // Members are destroyed in reverse order, so the application goes before the folder is
    // removed; keep Home first.
    QTemporaryDir Home;
    std::unique_ptr<QGuiApplication> Application;
};

TFuzzProcess* Process = nullptr;

void SetFolder(const char* variable, const QString& path) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(variable, QFile::encodeName(path));
}

} // namespace

void FuzzStartup() {
    if (Process)
        return;
    Process = new TFuzzProcess; // lives as long as the process: libFuzzer ends it with exit()
    const QString home = Process->Home.path();
    SetFolder("HOME", home);
    SetFolder("XDG_CONFIG_HOME", home + QStringLiteral("/config"));
    SetFolder("XDG_DATA_HOME", home + QStringLiteral("/data"));
    SetFolder("XDG_CACHE_HOME", home + QStringLiteral("/cache"));
    SetFolder("XDG_RUNTIME_DIR", home + QStringLiteral("/runtime"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TRegistryStore::SetRootFiles(home + QStringLiteral("/config/Lumoria/user.reg"),
                                 home + QStringLiteral("/etc/machine.reg"));
    // Damaged inputs are logged by the thousand; the log is not what is looked at here.
    SetEventLogSink([](const QString&) {});
    // QGuiApplication keeps references to argc and argv, so they must outlive this function. The
    // variables above are set first because Qt chooses its platform plugin in the constructor.
    static int argc = 1;
    static char name[] = "lumoria-fuzz";
    static char* argv[] = {name, nullptr};
    Process->Application = std::make_unique<QGuiApplication>(argc, argv);
}

void FuzzShutdown() {
    TDecodePool::Instance().Shutdown();
    delete Process;
    Process = nullptr;
}

QString FuzzHome() {
    return Process ? Process->Home.path() : QString();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzStartup();
    return 0;
}
