// The face layer on the preview's drawing control: drawing areas, the face and detection menus,
// binding persons, dimming, the device-path rule, and a stale loader pass that must not ask for faces.
#include "ScreenshotSupport.h"
#include "ViewerTestSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBForm.h"
#include "uExplorerManager.h"
#include "uFaceDetection.h"
#include "uFaceDetectionThread.h"
#include "uFaceLayer.h"
#include "uFormInterfaces.h"
#include "uPeopleRepository.h"
#include "uPersonEditor.h"
#include "uPersons.h"
#include "uSettings.h"
#include "uWindowInterfaces.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Adds a picture by writing its record, as the adding window would; NextID 0 adds nothing.
class TRecordingAddItemForm : public TDBForm, public ICollectionAddItemForm {
public:
    QString GetFormID() const override { return QStringLiteral("RecordingAddItem"); }
    // The item is also the result: a successful add writes the new record's ID into it, and with
    // Add off the ID stays as it came, which is how the caller sees that nothing was added.
    void Execute(TMediaItem& item) override {
        ++Calls;
        // Keeps the flag as the caller set it, before the record is written with its own Include
        // value.
        IncludeSeen = item.Include;
        if (Add)
            item.ID = InsertImage(CollectionFile, item.FileName, 0, {{QStringLiteral("Include"), 1}});
    }
    // Deletion waits for the event loop, so the form is still valid while the call that released
    // it unwinds.
    void InterfaceDestroyed() override { deleteLater(); }
    // The form is registered by type and created elsewhere, so a test has no instance to ask. The
    // state is static for that reason and outlives a test; SetUp resets Calls, Add and
    // CollectionFile.
    static inline int Calls = 0;
    static inline bool IncludeSeen = false;
    static inline bool Add = true;
    static inline QString CollectionFile;
};

// Answers the person picker with a set result and person.
class TAnsweringPicker : public TDBForm, public IFindPersonForm {
public:
    QString GetFormID() const override { return QStringLiteral("AnsweringPicker"); }
    // A person is handed out just for ResultChosen, and it carries nothing but the ID. For the
    // other answers the pointer is left untouched.
    int Execute(const TMediaItem* item, std::unique_ptr<TPerson>& person) override {
        // A null item is noted as an empty string, so the list still grows by one for each call.
        Items << (item ? item->FileName : QString());
        if (Answer == ResultChosen) {
            person = std::make_unique<TPerson>();
            person->ID = PersonID;
        }
        return Answer;
    }
    void InterfaceDestroyed() override { deleteLater(); }
    static inline int Answer = ResultNone;
    static inline qint32 PersonID = 0;
    // Not cleared between tests, so look at the last entry and not at the count.
    static inline QStringList Items;
};

// Notes the paths set and the number of Show calls; the other requests are accepted and ignored.
class TRecordingExplorer : public IExplorerForm {
public:
    void Show() override { ++Shows; }
    void RestoreFromMinimized() override {}
    void SetPath(const QString& path) override { Paths << path; }
    void LoadLastPath() override {}
    void NavigateToFile(const QString&) override {}
    QStringList Paths;
    int Shows = 0;
};

class TRecordingExplorerManager : public IExplorerManager {
public:
    // Hands out the same explorer on each call, so a test can read what was asked of it without
    // catching the new window.
    std::shared_ptr<IExplorerForm> NewExplorer(bool) override { return Explorer; }
    std::shared_ptr<TRecordingExplorer> Explorer = std::make_shared<TRecordingExplorer>();
};

// Adds to the preview fixture a layer whose menus are recorded and not opened, plus helpers for
// faces, persons and mouse input. A test that wants to choose from a menu sets OnPopup, which runs
// inside the popup call.
class FaceLayerHost : public TPreviewFacesTest {
protected:
    void SetUp() override {
        TPreviewFacesTest::SetUp();
        FViewer->SetOnStopPersonSelection([this](QObject*) { ++Stops; });
        // Replaces the real popup, which would wait for a user. Popups keeps the order of the
        // menus, and OnPopup may trigger an action while the layer is still in its popup call.
        Layer().SetMenuPopup([this](QMenu* menu, QPoint) {
            Popups << menu;
            if (OnPopup)
                OnPopup(menu);
        });
        // These are static and would otherwise carry over from the test before.
        TRecordingAddItemForm::Calls = 0;
        TRecordingAddItemForm::Add = true;
        TRecordingAddItemForm::CollectionFile = FFile;
    }

    TFaceLayer& Layer() const { return Control().FaceLayer(); }
    std::shared_ptr<IPeopleRepository> People() const {
        return CurrentCollectionContext()->PeopleRepository();
    }

    // A 400 x 300 grey picture shown and its faces set (in a 1000 x 750 picture's coordinates).
    QString ShowWithFaces(const QString& name, const QList<QRect>& faces) {
        // The bitmap is 0.4 times the size the faces refer to. A face at (400, 300) of 200 x 150
        // therefore covers x 160 to 240 and y 120 to 180 in the shown picture.
        const QString file = WriteJpeg(name, 400, 300, Qt::gray);
        FViewer->LoadFiles(Items({file}, 0));
        EXPECT_TRUE(Shows(file));
        TFaceDetectionResult result;
        for (const QRect& face : faces)
            result.AddFace(face.x(), face.y(), face.width(), face.height(), 1000, 750, 0);
        FViewer->UpdateFaces(file, &result);
        // Stops a test's later index into the faces from resting on a set that was not taken over.
        EXPECT_EQ(Control().Faces().GetCount(), faces.size());
        return file;
    }
    qint32 NewPerson(const QString& name) {
        TPerson person;
        person.Name = name;
        return People()->CreatePerson(person);
    }
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint point) {
        // Qt gives the buttons still held after the event, so a release reports none while a press
        // or a drag move includes the button. A move with NoButton is a plain hover.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(point), Control().mapToGlobal(QPointF(point)), button, buttons,
                          Qt::NoModifier);
        // sendEvent delivers before it returns, so a test can check the layer's state on the next
        // line.
        QCoreApplication::sendEvent(&Control(), &event);
    }
    // One move straight to the end point is enough to size the frame; the release comes at the
    // same place.
    void Drag(Qt::MouseButton button, QPoint from, QPoint to) {
        Mouse(QEvent::MouseButtonPress, button, from);
        Mouse(QEvent::MouseMove, button, to);
        Mouse(QEvent::MouseButtonRelease, button, to);
    }
    // The visible actions' texts, separators as "-".
    static QStringList Shown(const QMenu* menu) {
        // Hidden actions are left out, so a position in this list need not match the position in
        // menu->actions().
        QStringList texts;
        for (const QAction* action : menu->actions())
            if (action->isVisible())
                texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    QList<QMenu*> Popups;
    std::function<void(QMenu*)> OnPopup;
    int Stops = 0;
};

TEST_F(FaceLayerHost, AFrameDrawnByHandIsStoredNormalisedSavedAndOffersTheFaceMenu) {
    const QString file = ShowWithFaces(QStringLiteral("plain.jpg"), {});
    const QString cache = GetCacheFileName(GetDetectionMethod(), file);
    // With no cache file beforehand, the one loaded further down must come from drawing the frame.
    ASSERT_FALSE(QFile::exists(cache));
    // From bottom right to top left with the middle button.
    Drag(Qt::MiddleButton, QPoint(300, 200), QPoint(100, 100));
    ASSERT_EQ(Control().Faces().GetCount(), 1);
    const TFaceDetectionResultItem& face = Control().Faces()[0];
    // The drag ran from (300, 200) to (100, 100), so the expected corner is where it ended. Width
    // and height must come out positive whatever the direction of the drag.
    const QPoint topLeft = Control().ScreenToImage(QPoint(100, 100));
    const QPoint bottomRight = Control().ScreenToImage(QPoint(300, 200));
    EXPECT_EQ(face.X, topLeft.x());
    EXPECT_EQ(face.Y, topLeft.y());
    EXPECT_EQ(face.X + face.Width, bottomRight.x());
    EXPECT_EQ(face.Y + face.Height, bottomRight.y());
    // A drawn face refers to the shown bitmap's size, unlike the detected faces in other tests,
    // which refer to 1000 x 750.
    EXPECT_EQ(face.GetImageSize(), Control().GetDisplayBitmap().size());
    ASSERT_TRUE(face.Data);
    // Data exists but names no person: -1 marks the area as unbound.
    EXPECT_EQ(face.Data->PersonID, -1);
    EXPECT_FALSE(Layer().Drawing());
    ASSERT_EQ(Popups.size(), 1);
    EXPECT_EQ(Popups[0], Layer().FaceMenu());
    // The stop callback runs once for a drawn frame, even though this one was drawn without
    // StartPersonSelection.
    EXPECT_EQ(Stops, 1);
    ASSERT_TRUE(Control().SelectedFace());
    EXPECT_TRUE(Control().SelectedFace()->EqualsTo(face));
    TFaceDetectionResult stored;
    // Read back from disk, so this checks the saved file and not the faces held by the control.
    ASSERT_TRUE(LoadFaceDetectionResult(stored, cache));
    ASSERT_EQ(stored.GetCount(), 1);
    EXPECT_TRUE(stored[0].EqualsTo(face));
    // Drawn areas are reported only through the menu action that follows.
    EXPECT_FALSE(Reported.contains(1));
    EXPECT_TRUE(SaveScreenshot(Control().grab().toImage(), QStringLiteral("preview-face-drawn")));
}

// Runs the same press and release at the start point for each row, changing one condition at a
// time. The point (20, 20) is free of faces, while (200, 150) is the centre of the one face, which
// covers 160 to 240 by 120 to 180.
TEST_F(FaceLayerHost, AFrameStartsOnlyOnAStillPictureWithEditingAllowedAndNoFaceUnderTheMouse) {
    struct TCase {
        const char* Name;
        bool Animated;
        bool Editing;
        Qt::MouseButton Button;
        QPoint Start;
        bool SelectMode;
        bool Starts;
    };
    const TCase cases[] = {
        {"middle button", false, true, Qt::MiddleButton, QPoint(20, 20), false, true},
        {"left button in select mode", false, true, Qt::LeftButton, QPoint(20, 20), true, true},
        {"left button alone", false, true, Qt::LeftButton, QPoint(20, 20), false, false},
        {"editing not allowed", false, false, Qt::MiddleButton, QPoint(20, 20), false, false},
        {"on an existing face", false, true, Qt::MiddleButton, QPoint(200, 150), false, false},
        {"animated picture", true, true, Qt::MiddleButton, QPoint(20, 20), false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Animated) {
            const QString gif = WriteAnimatedGif(QStringLiteral("moving.gif"));
            FViewer->LoadFiles(Items({gif}, 0));
            ASSERT_TRUE(Shows(gif));
        } else {
            // One face around the middle of the picture.
            ShowWithFaces(QStringLiteral("plain.jpg"), {QRect(400, 300, 200, 150)});
        }
        // Set after loading and before the mouse events, so that the press meets the row's
        // setting.
        Control().SetAllowFaceEditing(c.Editing);
        if (c.SelectMode)
            FViewer->StartPersonSelection();
        // The move after a face menu is ignored: the second one hovers.
        Mouse(QEvent::MouseMove, Qt::NoButton, c.Start);
        // This hover tells the layer whether a face lies under the mouse before the button goes
        // down.
        Mouse(QEvent::MouseMove, Qt::NoButton, c.Start);
        Mouse(QEvent::MouseButtonPress, c.Button, c.Start);
        // Checked between press and release, since the release ends the drawing in the rows where
        // it started.
        EXPECT_EQ(Layer().Drawing(), c.Starts);
        // The release comes at the same point. The count then expected is 1 + 1 = 2 where a frame
        // starts on the still picture, 1 where none starts, and 0 for the animation, which has no
        // faces.
        Mouse(QEvent::MouseButtonRelease, c.Button, c.Start);
        EXPECT_FALSE(Layer().Drawing());
        // A click without movement adds a face of zero size.
        EXPECT_EQ(Control().Faces().GetCount(), (c.Animated ? 0 : 1) + (c.Starts ? 1 : 0));
        // The mode lasts for one frame: the select mode row turned it on, and finishing the frame
        // must have turned it off.
        EXPECT_FALSE(Layer().SelectPersonMode());
        // The viewer is shared by all rows, so the permission and the recorded menus are put back
        // for the next one.
        Control().SetAllowFaceEditing(true);
        Popups.clear();
    }
}

TEST_F(FaceLayerHost, ARightClickEndsThePersonSelection) {
    ShowWithFaces(QStringLiteral("plain.jpg"), {});
    FViewer->StartPersonSelection();
    // The cross cursor is the visible sign of the mode, so it has to appear with the mode and go
    // with it.
    EXPECT_EQ(Control().cursor().shape(), Qt::CrossCursor);
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, QPoint(20, 20));
    EXPECT_FALSE(Layer().SelectPersonMode());
    EXPECT_FALSE(Layer().Drawing());
    EXPECT_EQ(Stops, 1);
    EXPECT_NE(Control().cursor().shape(), Qt::CrossCursor);
}

// The first and third faces have the same rectangle. Clearing the third must take the first along,
// or a face would still show where the user has just removed one.
TEST_F(FaceLayerHost, ClearingAFaceListedTwiceRemovesBothAndRewritesTheCache) {
    const QString file = ShowWithFaces(QStringLiteral("plain.jpg"), {});
    const QString cache = GetCacheFileName(GetDetectionMethod(), file);
    TFaceDetectionResult result;
    result.AddFace(100, 100, 200, 200, 1000, 750, 0);
    result.AddFace(600, 300, 100, 100, 1000, 750, 0);
    result.AddFace(100, 100, 200, 200, 1000, 750, 0);
    // Saved with all three faces, so that the single face read at the end proves the file was
    // written anew.
    ASSERT_TRUE(SaveFaceDetectionResult(result, cache));
    FViewer->UpdateFaces(file, &result);
    ASSERT_EQ(Control().Faces().GetCount(), 3);
    Control().SelectFace(2);
    // Drops whatever loading and setting the faces reported, leaving just what the clearing does.
    Reported.clear();
    // The first action is Clear face zone, and it is triggered from inside the popup call that
    // follows.
    OnPopup = [](QMenu* menu) { menu->actions().first()->trigger(); };
    Layer().PopupFaceMenu(QPoint());
    ASSERT_EQ(Control().Faces().GetCount(), 1);
    EXPECT_EQ(Control().Faces()[0].X, 600);
    // Two faces go but the change is reported once.
    EXPECT_EQ(Reported, QList<int>{1});
    TFaceDetectionResult stored;
    ASSERT_TRUE(LoadFaceDetectionResult(stored, cache));
    ASSERT_EQ(stored.GetCount(), 1);
    EXPECT_EQ(stored[0].X, 600);
}

TEST_F(FaceLayerHost, BindingAPersonAddsThePictureFirstAndStoresTheArea) {
    FormInterfaces().RegisterFormInterface<ICollectionAddItemForm, TRecordingAddItemForm>();
    const qint32 ann = NewPerson(QStringLiteral("Ann"));
    ASSERT_GT(ann, 0);
    const QString file = ShowWithFaces(QStringLiteral("outside.jpg"), {QRect(100, 100, 200, 200)});
    // ID 0 means the picture has no record in the collection yet. An area needs a photo to belong
    // to, so binding has to add the picture first.
    ASSERT_EQ(Control().Item().ID, 0);
    Control().SelectFace(0);
    Reported.clear();
    Layer().AssignPersonByID(ann);
    EXPECT_EQ(TRecordingAddItemForm::Calls, 1);
    // The item must reach the adding window already marked for inclusion.
    EXPECT_TRUE(TRecordingAddItemForm::IncludeSeen);
    // Read from the control, so the new ID has to have come back into the shown item and not just
    // into the database.
    const qint32 id = Control().Item().ID;
    ASSERT_GT(id, 0);
    const std::unique_ptr<TPersonAreaCollection> areas = People()->GetAreasOnImage(id);
    ASSERT_EQ(areas->Count(), 1);
    const TPersonArea& area = areas->Items(0);
    EXPECT_EQ(area.PersonID, ann);
    // The area keeps the face's own numbers together with the 1000 x 750 they refer to; nothing is
    // scaled to the 400 x 300 bitmap.
    EXPECT_EQ(QRect(area.X, area.Y, area.Width, area.Height), QRect(100, 100, 200, 200));
    EXPECT_EQ(QSize(area.FullWidth, area.FullHeight), QSize(1000, 750));
    const TFaceDetectionResultItem& face = Control().Faces()[0];
    ASSERT_TRUE(face.Data);
    EXPECT_EQ(face.Data->PersonID, ann);
    // The face remembers the ID of its stored area, which ties what is drawn to the record in the
    // collection.
    EXPECT_EQ(face.Data->ID, area.ID);
    // FaceLabel gets the name through a lookup passed in, here answered from the repository's
    // cache; false from the lookup means that no name was found.
    EXPECT_EQ(FaceLabel(face,
                        [&](qint32 person, QString& name) {
                            TPerson found;
                            if (!People()->FindPersonByIDInCache(person, found))
                                return false;
                            name = found.Name;
                            return true;
                        }),
              QStringLiteral("Ann"));
    EXPECT_EQ(Reported, QList<int>{1});

    // Clearing the bound face takes the area off the photo too.
    Layer().ClearFaceZone();
    EXPECT_EQ(People()->GetAreasOnImage(id)->Count(), 0);
    EXPECT_EQ(Control().Faces().GetCount(), 0);
}

// The adding window is asked once and leaves the ID at 0. The face must then stay without data and
// nothing may be reported, as there is no photo to store an area for.
TEST_F(FaceLayerHost, APictureThatCannotBeAddedGetsNoPerson) {
    FormInterfaces().RegisterFormInterface<ICollectionAddItemForm, TRecordingAddItemForm>();
    TRecordingAddItemForm::Add = false;
    const qint32 ann = NewPerson(QStringLiteral("Ann"));
    ShowWithFaces(QStringLiteral("outside.jpg"), {QRect(100, 100, 200, 200)});
    Control().SelectFace(0);
    Reported.clear();
    Layer().AssignPersonByID(ann);
    EXPECT_EQ(TRecordingAddItemForm::Calls, 1);
    EXPECT_FALSE(Control().Faces()[0].Data);
    EXPECT_TRUE(Reported.isEmpty());
}

TEST_F(FaceLayerHost, TheFaceMenuListsRecentPersonsButNotTheFacesOwn) {
    FormInterfaces().RegisterFormInterface<ICollectionAddItemForm, TRecordingAddItemForm>();
    const qint32 ann = NewPerson(QStringLiteral("Ann"));
    ShowWithFaces(QStringLiteral("plain.jpg"), {QRect(100, 100, 200, 200), QRect(600, 300, 100, 100)});
    Control().SelectFace(0);
    // Binding Ann here is what makes her a recent person for the second face's menu.
    Layer().AssignPersonByID(ann);
    ASSERT_TRUE(Control().Faces()[0].Data);

    Control().SelectFace(1);
    // Fills the menu for the selected face without popping it up, so it has to be called again
    // after each change of selection.
    Layer().PrepareFaceMenu();
    QStringList shown = Shown(Layer().FaceMenu());
    EXPECT_TRUE(shown.contains(QStringLiteral("Ann")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Previous selections:")));
    // Create person is required just when a person creator is available; without one the line
    // passes either way.
    EXPECT_TRUE(shown.contains(QStringLiteral("Create person")) || !HasPersonCreator());
    // Finding photos needs a bound person, and the second face has none.
    EXPECT_FALSE(shown.contains(QStringLiteral("Find photos")));

    Control().SelectFace(0);
    Layer().PrepareFaceMenu();
    shown = Shown(Layer().FaceMenu());
    // Ann is the one recent person and also the face's own, so the list would be empty and its
    // heading goes with it.
    EXPECT_FALSE(shown.contains(QStringLiteral("Previous selections:")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Create person")));
    EXPECT_EQ(shown.first(), QStringLiteral("Clear face zone"));

    // A recent person's item binds that person; Ann leaves the first face first, since a person is
    // marked once on a photo.
    const qint32 bob = NewPerson(QStringLiteral("Bob"));
    Control().SelectFace(0);
    // Binding Cid to the first face replaces Ann there, which leaves her free to be offered for
    // the second face.
    Layer().AssignPersonByID(NewPerson(QStringLiteral("Cid")));
    Control().SelectFace(1);
    Layer().AssignPersonByID(bob);
    Layer().PrepareFaceMenu();
    const QList<QAction*> actions = Layer().FaceMenu()->actions();
    const auto annItem = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
        return action->isVisible() && action->text() == QStringLiteral("Ann");
    });
    ASSERT_NE(annItem, actions.end());
    // The action carries the person's ID as its data, so the choice does not depend on the name
    // shown.
    EXPECT_EQ((*annItem)->data().toInt(), ann);
    (*annItem)->trigger();
    ASSERT_TRUE(Control().Faces()[1].Data);
    // Ann has taken Bob's place on the second face.
    EXPECT_EQ(Control().Faces()[1].Data->PersonID, ann);
}

TEST_F(FaceLayerHost, TheFaceMenuCommandsReachTheirWindows) {
    FormInterfaces().RegisterFormInterface<ICollectionAddItemForm, TRecordingAddItemForm>();
    FormInterfaces().RegisterFormInterface<IFindPersonForm, TAnsweringPicker>();
    struct TCreated {
        QRect Face;
        QRect Place;
        QSize Picture;
    };
    QList<TCreated> created;
    // The creator, the editor and the explorer manager are process-wide. Each is replaced by a
    // recorder that refers to locals of this test, and the earlier ones are put back at the end.
    const TPersonCreator savedCreator = SetPersonCreator(
        [&](const TMediaItem*, TFaceDetectionResultItem* face, const TFaceDetectionResultItem* place,
            const QImage& picture, std::unique_ptr<TPerson>&) {
            created.append({QRect(face->X, face->Y, face->Width, face->Height),
                            QRect(place->X, place->Y, place->Width, place->Height), picture.size()});
        });
    QList<std::pair<int, QSize>> edited;
    const TPersonEditor savedEditor = SetPersonEditor([&](int personID, const QImage* picture) {
        // A missing picture is noted as an invalid QSize, which tells opening the editor plainly
        // from opening it with an avatar.
        edited.append({personID, picture ? picture->size() : QSize()});
        return true;
    });
    const auto manager = std::make_shared<TRecordingExplorerManager>();
    const std::shared_ptr<IExplorerManager> savedManager = ExplorerManager();
    SetExplorerManager(manager);
    const qint32 ann = NewPerson(QStringLiteral("Ann"));
    // A face in the middle and one near the top left corner, of a 1000 x 750 picture shown at 400 x 300.
    const QString file =
        ShowWithFaces(QStringLiteral("plain.jpg"), {QRect(400, 300, 200, 150), QRect(50, 50, 100, 100)});

    Control().SelectFace(0);
    Reported.clear();
    Layer().CreatePersonFromFace();
    ASSERT_EQ(created.size(), 1);
    // The face itself is passed on unscaled, in the 1000 x 750 coordinates it was set in.
    EXPECT_EQ(created[0].Face, QRect(400, 300, 200, 150));
    // At 0.4 the face is 80 x 60 at (160, 120). The cut-out adds one face size on each side, so it
    // starts at (80, 60) and measures 240 x 180, and the face lies at (80, 60) inside it.
    EXPECT_EQ(created[0].Place, QRect(80, 60, 80, 60));
    EXPECT_EQ(created[0].Picture, QSize(240, 180));
    // Creating a person is reported as 2, while binding and clearing are reported as 1.
    EXPECT_EQ(Reported, QList<int>{2});

    struct TPick {
        const char* Name;
        int Answer;
        // A running total: the direct call above has already made one, closing the picker adds
        // none, asking to create makes two, and choosing Ann leaves it at two.
        int Created;
        bool Bound;
    };
    const TPick picks[] = {
        {"closed", IFindPersonForm::ResultNone, 1, false},
        {"create asked", IFindPersonForm::ResultCreate, 2, false},
        {"Ann chosen", IFindPersonForm::ResultChosen, 2, true},
    };
    for (const TPick& pick : picks) {
        SCOPED_TRACE(pick.Name);
        // Uses the corner face, which stays unbound until the last row, so the rows have to run in
        // this order.
        Control().SelectFace(1);
        TAnsweringPicker::Answer = pick.Answer;
        TAnsweringPicker::PersonID = ann;
        Layer().ChooseOtherPerson();
        // The picker must be given the picture on show, whatever it answers.
        EXPECT_EQ(TAnsweringPicker::Items.last(), file);
        EXPECT_EQ(created.size(), pick.Created);
        EXPECT_EQ(Control().Faces()[1].Data != nullptr, pick.Bound);
    }
    ASSERT_TRUE(Control().Faces()[1].Data);
    EXPECT_EQ(Control().Faces()[1].Data->PersonID, ann);

    Control().SelectFace(1);
    Layer().PrepareFaceMenu();
    QMenu* menu = Layer().FaceMenu();
    const QStringList shown = Shown(menu);
    // For a bound face the person's own name stands where an unbound one would list recent
    // persons. The only recent person is Ann, so no heading of previous selections appears.
    EXPECT_EQ(shown, QStringList({QStringLiteral("Clear face zone"), QStringLiteral("-"),
                                  QStringLiteral("Ann"), QStringLiteral("Update avatar"), QStringLiteral("-"),
                                  QStringLiteral("Other person"), QStringLiteral("-"),
                                  QStringLiteral("Find photos")}));
    // Finds an action by its text; with no match it gives null, so the texts must be those just
    // checked in the list.
    const auto action = [menu](const QString& text) {
        for (QAction* item : menu->actions())
            if (item->text() == text)
                return item;
        return static_cast<QAction*>(nullptr);
    };
    // The person's own item opens the editor without a picture, which gives the first entry with
    // the invalid size.
    action(QStringLiteral("Ann"))->trigger();
    // The corner face scales to 40 x 40 at (20, 20). A cut-out with one face size around it would
    // begin at -20, so its clipped size would not show 40 x 40.
    action(QStringLiteral("Update avatar"))->trigger();
    // The avatar is the corner face itself, 40 x 40 in the shown bitmap, not its cut-out clipped at the
    // left and top.
    EXPECT_EQ(edited, (QList<std::pair<int, QSize>>{{ann, QSize()}, {ann, QSize(40, 40)}}));
    action(QStringLiteral("Find photos"))->trigger();
    // The search is a path in the explorer, made of the persons root and the name.
    EXPECT_EQ(manager->Explorer->Paths, QStringList{QStringLiteral("Persons\\Ann")});
    EXPECT_EQ(manager->Explorer->Shows, 1);

    // Puts back the process-wide objects, so later tests do not reach the locals that end here.
    SetExplorerManager(savedManager);
    SetPersonEditor(savedEditor);
    SetPersonCreator(savedCreator);
}

TEST_F(FaceLayerHost, HighlightingAPersonDimsTheRest) {
    FormInterfaces().RegisterFormInterface<ICollectionAddItemForm, TRecordingAddItemForm>();
    const qint32 ann = NewPerson(QStringLiteral("Ann"));
    ShowWithFaces(QStringLiteral("plain.jpg"), {QRect(400, 300, 200, 150), QRect(50, 50, 100, 100)});
    Control().SelectFace(0);
    Layer().AssignPersonByID(ann);
    // Any highlight left by the binding is removed first, so the picture grabbed next is a true
    // baseline.
    FViewer->ResetPersonHighlight();
    const QImage plain = Control().grab().toImage();
    FViewer->HighlightPerson(ann);
    EXPECT_TRUE(Layer().DimOthers());
    // Highlighting from outside counts as hovering the face, although no mouse event was sent.
    EXPECT_TRUE(Layer().FaceHovered());
    const QImage dimmed = Control().grab().toImage();
    // The point (5, 5) lies outside both faces: the corner one starts at (20, 20), and the
    // highlighted one covers 160 to 240 by 120 to 180.
    EXPECT_NE(dimmed.pixel(5, 5), plain.pixel(5, 5));
    // Inside the face the picture stays as it was.
    EXPECT_EQ(dimmed.pixel(200, 140), plain.pixel(200, 140));
    EXPECT_TRUE(SaveScreenshot(dimmed, QStringLiteral("preview-face-highlight")));
    FViewer->ResetPersonHighlight();
    EXPECT_FALSE(Layer().DimOthers());
    // The whole picture is compared, so no trace of the dimming may remain.
    EXPECT_EQ(Control().grab().toImage(), plain);
}

TEST_F(FaceLayerHost, TheDetectionMenuListsTheCascadesAndStoresItsChoices) {
    const QString file = ShowWithFaces(QStringLiteral("plain.jpg"), {});
    // With detection on, the menu offers to disable it; the same entry reads the other way round
    // once it is off.
    AppSettings().WriteBool(QStringLiteral("FaceDetection"), QStringLiteral("Enabled"), true);
    // A click on the status link opens it, as does the link's context menu.
    emit FLink->OnClick(nullptr);
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(2, 2), FLink->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(FLink, &context);
    QMenu* menu = Layer().DetectionMenu();
    // Both ways must open the one shared menu, so the same pointer is recorded twice.
    EXPECT_EQ(Popups, QList<QMenu*>({menu, menu}));
    EXPECT_EQ(
        Shown(menu),
        QStringList({QStringLiteral("Select person"), QStringLiteral("-"), QStringLiteral("Refresh faces"),
                     QStringLiteral("-"), QStringLiteral("Detection method"),
                     QStringLiteral("Disable face detection"), QStringLiteral("Auto hide panel")}));
    // Positions count from 0 with separators included: 0 selects a person, 2 refreshes, 4 is the
    // method submenu, 5 switches detection and 6 hides the panel.
    QMenu* methods = menu->actions()[4]->menu();
    ASSERT_NE(methods, nullptr);
    QStringList names;
    const QAction* chosen = nullptr;
    for (QAction* action : methods->actions()) {
        names << action->text();
        // The current method may be marked by a tick or by bold type; either is accepted.
        if (action->isChecked() || action->font().bold())
            chosen = action;
    }
    EXPECT_EQ(names, DetectionMethods(GetCascadesDirectory()));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->text(), QStringLiteral("haarcascade_frontalface_alt.xml"));

    // Each setting change loads the picture again (detection off first: no detector runs here).
    menu->actions()[5]->trigger();
    // The default is true, so a false result shows that the setting was really written.
    EXPECT_FALSE(AppSettings().ReadBool(QStringLiteral("FaceDetection"), QStringLiteral("Enabled"), true));
    // A live loader right after the trigger shows that the reload has begun; Shows then waits for
    // the picture before the next change is made.
    EXPECT_GT(TImageViewerThread::LiveCount(), 0);
    ASSERT_TRUE(Shows(file));
    // The text changes when the menu is prepared, not when the setting is stored.
    Layer().PrepareDetectionMenu();
    EXPECT_EQ(menu->actions()[5]->text(), QStringLiteral("Enable face detection"));
    // Qt uses an ampersand in a menu text to mark a shortcut letter. The setting must hold the
    // plain file name, so the mark has to be stripped.
    Layer().SetDetectionMethod(QStringLiteral("haar&cascade_eye.xml"));
    EXPECT_EQ(AppSettings().ReadString(QStringLiteral("Face"), QStringLiteral("DetectionMethod")),
              QStringLiteral("haarcascade_eye.xml"));
    EXPECT_GT(TImageViewerThread::LiveCount(), 0);
    ASSERT_TRUE(Shows(file));

    // Refreshing drops the cache file of the faces.
    const QString cache = GetCacheFileName(GetDetectionMethod(), file);
    TFaceDetectionResult result;
    result.AddFace(100, 100, 200, 200, 1000, 750, 0);
    // The file is made by hand because detection is off by now. For the same reason no detector
    // writes it again after the refresh.
    ASSERT_TRUE(SaveFaceDetectionResult(result, cache));
    FViewer->UpdateFaces(file, &result);
    menu->actions()[2]->trigger();
    EXPECT_FALSE(QFile::exists(cache));
    EXPECT_GT(TImageViewerThread::LiveCount(), 0);
    ASSERT_TRUE(Shows(file));

    menu->actions()[6]->trigger();
    // Here the default is false, so true can only come from the setting written by the action.
    EXPECT_TRUE(
        AppSettings().ReadBool(QStringLiteral("FaceDetection"), QStringLiteral("AutoHidePanel"), false));
    menu->actions()[0]->trigger();
    EXPECT_TRUE(Layer().SelectPersonMode());
}

// Both rows show the same image through the same call and differ in the file name alone, so the
// path decides whether the link and the sign appear.
TEST_F(FaceLayerHost, OnADevicePathNeitherLinkNorSignShows) {
    AppSettings().WriteBool(QStringLiteral("FaceDetection"), QStringLiteral("Enabled"), true);
    // Checked first, because with detection inactive hidden controls would prove nothing about the
    // path.
    ASSERT_TRUE(FaceDetectionManager().GetIsActive());
    struct TCase {
        const char* Name;
        QString FileName;
        bool Shown;
    };
    const TCase cases[] = {
        {"a file", Path(QStringLiteral("plain.jpg")), true},
        {"a camera's file", QStringLiteral("Devices\\Camera\\DCIM\\plain.jpg"), false},
    };
    QImage picture(400, 300, QImage::Format_RGB888);
    picture.fill(Qt::gray);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMediaItem item;
        item.FileName = c.FileName;
        Control().SetStaticImage(item, picture, 400, 300, 0, 1.0, nullptr);
        EXPECT_EQ(FLink->isVisible(), c.Shown);
        EXPECT_EQ(FSign->isVisible(), c.Shown);
        // The end of detection hides the sign but leaves the link, which still opens the menu for
        // a file. On a device path both simply stay hidden.
        Control().FinishDetectingFaces();
        EXPECT_EQ(FLink->isVisible(), c.Shown);
        EXPECT_FALSE(FSign->isVisible());
    }
}

TEST_F(FaceLayerHost, AStaleLoaderPassNeverAsksForFaces) {
    AppSettings().WriteBool(QStringLiteral("FaceDetection"), QStringLiteral("Enabled"), true);
    AppSettings().WriteString(QStringLiteral("Face"), QStringLiteral("DetectionMethod"),
                              QStringLiteral("haarcascade_frontalface_alt.xml"));
    const QString first = Path(QStringLiteral("first.jpg"));
    const QString second = Path(QStringLiteral("second.jpg"));
    // Two copies of one photo under different names: the detector really runs here, and the file
    // name is what tells the two requests apart.
    ASSERT_TRUE(QFile::copy(QStringLiteral(FACE_TEST_DATA "/astronaut.jpg"), first));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FACE_TEST_DATA "/astronaut.jpg"), second));
    // The first picture is handed over, then a new request starts before its pass asks for faces.
    FViewer->AfterStaticImage = [&] { FViewer->LoadFiles(Items({second}, 0)); };
    FViewer->LoadFiles(Items({first}, 0));
    // Waits for the result text of a real detection, hence the long limit of 60000.
    ASSERT_TRUE(ProcessEventsUntil([&] { return FLink->Text() == QStringLiteral("Faces: 1"); }, 60000));
    // The earlier loader must have finished too, otherwise the check that the first file never
    // asked for faces could pass too soon.
    ASSERT_TRUE(LoadsDone());
    EXPECT_EQ(Control().Item().FileName, second);
    EXPECT_TRUE(FViewer->FaceFiles.contains(second));
    // The first picture did reach the control, so its pass was cut off between showing the image
    // and asking for faces.
    EXPECT_FALSE(FViewer->FaceFiles.contains(first));
}

} // namespace
