#include "uSQLiteFunctions.h"

#include "uDateTimeValue.h"

#include <QDate>
#include <QList>
#include <QScopeGuard>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

enum class TLikeToken { Literal, One, Any };
struct TLikeItem {
    TLikeToken Token;
    char32_t Char;
};

// Folds of every code point below U+0800 (ASCII, Latin, Greek, Cyrillic...), taken from Qt once: a
// search folds every character of every text it looks at.
const std::array<char32_t, 0x800>& FoldTable() {
    static const std::array<char32_t, 0x800> table = [] {
        std::array<char32_t, 0x800> folds{};
        for (char32_t c = 0; c < folds.size(); ++c)
            folds[c] = QChar::toCaseFolded(c);
        return folds;
    }();
    return table;
}

char32_t Fold(char32_t c) {
    return c < 0x800 ? FoldTable()[c] : QChar::toCaseFolded(c);
}

// The pattern as tokens; false when it ends with a lone escape (nothing can match it).
bool TokenizeLike(const std::u32string& chars, char32_t escape, QList<TLikeItem>& items) {
    items.reserve(static_cast<qsizetype>(chars.size()));
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (escape != 0 && c == escape) {
            if (++i == chars.size())
                return false;
            items.append({TLikeToken::Literal, Fold(chars[i])});
        } else if (c == U'%') {
            // Runs of "%" mean one "%": keeping one bounds the backtracking below.
            if (items.isEmpty() || items.last().Token != TLikeToken::Any)
                items.append({TLikeToken::Any, 0});
        } else if (c == U'_') {
            items.append({TLikeToken::One, 0});
        } else {
            items.append({TLikeToken::Literal, Fold(c)});
        }
    }
    return true;
}

bool MatchItems(const QList<TLikeItem>& items, std::u32string chars) {
    for (char32_t& c : chars)
        c = Fold(c);
    // Greedy matching that goes back only to the last "%": enough, since every other token is one
    // character wide, and it keeps the work within pattern length times text length.
    qsizetype p = 0, starP = -1;
    size_t t = 0, starT = 0;
    while (t < chars.size()) {
        if (p < items.size() && items[p].Token == TLikeToken::Any) {
            starP = p++;
            starT = t;
        } else if (p < items.size() && (items[p].Token == TLikeToken::One || items[p].Char == chars[t])) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < items.size() && items[p].Token == TLikeToken::Any)
        ++p;
    return p == items.size();
}

std::u32string CodePoints(QStringView text) {
    const QList<uint> chars = text.toUcs4();
    return std::u32string(chars.cbegin(), chars.cend());
}

// UTF-8 that SQLite turns into UTF-16 without a change of character: well formed, no surrogates, and
// neither U+FFFE nor U+FFFF (SQLite reads those two as U+FFFD). Anything else goes the way of UTF-16,
// so odd bytes match as they always did.
bool NextCodePoint(const unsigned char* s, size_t n, size_t& i, char32_t& c) {
    const unsigned char b = s[i];
    if (b < 0x80) {
        c = b;
        ++i;
        return true;
    }
    const auto continuation = [&](size_t at, unsigned char low, unsigned char high) {
        return at < n && s[at] >= low && s[at] <= high;
    };
    if (b >= 0xC2 && b <= 0xDF) {
        if (!continuation(i + 1, 0x80, 0xBF))
            return false;
        c = (char32_t(b & 0x1F) << 6) | (s[i + 1] & 0x3F);
        i += 2;
        return true;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        const unsigned char low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
        if (!continuation(i + 1, low, high) || !continuation(i + 2, 0x80, 0xBF))
            return false;
        c = (char32_t(b & 0x0F) << 12) | (char32_t(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
        if (c >= 0xFFFE)
            return false;
        i += 3;
        return true;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned char low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
        if (!continuation(i + 1, low, high) || !continuation(i + 2, 0x80, 0xBF) ||
            !continuation(i + 3, 0x80, 0xBF))
            return false;
        c = (char32_t(b & 0x07) << 18) | (char32_t(s[i + 1] & 0x3F) << 12) |
            (char32_t(s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
        i += 4;
        return true;
    }
    return false;
}

// Writes `c` (at most U+10FFFF) at `out`; returns the end.
char* AppendUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | ((c >> 18) & 0x07));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

size_t SequenceLength(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    return b < 0x80 ? 1 : (b < 0xE0 ? 2 : (b < 0xF0 ? 3 : 4));
}

QString ArgText(sqlite3_value* value) {
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(value));
    const int bytes = sqlite3_value_bytes16(value);
    return text ? QString::fromUtf16(text, bytes / 2) : QString();
}

// Values whose UTF-8 SQLite hands over as it is; a UTF-16 text or a blob would be converted first, and
// differently from the way to UTF-16.
bool ReadableAsUtf8(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_TEXT:
        return sqlite3_value_encoding(value) == SQLITE_UTF8;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return true;
    default:
        return false;
    }
}

// The characters of a value, as Qt reads SQLite's UTF-16 of it, and their count in UTF-16 units.
std::u32string ArgChars(sqlite3_value* value, size_t& utf16Length) {
    if (ReadableAsUtf8(value)) {
        const unsigned char* s = sqlite3_value_text(value);
        const size_t n = s ? static_cast<size_t>(sqlite3_value_bytes(value)) : 0;
        std::u32string chars;
        chars.reserve(n);
        utf16Length = 0;
        size_t i = 0;
        char32_t c = 0;
        while (i < n && NextCodePoint(s, n, i, c)) {
            chars.push_back(c);
            utf16Length += c < 0x10000 ? 1 : 2;
        }
        if (s && i == n)
            return chars;
    }
    const QString text = ArgText(value);
    utf16Length = static_cast<size_t>(text.size());
    return CodePoints(text);
}

// A LIKE pattern read, folded and split once per statement, kept with the statement as SQLite's
// auxiliary data of the argument. Texts are folded into UTF-8 and searched bytewise; since folding goes
// character by character and UTF-8 synchronises itself, bytes match exactly where characters do.
class TLikePattern {
public:
    TLikePattern(const std::u32string& chars, size_t utf16Length, char32_t escape)
        : FEscape(escape), FUtf16Length(utf16Length) {
        FValid = TokenizeLike(chars, escape, FItems);
        FSegments.emplace_back();
        for (const TLikeItem& item : FItems) {
            TSegment& segment = FSegments.back();
            if (item.Token == TLikeToken::Any) {
                FSegments.emplace_back();
                continue;
            }
            ++segment.Chars;
            if (item.Token == TLikeToken::One) {
                segment.Parts.emplace_back();
                continue;
            }
            if (segment.Parts.empty() || segment.Parts.back().empty())
                segment.Parts.emplace_back();
            char bytes[4];
            segment.Parts.back().append(bytes, AppendUtf8(item.Char, bytes));
        }
    }

    char32_t Escape() const { return FEscape; }
    size_t Utf16Length() const { return FUtf16Length; }

    bool Matches(sqlite3_value* text) {
        if (!FValid)
            return false;
        if (ReadableAsUtf8(text)) {
            if (const unsigned char* s = sqlite3_value_text(text)) {
                std::string_view folded;
                if (FoldUtf8(s, static_cast<size_t>(sqlite3_value_bytes(text)), folded))
                    return MatchFolded(folded);
            }
        }
        return MatchItems(FItems, CodePoints(ArgText(text)));
    }

private:
    // Runs of literal characters (in folded UTF-8) and "_" (empty) between two "%".
    struct TSegment {
        std::vector<std::string> Parts;
        size_t Chars = 0;
    };
    static constexpr size_t NoMatch = std::string_view::npos;

    bool FoldUtf8(const unsigned char* s, size_t n, std::string_view& folded) {
        // No character takes more than four bytes, folded or not.
        if (FFolded.size() < 4 * n)
            FFolded.resize(4 * n);
        const std::array<char32_t, 0x800>& table = FoldTable();
        char* out = FFolded.data();
        for (size_t i = 0; i < n;) {
            if (s[i] < 0x80) {
                *out++ = char(table[s[i++]]);
                continue;
            }
            char32_t c = 0;
            if (!NextCodePoint(s, n, i, c))
                return false;
            out = AppendUtf8(c < 0x800 ? table[c] : QChar::toCaseFolded(c), out);
        }
        folded = std::string_view(FFolded.data(), size_t(out - FFolded.data()));
        return true;
    }

    // The end of `segment` laid at `at`, or NoMatch.
    static size_t MatchAt(const TSegment& segment, std::string_view text, size_t at) {
        for (const std::string& part : segment.Parts) {
            if (part.empty()) {
                if (at >= text.size())
                    return NoMatch;
                at = std::min(text.size(), at + SequenceLength(text[at]));
            } else if (text.size() - at < part.size() ||
                       std::memcmp(text.data() + at, part.data(), part.size()) != 0) {
                return NoMatch;
            } else {
                at += part.size();
            }
        }
        return at;
    }

    // The end of the first place at or after `from` where `segment` fits, or NoMatch.
    static size_t FindFrom(const TSegment& segment, std::string_view text, size_t from) {
        if (segment.Parts.empty())
            return from;
        if (const std::string& first = segment.Parts.front(); !first.empty()) {
            for (size_t at = text.find(first, from); at != NoMatch; at = text.find(first, at + 1)) {
                if (const size_t end = MatchAt(segment, text, at); end != NoMatch)
                    return end;
            }
            return NoMatch;
        }
        for (size_t at = from; at < text.size(); at += SequenceLength(text[at])) {
            if (const size_t end = MatchAt(segment, text, at); end != NoMatch)
                return end;
        }
        return NoMatch;
    }

    // The first segment holds to the start and the last to the end; those between go to the first place
    // they fit, which leaves the most room for the rest.
    bool MatchFolded(std::string_view text) const {
        if (FSegments.size() == 1)
            return MatchAt(FSegments.front(), text, 0) == text.size();
        size_t at = MatchAt(FSegments.front(), text, 0);
        for (size_t i = 1; at != NoMatch && i + 1 < FSegments.size(); ++i)
            at = FindFrom(FSegments[i], text, at);
        if (at == NoMatch)
            return false;
        const TSegment& last = FSegments.back();
        size_t start = text.size();
        for (size_t i = 0; i < last.Chars; ++i) {
            if (start <= at)
                return false;
            do
                --start;
            while (start > at && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
        }
        return MatchAt(last, text, start) == text.size();
    }

    char32_t FEscape;
    size_t FUtf16Length;
    bool FValid = false;
    QList<TLikeItem> FItems;
    std::vector<TSegment> FSegments;
    std::string FFolded;
};

void ResultText(sqlite3_context* context, const QString& text) {
    sqlite3_result_text16(context, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
}

void LikeFunctionBody(sqlite3_context* context, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    char32_t escape = 0;
    if (argc == 3) {
        size_t length = 0;
        const std::u32string chars = ArgChars(argv[2], length);
        if (chars.size() != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = chars.front();
    }
    // SQLite keeps the pattern with the statement while it stays the same value.
    auto* pattern = static_cast<TLikePattern*>(sqlite3_get_auxdata(context, 0));
    std::unique_ptr<TLikePattern> made;
    if (!pattern || pattern->Escape() != escape) {
        size_t length = 0;
        const std::u32string chars = ArgChars(argv[0], length);
        made = std::make_unique<TLikePattern>(chars, length, escape);
        pattern = made.get();
    }
    const int limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (pattern->Utf16Length() > static_cast<size_t>(limit)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    sqlite3_result_int(context, pattern->Matches(argv[1]) ? 1 : 0);
    // Last: SQLite may free it at once.
    if (made)
        sqlite3_set_auxdata(context, 0, made.release(),
                            [](void* data) { delete static_cast<TLikePattern*>(data); });
}

// No exception may cross SQLite's C frames; a text near SQLite's size limit can exhaust memory.
void LikeFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    try {
        LikeFunctionBody(context, argc, argv);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

template <QString (QString::*Convert)() const&>
void CaseFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    ResultText(context, (ArgText(argv[0]).*Convert)());
}

int CompareNoCase(void*, int leftBytes, const void* left, int rightBytes, const void* right) {
    const QStringView a(static_cast<const char16_t*>(left), leftBytes / 2);
    const QStringView b(static_cast<const char16_t*>(right), rightBytes / 2);
    const int order = a.compare(b, Qt::CaseInsensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

enum class TDatePart { Year, Month, Day };

template <TDatePart Part> void DatePartFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    const int type = sqlite3_value_numeric_type(argv[0]);
    int year = 0, month = 0, day = 0;
    if ((type != SQLITE_INTEGER && type != SQLITE_FLOAT) ||
        !DecodeDateOfDays(sqlite3_value_double(argv[0]), year, month, day)) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, Part == TDatePart::Year ? year : (Part == TDatePart::Month ? month : day));
}

// First(): the value of the first row of the group, NULL included, as Access gives it.
struct TFirstState {
    sqlite3_value* Value;
    int Seen;
};

void FirstStep(sqlite3_context* context, int, sqlite3_value** argv) {
    auto* state = static_cast<TFirstState*>(sqlite3_aggregate_context(context, sizeof(TFirstState)));
    if (!state) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (state->Seen)
        return;
    state->Seen = 1;
    state->Value = sqlite3_value_dup(argv[0]);
    if (!state->Value)
        sqlite3_result_error_nomem(context);
}

void FirstFinal(sqlite3_context* context) {
    auto* state = static_cast<TFirstState*>(sqlite3_aggregate_context(context, 0));
    if (!state || !state->Value) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_value(context, state->Value);
    sqlite3_value_free(state->Value);
    state->Value = nullptr;
}

int AddScalar(sqlite3* db, const char* name, int args,
              void (*function)(sqlite3_context*, int, sqlite3_value**)) {
    return sqlite3_create_function_v2(db, name, args, SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, function, nullptr, nullptr, nullptr);
}

// How the trigram tokenizer of SQLite's FTS5 (letters folded, its default) folds each class of
// characters that like() folds alike, found once by tokenizing every code point; null when the
// tokenizer cannot be had. Most classes fold to one character; the others (Unicode letters newer than
// the tokenizer's tables) are kept with one member for each character the tokenizer makes of them.
struct TTrigramFolds {
    std::vector<bool> Split;                                     // by like()'s fold
    std::unordered_map<char32_t, std::vector<char32_t>> Members; // of the split classes
    std::vector<bool> Unusable;                                  // by like()'s fold: no run goes through them
};

int CollectFirstFold(void* context, int, const char* token, int bytes, int, int) {
    size_t i = 0;
    char32_t c = 0;
    auto* folds = static_cast<std::vector<char32_t>*>(context);
    folds->push_back(NextCodePoint(reinterpret_cast<const unsigned char*>(token), size_t(bytes), i, c) ? c
                                                                                                       : 0);
    return SQLITE_OK;
}

std::unique_ptr<TTrigramFolds> ProbeTrigramFolds() {
    sqlite3* db = nullptr;
    const auto close = qScopeGuard([&] { sqlite3_close(db); });
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return nullptr;
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    void* userData = nullptr;
    fts5_tokenizer tokenizer{};
    if (!api || api->xFindTokenizer(api, "trigram", &userData, &tokenizer) != SQLITE_OK)
        return nullptr;
    Fts5Tokenizer* made = nullptr;
    if (tokenizer.xCreate(userData, nullptr, 0, &made) != SQLITE_OK)
        return nullptr;
    const auto remove = qScopeGuard([&] { tokenizer.xDelete(made); });
    // Every code point but NUL (where the tokenizer stops) and the surrogates; two more letters give
    // the last ones a token of their own.
    std::vector<char32_t> codes;
    std::string text;
    codes.reserve(0x110000);
    text.reserve(4 * 0x110000);
    char bytes[4];
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        codes.push_back(c);
        text.append(bytes, AppendUtf8(c, bytes));
    }
    text += "aa";
    std::vector<char32_t> folds;
    folds.reserve(codes.size() + 1);
    if (tokenizer.xTokenize(made, &folds, 0, text.data(), int(text.size()), CollectFirstFold) != SQLITE_OK ||
        folds.size() != codes.size())
        return nullptr;
    std::vector<char32_t> trigramFold(0x110000, 0);
    for (size_t i = 0; i < codes.size(); ++i)
        trigramFold[codes[i]] = folds[i];
    auto result = std::make_unique<TTrigramFolds>();
    result->Split.assign(0x110000, false);
    result->Unusable.assign(0x110000, false);
    // The index is given its values quoted as JSON: what the quoting changes is never looked up.
    for (char32_t control = 0; control < 0x20; ++control)
        result->Unusable[control] = true;
    result->Unusable[U'"'] = result->Unusable[U'\\'] = true;
    for (char32_t surrogate = 0xD800; surrogate <= 0xDFFF; ++surrogate)
        result->Unusable[surrogate] = true;
    // The replacement character stands for whatever bytes either reader could not decode.
    result->Unusable[0xFFFD] = true;
    for (const char32_t c : codes) {
        const char32_t fold = Fold(c);
        if (fold >= 0x110000 || Fold(fold) != fold || trigramFold[fold] == 0)
            result->Unusable[fold < 0x110000 ? fold : 0] = true;
        else if (trigramFold[fold] != trigramFold[c])
            result->Split[fold] = true;
    }
    for (const char32_t c : codes) {
        const char32_t fold = Fold(c);
        if (fold >= 0x110000 || !result->Split[fold])
            continue;
        std::vector<char32_t>& members = result->Members[fold];
        if (std::none_of(members.cbegin(), members.cend(),
                         [&](char32_t member) { return trigramFold[member] == trigramFold[c]; }))
            members.push_back(c);
    }
    return result;
}

const TTrigramFolds* TrigramFolds() {
    static const std::unique_ptr<TTrigramFolds> folds = ProbeTrigramFolds();
    return folds.get();
}

} // namespace

bool UnicodeLike(QStringView pattern, QStringView text, char32_t escape) {
    QList<TLikeItem> items;
    return TokenizeLike(CodePoints(pattern), escape, items) && MatchItems(items, CodePoints(text));
}

QList<QStringList> TrigramRunsOfLike(QStringView pattern) {
    const TTrigramFolds* folds = TrigramFolds();
    if (!folds)
        return {};
    // Each run as every spelling the index may hold it in, one for each way of its split letters.
    QList<QStringList> runs;
    QStringList spellings{QString()};
    qsizetype length = 0; // in code points
    const auto close = [&] {
        if (length >= TrigramLength)
            runs.append(spellings);
        spellings = QStringList{QString()};
        length = 0;
    };
    const auto append = [&](const QString& letter) {
        for (QString& spelling : spellings)
            spelling += letter;
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar unit = pattern[i];
        char32_t c = unit.unicode();
        qsizetype units = 1;
        if (unit.isHighSurrogate() && i + 1 < pattern.size() && pattern[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, pattern[i + 1]);
            units = 2;
        }
        i += units - 1;
        const char32_t fold = Fold(c);
        if (c == U'%' || c == U'_' || folds->Unusable[fold]) {
            close();
            continue;
        }
        if (!folds->Split[fold]) {
            append(pattern.mid(i - units + 1, units).toString());
            ++length;
            continue;
        }
        const std::vector<char32_t>& members = folds->Members.at(fold);
        if (spellings.size() * qsizetype(members.size()) > TrigramSpellingsLimit) {
            close();
            continue;
        }
        QStringList grown;
        for (const QString& spelling : spellings) {
            for (const char32_t member : members)
                grown.append(spelling + QString::fromUcs4(&member, 1));
        }
        spellings = grown;
        ++length;
    }
    close();
    return runs;
}

bool DecodeDateOfDays(double days, int& year, int& month, int& day) {
    const std::optional<TDateTimeParts> parts = DecodeDateTimeValue(days);
    if (!parts)
        return false;
    year = parts->Date.year();
    month = parts->Date.month();
    day = parts->Date.day();
    return true;
}

int RegisterCollectionFunctions(sqlite3* db) {
    struct TScalar {
        const char* Name;
        int Args;
        void (*Function)(sqlite3_context*, int, sqlite3_value**);
    };
    const TScalar scalars[] = {
        {"like", 2, LikeFunction},
        {"like", 3, LikeFunction},
        {"upper", 1, CaseFunction<&QString::toUpper>},
        {"lower", 1, CaseFunction<&QString::toLower>},
        {"UCase", 1, CaseFunction<&QString::toUpper>},
        {"LCase", 1, CaseFunction<&QString::toLower>},
        {"Year", 1, DatePartFunction<TDatePart::Year>},
        {"Month", 1, DatePartFunction<TDatePart::Month>},
        {"Day", 1, DatePartFunction<TDatePart::Day>},
    };
    for (const TScalar& scalar : scalars) {
        if (const int rc = AddScalar(db, scalar.Name, scalar.Args, scalar.Function); rc != SQLITE_OK)
            return rc;
    }
    if (const int rc = sqlite3_create_function_v2(db, "First", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                                                  nullptr, FirstStep, FirstFinal, nullptr);
        rc != SQLITE_OK)
        return rc;
    return sqlite3_create_collation_v2(db, CollationUnicodeNoCase, SQLITE_UTF16, nullptr, CompareNoCase,
                                       nullptr);
}
