// Commands, the deferred-delete program: deletes a file once another process has ended, then its emptied
// folder. It shows and prints nothing and always ends with exit code 0: nobody is left to read either.

#include "uDeferredDelete.h"

int main(int argc, char** argv) {
    try {
        QStringList parameters;
        for (int i = 1; i < argc; ++i)
            parameters << QString::fromUtf8(argv[i]);
        RunDeferredDelete(ParseDeferredDeleteCommand(parameters));
    } catch (...) {
        // Out of memory at worst; the file simply stays.
    }
    return 0;
}
