#include "uDateTimeSections.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <utility>

namespace {

bool IsSeparator(QChar c) {
    return !c.isLetterOrNumber() && c != u'\'';
}

// Watches the field's text line, which takes the mouse, and the field, which takes the keys; the field
// has moved to the clicked section by the time the button is released.
class TSectionSelector : public QObject {
public:
    explicit TSectionSelector(QDateTimeEdit& edit) : QObject(&edit), FEdit(edit) {
        connect(&edit, &QDateTimeEdit::editingFinished, this, [this] { BringWeekdayBack(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &FEdit) {
            if (event->type() == QEvent::KeyPress)
                StepWeekdayAside(*static_cast<QKeyEvent*>(event));
            return false;
        }
        if (event->type() != QEvent::MouseButtonRelease ||
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        const auto* line = qobject_cast<QLineEdit*>(watched);
        // A dragged selection is the user's own.
        if (line && !line->hasSelectedText() && FEdit.currentSection() != QDateTimeEdit::NoSection)
            FEdit.setSelectedSection(FEdit.currentSection());
        return false;
    }

private:
    // Before a digit or a month's letter reaches a field that shows the weekday: the same section, in
    // the format without it. Letters typed at the day may be the weekday's own.
    void StepWeekdayAside(const QKeyEvent& key) {
        if (!FFullFormat.isEmpty() || key.text().size() != 1)
            return;
        const QChar typed = key.text().front();
        const QDateTimeEdit::Section section = FEdit.currentSection();
        if (section == QDateTimeEdit::NoSection ||
            !(typed.isDigit() || (typed.isLetter() && section != QDateTimeEdit::DaySection)))
            return;
        const QString format = FEdit.displayFormat();
        const QString shortened = FormatWithoutWeekday(format);
        if (shortened == format)
            return;
        FFullFormat = format;
        FEdit.setDisplayFormat(shortened);
        FShortFormat = FEdit.displayFormat();
        FEdit.setSelectedSection(section);
    }

    void BringWeekdayBack() {
        if (FFullFormat.isEmpty())
            return;
        const QString full = std::exchange(FFullFormat, QString());
        // A format the program set meanwhile stands.
        if (FEdit.displayFormat() == FShortFormat)
            FEdit.setDisplayFormat(full);
    }

    QDateTimeEdit& FEdit;
    QString FFullFormat; // while digits are typed without the weekday
    QString FShortFormat;
};

} // namespace

QString FormatWithoutWeekday(const QString& format) {
    // The weekday is "ddd" or "dddd" outside quoted text.
    int start = -1;
    int length = 0;
    bool quoted = false;
    for (int i = 0; i < format.size();) {
        if (format[i] == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        int run = 1;
        while (i + run < format.size() && format[i + run] == format[i])
            ++run;
        if (!quoted && format[i] == u'd' && run >= 3) {
            start = i;
            length = run;
            break;
        }
        i += run;
    }
    if (start < 0)
        return format;
    int from = start;
    int to = start + length;
    // The separators after it go with it ("dddd, d MMMM"); at the end, those before it ("d MMMM, dddd").
    while (to < format.size() && IsSeparator(format[to]))
        ++to;
    if (to == format.size())
        while (from > 0 && IsSeparator(format[from - 1]))
            --from;
    QString shortened = format;
    shortened.remove(from, to - from);
    return shortened.isEmpty() ? format : shortened;
}

void SelectSectionOnClick(QDateTimeEdit& edit) {
    auto* selector = new TSectionSelector(edit);
    edit.installEventFilter(selector);
    if (QLineEdit* line = edit.findChild<QLineEdit*>())
        line->installEventFilter(selector);
}
