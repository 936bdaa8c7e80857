// The settings file as the store reads it, and what it reads written and read once more: a file that
// parses must come back the same.

#include "FuzzSupport.h"

#include "uRegistryFileFormat.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TRegistryFileContent content = ParseRegistryFile(FuzzBytes(data, size));
    const QByteArray written = FormatRegistryFile(content.Root);
    const TRegistryFileContent again = ParseRegistryFile(written);
    // What we write we read without a problem, and writing it again changes nothing.
    if (again.Damaged() || FormatRegistryFile(again.Root) != written)
        std::abort();
    return 0;
}
