// Entry of the decoding helper "lumoria-decode": the program starts it and hands it pictures whose
// decoders it does not trust in its own process.
#include "uDecodeHelper.h"
#include "uSanitizer.h"

#include <QStringList>

#if LUMORIA_ASAN
// Sanitizer builds cannot limit the address space (the shadow memory alone is terabytes): the
// sanitizer's own limits stand in, and a runaway decoder ends the helper instead of the machine.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:allocator_may_return_null=1:hard_rss_limit_mb=2048:max_allocation_size_mb=1024";
}
#endif

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return RunDecodeHelper(arguments);
}
