/*
 * Splits command lines into parameters and looks up switches and values in them. GetNextParam
 * holds the whole quoting syntax; SplitCommandLine repeats it until it yields nothing, and the
 * lookups search the resulting list. ProcessCommandLineText writes quotes in the form GetNextParam
 * reads. The process's own arguments sit behind a mutex, are stored once and are handed out as a
 * copy.
 */
#include "uCommandLineParams.h"

#include "uLogger.h"
#include "uProgramInfo.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr char16_t Quote = u'"';
constexpr char16_t Blank = u' ';
const QString KeyValueSeparator = QStringLiteral(":");

std::mutex ParamsLock;
bool ParamsStored = false;
QStringList StoredParams;

// Character 0 ends a line as it ends the C string a line once was.
bool AtEnd(const QString& line, qsizetype position) {
    // The size is tested first so that the index stays in range; the parser relies on this when it
    // looks one or two characters ahead.
    return position >= line.size() || line[position].unicode() == 0;
}

// Tabs and line breaks separate as well as blanks. Character 0 is excluded because it ends the
// line.
bool IsSeparator(QChar c) {
    return c.unicode() != 0 && c.unicode() <= Blank;
}

bool NeedsQuotes(const QString& argument) {
    if (argument.isEmpty())
        return true;
    for (QChar c : argument)
        if (c.unicode() <= Blank)
            return true;
    return false;
}

} // namespace

// Skips separators and empty pairs, then gathers characters up to the next separator outside
// quotes. For the line a "b c" and position 1 it skips the blank, sets parameter to b c and
// returns 7, the line's length. Bare and quoted stretches that touch form one parameter: x"y z"
// gives xy z.
qsizetype GetNextParam(const QString& line, qsizetype position, QString& parameter) {
    parameter.clear();
    position = std::max<qsizetype>(position, 0);
    while (!AtEnd(line, position)) {
        if (IsSeparator(line[position]))
            ++position;
        // An empty pair is an empty parameter: nothing. A pair before more text opens a stretch that
        // begins with a quote.
        else if (line[position] == Quote && !AtEnd(line, position + 1) && line[position + 1] == Quote &&
                 (AtEnd(line, position + 2) || IsSeparator(line[position + 2])))
            position += 2;
        else
            break;
    }
    while (!AtEnd(line, position) && !IsSeparator(line[position])) {
        if (line[position] == Quote) {
            ++position;
            // Each round copies up to the next quote, which either stands for a quote of the text
            // or closes the stretch: "a""b" gives a"b. Without a closing quote the stretch runs to
            // the end of the line.
            for (;;) {
                while (!AtEnd(line, position) && line[position] != Quote)
                    parameter += line[position++];
                if (AtEnd(line, position))
                    break;
                // Inside a stretch two quotes are one quote of the text (a file name may hold one).
                if (!AtEnd(line, position + 1) && line[position + 1] == Quote) {
                    parameter += Quote;
                    position += 2;
                    continue;
                }
                ++position; // the closing quote
                break;
            }
        } else {
            parameter += line[position++];
        }
    }
    return position;
}

QStringList SplitCommandLine(const QString& line) {
    QStringList params;
    QString parameter;
    qsizetype position = GetNextParam(line, 0, parameter);
    while (!parameter.isEmpty()) {
        params << parameter;
        position = GetNextParam(line, position, parameter);
    }
    return params;
}

QString GetCommandLineParam(const QString& line, int index) {
    if (index == 0)
        return GetProgramFilePath();
    return GetCommandLineParamRaw(line, index);
}

QString GetCommandLineParamRaw(const QString& line, int index) {
    if (index < 0)
        return QString();
    return SplitCommandLine(line).value(index);
}

int GetCommandLineParamCount(const QString& line) {
    // The lower bound keeps an empty line at 0 instead of -1.
    return std::max<int>(int(SplitCommandLine(line).size()) - 1, 0);
}

QString UpperCaseAscii(const QString& text) {
    QString result = text;
    // Each letter maps to exactly one letter, so the length never changes. QString::toUpper can
    // lengthen a text ("ß" becomes "SS") and would also fold letters outside ASCII.
    for (QChar& c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return result;
}

bool IsParamPresentIn(const QStringList& params, const QString& switchName) {
    const QString wanted = UpperCaseAscii(switchName);
    // Parameter 0 is the program, so a program file named like the switch does not count.
    for (qsizetype i = 1; i < params.size(); ++i)
        if (UpperCaseAscii(params[i]) == wanted)
            return true;
    return false;
}

bool IsParamPresentIn(const QString& line, const QString& switchName) {
    return IsParamPresentIn(SplitCommandLine(line), switchName);
}

QString GetParamValueIn(const QStringList& params, const QString& switchName) {
    if (switchName.isEmpty())
        return QString();
    const QString wanted = UpperCaseAscii(switchName);
    // The bound guarantees that a parameter follows, so params[i + 1] is in range. That parameter
    // is returned as it stands, in its own case.
    for (qsizetype i = 1; i + 1 < params.size(); ++i)
        if (UpperCaseAscii(params[i]) == wanted)
            return params[i + 1];
    return QString();
}

QString GetParamValueIn(const QString& line, const QString& switchName) {
    return GetParamValueIn(SplitCommandLine(line), switchName);
}

QString GetParamKeyValue(const QString& line, const QString& key) {
    if (key.isEmpty())
        return QString();
    // The separator belongs to the prefix: key "dev" finds "Dev:x1" and gives "X1", but does not
    // match "device:x1". A bare "dev:" matches with an empty value and ends the search.
    const QString prefix = UpperCaseAscii(key) + KeyValueSeparator;
    const QStringList params = SplitCommandLine(line);
    for (qsizetype i = 1; i < params.size(); ++i) {
        // The device identifiers are compared upper-cased later on, so the value keeps that case.
        const QString upper = UpperCaseAscii(params[i]);
        if (upper.size() > key.size() && upper.startsWith(prefix))
            return upper.mid(prefix.size());
    }
    return QString();
}

void SetProcessParams(const QStringList& params) {
    std::lock_guard guard(ParamsLock);
    // A separate flag marks the arguments as stored, so even an empty list counts and blocks a
    // later call.
    if (ParamsStored) {
        EventLog(QStringLiteral("SetProcessParams: the process parameters are stored already"));
        return;
    }
    StoredParams = params;
    ParamsStored = true;
}

QStringList ProcessParams() {
    std::lock_guard guard(ParamsLock);
    return StoredParams;
}

QString ProcessCommandLineText() {
    QStringList parts;
    for (const QString& argument : ProcessParams()) {
        if (argument.contains(Quote)) {
            // Quotes are doubled the way GetNextParam reads them back: a"b is written as "a""b".
            // The outer quotes also cover any blanks in the argument.
            parts << Quote + QString(argument).replace(Quote, QString(2, Quote)) + Quote;
            continue;
        }
        parts << (NeedsQuotes(argument) ? Quote + argument + Quote : argument);
    }
    return parts.join(Blank);
}

bool IsParamPresent(const QString& switchName) {
    return IsParamPresentIn(ProcessParams(), switchName);
}

QString GetParamValue(const QString& switchName) {
    return GetParamValueIn(ProcessParams(), switchName);
}
