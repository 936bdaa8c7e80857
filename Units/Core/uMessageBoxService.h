#pragma once
// How the program asks the user a question in a message box, seen from below the windows: the
// codes of icons, button sets and answers, the service that finally shows a box (installed by the
// window layer at start-up, replaced by tests that answer without blocking) and the one call that
// carries a question from any thread to the GUI thread.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Icons; any other value shows none.
constexpr int TD_ICON_WARNING = 81;
constexpr int TD_ICON_QUESTION = 99;
constexpr int TD_ICON_ERROR = 105;
constexpr int TD_ICON_INFORMATION = 107;

// Buttons, combined into a set: the program uses 1, 6 (Yes, No), 9 (OK, Cancel) and 14.
constexpr int TD_BUTTON_OK = 1;
constexpr int TD_BUTTON_YES = 2;
constexpr int TD_BUTTON_NO = 4;
constexpr int TD_BUTTON_CANCEL = 8;
constexpr int TD_BUTTON_RETRY = 16;
constexpr int TD_BUTTON_CLOSE = 32;
constexpr int TD_BUTTON_ABORT = 64;
constexpr int TD_BUTTON_IGNORE = 128;

// Answers: the pressed button; ID_NONE when no box could be shown (callers take it as a refusal).
constexpr int ID_NONE = 0;
constexpr int ID_OK = 1;
constexpr int ID_CANCEL = 2;
constexpr int ID_CLOSE = 3;
constexpr int ID_RETRY = 4;
constexpr int ID_YES = 6;
constexpr int ID_NO = 7;
constexpr int ID_IGNORE = 5;
constexpr int ID_ABORT = 12;

struct TMessageBoxRequest {
    QObject* Owner = nullptr; // the window the box belongs to; nullptr for none
    QString Content;          // the body text
    QString Title;            // the window caption
    QString Instruction;      // the bold main line; empty in most boxes
    int Buttons = TD_BUTTON_OK;
    int Icon = 0;
};

class IMessageBoxService {
public:
    virtual ~IMessageBoxService() = default;
    // GUI thread, blocking until the user answers: the pressed button's code, ID_NONE when no box
    // could be shown.
    virtual int ShowMessageBox(const TMessageBoxRequest& request) = 0;
};

// Start-up (tests too); returns the service it replaces. Without one every question answers ID_NONE.
std::shared_ptr<IMessageBoxService> SetMessageBoxService(std::shared_ptr<IMessageBoxService> service);
std::shared_ptr<IMessageBoxService> MessageBoxService();

// GUI thread: the window that owns a box asked for without an owner (the active one), or nullptr.
using TMessageBoxOwnerQuery = std::function<QObject*()>;
TMessageBoxOwnerQuery SetMessageBoxOwnerQuery(TMessageBoxOwnerQuery query);

// Any thread, blocking until answered. On the GUI thread it runs `beforeShow` (when given), gives a
// request without owner the window the owner query names at that moment, and asks the installed
// service. ID_NONE when no service is installed or the GUI thread refuses the call (the program is
// closing, or the GUI thread waits for workers). What the service raises is raised here.
int AskMessageBox(TMessageBoxRequest request, const std::function<void()>& beforeShow = {});
