// Entry of the main program.
#include "uMainSequence.h"
#include "uStartup.h"

int main(int argc, char** argv) {
    InitializeUnits();
    QStringList params;
    for (int i = 0; i < argc; ++i)
        params << QString::fromLocal8Bit(argv[i]);
    return RunMainSequence(params, CreateMainSequenceServices());
}
