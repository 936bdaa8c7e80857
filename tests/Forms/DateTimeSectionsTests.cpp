// A click into a date or time field selects the section under the pointer, so typed digits replace it;
// a weekday the field shows does not make it refuse them.
#include "uDateTimeSections.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

// The x of the middle of the displayed text's characters [from, from + count).
int MiddleOf(const QLineEdit& line, int from, int count) {
    const QFontMetrics metrics(line.font());
    const QString text = line.text();
    const int left = metrics.horizontalAdvance(text.left(from));
    const int right = metrics.horizontalAdvance(text.left(from + count));
    return line.contentsRect().left() + line.textMargins().left() + (left + right) / 2 + 2;
}

struct TSectionCase {
    const char* Name;
    bool Time;
    const char* Format;
    int From;      // first character of the clicked section in the display text
    int Count;     // its length
    QString Typed; // what the user types next
    QString Shown; // what the field shows then
    QString Done;  // and once the editing ended
};

void PrintTo(const TSectionCase& row, std::ostream* out) {
    *out << row.Name;
}

class DateTimeSections : public testing::TestWithParam<TSectionCase> {};

TEST_P(DateTimeSections, TypedDigitsReplaceTheClickedSection) {
    const TSectionCase& row = GetParam();
    std::unique_ptr<QDateTimeEdit> edit;
    if (row.Time) {
        edit = std::make_unique<QTimeEdit>(QTime(10, 1, 0));
    } else {
        edit = std::make_unique<QDateEdit>(QDate(2021, 2, 11));
    }
    edit->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    edit->setDisplayFormat(QString::fromLatin1(row.Format));
    SelectSectionOnClick(*edit);
    edit->resize(200, edit->sizeHint().height());
    edit->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit.get()));
    auto* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QTest::mouseClick(line, Qt::LeftButton, {},
                      QPoint(MiddleOf(*line, row.From, row.Count), line->height() / 2));
    EXPECT_EQ(line->selectedText(), line->text().mid(row.From, row.Count));
    QTest::keyClicks(edit.get(), row.Typed);
    EXPECT_EQ(line->text(), row.Shown);
    QTest::keyClick(edit.get(), Qt::Key_Return);
    EXPECT_EQ(line->text(), row.Done.isEmpty() ? row.Shown : row.Done);
    EXPECT_EQ(edit->displayFormat(), QString::fromLatin1(row.Format));
}

INSTANTIATE_TEST_SUITE_P(
    Sections, DateTimeSections,
    testing::Values(
        TSectionCase{
            "Day", false, "dd.MM.yyyy", 0, 2, QStringLiteral("25"), QStringLiteral("25.02.2021"), {}},
        TSectionCase{
            "Month", false, "dd.MM.yyyy", 3, 2, QStringLiteral("07"), QStringLiteral("11.07.2021"), {}},
        TSectionCase{
            "Year", false, "dd.MM.yyyy", 6, 4, QStringLiteral("2019"), QStringLiteral("11.02.2019"), {}},
        // The long form names the weekday: it steps aside while digits are typed and then names the
        // new date's.
        TSectionCase{"LongDay", false, "dddd, d MMMM yyyy", 10, 2, QStringLiteral("25"),
                     QStringLiteral("25 February 2021"), QStringLiteral("Thursday, 25 February 2021")},
        TSectionCase{"LongMonth", false, "dddd, d MMMM yyyy", 13, 8, QStringLiteral("July"),
                     QStringLiteral("11 July 2021"), QStringLiteral("Sunday, 11 July 2021")},
        TSectionCase{"LongYear", false, "dddd, d MMMM yyyy", 22, 4, QStringLiteral("2019"),
                     QStringLiteral("11 February 2019"), QStringLiteral("Monday, 11 February 2019")},
        TSectionCase{"WeekdayLast", false, "d.MM.yyyy, dddd", 6, 4, QStringLiteral("2019"),
                     QStringLiteral("11.02.2019"), QStringLiteral("11.02.2019, Monday")},
        TSectionCase{"Hour", true, "HH:mm:ss", 0, 2, QStringLiteral("18"), QStringLiteral("18:01:00"), {}},
        TSectionCase{"Second", true, "HH:mm:ss", 6, 2, QStringLiteral("45"), QStringLiteral("10:01:45"), {}}),
    [](const testing::TestParamInfo<TSectionCase>& info) { return std::string(info.param.Name); });

struct TFormatCase {
    const char* Format;
    const char* Shortened;
};

TEST(DateTimeSections, TheWeekdayLeavesTheFormatWithItsSeparators) {
    const TFormatCase cases[] = {
        {"dddd, d MMMM yyyy", "d MMMM yyyy"},
        {"ddd d MMM yyyy", "d MMM yyyy"},
        {"d MMMM yyyy (dddd)", "d MMMM yyyy"},
        {"MMMM d, yyyy", "MMMM d, yyyy"},
        {"dd.MM.yyyy", "dd.MM.yyyy"},
        {"'dddd' d MMMM", "'dddd' d MMMM"},
        {"dddd", "dddd"},
    };
    for (const TFormatCase& row : cases)
        EXPECT_EQ(FormatWithoutWeekday(QString::fromLatin1(row.Format)), QString::fromLatin1(row.Shortened))
            << row.Format;
}

} // namespace
