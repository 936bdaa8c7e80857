/*
 * Checks the functions behind the face overlay of the viewer: the label, frame, cut-out picture,
 * context menu, detector list and status signs of a detected face. Most tests walk a table of
 * named cases and pass plain values in, so no window or detector is needed. Face builds the input
 * item and FindAnn stands in for the person lookup that labels and menus call. Together they
 * separate the states that matter: a face without an area, an area with person -1, an ID the
 * lookup knows and one it does not.
 */
#include "uFaceDetection.h"
#include "uFaceLayer.h"
#include "uPersons.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Without personID the face carries no data at all, which is a different state from an area whose
// PersonID is -1. The face takes ownership of the area through SetData.
std::unique_ptr<TFaceDetectionResultItem> Face(int x, int y, int w, int h, int imageW, int imageH,
                                               std::optional<qint32> personID = std::nullopt) {
    auto face = std::make_unique<TFaceDetectionResultItem>();
    face->X = x;
    face->Y = y;
    face->Width = w;
    face->Height = h;
    face->ImageWidth = imageW;
    face->ImageHeight = imageH;
    if (personID) {
        auto area = std::make_unique<TPersonArea>();
        area->PersonID = *personID;
        face->SetData(std::move(area));
    }
    return face;
}

// Person 7 is "Ann"; no one else is known.
bool FindAnn(qint32 id, QString& name) {
    // On failure name is left untouched, so whatever a caller shows for an unknown ID has to come
    // from the caller itself.
    if (id != 7)
        return false;
    name = QStringLiteral("Ann");
    return true;
}

TEST(FaceLayer, LabelsFollowThePersonOfTheArea) {
    struct TCase {
        const char* Name;
        std::optional<qint32> PersonID;
        QString Label;
    };
    // ID 9 has an area but the lookup fails, and the label is then empty instead of falling back
    // to one of the two prompts.
    const TCase cases[] = {
        {"person found", 7, QStringLiteral("Ann")},
        {"new person", -1, QStringLiteral("New person")},
        {"unknown person", 9, QString()},
        {"no area", std::nullopt, QStringLiteral("Click to select person")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FaceLabel(*Face(1, 1, 5, 5, 100, 100, c.PersonID), FindAnn), c.Label);
    }
}

TEST(FaceLayer, AFrameDrawnAnyWayIsStoredNormalised) {
    struct TCase {
        const char* Name;
        QPoint Start;
        QPoint End;
    };
    const TCase cases[] = {
        {"top left to bottom right", {10, 20}, {50, 80}},
        {"bottom right to top left", {50, 80}, {10, 20}},
        {"bottom left to top right", {10, 80}, {50, 20}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FaceFrame(c.Start, c.End), (TRect{10, 20, 50, 80}));
    }
    // A press and release on the same point gives a frame without extent. It is returned as it is,
    // not rejected.
    EXPECT_EQ(FaceFrame({5, 5}, {5, 5}), (TRect{5, 5, 5, 5}));
}

TEST(FaceLayer, TheCutOutIsClippedAndTheFacesPlaceShifted) {
    struct TCase {
        const char* Name;
        TRect Face;
        QRect Cut;
        QRect Place;
    };
    // The cut reaches one face width and one face height beyond the face on each side, then is
    // clipped to the picture. For {5, 8, 15, 18} the face is 10 x 10: left 5 - 10 and top 8 - 10
    // become 0, right is 15 + 10 = 25, bottom 18 + 10 = 28. Place is the face relative to the
    // corner of the cut, so it stays (5, 8) here but becomes (10, 20) for the face inside.
    const TCase cases[] = {
        {"inside", {40, 40, 50, 60}, QRect(30, 20, 30, 60), QRect(10, 20, 10, 20)},
        {"at the top left", {5, 8, 15, 18}, QRect(0, 0, 25, 28), QRect(5, 8, 10, 10)},
        {"at the bottom right", {90, 85, 100, 100}, QRect(80, 70, 20, 30), QRect(10, 15, 10, 15)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFaceCut cut = FaceCutRect(c.Face, QSize(100, 100));
        EXPECT_EQ(cut.Cut, c.Cut);
        EXPECT_EQ(cut.FacePlace, c.Place);
    }
    // The picture itself: a 200 x 100 bitmap for a face found on a 100 x 50 picture.
    QImage bitmap(200, 100, QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    TFaceDetectionResultItem place;
    // Face coordinates belong to the 100 x 50 picture and must be scaled by 2 for this bitmap. The
    // face becomes (4, 4, 20, 20), and the cut runs from 0 to 4 + 20 + 20 = 44 both ways. The
    // face's place within the cut comes back through the last argument.
    const QImage cutOut = CutOutFace(bitmap, *Face(2, 2, 10, 10, 100, 50), place);
    EXPECT_EQ(cutOut.format(), QImage::Format_BGR888);
    EXPECT_EQ(cutOut.size(), QSize(44, 44));
    EXPECT_EQ(QRect(place.X, place.Y, place.Width, place.Height), QRect(4, 4, 20, 20));
    EXPECT_EQ(place.GetImageSize(), QSize(44, 44));
}

TEST(FaceLayer, TheFaceMenuFollowsTheAreasPerson) {
    struct TCase {
        const char* Name;
        std::optional<qint32> PersonID;
        bool PersonItem;
        bool CreatePerson;
        bool FindPhotos;
        QString Caption;
    };
    // An ID the lookup does not know keeps the person item with a placeholder caption, yet also
    // offers creating a person and hides the photo search. Person -1 gives the same menu as no
    // area.
    const TCase cases[] = {
        {"known person", 7, true, false, true, QStringLiteral("Ann")},
        {"person not in the cache", 9, true, true, false, QStringLiteral("Unknown Person")},
        {"new person", -1, false, true, false, QString()},
        {"no area", std::nullopt, false, true, false, QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFaceMenuState state = FaceMenuState(*Face(1, 1, 5, 5, 100, 100, c.PersonID), FindAnn);
        EXPECT_EQ(state.PersonItem, c.PersonItem);
        EXPECT_EQ(state.CreatePerson, c.CreatePerson);
        EXPECT_EQ(state.FindPhotos, c.FindPhotos);
        EXPECT_EQ(state.PersonCaption, c.Caption);
    }
}

TEST(FaceLayer, TheFacesOwnPersonIsNotAPreviousSelection) {
    // The face's own person 7 is dropped and the others keep their order.
    EXPECT_EQ(PreviousSelections({3, 7, 5}, *Face(1, 1, 5, 5, 100, 100, 7)), (QList<qint32>{3, 5}));
    EXPECT_EQ(PreviousSelections({3, 7}, *Face(1, 1, 5, 5, 100, 100)), (QList<qint32>{3, 7}));
}

TEST(FaceLayer, DetectionMethodsAreTheCascadeFiles) {
    QTemporaryDir folder;
    for (const char* name :
         {"haarcascade_profileface.xml", "haarcascade_frontalface_alt.xml", "notes.txt", "old.xml.bak"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A folder with a matching name must not be listed, so the extension alone is not enough.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub.xml")));
    // The result is in name order: the profile file was created first but comes second. The files
    // are empty, so they are chosen without reading their content.
    EXPECT_EQ(DetectionMethods(folder.path()), (QStringList{QStringLiteral("haarcascade_frontalface_alt.xml"),
                                                            QStringLiteral("haarcascade_profileface.xml")}));
    // Menu texts can carry & as a shortcut mark. Every & in this one is removed, so that the
    // setting holds the plain file name.
    EXPECT_EQ(DetectionMethodSetting(QStringLiteral("haar&cascade_&alt.xml")),
              QStringLiteral("haarcascade_alt.xml"));
}

TEST(FaceLayer, TheStatusLinkAndSignKeepClearOfTheToolbar) {
    struct TCase {
        const char* Name;
        TFaceStatusVisibility State;
        bool Link;
        bool Sign;
    };
    // The values are positional, so they must follow the field order of TFaceStatusVisibility. In
    // this state both link and sign are visible.
    const TFaceStatusVisibility base{100, 50, 104, true, true, false, false, false, true};
    // Takes a copy of base for each case, so a case differs from the visible state in one field
    // and no change leaks into the next.
    auto with = [&](auto change) {
        TFaceStatusVisibility state = base;
        change(state);
        return state;
    };
    const TCase cases[] = {
        {"room for both", base, true, true},
        {"link touches the toolbar", with([](auto& s) { s.ToolbarLeft = 103; }), false, true},
        {"animated", with([](auto& s) { s.Still = false; }), false, false},
        {"no detector", with([](auto& s) { s.DetectorAvailable = false; }), false, false},
        {"device file", with([](auto& s) { s.DevicePath = true; }), false, false},
        {"message shown", with([](auto& s) { s.MessageShown = true; }), false, false},
        {"detection over", with([](auto& s) { s.Detected = true; }), true, false},
        {"switched off", with([](auto& s) { s.Enabled = false; }), true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FaceLinkVisible(c.State), c.Link);
        EXPECT_EQ(FaceSignVisible(c.State), c.Sign);
    }
}

} // namespace
