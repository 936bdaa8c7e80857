/*
 * Keeps the date routine in a function-local static, created empty at first use, so it can be set
 * and read at any point of start-up.
 */
#include "uMenuDialogs.h"

namespace {

TChangeDateRoutine& TheChangeDateRoutine() {
    static TChangeDateRoutine routine;
    return routine;
}

} // namespace

void SetChangeDateRoutine(TChangeDateRoutine routine) {
    TheChangeDateRoutine() = std::move(routine);
}

const TChangeDateRoutine& ChangeDateRoutine() {
    return TheChangeDateRoutine();
}
