// Entry of the main program.
#include "uStartup.h"

int main(int argc, char** argv) {
    QStringList params;
    for (int i = 0; i < argc; ++i)
        params << QString::fromLocal8Bit(argv[i]);
    return RunProgramMain(params);
}
