#pragma once
// The person window, reached through a settable routine: the window's unit installs itself at start-up,
// and until it has, callers find no editor and show the command disabled. GUI thread.

#include <QImage>

#include <functional>

// Opens the window of an existing person (with the picture when one is given) and answers its result.
using TPersonEditor = std::function<bool(int personID, const QImage* picture)>;

// Returns the editor it replaces; an empty one removes it.
TPersonEditor SetPersonEditor(TPersonEditor editor);
bool HasPersonEditor();
// The installed editor's answer; without one the call is logged and answers false.
bool EditPerson(int personID, const QImage* picture);
