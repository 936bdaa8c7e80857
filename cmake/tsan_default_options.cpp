// Linked into the test programs of a ThreadSanitizer build. Qt is not built with the sanitizer:
// what its own code does inside the sanitizer's interceptors (allocating and freeing its queued
// events, destroying its wait conditions) is ordered by Qt's locks, which the sanitizer cannot
// see. Our own code stays fully checked. TSAN_OPTIONS still overrides this.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
