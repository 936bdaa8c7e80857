#pragma once
// Large pictures let go on one process-wide thread of their own: giving back tens of megabytes costs
// milliseconds (the pages are unmapped), which the editor's window need not wait for. Whatever is
// handed over dies there, in the order given; values that others still share only lose this hold.
// Any thread may hand over; the thread starts at first use and finishes what it holds at exit.

#include <memory>
#include <utility>

class TReleasable {
public:
    virtual ~TReleasable() = default;
};

// Takes the object's life over; it is destroyed on the release thread.
void ReleaseInBackground(std::unique_ptr<TReleasable> held);

template <class T> void ReleaseInBackground(T value) {
    struct THeld : TReleasable {
        explicit THeld(T v) : Value(std::move(v)) {}
        T Value;
    };
    ReleaseInBackground(std::unique_ptr<TReleasable>(std::make_unique<THeld>(std::move(value))));
}

// Waits until everything handed over so far is destroyed (tests).
void WaitForBackgroundRelease();
