#pragma once
// The small modal dialog in which the user picks a date and a time for images, or says that they have
// none: a hidden calendar means no date, a hidden time picker no time. The item menus reach it
// through the change-date routine (uMenuDialogs.h), which RegisterFormInterfaces installs.
// GUI thread only.

#include "uDBForm.h"
#include "uDateTime.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimeEdit;
class TMonthCalendarEx;

// Object names of the dialog's controls, shared with the tests.
namespace MenuDateFormNames {
inline const QString McDate = QStringLiteral("McDate");
inline const QString DtpTime = QStringLiteral("DtpTime");
inline const QString Image1 = QStringLiteral("Image1");
inline const QString Label1 = QStringLiteral("Label1");
inline const QString Label2 = QStringLiteral("Label2");
inline const QString Image2 = QStringLiteral("Image2");
inline const QString Label3 = QStringLiteral("Label3");
inline const QString BtOK = QStringLiteral("BtOK");
inline const QString BtCancel = QStringLiteral("BtCancel");
inline const QString PmDate = QStringLiteral("PmDate");
inline const QString PmTime = QStringLiteral("PmTime");
} // namespace MenuDateFormNames

class TFormMenuDateEdit : public TDBForm {
    Q_OBJECT
public:
    TFormMenuDateEdit();
    QString GetFormID() const override { return QStringLiteral("DateChange"); }

    // The dialog's state as ChangeDate sets and reads it.
    void SetValues(TDateTime date, bool isDate, TDateTime time, bool isTime);
    TDateTime DateValue() const;
    TDateTime TimeValue() const; // a fraction of a day
    bool DateShown() const;
    bool TimeShown() const;
    bool Confirmed() const { return FConfirmed; }

    // Commands, public for the tests.
    void BtOKClick();
    void BtCancelClick();
    void PmDatePopup();
    void PmTimePopup();
    void GoToCurrentDateClick();
    void DateNotExistsClick();
    void DateExistsClick();
    void GoToCurrentTimeClick();
    void TimeNotExistsClick();
    void TimeExistsClick();
    QMenu* DateMenu() const { return FPmDate; }
    QMenu* TimeMenu() const { return FPmTime; }

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadLanguage();
    // Places the controls and sizes the window to hold them whole.
    void LayOut();
    void SetDateShown(bool shown);
    void SetTimeShown(bool shown);

    TMonthCalendarEx* FMcDate = nullptr;
    QTimeEdit* FDtpTime = nullptr;
    QLabel* FImage1 = nullptr;
    QLabel* FLabel1 = nullptr;
    QLabel* FLabel2 = nullptr;
    QLabel* FImage2 = nullptr;
    QLabel* FLabel3 = nullptr;
    QPushButton* FBtOK = nullptr;
    QPushButton* FBtCancel = nullptr;
    QMenu* FPmDate = nullptr;
    QAction* FGoToCurrentDate1 = nullptr;
    QAction* FDateNotExists1 = nullptr;
    QAction* FDateExists1 = nullptr;
    QMenu* FPmTime = nullptr;
    QAction* FGoToCurrentTime1 = nullptr;
    QAction* FTimeNotExists1 = nullptr;
    QAction* FTimeExists1 = nullptr;
    bool FConfirmed = false;
};

// Blocking: shows the dialog on the values; only when the user confirmed (changed true) are they
// replaced. A date in 1900 or earlier opens the calendar on today.
void ChangeDate(TDateTime& date, bool& isDate, bool& changed, TDateTime& time, bool& isTime);

// The pictures shown while the calendar or the time picker is hidden; drawn, not loaded.
QImage DrawCalendarPicture(int size);
QImage DrawClockPicture(int size);
