#include "uMenuDialogs.h"

namespace {

TPrintFilesRoutine& ThePrintFilesRoutine() {
    static TPrintFilesRoutine routine;
    return routine;
}

TChangeDateRoutine& TheChangeDateRoutine() {
    static TChangeDateRoutine routine;
    return routine;
}

} // namespace

void SetPrintFilesRoutine(TPrintFilesRoutine routine) {
    ThePrintFilesRoutine() = std::move(routine);
}

const TPrintFilesRoutine& PrintFilesRoutine() {
    return ThePrintFilesRoutine();
}

void SetChangeDateRoutine(TChangeDateRoutine routine) {
    TheChangeDateRoutine() = std::move(routine);
}

const TChangeDateRoutine& ChangeDateRoutine() {
    return TheChangeDateRoutine();
}
