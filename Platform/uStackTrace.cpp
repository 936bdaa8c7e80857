#include "uStackTrace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int MaxFrames = 64;

// backtrace_symbols gives "module(mangled+0xoff) [0xaddr]"; show the routine demangled.
QString FormatFrame(int index, const char* symbol, void* address) {
    QString line = QStringLiteral("#%1 ").arg(index);
    const QByteArray text(symbol ? symbol : "");
    const int open = text.indexOf('(');
    const int plus = open >= 0 ? text.indexOf('+', open) : -1;
    const int close = open >= 0 ? text.indexOf(')', open) : -1;
    QString module = open >= 0 ? QString::fromLocal8Bit(text.left(open)) : QString::fromLocal8Bit(text);
    QString routine;
    QString offset;
    if (open >= 0 && close > open) {
        const int nameEnd = (plus > open && plus < close) ? plus : close;
        const QByteArray mangled = text.mid(open + 1, nameEnd - open - 1);
        if (!mangled.isEmpty()) {
            int status = 0;
            std::unique_ptr<char, decltype(&std::free)> demangled(
                abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), &std::free);
            routine = (status == 0 && demangled) ? QString::fromUtf8(demangled.get()) : QString::fromUtf8(mangled);
        }
        if (nameEnd == plus)
            offset = QString::fromLatin1(text.mid(plus, close - plus));
    }
    if (routine.isEmpty())
        routine = QStringLiteral("??");
    line += routine + offset;
    line += QStringLiteral(" (%1) [0x%2]").arg(module).arg(reinterpret_cast<quintptr>(address), 0, 16);
    return line;
}

} // namespace

TStackFrames TStackFrames::Capture(int skip) {
    void* buffer[MaxFrames];
    const int count = backtrace(buffer, MaxFrames);
    TStackFrames result;
    const int first = 1 + (skip > 0 ? skip : 0); // leave out Capture itself
    for (int i = first; i < count; ++i)
        result.FFrames.push_back(buffer[i]);
    return result;
}

QString TStackFrames::ToText() const {
    if (FFrames.empty())
        return QString();
    std::unique_ptr<char*, decltype(&std::free)> symbols(
        backtrace_symbols(const_cast<void* const*>(FFrames.data()), Count()), &std::free);
    QStringList lines;
    for (int i = 0; i < Count(); ++i)
        lines << FormatFrame(i, symbols ? symbols.get()[i] : nullptr, FFrames[i]);
    return lines.join(QStringLiteral("\r\n"));
}
