// A picture's rating, groups and include flag, set in its properties window as the user sets them, and
// what the file list then shows.
#include "PropertiesScenarioSupport.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>

using namespace Scenario;

namespace {

// Works a photo's properties window by clicks and keys, then checks the outcome in the window's
// controls, in the collection's database or in the pixels of the file list. The date scenarios go
// through RunAtTheDate, which makes the photo, starts the program, gets the date field from this
// function, runs the steps and clicks Done. The function hands the window back through its
// reference parameter, and after recording a failure it returns null. The other scenarios start
// the program and open the window themselves. In each of them the collection must settle before
// the folder is opened.
QDateEdit* OpenTheDate(TExplorer& explorer, QWidget*& window);

class PropertiesScenario : public TScenario {
protected:
    // The program on one photo, its properties window open with the date ready to be edited.
    int RunAtTheDate(const std::function<void(QWidget* window, QDateEdit* date)>& steps) {
        MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
        return RunProgram([&] {
            TExplorer explorer = WaitForExplorer();
            QWidget* window = nullptr;
            QDateEdit* date = OpenTheDate(explorer, window);
            // Leaves the run before the steps, so they never receive a null date.
            ASSERT_NE(date, nullptr);
            // A fatal failure inside the steps ends just the steps; Done is still clicked
            // afterwards.
            steps(window, date);
            Click(Child(window, QStringLiteral("BtDone")));
        });
    }
};

TEST_F(PropertiesScenario, RatingAndGroupSetInThePropertiesWindowReachTheCollection) {
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        // The photo must already have its one record, since the rating and group are read back
        // from that row at the end.
        ASSERT_EQ(CurrentCollection().RecordsOf(photo), 1);

        const auto choice =
            ChooseForPicture(explorer, QStringLiteral("IMG_0001.jpg"), QStringLiteral("Properties"));
        ASSERT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
        QWidget* window = WaitForWindow(QStringLiteral("PropertiesForm"));
        ASSERT_NE(window, nullptr) << "no properties window opened";
        auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
        ASSERT_NE(save, nullptr);
        QWidget* rating = Child(window, QStringLiteral("RatingEdit"));
        ASSERT_NE(rating, nullptr);
        ASSERT_TRUE(WaitFor([&] { return rating->isEnabled() && rating->isVisible(); }))
            << "the rating cannot be edited";
        // Save has to start out disabled, or finding it enabled after the click on the stars would
        // prove nothing.
        EXPECT_FALSE(save->isEnabled()) << "Save is offered before anything changed";

        // The fourth of the five stars after the "no rating" cell.
        Click(rating, QPoint(4 * 16 + 8, 8));
        EXPECT_TRUE(save->isEnabled()) << "a new rating does not offer Save";

        AddToGroupOnThePage(window, QStringLiteral("Family"));
        auto* current = qobject_cast<QListWidget*>(Child(window, QStringLiteral("lstCurrentGroups")));
        ASSERT_NE(current, nullptr);
        // Exactly one match: the group was added, and not twice.
        EXPECT_EQ(current->findItems(QStringLiteral("Family"), Qt::MatchExactly).size(), 1)
            << "the picture's groups do not show the group added";

        ASSERT_TRUE(save->isEnabled());
        Click(save);
        EXPECT_TRUE(WaitFor([&] { return !save->isEnabled(); })) << "Save is still offered after saving";
        Click(Child(window, QStringLiteral("BtDone")));
        // A timeout of 0 makes each call a single look, and the outer WaitFor does the repeating.
        EXPECT_TRUE(WaitFor([&] { return !WaitForWindow(QStringLiteral("PropertiesForm"), 0); }))
            << "the properties window did not close";
    });
    EXPECT_EQ(code, 0);

    // Read after the program has ended, so the checks see what was really stored and not what the
    // window showed.
    const TCollectionFile collection = CurrentCollection();
    const auto rows =
        collection.Rows(QStringLiteral("SELECT Rating, Groups FROM ImageTable WHERE FFileName = ?"), {photo});
    // Guards the rows[0] accesses below, which need a row to exist.
    ASSERT_EQ(rows.size(), 1u);
    // The click was at x = 4 * 16 + 8 = 72, which lies in the 16-pixel cell from 64 to 79. That is
    // cell 4 counted from the "no rating" cell as 0, hence a rating of 4.
    EXPECT_EQ(rows[0][0].toInt(), 4);
    // The code is looked up by the group's name, so the test does not depend on its value. It must
    // not be empty, or the text expected below would lack its code.
    const QString familyCode =
        collection.Value(QStringLiteral("SELECT GroupCode FROM Groups WHERE GroupName = 'Family'"))
            .toString();
    ASSERT_FALSE(familyCode.isEmpty());
    // The stored text joins code and name: a code of ABC would give ${ABC}[#Family#].
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("${%1}[#Family#]").arg(familyCode));
}

// The caption box of a thumbnail drawn in light yellow, by its colour, shrunk clear of its rounded
// corners; empty when the cell shows none.
QRect LightYellowCaptionBox(const QImage& cell) {
    // Red and green must be high while blue stays between 111 and 199. A pale yellow such as (255,
    // 255, 160) passes; white fails on its blue.
    const auto yellowish = [](QRgb pixel) {
        return qRed(pixel) > 210 && qGreen(pixel) > 210 && qBlue(pixel) > 110 && qBlue(pixel) < 200;
    };
    QRect box;
    for (int y = 0; y < cell.height(); ++y) {
        int run = 0;
        for (int x = 0; x < cell.width(); ++x)
            run += yellowish(cell.pixel(x, y)) ? 1 : 0;
        // A row counts only with at least 20 such pixels, so stray yellowish specks in the picture
        // do not stretch the box. The box is the union of the pixels found, so it also spans the
        // letters between them.
        if (run >= 20) {
            for (int x = 0; x < cell.width(); ++x)
                if (yellowish(cell.pixel(x, y)))
                    box |= QRect(x, y, 1, 1);
        }
    }
    // Takes 12 pixels off the width and 6 off the height: a box of 100 by 20 becomes 88 by 14. A
    // very low box can turn out empty here, which is why the caller checks the size.
    return box.isEmpty() ? box : box.adjusted(6, 3, -6, -3);
}

// Both edges are included because bottom() and right() of a QRect are its last row and column. An
// empty area gives 0. The area must lie within the image.
int DarkPixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                ++count;
    return count;
}

TEST_F(PropertiesScenario, APictureLeftOutOfTheBaseSearchShowsAReadableName) {
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        QWidget* window = OpenProperties(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(window, nullptr) << "no properties window opened";
        OpenPropertiesPage(window, QStringLiteral("Additional"));
        auto* include = qobject_cast<QCheckBox*>(Child(window, QStringLiteral("CbInclude")));
        auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
        ASSERT_TRUE(include && save);
        // The box must start out checked, since the click below toggles it.
        ASSERT_TRUE(WaitFor([&] { return include->isEnabled() && include->isChecked(); }));
        // A check box reacts to clicks on its mark and text, not on the blank space after them, so
        // the click goes near the left edge instead of the middle.
        Click(include, QPoint(8, include->height() / 2));
        ASSERT_FALSE(include->isChecked());
        ASSERT_TRUE(save->isEnabled());
        Click(save);
        ASSERT_TRUE(WaitFor([&] {
            return CurrentCollection()
                       .Value(QStringLiteral("SELECT Include FROM ImageTable WHERE FFileName = ?"), {photo})
                       .toInt() == 0;
        })) << "the picture was not left out";
        Click(Child(window, QStringLiteral("BtDone")));

        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        // A selected item may be painted in other colours, and the caption is recognised by its
        // colour.
        explorer.SelectNothing();
        QRect box;
        QImage cell;
        // Each try grabs the cell again, as the list may not have repainted yet. The cell and box
        // of the successful try are kept for the pixel count below.
        ASSERT_TRUE(WaitFor([&] {
            cell = explorer.List().viewport()->grab(explorer.ItemRect(QStringLiteral("IMG_0001.jpg"))).toImage();
            box = LightYellowCaptionBox(cell);
            return box.width() > 20 && box.height() > 4;
        }, 10000)) << "the name is not in a light box";
        // Dark letters leave many pixels under the grey limit of 110, while light letters on the
        // light box would leave hardly any.
        EXPECT_GE(DarkPixels(cell, box), 20) << "the name is drawn light on the light box";
    });
    EXPECT_EQ(code, 0);
}

// The trip picture's properties window with its date ready to be edited.
QDateEdit* OpenTheDate(TExplorer& explorer, QWidget*& window) {
    // ASSERT macros need a void function, so failures here are recorded with ADD_FAILURE and
    // reported to the caller as null.
    if (!WaitForCollectionToSettle()) {
        ADD_FAILURE() << "the collection never settled";
        return nullptr;
    }
    explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
    window = OpenProperties(explorer, QStringLiteral("IMG_0001.jpg"));
    if (!window) {
        ADD_FAILURE() << "no properties window opened";
        return nullptr;
    }
    auto* date = qobject_cast<QDateEdit*>(Child(window, QStringLiteral("DateEdit")));
    // Waiting for the year 2021 makes sure the photo's own date has reached the field, not just
    // that the field exists.
    if (!date || !WaitFor([&] { return date->isEnabled() && date->date().year() == 2021; })) {
        ADD_FAILURE() << "the date cannot be edited";
        return nullptr;
    }
    // The user's click lands in an active window: a focus that arrives after the click would move the
    // field to its first section.
    window->activateWindow();
    WaitFor([window] { return window->isActiveWindow(); }, 5000);
    return date;
}

TEST_F(PropertiesScenario, AYearTypedIntoTheClickedDateReplacesIt) {
    // The typed year is not kept: closing asks, and the user discards it.
    Answer(QStringLiteral("save the changes"), ID_NO);
    const int code = RunAtTheDate([](QWidget* window, QDateEdit* date) {
        // The date field's text is drawn by a line edit inside it, and the click position is
        // worked out from that one's text and font.
        auto* line = date->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        // Into the year's digits, at the end of the shown date.
        const QString shown = line->text();
        // Measures the text without its last two characters and adds 2 pixels. For a date shown as
        // 01.02.2021 that is just past "01.02.20", inside the year.
        const int x = line->contentsRect().left() + line->textMargins().left() +
                      QFontMetrics(line->font()).horizontalAdvance(shown.left(shown.size() - 2)) + 2;
        Click(line, QPoint(x, line->height() / 2));
        Type(date, QStringLiteral("2019"));
        EXPECT_EQ(date->date().year(), 2019) << "the date reads " << line->text().toStdString();
        EXPECT_TRUE(Child(window, QStringLiteral("BtSave"))->isEnabled()) << "a typed year does not offer Save";
    });
    EXPECT_EQ(code, 0);
}

TEST_F(PropertiesScenario, TheDatesCalendarShowsEveryDayAndItsWholeHeading) {
    const int code = RunAtTheDate([](QWidget*, QDateEdit* date) {
        // Six pixels from the right edge is where the field's drop-down arrow sits, which opens
        // the calendar.
        Click(date, QPoint(date->width() - 6, date->height() / 2));
        QCalendarWidget* calendar = date->calendarWidget();
        ASSERT_NE(calendar, nullptr);
        ASSERT_TRUE(WaitFor([&] { return calendar->isVisible(); }, 5000)) << "no calendar opened";
        Pause(300);
        auto* days = calendar->findChild<QTableView*>();
        ASSERT_NE(days, nullptr);
        const QWidget* area = days->viewport();
        // A header's length is the sum of its sections, so the rows fit only if it does not exceed
        // the visible height. Rows adding up to 140 pixels in a 130-pixel area would lose 10 of
        // the last week.
        EXPECT_LE(days->verticalHeader()->length(), area->height()) << "the last week is cut off";
        EXPECT_LE(days->horizontalHeader()->length(), area->width()) << "the last day of the week is cut off";
        // QTableView makes sizeHintForColumn protected, while its base class has it public; the
        // cast allows the call, which still reaches the table's own version.
        for (int column = 0; column < days->model()->columnCount(); ++column)
            EXPECT_GE(days->columnWidth(column), static_cast<const QAbstractItemView*>(days)->sizeHintForColumn(column))
                << "the heading " << days->model()->index(0, column).data().toString().toStdString()
                << " does not fit";
        // Closes the calendar first, because RunAtTheDate clicks Done in the window right after
        // these steps.
        Key(calendar, Qt::Key_Escape);
    });
    EXPECT_EQ(code, 0);
}

} // namespace
