#include "uPersonEditor.h"

#include "uLogger.h"

#include <utility>

namespace {

TPersonEditor& Editor() {
    static TPersonEditor editor;
    return editor;
}

} // namespace

TPersonEditor SetPersonEditor(TPersonEditor editor) {
    return std::exchange(Editor(), std::move(editor));
}

bool HasPersonEditor() {
    return static_cast<bool>(Editor());
}

bool EditPerson(int personID, const QImage* picture) {
    if (!Editor()) {
        EventLog(QStringLiteral("EditPerson: no person window is installed (person %1)").arg(personID));
        return false;
    }
    return Editor()(personID, picture);
}
