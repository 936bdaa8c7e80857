#pragma once
// The person window, reached through settable routines: the window's unit installs itself at start-up,
// and until it has, callers find no editor and show the command disabled. GUI thread.

#include <QImage>

#include <functional>
#include <memory>

class TFaceDetectionResultItem;
class TMediaItem;
class TPerson;

// Opens the window of an existing person (with the picture when one is given) and answers its result.
using TPersonEditor = std::function<bool(int personID, const QImage* picture)>;

// Returns the editor it replaces; an empty one removes it.
TPersonEditor SetPersonEditor(TPersonEditor editor);
bool HasPersonEditor();
// The installed editor's answer; without one the call is logged and answers false.
bool EditPerson(int personID, const QImage* picture);

// Blocking: creates a person from the face of the item's picture (or takes an existing one) and maps
// the face to it. faceItem is the face in picture coordinates and receives the person area;
// faceInPicture is the same face in the coordinates of `picture`, a crop around it. `person` receives
// the person created or chosen, or stays empty.
using TPersonCreator = std::function<void(const TMediaItem* item, TFaceDetectionResultItem* faceItem,
                                          const TFaceDetectionResultItem* faceInPicture,
                                          const QImage& picture, std::unique_ptr<TPerson>& person)>;

TPersonCreator SetPersonCreator(TPersonCreator creator);
bool HasPersonCreator();
// Without a creator the call is logged and `person` stays empty.
void CreatePerson(const TMediaItem* item, TFaceDetectionResultItem* faceItem,
                  const TFaceDetectionResultItem* faceInPicture, const QImage& picture,
                  std::unique_ptr<TPerson>& person);
