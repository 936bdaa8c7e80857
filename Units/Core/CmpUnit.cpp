/*
 * Treats keyword texts as lists of words and picks the most frequent value of an array. The text
 * functions share one path: SplitWords cuts the texts, the list functions intersect, remove or add
 * words, and JoinWords writes the result back with single spaces; AddWords alone appends to the
 * text in place and so keeps its punctuation. The MaxStat functions all go through MostFrequent,
 * which counts with BuildStats and chooses with BestStat.
 */
#include "CmpUnit.h"

#include <algorithm>

namespace {

// The statistics keep the first appearance of each value; a new entry counts 0, every repeat adds 1.
template <class TStat, class TValue> QList<TStat> BuildStats(const QList<TValue>& values) {
    QList<TStat> stats;
    for (const TValue& value : values) {
        auto found =
            std::find_if(stats.begin(), stats.end(), [&](const TStat& s) { return s.Value == value; });
        if (found != stats.end())
            ++found->Count;
        else
            stats.append(TStat{value, 0});
    }
    return stats;
}

// Only a strictly greater count replaces the best, so ties go to the value met first.
template <class TStat> const TStat& BestStat(const QList<TStat>& stats) {
    // The list must not be empty. For the values 3, 5, 5, 3 both counts are 1, and 3 wins because
    // it came first.
    const TStat* best = &stats.front();
    for (const TStat& s : stats)
        if (s.Count > best->Count)
            best = &s;
    return *best;
}

template <class TStat, class TValue> TValue MostFrequent(const QList<TValue>& values) {
    if (values.isEmpty())
        return TValue{};
    // BestStat returns a reference into the temporary list, which lives until the end of this
    // statement; Value is copied out before that.
    return BestStat(BuildStats<TStat>(values)).Value;
}

} // namespace

bool IsWordChar(QChar ch) {
    return ch != u' ' && ch != u',' && ch != u'.';
}

void SplitWords(const QString& text, QStringList& list) {
    list.clear();
    // The padding gives the first word a delimiter in front and the last one a delimiter behind.
    const QString padded = u' ' + text + u' ';
    qsizetype i = 0;
    while (i + 1 < padded.size()) {
        if (!IsWordChar(padded[i]) && IsWordChar(padded[i + 1])) {
            qsizetype end = i + 1;
            // No bounds check is needed, as the blank padded at the end stops the loop.
            while (IsWordChar(padded[end]))
                ++end;
            list.append(padded.mid(i + 1, end - i - 1));
            // Going on at the delimiter, not behind it, lets it also open the next word: in
            // "big.cat" the full stop ends "big" and starts "cat".
            i = end;
        } else {
            ++i;
        }
    }
    RemoveSpacesInList(list);
}

bool IsWordInList(const QStringList& list, const QString& word) {
    return list.contains(word, Qt::CaseSensitive);
}

void IntersectWords(const QStringList& a, const QStringList& b, QStringList& result) {
    // Collected apart because result may be the same list as a, as in GetCommonWords; writing into
    // it directly would change the list being walked.
    QStringList common;
    for (const QString& word : a)
        if (IsWordInList(b, word))
            common.append(word);
    result = common;
}

void JoinWords(const QStringList& list, QString& text) {
    text.clear();
    for (const QString& entry : list) {
        if (text.isEmpty())
            text = entry;
        else
            text += u' ' + entry;
    }
    RemoveDoubleSpaces(text);
}

void RemoveSpaces(QString& s) {
    s.remove(u' ');
}

void RemoveSpacesInList(QStringList& list) {
    for (QString& entry : list)
        RemoveSpaces(entry);
}

void RemoveDoubleSpaces(QString& s) {
    QString result;
    result.reserve(s.size());
    // The look back goes to the source text, not to the result, so of three spaces the second and
    // third are both dropped. One leading space survives.
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] != u' ' || i == 0 || s[i - 1] != u' ')
            result.append(s[i]);
    s = result;
}

QString KeyWordsOnOneLine(const QString& typed) {
    QString text = typed;
    bool broken = false;
    for (QChar& ch : text)
        if (ch == u'\n' || ch == u'\r' || ch == u'\t' || ch == QChar::LineSeparator ||
            ch == QChar::ParagraphSeparator) {
            ch = u' ';
            broken = true;
        }
    if (!broken)
        return typed;
    // A Windows line end turns into two spaces, so "red\r\nblue" needs this step to become "red
    // blue".
    RemoveDoubleSpaces(text);
    return text.trimmed();
}

void GetCommonWords(const QStringList& texts, QString& result) {
    if (texts.isEmpty())
        return;
    QStringList common;
    SplitWords(texts.front(), common);
    QStringList words;
    // Once no common word is left, further texts can't bring one back, so the loop ends early.
    for (qsizetype i = 1; i < texts.size() && !common.isEmpty(); ++i) {
        SplitWords(texts[i], words);
        IntersectWords(common, words, common);
    }
    JoinWords(common, result);
}

void DeleteWordsFromList(const QStringList& words, QStringList& list) {
    QStringList kept;
    for (const QString& entry : list)
        if (!IsWordInList(words, entry))
            kept.append(entry);
    list = kept;
}

void AddWordsToList(const QStringList& words, QStringList& list) {
    for (const QString& word : words)
        if (!IsWordInList(list, word))
            list.append(word);
}

bool WordsDiffer(const QString& a, const QString& b) {
    QStringList wordsA;
    QStringList wordsB;
    SplitWords(a, wordsA);
    SplitWords(b, wordsB);
    const auto allIn = [](const QStringList& from, const QStringList& in) {
        return std::all_of(from.begin(), from.end(), [&](const QString& w) { return IsWordInList(in, w); });
    };
    // Both directions are needed: each word of "red" is in "red cat", but not the other way round.
    return !allIn(wordsA, wordsB) || !allIn(wordsB, wordsA);
}

void ReplaceWords(const QString& oldCommon, const QString& newWords, QString& item) {
    QStringList common;
    QStringList added;
    QStringList own;
    SplitWords(oldCommon, common);
    SplitWords(newWords, added);
    SplitWords(item, own);
    // Removing comes before adding, so a word in both the old and the new common text is kept,
    // moved behind the item's own words: "red cat" with old "red" and new "red blue" gives "cat
    // red blue".
    DeleteWordsFromList(common, own);
    AddWordsToList(added, own);
    JoinWords(own, item);
}

bool AddWords(const QString& words, QString& keyWords) {
    QStringList held;
    QStringList added;
    SplitWords(keyWords, held);
    SplitWords(words, added);
    // Only one blank goes, and a text of a single blank is left to the trimmed test below. Adding
    // "blue red blue" to "red, " gives "red, blue": the second "blue" is already in held by then.
    if (keyWords.size() > 1 && keyWords.endsWith(u' '))
        keyWords.chop(1);
    bool result = false;
    for (const QString& word : added) {
        if (IsWordInList(held, word))
            continue;
        held.append(word);
        if (keyWords.trimmed().isEmpty())
            keyWords.clear(); // no leading blank before the first word
        else
            keyWords += u' ';
        keyWords += word;
        result = true;
    }
    return result;
}

// The text is rebuilt even when no word is removed, so "red, blue" without "cat" becomes "red
// blue".
void DeleteWords(QString& keyWords, const QString& words) {
    QStringList own;
    QStringList removed;
    SplitWords(keyWords, own);
    SplitWords(words, removed);
    DeleteWordsFromList(removed, own);
    JoinWords(own, keyWords);
}

TDateTime MaxStatDate(const TArDateTime& dates) {
    return MostFrequent<TDateStat>(dates);
}

TDateTime MaxStatTime(const TArTime& times) {
    return MostFrequent<TDateStat>(times);
}

bool MaxStatBool(const TArBoolean& flags) {
    return MostFrequent<TBoolStat>(flags);
}
