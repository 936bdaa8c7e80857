/*
 * Keeps two replaceable routines, one that edits a person and one that creates a person, and
 * forwards calls to whichever is installed. An empty std::function stands for none, which the Has
 * queries report and the forwarding calls log before giving up. No lock guards them, so installing
 * and calling belong on one thread.
 */
#include "uPersonEditor.h"

#include "uLogger.h"
#include "uPersons.h"

#include <utility>

namespace {

TPersonEditor& Editor() {
    static TPersonEditor editor;
    return editor;
}

TPersonCreator& Creator() {
    static TPersonCreator creator;
    return creator;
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

TPersonCreator SetPersonCreator(TPersonCreator creator) {
    return std::exchange(Creator(), std::move(creator));
}

bool HasPersonCreator() {
    return static_cast<bool>(Creator());
}

void CreatePerson(const TMediaItem* item, TFaceDetectionResultItem* faceItem,
                  const TFaceDetectionResultItem* faceInPicture, const QImage& picture,
                  std::unique_ptr<TPerson>& person) {
    // Cleared before the check, so without a creator the caller does not get back a person it
    // passed in.
    person.reset();
    if (!Creator()) {
        EventLog(QStringLiteral("CreatePerson: no person window is installed"));
        return;
    }
    Creator()(item, faceItem, faceInPicture, picture, person);
}
