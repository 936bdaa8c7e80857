// Dates typed into the program's date fields as the user types them, the date window fitting what it
// shows, and a person made from a zone marked on a photo: the birthday the user gave and the zone's
// picture; a person is marked once on a photo, and the preview offers to mark the next one.
#include "ExplorerSearchSupport.h"
#include "PersonScenarioSupport.h"
#include "PropertiesScenarioSupport.h"

#include "../Images/RealPhotoSupport.h"
#include "ExplorerUnit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uExplorerFrame.h"
#include "uImageViewerControl.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

using namespace Scenario;

namespace {

// Day 0 of the day counts the collection stores for dates, so a date is checked as
// DayZero.daysTo(date): 1 January 1900 is 2, and a stored 0 reads back as 30 December 1899.
const QDate DayZero(1899, 12, 30);

class DateAndPersonScenario : public TScenario {};

// Where the field shows the section: the characters a twin of the field selects for it.
QPoint SectionMiddle(QDateTimeEdit& edit, QDateTimeEdit::Section section) {
    // The twin does the selecting, so the real field keeps its own selection and focus until the
    // click. It needs the same date, locale and format, because the character positions found in
    // it are used on the real field's text.
    QDateTimeEdit twin(edit.dateTime());
    twin.setLocale(edit.locale());
    twin.setDisplayFormat(edit.displayFormat());
    twin.setSelectedSection(section);
    const QLineEdit* twinLine = twin.findChild<QLineEdit*>();
    QLineEdit* line = edit.findChild<QLineEdit*>();
    // Positions taken from the twin mean nothing on a different text, so a mismatch fails the test
    // and returns the null point, which TypeIntoSection checks for.
    if (!twinLine || !line || twinLine->text() != line->text() || !twinLine->hasSelectedText()) {
        ADD_FAILURE() << "cannot find the section in " << (line ? line->text().toStdString() : "no text");
        return {};
    }
    // The pixels come from measuring the text up to the section and up to its end. In "12 May
    // 2021" the year starts at 7 and has 4 characters, so the middle lies halfway between the
    // widths of the first 7 and the first 11 characters. This holds for text drawn from the left
    // edge and not scrolled.
    const QFontMetrics metrics(line->font());
    const QString text = line->text();
    const int from = twinLine->selectionStart();
    const int count = int(twinLine->selectedText().size());
    const int left = metrics.horizontalAdvance(text.left(from));
    const int right = metrics.horizontalAdvance(text.left(from + count));
    return QPoint(line->contentsRect().left() + line->textMargins().left() + (left + right) / 2 + 2,
                  line->height() / 2);
}

// A click into the section, then the digits typed.
void TypeIntoSection(QDateTimeEdit* edit, QDateTimeEdit::Section section, const QString& digits) {
    // An ASSERT here leaves only this helper. The calling test goes on, so it has to check the
    // field's value itself after the call.
    ASSERT_NE(edit, nullptr);
    const QPoint at = SectionMiddle(*edit, section);
    ASSERT_FALSE(at.isNull());
    // The point is in the coordinates of the inner line edit, so the click goes there, while the
    // digits go to the date field that owns it.
    Click(edit->findChild<QLineEdit*>(), at);
    Type(edit, digits);
}

// EXIF writes this tag as "yyyy:MM:dd HH:mm:ss"; the tests compare its start with a date and cut
// the minute out of it by position.
QString TakenTag(const QString& photo) {
    return RealPhoto::ReadBack(photo).Exif.value(QStringLiteral("Exif.Photo.DateTimeOriginal"));
}

TEST_F(DateAndPersonScenario, DigitsTypedIntoTheInfoTabsDateReplaceItsDayAndYear) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QString photo = MakePhotos(folder, 1).front();
    // Carries the date out of the lambda for the check on the file. It stays invalid when an
    // ASSERT leaves the lambda early.
    QDate typed;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        ShowLeftTab(explorer, QStringLiteral("Info"));
        auto* date = explorer.Form().findChild<QDateEdit*>(QStringLiteral("DteDate"));
        ASSERT_NE(date, nullptr);
        // Waiting for the year 2021 makes sure the field already shows the photo's date, so that
        // `before` is not read from whatever it held earlier.
        ASSERT_TRUE(WaitFor([&] {
            return date->isVisible() && date->isEnabled() && date->date().year() == 2021;
        })) << "the Info tab's date reads "
            << date->text().toStdString();
        explorer.Form().activateWindow();
        WaitFor([&] { return explorer.Form().isActiveWindow(); }, 5000);
        const QDate before = date->date();

        // The day 22 exists in every month, so changing the year afterwards cannot move it, as it
        // would 29 February. The month is not typed and has to survive both edits.
        TypeIntoSection(date, QDateTimeEdit::DaySection, QStringLiteral("22"));
        EXPECT_EQ(date->date().day(), 22) << "the date reads " << date->text().toStdString();
        TypeIntoSection(date, QDateTimeEdit::YearSection, QStringLiteral("2019"));
        EXPECT_EQ(date->date(), QDate(2019, before.month(), 22))
            << "the date reads " << date->text().toStdString();
        // Read before Save, so the later checks compare the collection and the file with what was
        // typed and not with what the program puts back into the field.
        typed = date->date();

        auto* save = qobject_cast<QPushButton*>(Child(&explorer.Form(), QStringLiteral("BtnSaveInfo")));
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(save->isEnabled()) << "a typed date does not offer Save";
        Click(save);
        // The field's text begins with the weekday, which has to follow the new date although only
        // the day and the year were typed.
        EXPECT_TRUE(date->text().startsWith(QLocale().dayName(typed.dayOfWeek())))
            << "after editing the date reads " << date->text().toStdString();
        // The column counts days from DayZero: 22 May 2019 would be 43607. A missing value
        // converts to 0 and so cannot pass for the typed date.
        EXPECT_TRUE(WaitFor([&] {
            return CurrentCollection()
                       .Value(QStringLiteral("SELECT DateToAdd FROM ImageTable WHERE FFileName = ?"), {photo})
                       .toInt() == DayZero.daysTo(typed);
        })) << "the collection does not hold the typed date";
    });
    EXPECT_EQ(code, 0);
    // Guards the comparison below: an invalid date formats as an empty string, and every text
    // starts with that.
    ASSERT_TRUE(typed.isValid());
    // Only the start is compared, since the time of day follows the date in the tag. The file is
    // read after the program has ended, so the change must have reached the disk by then.
    EXPECT_TRUE(TakenTag(photo).startsWith(typed.toString(QStringLiteral("yyyy:MM:dd"))))
        << "the file's date taken is " << TakenTag(photo).toStdString();
}

// Whether the widget shows all it holds: its whole size hint and nothing outside its window.
void ExpectWholeWidget(const QWidget* window, const QWidget* widget, QSize needed, const char* what) {
    // The widget's place is mapped into the window's coordinates, which requires `window` to be
    // one of its ancestors. The caller chooses `needed`: the full size hint for the calendar, the
    // minimum one for the time and the buttons.
    const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
    EXPECT_TRUE(window->rect().contains(place)) << what << " sticks out of the window";
    EXPECT_GE(widget->width(), needed.width()) << what << " is cut at the side";
    EXPECT_GE(widget->height(), needed.height()) << what << " is cut at the bottom";
}

// The date window as the user finds it: every control whole, the calendar's heading, weekdays and
// every day of the week; the hour typed into its time.
void CheckTheDateWindowAndTypeTheHour(QWidget* window) {
    auto* calendar = window->findChild<QCalendarWidget*>(QStringLiteral("McDate"));
    auto* time = window->findChild<QTimeEdit*>(QStringLiteral("DtpTime"));
    auto* ok = window->findChild<QPushButton*>(QStringLiteral("BtOK"));
    ASSERT_TRUE(calendar && time && ok);
    ASSERT_TRUE(WaitFor([&] { return calendar->isVisible() && time->isVisible(); }, 5000));
    // Being visible does not prove that the layout has settled, and every measurement below
    // depends on the final geometry.
    Pause(300);
    // The room asked for beside the caption is two text heights: a caption 150 pixels wide in a
    // font 16 pixels high needs a window of at least 182.
    const QFontMetrics title(QApplication::font());
    // The title bar holds the caption beside its close button.
    EXPECT_GE(window->width(), title.horizontalAdvance(window->windowTitle()) + 2 * title.height())
        << "the title \"" << window->windowTitle().toStdString() << "\" is cut in " << window->width()
        << " pixels";
    ExpectWholeWidget(window, calendar, calendar->sizeHint(), "the calendar");
    // The heading names every month whole, as the user pages through the year.
    auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
    ASSERT_TRUE(month && next);
    // Each month is measured before the click that leaves it. Starting in May, the loop checks May
    // to April and ends on May of the next year. Paging a QCalendarWidget does not change its
    // selected date, so the OK at the end still confirms the original day.
    for (int page = 0; page < 12; ++page) {
        EXPECT_GE(month->width(), month->sizeHint().width())
            << "the month's name " << month->text().toStdString() << " is cut in " << month->width()
            << " pixels";
        // The month's button must also end before the arrow begins; a button wide enough for its
        // text could still lie under it.
        EXPECT_LE(month->geometry().right(), next->geometry().left()) << month->text().toStdString();
        Click(next);
    }
    auto* days = calendar->findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    // A header's length is the sum of its rows or columns, and the viewport is the part that can
    // be seen, so a longer header means that days are scrolled out of view.
    EXPECT_LE(days->verticalHeader()->length(), days->viewport()->height()) << "the last week is cut off";
    EXPECT_LE(days->horizontalHeader()->length(), days->viewport()->width())
        << "the last day of the week is cut off";
    // QTableView makes sizeHintForColumn protected while its base class has it public, hence the
    // cast; the call is virtual and still reaches the table's own version.
    for (int column = 0; column < days->model()->columnCount(); ++column)
        EXPECT_GE(days->columnWidth(column),
                  static_cast<const QAbstractItemView*>(days)->sizeHintForColumn(column))
            << "the heading " << days->model()->index(0, column).data().toString().toStdString()
            << " does not fit";
    ExpectWholeWidget(window, time, time->minimumSizeHint(), "the time");
    // Hidden buttons are skipped because the layout gives them no place to measure. The temporary
    // string with the caption lives until the call returns, which is as long as the helper needs
    // it.
    for (auto* button : window->findChildren<QPushButton*>())
        if (button->isVisible())
            ExpectWholeWidget(window, button, button->minimumSizeHint(),
                              button->text().toStdString().c_str());

    // Typed after all the measuring. Only the hour changes, and the test relies on that when it
    // expects the photo's original minute beside the 18.
    TypeIntoSection(time, QDateTimeEdit::HourSection, QStringLiteral("18"));
    EXPECT_EQ(time->time().hour(), 18) << "the time reads " << time->text().toStdString();
    Click(ok);
}

TEST_F(DateAndPersonScenario, TheChangeDateWindowShowsItsWholeCalendarAndTakesATypedHour) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QString photo = MakePhotos(folder, 1).front();
    // In "2021:05:12 14:37:00" the two characters from position 14 are the minute, 37. It is read
    // before the program runs, because the program may rewrite the tag.
    const int minute = TakenTag(photo).mid(14, 2).toInt();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        auto window = std::make_shared<QPointer<QWidget>>();
        // Set up before the menu choice that opens the window, so that the handler is already
        // waiting when the window appears.
        auto opened = WhenWindowOpens(QStringLiteral("Change date and time"), [&](QWidget* dialog) {
            *window = dialog;
            CheckTheDateWindowAndTypeTheHour(dialog);
            WaitFor([&] { return !dialog->isVisible(); }, 5000);
        });
        const auto choice = ChooseForPictureThrough(explorer, QStringLiteral("IMG_0001.jpg"),
                                                    QStringLiteral("Collection Item/Date"));
        ASSERT_TRUE(choice->Enabled) << "not offered; the menu showed: "
                                     << choice->Captions.join(u',').toStdString();
        ASSERT_TRUE(WaitFor([&] { return *opened; })) << "no date window opened";
        // The column holds the time as a fraction of a day: 18:37 is 1117 minutes of 1440, about
        // 0.7757. Multiplying by 24 * 60 and rounding gives 1117 again in spite of floating-point
        // error.
        EXPECT_TRUE(WaitFor([&] {
            const double stored =
                CurrentCollection()
                    .Value(QStringLiteral("SELECT aTime FROM ImageTable WHERE FFileName = ?"), {photo})
                    .toDouble();
            return qRound(stored * 24 * 60) == 18 * 60 + minute;
        })) << "the collection does not hold the typed hour";
    });
    EXPECT_EQ(code, 0);
}

// A person made from a zone the user marks on a photo, the birthday set or left alone.
struct TPersonCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and consist
    // of letters, digits and underscores.
    const char* Name;
    bool SetsBirthday;
};

// GoogleTest finds this by the argument's namespace and uses it to name the case in its messages;
// without it the raw bytes of the struct would be printed.
void PrintTo(const TPersonCase& row, std::ostream* out) {
    *out << row.Name;
}

// TScenario supplies the fixture and WithParamInterface adds GetParam to it, which is how
// GoogleTest gives parameters to a fixture that is not a TestWithParam.
class NewPersonScenario : public TScenario, public testing::WithParamInterface<TPersonCase> {};

// Searches the preview tab alone, so a picture control elsewhere in the form is not taken for it;
// null while the tab has none.
TImageViewerControl* PreviewPicture(TExplorerForm& form) {
    return form.Frame().TsMediaPreview->findChild<TImageViewerControl*>();
}

// The photo picked in its folder, once the preview shows it; null when it never does.
TImageViewerControl* PreviewOf(TExplorer& explorer, const QString& photo) {
    explorer.Open(QFileInfo(photo).absolutePath());
    explorer.Select(QFileInfo(photo).fileName());
    TImageViewerControl* picture = nullptr;
    // The control is looked up anew at each poll, as it may not exist yet at the first. The file
    // name rules out a picture shown earlier, and the bitmap must be there because zones are later
    // scaled to its size.
    WaitFor([&] {
        picture = PreviewPicture(explorer.Form());
        return picture && picture->isVisible() && picture->Item().FileName == photo &&
               !picture->FaceSourceBitmap().isNull();
    });
    // The wait can also end by running out of time with a control that shows another picture, so
    // the conditions are checked once more before it is handed out.
    return picture && picture->Item().FileName == photo && !picture->FaceSourceBitmap().isNull() ? picture
                                                                                                 : nullptr;
}

// The JPEG's size; empty when it is none.
QSize PictureSize(const QByteArray& jpeg) {
    return QImage::fromData(jpeg).size();
}

// The zone's size and the birthday are noted while the program runs and compared with the stored
// row once it has ended.
TEST_P(NewPersonScenario, APersonFromAMarkedZoneHasTheZonesPictureAndOnlyTheBirthdayGiven) {
    const TPersonCase& row = GetParam();
    const QString folder = HomePath(QStringLiteral("Pictures/Family"));
    const QString photo = MakePhotos(folder, 1).front();
    QSize zone;
    QDate birthday;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TImageViewerControl* picture = PreviewOf(explorer, photo);
        ASSERT_NE(picture, nullptr) << "the preview never showed the photo";
        QWidget* strip = Child(&explorer.Form(), QStringLiteral("WllPersonsPreview"));
        Zarvik::TWebLink* select = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                select = strip->findChild<Zarvik::TWebLink*>(QStringLiteral("WlSelectPerson"));
                return select && select->isVisible();
            },
            60000))
            << "no \"Select person\" under the preview";
        Click(select);

        // The drag opens the menu and the menu's choice opens this window, so both handlers are
        // set up before the mouse is pressed.
        auto created = WhenWindowOpens(QStringLiteral("Create new person"), [&](QWidget* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("WedName"));
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("BtnOk"));
            auto* date = dialog->findChild<QDateEdit*>(QStringLiteral("DtpBirthDay"));
            ASSERT_TRUE(name && ok && date);
            // An unset birthday has to look empty; a date shown here would seem to be one the user
            // gave.
            EXPECT_TRUE(date->text().trimmed().isEmpty())
                << "the untouched birthday reads " << date->text().toStdString();
            if (row.SetsBirthday) {
                auto* known = dialog->findChild<QCheckBox*>(QStringLiteral("CbBirthDay"));
                ASSERT_NE(known, nullptr);
                // A check box reacts only on its box and label, so the click goes near the left
                // edge; the middle of a wide one could miss both.
                Click(known, QPoint(8, known->height() / 2));
                ASSERT_TRUE(known->isChecked() && date->isEnabled()) << "the birthday cannot be set";
                TypeIntoSection(date, QDateTimeEdit::DaySection, QStringLiteral("14"));
                TypeIntoSection(date, QDateTimeEdit::YearSection, QStringLiteral("1985"));
                // Taken from the field because the month was not typed: the expected value is
                // whatever month it showed, with the day 14 and the year 1985.
                birthday = date->date();
                EXPECT_EQ(birthday.day(), 14) << date->text().toStdString();
                EXPECT_EQ(birthday.year(), 1985) << date->text().toStdString();
            }
            Type(name, QStringLiteral("Anna Muller"));
            ASSERT_TRUE(WaitFor([&] { return ok->isEnabled(); })) << "OK stays disabled";
            Click(ok);
            WaitFor([&] { return !dialog->isVisible(); });
        });
        auto choice = ChooseFromNextMenu(QStringLiteral("Create person"));
        // The corners lie 30 and 20 pixels to either side of the middle, a zone of 60 x 40 on the
        // control. The move through the middle makes the gesture a drag and not a jump.
        const QPoint from = picture->rect().center() - QPoint(30, 20);
        const QPoint to = picture->rect().center() + QPoint(30, 20);
        QTest::mousePress(picture, Qt::LeftButton, {}, from);
        QTest::mouseMove(picture, picture->rect().center());
        QTest::mouseMove(picture, to);
        QTest::mouseRelease(picture, Qt::LeftButton, {}, to);
        ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 10000)) << "marking a zone opened no menu";
        ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
        ASSERT_TRUE(WaitFor([&] { return *created; })) << "no person window opened";
        ASSERT_GE(picture->Faces().GetCount(), 1);
        // The zone in the pixels of the picture the preview holds.
        const TFaceDetectionResultItem& face = picture->Faces().GetItem(picture->Faces().GetCount() - 1);
        // The face is recorded relative to the image size it was marked on, so it is scaled to the
        // bitmap: a width of 60 on an image 400 wide becomes 120 on a bitmap 800 wide.
        const QSize source = picture->FaceSourceBitmap().size();
        zone = QSize(qRound(double(face.Width) * source.width() / face.ImageWidth),
                     qRound(double(face.Height) * source.height() / face.ImageHeight));
        // The program must not be left before the person is in the collection, since the row is
        // read after it ends.
        ASSERT_TRUE(WaitFor([&] {
            return CurrentCollection().Count(
                       QStringLiteral("SELECT ObjectID FROM Objects WHERE ObjectName = ?"),
                       {QStringLiteral("Anna Muller")}) == 1;
        })) << "the person was not stored";
    });
    EXPECT_EQ(code, 0);
    const auto rows =
        CurrentCollection().Rows(QStringLiteral("SELECT BirthDate, Image FROM Objects WHERE ObjectName = ?"),
                                 {QStringLiteral("Anna Muller")});
    ASSERT_EQ(rows.size(), 1u);
    // 14 January 1985 would be stored as 31061. A birthday left alone must give 0, and a NULL
    // column passes as well because it converts to 0.
    if (row.SetsBirthday)
        EXPECT_EQ(rows[0][0].toDouble(), double(DayZero.daysTo(birthday)));
    else
        EXPECT_EQ(rows[0][0].toDouble(), 0.0)
            << "a birthday nobody gave was stored: "
            << DayZero.addDays(rows[0][0].toLongLong()).toString().toStdString();
    // The zone, fitted into the person picture's 250 x 300 when larger.
    QSize expected = zone;
    // A zone of 600 x 400 is expected as 250 x 166, while one of 120 x 80 stays as it is and is
    // not enlarged. The 2 pixels allowed on each side below absorb the rounding of the two
    // scalings.
    if (expected.width() > 250 || expected.height() > 300)
        expected.scale(250, 300, Qt::KeepAspectRatio);
    // Bytes that are no picture give 0 x 0 and so fail the comparison with any real zone.
    const QSize stored = PictureSize(rows[0][1].toByteArray());
    EXPECT_LE(std::abs(stored.width() - expected.width()), 2)
        << "the picture is " << stored.width() << " x " << stored.height() << ", the zone " << zone.width()
        << " x " << zone.height();
    EXPECT_LE(std::abs(stored.height() - expected.height()), 2)
        << "the picture is " << stored.width() << " x " << stored.height() << ", the zone " << zone.width()
        << " x " << zone.height();
}

INSTANTIATE_TEST_SUITE_P(Birthday, NewPersonScenario,
                         testing::Values(TPersonCase{"LeftAlone", false}, TPersonCase{"Typed", true}),
                         [](const testing::TestParamInfo<TPersonCase>& info) {
                             return std::string(info.param.Name);
                         });

// A person already marked on a photo is refused for a second zone on it: one mapping stays.
class SamePersonScenario : public TScenario {};

TEST_F(SamePersonScenario, APersonChosenForASecondZoneOfTheSamePhotoIsRefused) {
    const QString folder = HomePath(QStringLiteral("Pictures/Family"));
    const QString photo = MakePhotos(folder, 1).front();
    const QString name = QStringLiteral("Anna Muller");
    // The reply is arranged before the program starts, so the message is answered as soon as it
    // appears; Asked() later tells whether it did.
    Answer(QStringLiteral("is already marked on this photo"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TImageViewerControl* picture = PreviewOf(explorer, photo);
        ASSERT_NE(picture, nullptr) << "the preview never showed the photo";
        QWidget* strip = Child(&explorer.Form(), QStringLiteral("WllPersonsPreview"));
        // A zone dragged at the offset from the middle, after "Select person" while the photo has no
        // person, else with the middle button (the strip then lists the persons); the menu's caption chosen.
        const auto markZone = [&](const QPoint& offset, const QString& caption, bool throughLink) {
            Qt::MouseButton button = Qt::MiddleButton;
            if (throughLink) {
                Zarvik::TWebLink* select = nullptr;
                ASSERT_TRUE(WaitFor(
                    [&] {
                        select = strip->findChild<Zarvik::TWebLink*>(QStringLiteral("WlSelectPerson"));
                        return select && select->isVisible();
                    },
                    60000))
                    << "no \"Select person\" under the preview";
                Click(select);
                button = Qt::LeftButton;
            }
            // The menu's handler is set up before the drag, because releasing the button is what
            // opens the menu.
            auto choice = ChooseFromNextMenu(caption);
            // Zones are 40 x 30 around this point. With offsets of -60 and 60 they span -80 to -40
            // and 40 to 80 from the picture's middle, so the second never touches the first.
            const QPoint middle = picture->rect().center() + offset;
            // Off any zone first: a press over a zone is the zone's.
            QTest::mouseMove(picture, middle - QPoint(21, 16));
            QTest::mouseMove(picture, middle - QPoint(20, 15));
            QTest::mousePress(picture, button, {}, middle - QPoint(20, 15));
            QTest::mouseMove(picture, middle);
            QTest::mouseMove(picture, middle + QPoint(20, 15));
            QTest::mouseRelease(picture, button, {}, middle + QPoint(20, 15));
            ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 10000)) << "marking a zone opened no menu";
            ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
        };
        auto created = NameTheNextNewPerson(name);
        markZone(QPoint(-60, 0), QStringLiteral("Create person"), true);
        ASSERT_TRUE(WaitFor([&] { return *created; })) << "no person window opened";
        // The refusal depends on the first mapping being in the collection, so the second zone is
        // not drawn until it is stored.
        ASSERT_TRUE(WaitFor([&] {
            return CurrentCollection().Count(QStringLiteral("SELECT ObjectMappingID FROM ObjectMapping")) ==
                   1;
        })) << "the first zone was not stored";
        // This time the menu is expected to offer the existing person by name, and no window for a
        // new one is involved.
        markZone(QPoint(60, 0), name, false);
        EXPECT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000))
            << "the second zone was taken silently";
        // Gives a mapping written by mistake the time to arrive before the count after the
        // program's end.
        Pause(500);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(CurrentCollection().Count(QStringLiteral("SELECT ObjectMappingID FROM ObjectMapping")), 1)
        << "the person is mapped twice on the photo";
}

// After one person is marked on a photo the strip under the preview, which lists the person, still
// offers "Select person" for the next zone.
TEST_F(SamePersonScenario, ASecondPersonIsMarkedOnThePreviewAfterTheFirst) {
    const QString folder = HomePath(QStringLiteral("Pictures/Family"));
    const QString photo = MakePhotos(folder, 1).front();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TImageViewerControl* picture = PreviewOf(explorer, photo);
        ASSERT_NE(picture, nullptr) << "the preview never showed the photo";
        QWidget* strip = Child(&explorer.Form(), QStringLiteral("WllPersonsPreview"));
        const auto drag = [&](const QPoint& offset) {
            const QPoint middle = picture->rect().center() + offset;
            QTest::mouseMove(picture, middle - QPoint(21, 16));
            QTest::mouseMove(picture, middle - QPoint(20, 15));
            QTest::mousePress(picture, Qt::LeftButton, {}, middle - QPoint(20, 15));
            QTest::mouseMove(picture, middle);
            QTest::mouseMove(picture, middle + QPoint(20, 15));
            QTest::mouseRelease(picture, Qt::LeftButton, {}, middle + QPoint(20, 15));
        };
        // The order matters: the handler for the person window first, then `start` to begin the
        // selection, then the menu's handler, and the drag last, which sets off both. A failed
        // ASSERT leaves only this lambda, not the test.
        const auto create = [&](const QString& name, const std::function<void()>& start,
                                const QPoint& offset) {
            auto created = NameTheNextNewPerson(name);
            start();
            auto choice = ChooseFromNextMenu(QStringLiteral("Create person"));
            drag(offset);
            ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 10000)) << "marking a zone opened no menu";
            ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
            ASSERT_TRUE(WaitFor([&] { return *created; })) << "no person window opened";
            // Counted by name, so the second call waits for its own person and is not satisfied by
            // the first.
            ASSERT_TRUE(WaitFor([&] {
                return CurrentCollection().Count(
                           QStringLiteral("SELECT ObjectID FROM Objects WHERE ObjectName = ?"), {name}) == 1;
            })) << "the person was not stored";
        };
        // Finds the link anew on each call, because the strip's content changes once a person is
        // listed; a pointer kept from the first zone might no longer be valid.
        const auto selectPerson = [&] {
            Zarvik::TWebLink* select = nullptr;
            ASSERT_TRUE(WaitFor(
                [&] {
                    select = strip->findChild<Zarvik::TWebLink*>(QStringLiteral("WlSelectPerson"));
                    return select && select->isVisible() && select->isEnabled();
                },
                60000))
                << "no \"Select person\" under the preview";
            Click(select);
        };
        create(QStringLiteral("Anna Muller"), selectPerson, QPoint(-60, 0));
        ASSERT_TRUE(WaitFor([&] {
            return CurrentCollection().Count(QStringLiteral("SELECT ObjectMappingID FROM ObjectMapping")) ==
                   1;
        })) << "the first zone was not stored";
        // Waits until the strip has changed to its list of persons, so that the next "Select
        // person" is the one offered beside that list and not the one from before.
        ASSERT_TRUE(WaitFor([&] { return strip->findChild<QWidget*>(QStringLiteral("LbPersonsOnPhoto")); }))
            << "the strip does not list the person";
        create(QStringLiteral("Ben Okafor"), selectPerson, QPoint(60, 0));
        // Two mappings mean that the second person was also tied to the photo; the check inside
        // `create` proves only that the person exists.
        EXPECT_TRUE(WaitFor([&] {
            return CurrentCollection().Count(QStringLiteral("SELECT ObjectMappingID FROM ObjectMapping")) ==
                   2;
        })) << "the second zone was not stored";
        Pause(500);
    });
    EXPECT_EQ(code, 0);
}

} // namespace
