#include "uDateTimeSections.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

// Watches the field's text line, which takes the mouse; the field has moved to the clicked section
// by the time the button is released.
class TSectionSelector : public QObject {
public:
    explicit TSectionSelector(QDateTimeEdit& edit) : QObject(&edit), FEdit(edit) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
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
    QDateTimeEdit& FEdit;
};

} // namespace

void SelectSectionOnClick(QDateTimeEdit& edit) {
    if (QLineEdit* line = edit.findChild<QLineEdit*>())
        line->installEventFilter(new TSectionSelector(edit));
}
