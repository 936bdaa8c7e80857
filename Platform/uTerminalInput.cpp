#include "uTerminalInput.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

// Turns terminal echo off for its lifetime when standard input is a terminal.
class TNoEchoScope {
public:
    TNoEchoScope() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &FSaved) != 0)
            return;
        termios quiet = FSaved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        FActive = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~TNoEchoScope() {
        if (!FActive)
            return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &FSaved);
        // The Enter that ended the line was not echoed either.
        std::fputc('\n', stderr);
    }
    TNoEchoScope(const TNoEchoScope&) = delete;
    TNoEchoScope& operator=(const TNoEchoScope&) = delete;

private:
    termios FSaved{};
    bool FActive = false;
};

} // namespace

QString ReadStandardInputLine(std::size_t maxBytes) {
    TNoEchoScope noEcho;
    std::string line;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        if (line.size() < maxBytes)
            line += c;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString text = QString::fromUtf8(line);
    std::fill(line.begin(), line.end(), '\0');
    return text;
}
