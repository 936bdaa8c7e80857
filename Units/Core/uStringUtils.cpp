/*
 * Cuts, splits and joins texts, orders lists by the numbers in their items, and converts between
 * QString and Windows-1252 bytes. The ordering is layered: ExtractNumberPart picks a digit run,
 * NumberPartValue turns it into an int, CompareWithNumbers subtracts two such values and
 * SortWithNumbers merges by the result. Both code page directions share one table. Nothing is kept
 * between calls; the list functions change the caller's list in place.
 */
#include "uStringUtils.h"

#include <algorithm>

namespace {

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The number of a number part: a digit run within 32 bits, else 0 (as are "" and texts without digits).
int NumberPartValue(const QString& part) {
    if (part.isEmpty() || !IsNumberString(part))
        return 0;
    bool ok = false;
    // A run above 2147483647 fails to convert and counts as 0, so "2147483648" compares below "1".
    const int value = part.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

QString UpperCaseFirstLetter(const QString& text) {
    if (text.isEmpty() || text.front() < u'a' || text.front() > u'z')
        return text;
    QString result = text;
    result[0] = QChar(text.front().unicode() - u'a' + u'A');
    return result;
}

QString LeftString(const QString& text, qsizetype n) {
    // QString::left gives the whole text for a negative count.
    return n <= 0 ? QString() : text.left(n);
}

QString StringFrom(const QString& text, qsizetype position) {
    // Position 3 over "abcd" becomes index 2 and gives "cd"; zero and negative positions are
    // raised to 1 first.
    const qsizetype start = std::max<qsizetype>(position, 1) - 1;
    return start >= text.size() ? QString() : text.mid(start);
}

void SplitStringToList(const QString& text, const QString& delimiter, QStringList& list) {
    list.clear();
    if (text.isEmpty())
        return;
    if (delimiter.isEmpty()) {
        list.append(text);
        return;
    }
    // `from` is the start of the part being read. Over "a;;b" the delimiters at 1 and 2 close "a"
    // and "", and the rest from 3 gives "b".
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(delimiter, from); at >= 0; at = text.indexOf(delimiter, from)) {
        list.append(text.mid(from, at - from));
        from = at + delimiter.size();
    }
    if (from < text.size())
        list.append(text.mid(from));
}

QString JoinStrings(const QStringList& list, const QString& separator) {
    return list.join(separator);
}

QString JoinList(const QStringList& list, const QString& separator) {
    return JoinStrings(list, separator);
}

void StringArrayToList(QStringList& list, const QStringList& array) {
    list.append(array);
}

void RemoveStringsEqualTo(QStringList& list, const QString& text, bool caseSensitive) {
    // A copy of its own, lower-cased once: `text` may refer to an item of the very list being
    // thinned out.
    const QString wanted = caseSensitive ? text : text.toLower();
    list.removeIf([&](const QString& item) { return (caseSensitive ? item : item.toLower()) == wanted; });
}

bool IsNumberString(const QString& text) {
    return std::all_of(text.begin(), text.end(), IsAsciiDigit);
}

QString ExtractNumberPart(const QString& text) {
    const auto first = std::find_if(text.begin(), text.end(), IsAsciiDigit);
    if (first == text.end())
        return text;
    const auto last = std::find_if_not(first, text.end(), IsAsciiDigit);
    return QString(first, last - first);
}

int CompareWithNumbers(const QString& a, const QString& b) {
    // Only the first digit run counts: "img12" against "img3" gives 12 - 3 = 9, and "a1b2" equals
    // "a1c9". One side with a number is enough, so "abc" against "7" gives 0 - 7.
    const QString numberA = ExtractNumberPart(a);
    const QString numberB = ExtractNumberPart(b);
    if (IsNumberString(numberA) || IsNumberString(numberB))
        // Both values lie in 0..INT_MAX, so the difference cannot overflow.
        return NumberPartValue(numberA) - NumberPartValue(numberB);
    return QString::localeAwareCompare(a, b);
}

void SortWithNumbers(QStringList& list) {
    // Bottom-up merge sort: every index comes from the run bounds, never from what the comparison
    // said, so an inconsistent comparison can only give an odd order, not a bad access.
    const qsizetype count = list.size();
    if (count < 2)
        return;
    QStringList buffer(count);
    QStringList* from = &list;
    QStringList* to = &buffer;
    for (qsizetype width = 1; width < count; width *= 2) {
        for (qsizetype left = 0; left < count; left += 2 * width) {
            // Both bounds are clamped to the end: with 5 items and width 2 the last block has left
            // 4, middle 5 and right 5, so its right run is empty.
            const qsizetype middle = std::min(left + width, count);
            const qsizetype right = std::min(left + 2 * width, count);
            qsizetype i = left;
            qsizetype j = middle;
            qsizetype k = left;
            while (i < middle && j < right) {
                // Take from the right run only when it is strictly smaller: equal items keep their order.
                if (CompareWithNumbers((*from)[j], (*from)[i]) < 0)
                    (*to)[k++] = std::move((*from)[j++]);
                else
                    (*to)[k++] = std::move((*from)[i++]);
            }
            // One run is used up, and the rest of the other follows in order. Each pass thus
            // writes every slot of `to`, which may hold moved-from strings.
            while (i < middle)
                (*to)[k++] = std::move((*from)[i++]);
            while (j < right)
                (*to)[k++] = std::move((*from)[j++]);
        }
        std::swap(from, to);
    }
    // After the swap `from` holds the latest result. Three passes (5 to 8 items) end in the
    // buffer, two (3 or 4 items) in the list itself.
    if (from != &list)
        list = std::move(*from);
}

namespace {

// Entry i belongs to byte 0x80 + i, and both directions rely on that order: 0x20AC at index 0 is
// byte 0x80.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char ToWindows1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (Windows1252High[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

QString FromWindows1252(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // miss the table range.
        const auto code = static_cast<unsigned char>(byte);
        text.append(code >= 0x80 && code < 0xA0 ? QChar(Windows1252High[code - 0x80]) : QChar(code));
    }
    return text;
}

QByteArray ToWindows1252(const QString& text) {
    QByteArray bytes;
    // Goes by code points, so a surrogate pair gives one "?" and not two.
    for (const char32_t c : text.toUcs4())
        bytes.append(ToWindows1252Byte(c));
    return bytes;
}
