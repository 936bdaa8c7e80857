// Entry of the main program.
#include "uMainSequence.h"
#include "uStartup.h"
#if defined(LUMORIA_WEBJS)
#include "uWebJSLoader.h"
#endif

int main(int argc, char** argv) {
#if defined(LUMORIA_WEBJS)
    // The web engine's settings must be made before the application object; the engine itself is
    // loaded with the first page.
    PrepareWebJSProcess();
#endif
    InitializeUnits();
#if defined(LUMORIA_WEBJS)
    InstallWebJSLoader(WebJSModuleFile());
#endif
    QStringList params;
    for (int i = 0; i < argc; ++i)
        params << QString::fromLocal8Bit(argv[i]);
    return RunMainSequence(params, CreateMainSequenceServices());
}
