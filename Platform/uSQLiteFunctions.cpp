#include "uSQLiteFunctions.h"

#include <QDate>
#include <QList>
#include <QString>

#include <cmath>
#include <sqlite3.h>

namespace {

// 0001-01-01 and 9999-12-31 as days since 1899-12-30: the range a date of ours can name.
constexpr double FirstDay = -693593.0;
constexpr double LastDay = 2958465.0;

enum class TLikeToken { Literal, One, Any };
struct TLikeItem {
    TLikeToken Token;
    char32_t Char;
};

char32_t Fold(char32_t c) {
    return QChar::toCaseFolded(c);
}

// The pattern as tokens; false when it ends with a lone escape (nothing can match it).
bool TokenizeLike(QStringView pattern, char32_t escape, QList<TLikeItem>& items) {
    const QList<uint> chars = pattern.toUcs4();
    items.reserve(chars.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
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

QString ArgText(sqlite3_value* value) {
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(value));
    const int bytes = sqlite3_value_bytes16(value);
    return text ? QString::fromUtf16(text, bytes / 2) : QString();
}

void ResultText(sqlite3_context* context, const QString& text) {
    sqlite3_result_text16(context, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
}

void LikeFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    char32_t escape = 0;
    if (argc == 3) {
        const QList<uint> chars = ArgText(argv[2]).toUcs4();
        if (chars.size() != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = chars.first();
    }
    const QString pattern = ArgText(argv[0]);
    const int limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (pattern.size() > limit) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    sqlite3_result_int(context, UnicodeLike(pattern, ArgText(argv[1]), escape) ? 1 : 0);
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

} // namespace

bool UnicodeLike(QStringView pattern, QStringView text, char32_t escape) {
    QList<TLikeItem> items;
    if (!TokenizeLike(pattern, escape, items))
        return false;
    QList<uint> chars = text.toUcs4();
    for (uint& c : chars)
        c = Fold(c);
    // Greedy matching that goes back only to the last "%": enough, since every other token is one
    // character wide, and it keeps the work within pattern length times text length.
    qsizetype p = 0, t = 0, starP = -1, starT = 0;
    while (t < chars.size()) {
        if (p < items.size() && items[p].Token == TLikeToken::Any) {
            starP = p++;
            starT = t;
        } else if (p < items.size() &&
                   (items[p].Token == TLikeToken::One || items[p].Char == static_cast<char32_t>(chars[t]))) {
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

bool DecodeDateOfDays(double days, int& year, int& month, int& day) {
    if (!(days >= FirstDay - 1.0 && days < LastDay + 1.0))
        return false;
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::trunc(days)));
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return false;
    year = date.year();
    month = date.month();
    day = date.day();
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
