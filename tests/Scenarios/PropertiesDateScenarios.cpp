// A date given in the properties window to a photo whose camera wrote none: the file gets the day
// chosen and the time the window shows beside it, as the collection keeps them.
#include "InfoEditSupport.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QTimeEdit>

#include <cmath>

using namespace Scenario;

namespace {

// Runs the program on a photo with no date taken, steps the year down in its properties window and
// saves. Once the program has ended, the file's tag and the collection's record are both compared
// with the time the window showed. That time leaves the run through shownTime, because a failed
// ASSERT inside the lambda ends only the lambda.
const QString Trip = QStringLiteral("Pictures/Trip");

class PropertiesDateScenario : public TScenario {};

TEST_F(PropertiesDateScenario, ADayGivenToAPhotoWithoutADateTakenKeepsTheShownTimeInTheFile) {
    const QString photo = PhotoWithoutDateTaken(HomePath(Trip));
    ASSERT_TRUE(RealPhoto::ReadBack(photo).Tag("Exif.Photo.DateTimeOriginal").isEmpty());
    QString shownTime;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        QWidget* window = OpenProperties(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(window, nullptr) << "no properties window opened";
        auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
        auto* date = qobject_cast<QDateEdit*>(Child(window, QStringLiteral("DateEdit")));
        auto* time = qobject_cast<QTimeEdit*>(Child(window, QStringLiteral("TimeEdit")));
        ASSERT_TRUE(save && date && time);
        ASSERT_TRUE(WaitFor([&] { return date->isEnabled() && time->isEnabled(); }));
        // Read before the date is touched, so it is the time the user saw when choosing the day.
        shownTime = time->time().toString(QStringLiteral("HH:mm:ss"));
        // Midnight would prove nothing, since a lost time could read as 00:00:00 too.
        ASSERT_NE(shownTime, QStringLiteral("00:00:00")) << "the photo's age gives no time to keep";
        const int year = date->date().year();
        date->setFocus(Qt::TabFocusReason);
        // The arrow key steps the current section, so the year must be selected first.
        date->setCurrentSection(QDateTimeEdit::YearSection);
        Key(date, Qt::Key_Down);
        ASSERT_EQ(date->date().year(), year - 1);
        ASSERT_TRUE(save->isEnabled()) << "a new date does not offer Save";
        Click(save);
        EXPECT_TRUE(WaitFor([&] {
            return !RealPhoto::ReadBack(photo).Tag("Exif.Photo.DateTimeOriginal").isEmpty();
        })) << "the date did not reach the file";
        Click(Child(window, QStringLiteral("BtDone")));
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    const QString inFile = RealPhoto::ReadBack(photo).Tag("Exif.Photo.DateTimeOriginal");
    EXPECT_TRUE(inFile.endsWith(u' ' + shownTime)) << "the file holds " << inFile.toStdString()
                                                   << " while the window showed " << shownTime.toStdString();
    // The column holds a fraction of a day: 0.5 gives 43200 seconds, which is 12:00:00.
    const double storedSeconds = Stored(photo, QStringLiteral("aTime")).toDouble() * 86400.0;
    const int shownSeconds =
        QTime::fromString(shownTime, QStringLiteral("HH:mm:ss")).msecsSinceStartOfDay() / 1000;
    // A fraction of a day seldom converts to exact whole seconds, so a difference below one second
    // passes.
    EXPECT_LT(std::abs(storedSeconds - shownSeconds), 1.0)
        << "the collection keeps another time: " << storedSeconds << " s into the day";
}

} // namespace
