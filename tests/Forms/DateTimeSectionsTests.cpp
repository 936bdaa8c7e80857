// A click into a date or time field selects the section under the pointer, so typed digits replace it.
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
    int From;      // first character of the clicked section in the display text
    int Count;     // its length
    QString Typed; // what the user types next
    QString Shown; // what the field shows then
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
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    } else {
        edit = std::make_unique<QDateEdit>(QDate(2021, 2, 11));
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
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
}

INSTANTIATE_TEST_SUITE_P(
    Sections, DateTimeSections,
    testing::Values(TSectionCase{"Day", false, 0, 2, QStringLiteral("25"), QStringLiteral("25.02.2021")},
                    TSectionCase{"Month", false, 3, 2, QStringLiteral("07"), QStringLiteral("11.07.2021")},
                    TSectionCase{"Year", false, 6, 4, QStringLiteral("2019"), QStringLiteral("11.02.2019")},
                    TSectionCase{"Hour", true, 0, 2, QStringLiteral("18"), QStringLiteral("18:01:00")},
                    TSectionCase{"Second", true, 6, 2, QStringLiteral("45"), QStringLiteral("10:01:45")}),
    [](const testing::TestParamInfo<TSectionCase>& info) { return std::string(info.param.Name); });

} // namespace
