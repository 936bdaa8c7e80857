#include "uStringReplacer.h"

#include <algorithm>
#include <map>

namespace {

// Simple (one-to-one) upper-casing, so the text keeps its length and every position its meaning.
// A surrogate pair is cased as its code point when the result is again a pair.
QString UpperCasePerUnit(const QString& text) {
    QString result = text;
    QChar* data = result.data();
    const qsizetype size = result.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i].isHighSurrogate() && i + 1 < size && data[i + 1].isLowSurrogate()) {
            const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(data[i], data[i + 1]));
            if (QChar::requiresSurrogates(upper)) {
                data[i] = QChar(QChar::highSurrogate(upper));
                data[i + 1] = QChar(QChar::lowSurrogate(upper));
            }
            ++i;
        } else {
            data[i] = data[i].toUpper();
        }
    }
    return result;
}

// The recorded occurrences as start -> end, for the overlap test.
class TOccupiedRanges {
public:
    // True when [start, end) shares a unit with a recorded range.
    bool Overlaps(qsizetype start, qsizetype end) const {
        auto next = FRanges.upper_bound(start);
        if (next != FRanges.end() && next->first < end)
            return true;
        return next != FRanges.begin() && std::prev(next)->second > start;
    }
    void Add(qsizetype start, qsizetype end) { FRanges.emplace(start, end); }

private:
    std::map<qsizetype, qsizetype> FRanges;
};

} // namespace

TStringReplacer::TStringReplacer(const QString& source) : FSource(source) {}

void TStringReplacer::AddPattern(const QString& findText, const QString& replaceText) {
    FPatterns.append({findText, replaceText});
}

QList<TStringReplaceItemFoundResult> TStringReplacer::FindOccurrences() const {
    QList<TStringReplaceItemFoundResult> found;
    const QString searchText = FCaseSensitive ? FSource : UpperCasePerUnit(FSource);
    TOccupiedRanges occupied;
    for (const TStringReplaceItem& pattern : FPatterns) {
        if (pattern.FindText.isEmpty())
            continue;
        const QString findText = FCaseSensitive ? pattern.FindText : UpperCasePerUnit(pattern.FindText);
        const qsizetype length = findText.size();
        for (qsizetype at = searchText.indexOf(findText, 0, Qt::CaseSensitive); at >= 0;
             at = searchText.indexOf(findText, at + length, Qt::CaseSensitive)) {
            if (occupied.Overlaps(at, at + length))
                continue;
            occupied.Add(at, at + length);
            found.append({pattern.FindText, pattern.ReplaceText, at});
        }
    }
    return found;
}

QString TStringReplacer::GetResult() const {
    QList<TStringReplaceItemFoundResult> found = FindOccurrences();
    // Kept occurrences never overlap, so applying them in source order in one pass gives what applying
    // them one by one in the order found (shifting the later ones) would.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.Position < b.Position; });
    QString result;
    result.reserve(FSource.size());
    qsizetype copied = 0;
    for (const TStringReplaceItemFoundResult& occurrence : found) {
        result.append(QStringView(FSource).mid(copied, occurrence.Position - copied));
        result.append(occurrence.ReplaceText);
        copied = occurrence.Position + occurrence.FindText.size();
    }
    result.append(QStringView(FSource).mid(copied));
    return result;
}
