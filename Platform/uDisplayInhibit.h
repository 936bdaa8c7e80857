#pragma once
// Keeps the display awake while an object lives: org.freedesktop.ScreenSaver Inhibit on the session
// bus, UnInhibit when it ends. Without a bus or that service nothing happens. GUI thread.

#include <QString>

#include <cstdint>
#include <functional>

// Whether the session bus offers the screen-saver service.
bool DisplayInhibitAvailable();

class TDisplayInhibit {
public:
    explicit TDisplayInhibit(const QString& reason);
    ~TDisplayInhibit();
    TDisplayInhibit(const TDisplayInhibit&) = delete;
    TDisplayInhibit& operator=(const TDisplayInhibit&) = delete;
    // Inhibiting now.
    bool Active() const { return FCookie != 0; }

private:
    uint32_t FCookie = 0;
};

// The calls TDisplayInhibit makes (the tests' seam): Inhibit answers a cookie, 0 when it failed.
struct TDisplayInhibitBackend {
    std::function<uint32_t(const QString& reason)> Inhibit;
    std::function<void(uint32_t cookie)> UnInhibit;
};
// Replaces the backend (an empty one restores the bus); returns the one before.
TDisplayInhibitBackend SetDisplayInhibitBackend(TDisplayInhibitBackend backend);
