/*
 * Packs the arguments of both message box functions into one TMessageBoxRequest and sends it
 * through AskMessageBox, whose result is the pressed button. InstallMessageBoxService sets up the
 * other end: TTaskDialogService unpacks the request into a TaskDialogEx call. ShowMessageBoxDB
 * differs only by its empty instruction and an extra step that waits for the style.
 */
#include "uMessageBoxDB.h"

#include "uStartupLoaders.h"
#include "uVistaFuncs.h"

#include <QApplication>
#include <QWidget>

namespace {

class TTaskDialogService : public IMessageBoxService {
public:
    int ShowMessageBox(const TMessageBoxRequest& request) override {
        // The cast yields null for a missing owner and for one that is not a widget.
        return TaskDialogEx(qobject_cast<QWidget*>(request.Owner), request.Content, request.Title,
                            request.Instruction, request.Buttons, request.Icon);
    }
};

TMessageBoxRequest MakeRequest(QWidget* owner, const QString& text, const QString& caption, int icon,
                               int buttons, const QString& instruction) {
    TMessageBoxRequest request;
    request.Owner = owner;
    request.Content = text;
    request.Title = caption;
    request.Instruction = instruction;
    request.Buttons = buttons;
    request.Icon = icon;
    return request;
}

} // namespace

int MessageBoxDB(QWidget* owner, const QString& text, const QString& caption, int icon, int buttons,
                 const QString& instruction) {
    return AskMessageBox(MakeRequest(owner, text, caption, icon, buttons, instruction));
}

int ShowMessageBoxDB(QWidget* owner, const QString& text, const QString& caption, int icon, int buttons) {
    // Inside the call to the GUI thread: the loaders may only be waited for there.
    return AskMessageBox(MakeRequest(owner, text, caption, icon, buttons, QString()),
                         [] { TLoad::Instance().RequaredStyle(); });
}

void InstallMessageBoxService() {
    SetMessageBoxService(std::make_shared<TTaskDialogService>());
    // The active window is looked up at each question; one stored here at start-up could be
    // missing or closed by then.
    SetMessageBoxOwnerQuery([]() -> QObject* { return QApplication::activeWindow(); });
}
