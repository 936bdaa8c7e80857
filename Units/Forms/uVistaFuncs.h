#pragma once
// The message box as the program finally shows it, and the small look-and-feel routines every
// window runs. The box is a QMessageBox in one of two layouts: that of a task dialog (title,
// instruction, content) or, while a custom style is active, the classic one (content only, a
// caption by kind, translated button captions). GUI thread only.

#include "uMessageBoxService.h"

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

// Kinds of the classic layout, in this order.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The longest title, instruction or content the task-dialog layout shows, in UTF-16 units.
constexpr int TaskDialogTextLimit = 1024;

// The classic kind for an icon code: mtCustom for one that is none of the four.
TMsgDlgType MsgDlgTypeOfIcon(int icon);
// The kind's caption ("Warning", "Error", "Information", "Confirm", "Custom"), translated without
// a scope.
QString MsgDlgTypeCaption(TMsgDlgType kind);
// At most TaskDialogTextLimit units; one less where the cut would split a surrogate pair.
QString CutTaskDialogText(const QString& text);

// Whether a custom (non-system) style is active, as the theme tells; false until the theme
// installs its query. Returns the query it replaces.
using TCustomStyleQuery = std::function<bool()>;
TCustomStyleQuery SetCustomStyleQuery(TCustomStyleQuery query);
bool IsCustomStyleActive();

// The box TaskDialogEx shows, built but not shown; the owner (may be nullptr) is its parent.
std::unique_ptr<QMessageBox> MakeTaskDialog(QWidget* owner, const QString& content, const QString& title,
                                            const QString& instruction, int buttons, int icon);
// The code of the button pressed in such a box (ID_OK … ID_NO; Close answers ID_CLOSE in both
// layouts, shown as Abort in the classic one); ID_CANCEL when none was pressed.
int TaskDialogAnswer(const QMessageBox& box);
// Blocking, modal: shows the box and returns TaskDialogAnswer. ID_NONE, showing nothing, off the
// GUI thread or without a widget application.
int TaskDialogEx(QWidget* owner, const QString& content, const QString& title, const QString& instruction,
                 int buttons, int icon);

// Every window at creation: unless its font is "Segoe UI" already (any letter case) or that font
// is not installed, the font becomes "Segoe UI", one point larger.
void SetVistaFont(QWidget& form);
// Start-up: lets processes of lower integrity send drops and hand-overs. Nothing to allow here:
// the desktop has no integrity levels.
void AllowDragAndDrop();
