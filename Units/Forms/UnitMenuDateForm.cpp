/*
 * Builds and runs the dialog for a date and a time, either of which may be absent. ChangeDate
 * makes a form, hands it the values, blocks in ShowModal and reads the result back only after a
 * confirmation. Whether a date or a time exists is held solely in the visibility of the calendar
 * and the picker: the popup menus and double clicks switch it, DateShown and TimeShown read it.
 * FormCreate has to run before the values are set, and within it the texts are loaded before
 * LayOut measures them.
 */
#include "UnitMenuDateForm.h"

#include "Zarvik.Controls.StyleServices.h"
#include "uColor.h"
#include "uDateTimeSections.h"
#include "uMonthCalendar.h"
#include "uThemesUtils.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimeEdit>

#include <algorithm>
#include <cmath>

namespace N = MenuDateFormNames;

namespace {

// The smallest client area; the window grows to what its calendar, picker, buttons and title need at
// the font in use.
constexpr int ClientWidth = 162;
constexpr int CalendarHeight = 154;
constexpr int TimeHeight = 21;
constexpr int ButtonWidth = 67;
constexpr int ButtonHeight = 17;
constexpr int PictureSize = 32;
constexpr int ClockSize = 16;

} // namespace

// Works on a grid of 16 by 16 units scaled to the requested size, with an outline at least one
// pixel wide. At size 32 a unit is 2 pixels: the page starts at (2, 4) and measures 28 by 26, the
// red band is 6 high and the first of the twelve day cells starts at (5, 13).
QImage DrawCalendarPicture(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the area outside the page must be cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;
    const QRectF page(unit, 2 * unit, 14 * unit, 13 * unit);
    painter.setPen(QPen(QColor(90, 90, 90), std::max(1.0, unit / 2)));
    painter.setBrush(Qt::white);
    painter.drawRect(page);
    painter.fillRect(QRectF(page.left(), page.top(), page.width(), 3 * unit), QColor(200, 40, 40));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 120, 120));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            painter.drawRect(
                QRectF((2.5 + column * 3) * unit, (6.5 + row * 2.8) * unit, 2 * unit, 1.8 * unit));
    return image;
}

// Shares the 16-unit grid of the calendar picture. At size 16 the face has radius 7 around (8, 8)
// and the hands end at (8, 3) and (11.5, 8), three o'clock; y grows downwards, hence the negative
// offset of the upright hand.
QImage DrawClockPicture(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;
    const QPointF centre(size / 2.0, size / 2.0);
    painter.setPen(QPen(QColor(60, 60, 60), std::max(1.0, unit)));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, 7 * unit, 7 * unit);
    painter.drawLine(centre, centre + QPointF(0, -5 * unit));
    painter.drawLine(centre, centre + QPointF(3.5 * unit, 0));
    return image;
}

// The controls do not exist yet; FormCreate makes them. A virtual call from a constructor resolves
// to this class, so the object name is this class's form ID even if a subclass overrides it.
TFormMenuDateEdit::TFormMenuDateEdit() {
    setObjectName(GetFormID());
    setWindowFlag(Qt::Tool);
    SetPosition(TPosition::poScreenCenter);
}

void TFormMenuDateEdit::FormCreate() {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Zarvik::ToQColor(Theme().GetWindowColor()));
    setPalette(palette);

    FMcDate = new TMonthCalendarEx(this);
    FMcDate->setObjectName(N::McDate);
    FMcDate->ApplyColors();
    // The week numbers would not leave the days room at this width.
    FMcDate->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    FImage1 = new QLabel(this);
    FImage1->setObjectName(N::Image1);
    FImage1->setPixmap(QPixmap::fromImage(DrawCalendarPicture(PictureSize)));
    FLabel1 = new QLabel(this);
    FLabel1->setObjectName(N::Label1);
    QFont bold = FLabel1->font();
    bold.setBold(true);
    FLabel1->setFont(bold);
    FLabel2 = new QLabel(this);
    FLabel2->setObjectName(N::Label2);
    FLabel2->setWordWrap(true);
    FLabel2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    FDtpTime = new QTimeEdit(this);
    FDtpTime->setObjectName(N::DtpTime);
    FDtpTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    SelectSectionOnClick(*FDtpTime);
    FImage2 = new QLabel(this);
    FImage2->setObjectName(N::Image2);
    FImage2->setPixmap(QPixmap::fromImage(DrawClockPicture(ClockSize)));
    FLabel3 = new QLabel(this);
    FLabel3->setObjectName(N::Label3);
    FLabel3->setFont(bold);

    FBtOK = new QPushButton(this);
    FBtOK->setObjectName(N::BtOK);
    FBtCancel = new QPushButton(this);
    FBtCancel->setObjectName(N::BtCancel);
    connect(FBtOK, &QPushButton::clicked, this, [this] { BtOKClick(); });
    connect(FBtCancel, &QPushButton::clicked, this, [this] { BtCancelClick(); });
    // The calendar emits this on Enter or on a double click on a day, so both confirm the dialog
    // just as OK does.
    connect(FMcDate, &QCalendarWidget::activated, this, [this] { BtOKClick(); });

    FPmDate = new QMenu(this);
    FPmDate->setObjectName(N::PmDate);
    // The actions start without text; LoadLanguage fills them in, and PmDatePopup decides at each
    // opening which of them are visible.
    FGoToCurrentDate1 = FPmDate->addAction(QString(), this, [this] { GoToCurrentDateClick(); });
    FDateNotExists1 = FPmDate->addAction(QString(), this, [this] { DateNotExistsClick(); });
    FDateExists1 = FPmDate->addAction(QString(), this, [this] { DateExistsClick(); });
    connect(FPmDate, &QMenu::aboutToShow, this, [this] { PmDatePopup(); });
    FPmTime = new QMenu(this);
    FPmTime->setObjectName(N::PmTime);
    FGoToCurrentTime1 = FPmTime->addAction(QString(), this, [this] { GoToCurrentTimeClick(); });
    FTimeNotExists1 = FPmTime->addAction(QString(), this, [this] { TimeNotExistsClick(); });
    FTimeExists1 = FPmTime->addAction(QString(), this, [this] { TimeExistsClick(); });
    connect(FPmTime, &QMenu::aboutToShow, this, [this] { PmTimePopup(); });

    // The form's own menu is the date menu; the calendar's too, the picker's and its hint's the time menu.
    auto menuFor = [this](QWidget* widget, QMenu* menu) {
        // With this policy Qt emits a signal instead of opening a menu itself. The position
        // arrives in the widget's own coordinates, while popup expects screen coordinates.
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [widget, menu](const QPoint& position) { menu->popup(widget->mapToGlobal(position)); });
    };
    menuFor(this, FPmDate);
    menuFor(FMcDate, FPmDate);
    menuFor(FDtpTime, FPmTime);
    menuFor(FImage2, FPmTime);
    menuFor(FLabel3, FPmTime);
    // QLabel has no double click signal, so eventFilter watches these three for it.
    for (QWidget* widget : std::initializer_list<QWidget*>{FImage1, FImage2, FLabel3})
        widget->installEventFilter(this);
    // The calendar's own views take the right click before the calendar sees it.
    for (QWidget* child : FMcDate->findChildren<QWidget*>())
        if (child->contextMenuPolicy() == Qt::DefaultContextMenu)
            child->setContextMenuPolicy(Qt::NoContextMenu);

    // Esc reaches the form whichever control has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { BtCancelClick(); });

    // The order matters: LayOut sizes the window from the caption and the button texts, so they
    // must be in place. Both parts start visible until SetValues decides otherwise.
    LoadLanguage();
    SetDateShown(true);
    SetTimeShown(true);
    LayOut();
}

// Stacks calendar, time row and buttons from the top, each at least its designed size and larger
// where the font needs it. The hints lie in the same areas as the controls they replace, so
// switching between them needs no new layout.
void TFormMenuDateEdit::LayOut() {
    // Polishing applies the style's font and metrics; size hints taken before it could be too
    // small.
    ensurePolished();
    FMcDate->ensurePolished();
    const QSize calendar = FMcDate->sizeHint().expandedTo(QSize(ClientWidth, CalendarHeight));
    const int timeHeight = std::max(TimeHeight, FDtpTime->sizeHint().height());
    QSize button(ButtonWidth, ButtonHeight);
    for (const QPushButton* each : {FBtOK, FBtCancel})
        button = button.expandedTo(each->sizeHint());
    QFont titleFont = font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    // The window manager puts its close button beside the caption.
    const int titleWidth = title.horizontalAdvance(windowTitle()) + 2 * title.height();
    // At the smallest button size this needs 2 * 67 + 28 = 162, exactly ClientWidth. The middle is
    // then 81, Cancel covers x from 12 up to 79 and OK from 88 up to 155, which leaves 9 pixels
    // between them.
    const int width = std::max({calendar.width(), titleWidth, 2 * button.width() + 28});
    const int middle = width / 2;

    FMcDate->setGeometry(0, 0, width, calendar.height());
    FImage1->setGeometry(8, 8, PictureSize, PictureSize);
    const int labelHeight = std::max(16, FLabel1->sizeHint().height());
    FLabel1->setGeometry(48, 8 + (PictureSize - labelHeight) / 2, width - 52, labelHeight);
    // Starts below the picture and ends 8 pixels above the calendar's bottom edge: with a height
    // of 154 it runs from 48 to 146.
    FLabel2->setGeometry(8, 48, width - 16, calendar.height() - 56);
    const int timeTop = calendar.height() + 6;
    FDtpTime->setGeometry(0, timeTop, width - 1, timeHeight);
    FImage2->setGeometry(8, timeTop + (timeHeight - ClockSize) / 2, ClockSize, ClockSize);
    const int label3Height = std::max(16, FLabel3->sizeHint().height());
    FLabel3->setGeometry(32, timeTop + (timeHeight - label3Height) / 2, width - 36, label3Height);
    const int buttonTop = timeTop + timeHeight + 3;
    FBtCancel->setGeometry(middle - 2 - button.width(), buttonTop, button.width(), button.height());
    FBtOK->setGeometry(middle + 7, buttonTop, button.width(), button.height());
    // With the smallest heights the time row starts at 160 and the buttons at 184, which gives a
    // window height of 184 + 17 + 2 = 203.
    setFixedSize(width, buttonTop + button.height() + 2);
}

// Does not lay out again: calling it later with longer texts would also require a call of LayOut.
void TFormMenuDateEdit::LoadLanguage() {
    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Change date and time")));
    FGoToCurrentDate1->setText(L(QStringLiteral("Go to current date")));
    FDateNotExists1->setText(L(QStringLiteral("No date")));
    FDateExists1->setText(L(QStringLiteral("Set up date")));
    FGoToCurrentTime1->setText(L(QStringLiteral("Go to current time")));
    FTimeNotExists1->setText(L(QStringLiteral("No time")));
    FTimeExists1->setText(L(QStringLiteral("Set up time")));
    FLabel1->setText(L(QStringLiteral("No date")));
    FLabel3->setText(L(QStringLiteral("No time")));
    FLabel2->setText(L(QStringLiteral("Choose \"Date set\" in popup menu")));
    FBtOK->setText(L(QStringLiteral("Ok")));
    FBtCancel->setText(L(QStringLiteral("Cancel")));
    EndTranslate();
}

void TFormMenuDateEdit::SetValues(TDateTime date, bool isDate, TDateTime time, bool isTime) {
    // An invalid QDate reports year 0 and therefore opens on today as well.
    const QDate shown = DateOfDateTime(date).year() <= 1900 ? QDate::currentDate() : DateOfDateTime(date);
    FMcDate->setSelectedDate(shown);
    FMcDate->setCurrentPage(shown.year(), shown.month());
    FDtpTime->setTime(TimeOfDateTime(time));
    SetDateShown(isDate);
    SetTimeShown(isTime);
}

// Returns the selected day even while the calendar is hidden, so the value means something only
// together with DateShown.
TDateTime TFormMenuDateEdit::DateValue() const {
    return DateTimeOfDate(FMcDate->selectedDate());
}

TDateTime TFormMenuDateEdit::TimeValue() const {
    // The result is a fraction of a day, so 18:00:00 gives 0.75.
    return DateTimeOfTime(FDtpTime->time());
}

// Asks for the calendar's own hidden flag. isVisible would also be false while the window itself
// is closed, and ChangeDate reads this after the dialog has closed.
bool TFormMenuDateEdit::DateShown() const {
    return !FMcDate->isHidden();
}

bool TFormMenuDateEdit::TimeShown() const {
    return !FDtpTime->isHidden();
}

// Keeps the calendar and its three hints mutually exclusive; switching one without the other would
// draw them over each other.
void TFormMenuDateEdit::SetDateShown(bool shown) {
    FMcDate->setVisible(shown);
    for (QWidget* hint : std::initializer_list<QWidget*>{FImage1, FLabel1, FLabel2})
        hint->setVisible(!shown);
}

void TFormMenuDateEdit::SetTimeShown(bool shown) {
    FDtpTime->setVisible(shown);
    FImage2->setVisible(!shown);
    FLabel3->setVisible(!shown);
}

void TFormMenuDateEdit::BtOKClick() {
    // This flag, not the modal result, is what ChangeDate checks. It is never reset, which fits a
    // form made for a single run.
    FConfirmed = true;
    SetModalResult(mrOk);
    close();
}

// Leaves FConfirmed untouched, so ChangeDate keeps the caller's values, as it does when the window
// is closed by its title bar.
void TFormMenuDateEdit::BtCancelClick() {
    SetModalResult(mrCancel);
    close();
}

// While a date is set the menu offers today and removal; without one it offers only setting it up.
void TFormMenuDateEdit::PmDatePopup() {
    FGoToCurrentDate1->setVisible(DateShown());
    FDateNotExists1->setVisible(DateShown());
    FDateExists1->setVisible(!DateShown());
}

void TFormMenuDateEdit::PmTimePopup() {
    FGoToCurrentTime1->setVisible(TimeShown());
    FTimeNotExists1->setVisible(TimeShown());
    FTimeExists1->setVisible(!TimeShown());
}

void TFormMenuDateEdit::GoToCurrentDateClick() {
    const QDate today = QDate::currentDate();
    FMcDate->setSelectedDate(today);
    // Needed when today is already the selected day but the user has browsed to another month: the
    // page then has to be turned back explicitly.
    FMcDate->setCurrentPage(today.year(), today.month());
}

// Only hides the calendar. The selected day survives, so setting the date up again brings back the
// earlier choice.
void TFormMenuDateEdit::DateNotExistsClick() {
    SetDateShown(false);
}

void TFormMenuDateEdit::DateExistsClick() {
    SetDateShown(true);
}

void TFormMenuDateEdit::GoToCurrentTimeClick() {
    FDtpTime->setTime(QTime::currentTime());
}

void TFormMenuDateEdit::TimeNotExistsClick() {
    SetTimeShown(false);
}

void TFormMenuDateEdit::TimeExistsClick() {
    SetTimeShown(true);
}

// Places the focus at each showing: on Cancel, or on OK when Cancel is disabled.
void TFormMenuDateEdit::showEvent(QShowEvent* event) {
    TDBForm::showEvent(event);
    if (FBtCancel->isEnabled())
        FBtCancel->setFocus();
    else
        FBtOK->setFocus();
}

// The hints can be clicked only while their control is hidden, so a double click only ever
// switches it on. The event is still passed to the base class.
bool TFormMenuDateEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == FImage1)
            DateExistsClick();
        else if (watched == FImage2 || watched == FLabel3)
            TimeExistsClick();
    }
    return TDBForm::eventFilter(watched, event);
}

void ChangeDate(TDateTime& date, bool& isDate, bool& changed, TDateTime& time, bool& isTime) {
    // Set before the form exists, so that an exception on the way leaves the caller with false.
    changed = false;
    TFormMenuDateEdit* form = CreateForm<TFormMenuDateEdit>();
    // Released also when the run raises.
    struct TRelease {
        TFormMenuDateEdit* Form;
        // deleteLater postpones the destruction until the event loop runs again, when no handler
        // of the form is still on the stack.
        ~TRelease() { Form->deleteLater(); }
    } release{form};
    form->SetValues(date, isDate, time, isTime);
    form->ShowModal();
    if (form->Confirmed()) {
        // The date and time are written even when their flags come back false; the caller has to
        // look at the flags first.
        date = form->DateValue();
        isDate = form->DateShown();
        time = form->TimeValue();
        isTime = form->TimeShown();
    }
    changed = form->Confirmed();
}
