/*
 * Takes the calling thread's return addresses and later turns them into text. Capture only stores
 * addresses; ToText has FormatFrame look each one up through libbacktrace, whose callbacks fill a
 * TFrameInfo. Line tables are asked first, and the symbol table only when they give no routine
 * name.
 */
#include "uStackTrace.h"

#include <QStringList>

#include <backtrace.h>
#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int MaxFrames = 64;

void IgnoreError(void*, const char*, int) {}

// One reader of the program's symbols and line tables for the whole process; it is thread-safe.
backtrace_state* SymbolState() {
    static backtrace_state* state = backtrace_create_state(nullptr, 1, &IgnoreError, nullptr);
    return state;
}

QString Demangle(const char* name) {
    if (!name || !*name)
        return QString();
    int status = 0;
    // __cxa_demangle gives a malloc'ed string, hence std::free. A name it rejects is shown as it
    // is.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : name);
}

struct TFrameInfo {
    QString Routine;
    QString Source;
};

int TakeLineInfo(void* data, uintptr_t, const char* file, int line, const char* function) {
    auto* info = static_cast<TFrameInfo*>(data);
    // Inlined calls report several times; the first report is the innermost routine.
    if (info->Routine.isEmpty() && function)
        info->Routine = Demangle(function);
    if (info->Source.isEmpty() && file)
        info->Source = QStringLiteral("%1:%2").arg(QString::fromUtf8(file)).arg(line);
    // Zero tells backtrace_pcinfo to go on, so a routine name or a source missing from the first
    // report can come from a later one.
    return 0;
}

void TakeSymbol(void* data, uintptr_t, const char* symbol, uintptr_t, uintptr_t) {
    auto* info = static_cast<TFrameInfo*>(data);
    if (info->Routine.isEmpty() && symbol)
        info->Routine = Demangle(symbol);
}

QString FormatFrame(int index, void* address) {
    TFrameInfo info;
    // A return address points after the call; one byte back lies inside it.
    const auto pc = reinterpret_cast<uintptr_t>(address) - 1;
    if (backtrace_state* state = SymbolState()) {
        backtrace_pcinfo(state, pc, &TakeLineInfo, &IgnoreError, &info);
        if (info.Routine.isEmpty())
            backtrace_syminfo(state, pc, &TakeSymbol, &IgnoreError, &info);
    }
    QString line =
        QStringLiteral("#%1 %2").arg(index).arg(info.Routine.isEmpty() ? QStringLiteral("??") : info.Routine);
    if (!info.Source.isEmpty())
        line += QStringLiteral(" (%1)").arg(info.Source);
    return line + QStringLiteral(" [0x%1]").arg(reinterpret_cast<quintptr>(address), 0, 16);
}

} // namespace

TStackFrames TStackFrames::Capture(int skip) {
    void* buffer[MaxFrames];
    const int count = backtrace(buffer, MaxFrames);
    TStackFrames result;
    // With skip 2, first is 3: entry 0 is Capture, and 1 and 2 are the skipped callers. A negative
    // skip counts as 0.
    const int first = 1 + (skip > 0 ? skip : 0); // leave out Capture itself
    for (int i = first; i < count; ++i)
        result.FFrames.push_back(buffer[i]);
    return result;
}

QString TStackFrames::ToText() const {
    QStringList lines;
    for (int i = 0; i < Count(); ++i)
        lines << FormatFrame(i, FFrames[i]);
    return lines.join(QStringLiteral("\r\n"));
}
