// The people XML of a picture's metadata: the face areas and the persons they name.

#include "FuzzSupport.h"

#include "uExifUtils.h"
#include "uPersons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartup();
    const std::unique_ptr<TPersonAreaCollection> areas = XMLToPersonAreas(
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (int i = 0; areas && i < areas->Count(); ++i) {
        areas->Items(i).RotateLeft();
        areas->Items(i).RotateRight();
    }
    return 0;
}
