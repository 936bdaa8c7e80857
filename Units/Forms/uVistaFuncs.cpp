/*
 * Builds the program's message box on QMessageBox, runs it and turns the pressed button into an
 * ID_ code. TaskDialogEx checks that a box can be shown, MakeTaskDialog fills it through one of
 * two builders, and TaskDialogAnswer reads the result. The installed style query, shared behind a
 * mutex, chooses the builder. One table translates button flags for both layouts, and a property
 * left on a classic box tells the answer step how to read Abort. SetVistaFont stands apart and
 * touches only the font of the window it is given.
 */
#include "uVistaFuncs.h"

#include "uLogger.h"
#include "uThreadBridge.h"
#include "uTranslate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <array>
#include <mutex>
#include <utility>

namespace {

const QString SegoeUIFont = QStringLiteral("Segoe UI");
// QMessageBox's own name for the label of the informative text.
const QString InformativeLabelName = QStringLiteral("qt_msgbox_informativelabel");

// One TD_BUTTON_ flag with the button that represents it in each layout; the two differ only for
// Close.
struct TButtonMapping {
    int Flag;
    QMessageBox::StandardButton TaskDialog;
    QMessageBox::StandardButton Classic;
};

// Close has no classic button: Abort stands in, so that it still answers ID_CLOSE; a box that asks
// for both is never made.
constexpr std::array<TButtonMapping, 8> ButtonMappings{{
    {TD_BUTTON_OK, QMessageBox::Ok, QMessageBox::Ok},
    {TD_BUTTON_YES, QMessageBox::Yes, QMessageBox::Yes},
    {TD_BUTTON_NO, QMessageBox::No, QMessageBox::No},
    {TD_BUTTON_CANCEL, QMessageBox::Cancel, QMessageBox::Cancel},
    {TD_BUTTON_RETRY, QMessageBox::Retry, QMessageBox::Retry},
    {TD_BUTTON_CLOSE, QMessageBox::Close, QMessageBox::Abort},
    {TD_BUTTON_ABORT, QMessageBox::Abort, QMessageBox::Abort},
    {TD_BUTTON_IGNORE, QMessageBox::Ignore, QMessageBox::Ignore},
}};
// Set on a box whose Abort button stands in for Close.
const char* const AbortIsCloseProperty = "lumoriaAbortIsClose";

// Lock covers swapping and copying Query; the query itself runs outside it.
struct TStyleQueryHolder {
    std::mutex Lock;
    TCustomStyleQuery Query;
};

// A function-local static is constructed on first call, so installing a query does not depend on
// the initialisation order of other units.
TStyleQueryHolder& StyleQuery() {
    static TStyleQueryHolder holder;
    return holder;
}

// Flags combine: in the classic layout OK with Close gives Ok | Abort. Bits that are not in the
// table are ignored.
QMessageBox::StandardButtons ButtonsOf(int buttons, bool classic) {
    QMessageBox::StandardButtons result;
    for (const TButtonMapping& mapping : ButtonMappings)
        if (buttons & mapping.Flag)
            result |= classic ? mapping.Classic : mapping.TaskDialog;
    return result;
}

QMessageBox::Icon IconOfKind(TMsgDlgType kind) {
    switch (kind) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// Texts come from file names and other outside data: never read as markup.
void MakePlainText(QMessageBox& box) {
    // This does not reach the informative label, which is a separate QLabel and is looked up by
    // name below.
    box.setTextFormat(Qt::PlainText);
    if (auto* label = box.findChild<QLabel*>(InformativeLabelName))
        label->setTextFormat(Qt::PlainText);
}

// A translation replaces the caption (and so loses its accelerator mark); none keeps it.
void TranslateButtonCaptions(QMessageBox& box) {
    for (QAbstractButton* button : box.buttons()) {
        QString caption = button->text();
        // The mark is taken out before the lookup, so "&Yes" is looked up as "Yes".
        const qsizetype mark = caption.indexOf(u'&');
        if (mark >= 0)
            caption.remove(mark, 1);
        const QString translated = TranslateTextAnyScope(caption);
        if (translated != caption)
            button->setText(translated);
    }
}

// Unlike the other builder, this one puts the content in uncut, and the kind supplies both icon
// and window title.
void BuildClassic(QMessageBox& box, const QString& content, int buttons, int icon) {
    const TMsgDlgType kind = MsgDlgTypeOfIcon(icon);
    box.setIcon(IconOfKind(kind));
    box.setWindowTitle(MsgDlgTypeCaption(kind));
    box.setText(content);
    box.setStandardButtons(ButtonsOf(buttons, true));
    // Comes after setStandardButtons, which creates the buttons whose captions are replaced.
    TranslateButtonCaptions(box);
}

void BuildTaskDialog(QMessageBox& box, const QString& content, const QString& title,
                     const QString& instruction, int buttons, int icon) {
    box.setIcon(IconOfKind(MsgDlgTypeOfIcon(icon)));
    box.setWindowTitle(CutTaskDialogText(title));
    box.setText(CutTaskDialogText(instruction));
    box.setInformativeText(CutTaskDialogText(content));
    box.setStandardButtons(ButtonsOf(buttons, false));
}

} // namespace

// Both builders take their icon through this kind, so an unknown code gives a box without an icon
// and, in the classic layout, the "Custom" caption.
TMsgDlgType MsgDlgTypeOfIcon(int icon) {
    switch (icon) {
    case TD_ICON_WARNING:
        return mtWarning;
    case TD_ICON_QUESTION:
        return mtConfirmation;
    case TD_ICON_ERROR:
        return mtError;
    case TD_ICON_INFORMATION:
        return mtInformation;
    default:
        return mtCustom;
    }
}

QString MsgDlgTypeCaption(TMsgDlgType kind) {
    // Indexed by the enum value, so the order must follow TMsgDlgType: mtInformation is 2 and
    // picks "Information".
    static const std::array<QString, 5> captions{QStringLiteral("Warning"), QStringLiteral("Error"),
                                                 QStringLiteral("Information"), QStringLiteral("Confirm"),
                                                 QStringLiteral("Custom")};
    return TranslateTextAnyScope(captions.at(std::size_t(kind)));
}

QString CutTaskDialogText(const QString& text) {
    if (text.size() <= TaskDialogTextLimit)
        return text;
    // For 1500 units the cut falls after index 1023; if that unit is a high surrogate, its partner
    // at 1024 would be lost, so 1023 units remain.
    qsizetype length = TaskDialogTextLimit;
    // Half a pair would show as a replacement mark and is no valid UTF-16 for the window system.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

TCustomStyleQuery SetCustomStyleQuery(TCustomStyleQuery query) {
    auto& holder = StyleQuery();
    std::lock_guard guard(holder.Lock);
    return std::exchange(holder.Query, std::move(query));
}

bool IsCustomStyleActive() {
    TCustomStyleQuery query;
    {
        auto& holder = StyleQuery();
        std::lock_guard guard(holder.Lock);
        // Copied so that the call below runs without the lock; a query that itself came back to
        // this holder would otherwise block on the mutex.
        query = holder.Query;
    }
    // Calling an empty std::function throws, hence the test first.
    return query && query();
}

std::unique_ptr<QMessageBox> MakeTaskDialog(QWidget* owner, const QString& content, const QString& title,
                                            const QString& instruction, int buttons, int icon) {
    auto box = std::make_unique<QMessageBox>(owner);
    // The task dialog exists on every system we run on; only a custom style asks for the classic
    // layout, which the style can draw.
    if (IsCustomStyleActive()) {
        BuildClassic(*box, content, buttons, icon);
        box->setProperty(AbortIsCloseProperty, (buttons & TD_BUTTON_CLOSE) != 0);
    }
    else
        BuildTaskDialog(*box, content, title, instruction, buttons, icon);
    // Must follow the builder: the informative label exists only once an informative text has been
    // set.
    MakePlainText(*box);
    return box;
}

int TaskDialogAnswer(const QMessageBox& box) {
    QAbstractButton* pressed = box.clickedButton();
    if (!pressed)
        return ID_CANCEL;
    switch (box.standardButton(pressed)) {
    case QMessageBox::Cancel:
        return ID_CANCEL;
    case QMessageBox::Close:
        return ID_CLOSE;
    case QMessageBox::Abort:
        // The property is missing on a task-dialog box and then reads as false, so a real Abort
        // there answers ID_ABORT.
        return box.property(AbortIsCloseProperty).toBool() ? ID_CLOSE : ID_ABORT;
    case QMessageBox::Ignore:
        return ID_IGNORE;
    case QMessageBox::Retry:
        return ID_RETRY;
    case QMessageBox::Yes:
        return ID_YES;
    case QMessageBox::No:
        return ID_NO;
    // Ok arrives here, as does any button without a case above.
    default:
        return ID_OK;
    }
}

int TaskDialogEx(QWidget* owner, const QString& content, const QString& title, const QString& instruction,
                 int buttons, int icon) {
    // The cast also fails when there is no application object at all.
    if (!IsMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        EventLog(QStringLiteral(":TaskDialogEx() no box outside the GUI thread of a widget application"));
        return ID_NONE;
    }
    std::unique_ptr<QMessageBox> box = MakeTaskDialog(owner, content, title, instruction, buttons, icon);
    // exec runs a nested event loop in which the owner, as parent, can be destroyed and delete the
    // box. The QPointer then becomes null, whereas the unique_ptr would delete the box a second
    // time unless released.
    const QPointer<QMessageBox> alive(box.get());
    box->exec();
    // Closing the owner meanwhile took the box with it.
    if (!alive) {
        (void)box.release();
        return ID_CANCEL;
    }
    return TaskDialogAnswer(*box);
}

void SetVistaFont(QWidget& form) {
    QFont font = form.font();
    // Leaving here also keeps a second call from enlarging the font again.
    if (font.family().compare(SegoeUIFont, Qt::CaseInsensitive) == 0)
        return;
    if (!QFontDatabase::families().contains(SegoeUIFont, Qt::CaseInsensitive))
        return;
    font.setFamily(SegoeUIFont);
    // A font sized in pixels reports -1 here and keeps its size; one of 9 points becomes 10.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + 1);
    form.setFont(font);
}

void AllowDragAndDrop() {}
