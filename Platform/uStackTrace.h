#pragma once
// Stack traces of the calling thread, for exception texts and the fatal-error box.

#include <QString>
#include <vector>

// Raw return addresses: cheap to take when an exception is made, symbolised only when shown.
class TStackFrames {
public:
    // Takes the caller's stack, leaving out `skip` innermost frames besides this call.
    static TStackFrames Capture(int skip = 0);

    bool IsEmpty() const { return FFrames.empty(); }
    int Count() const { return static_cast<int>(FFrames.size()); }
    // One line per frame, innermost first: "#n function+0xoffset (module) [address]".
    QString ToText() const;

private:
    std::vector<void*> FFrames;
};
