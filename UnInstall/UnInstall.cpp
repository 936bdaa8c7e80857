// UnInstall, the uninstaller: removes the installed program, its desktop entries and associations and,
// as the user chooses, the user's settings and collections.
#include "uUninstallProgram.h"

int main(int argc, char** argv) {
    return RunUninstaller(argc, argv);
}
