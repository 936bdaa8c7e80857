/*
 * Checks how the preview panel reports faces: the text of its status link, the face list in the
 * picture control and the frames drawn while the mouse is over the link. The first test runs real
 * detection on a photograph. Two others load a plain picture and hand results straight to
 * UpdateFaces, so their numbers do not depend on a detector. The last one switches detection off
 * before loading.
 */
#include "ScreenshotSupport.h"
#include "ViewerTestSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uFaceDetection.h"
#include "uSettings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class PreviewFaces : public TPreviewFacesTest {
protected:
    void SetUp() override {
        TPreviewFacesTest::SetUp();
        // Both settings are written before a test loads its file; the test for disabled detection
        // overwrites the first one in its own body.
        AppSettings().WriteBool(QStringLiteral("FaceDetection"), QStringLiteral("Enabled"), true);
        AppSettings().WriteString(QStringLiteral("Face"), QStringLiteral("DetectionMethod"),
                                  QStringLiteral("haarcascade_frontalface_alt.xml"));
    }
    // Works on a copy in the test's folder. The check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    QString CopyAstronaut() {
        const QString path = Path(QStringLiteral("astronaut.jpg"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(FACE_TEST_DATA "/astronaut.jpg"), path));
        return path;
    }
    // The texts the link showed until it read `last`.
    QStringList LinkTextsUntil(const QString& last) {
        QStringList texts;
        // The condition also does the recording: each poll appends the text if it differs from the
        // last one noted. On a timeout the list ends with another text, which the caller's check
        // on the last entry reports.
        ProcessEventsUntil(
            [&] {
                if (texts.isEmpty() || texts.last() != FLink->Text())
                    texts << FLink->Text();
                return FLink->Text() == last;
            },
            60000);
        return texts;
    }
};

TEST_F(PreviewFaces, TheAstronautsFaceIsFoundAndCounted) {
    ASSERT_TRUE(FaceDetectionManager().GetIsActive());
    const QString file = CopyAstronaut();
    FViewer->LoadFiles(Items({file}, 0));
    const QStringList texts = LinkTextsUntil(QStringLiteral("Faces: 1"));
    ASSERT_EQ(texts.last(), QStringLiteral("Faces: 1"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Detecting faces...")));
    EXPECT_EQ(Control().Faces().GetCount(), 1);
    EXPECT_TRUE(Control().FacesDetected());
    EXPECT_TRUE(FLink->isVisible());
    EXPECT_FALSE(FSign->isVisible());
    EXPECT_EQ(FLink->ImageIndex(), 120);
    EXPECT_TRUE(Reported.contains(1));
    const QImage before = FHost->grab().toImage();
    QEvent enter(QEvent::Enter);
    // sendEvent runs the handler before it returns, so the next grab already shows the hover
    // state. The real pointer does not have to move.
    QCoreApplication::sendEvent(FLink, &enter);
    EXPECT_NE(FHost->grab().toImage(), before);
    EXPECT_TRUE(SaveScreenshot(*FHost, QStringLiteral("faces")));
}

TEST_F(PreviewFaces, OnlyTheShownFilesResultCountsAndKeepsTheSelectedFace) {
    const QString file = WriteJpeg(QStringLiteral("plain.jpg"), 100, 100, Qt::gray);
    FViewer->LoadFiles(Items({file}, 0));
    ASSERT_TRUE(Shows(file));
    TFaceDetectionResult first;
    first.AddFace(100, 100, 200, 200, 1000, 1000, 0);
    FViewer->UpdateFaces(file, &first);
    ASSERT_EQ(Control().Faces().GetCount(), 1);
    Control().SelectFace(0);

    TFaceDetectionResult other;
    other.AddFace(0, 0, 10, 10, 1000, 1000, 0);
    other.AddFace(20, 20, 10, 10, 1000, 1000, 0);
    // This result has two faces but belongs to a file that is not shown. Taking it would change
    // the count and the link to 2.
    FViewer->UpdateFaces(Path(QStringLiteral("other.jpg")), &other);
    EXPECT_EQ(Control().Faces().GetCount(), 1);
    EXPECT_EQ(FLink->Text(), QStringLiteral("Faces: 1"));

    struct TCase {
        const char* Name;
        QRect Face;
        bool Kept;
    };
    // The first face spans 100 to 300 in both directions. The face at 110 shares 190 x 190 = 36100
    // of its 40000 units, about 90 percent, and keeps the selection; the one at 600 shares
    // nothing.
    const TCase cases[] = {
        {"covers most of it", QRect(110, 110, 200, 200), true},
        {"elsewhere", QRect(600, 600, 100, 100), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each round goes back to the first face and selects it again, because the round before
        // replaced the result.
        FViewer->UpdateFaces(file, &first);
        Control().SelectFace(0);
        TFaceDetectionResult next;
        next.AddFace(c.Face.x(), c.Face.y(), c.Face.width(), c.Face.height(), 1000, 1000, 0);
        FViewer->UpdateFaces(file, &next);
        ASSERT_EQ(Control().SelectedFace() != nullptr, c.Kept);
        if (c.Kept) {
            // The selection has moved on to the face of the new result; its old rectangle would
            // not equal next[0].
            EXPECT_TRUE(Control().SelectedFace()->EqualsTo(next[0]));
        }
    }
}

TEST_F(PreviewFaces, TheStatusLinkShowsEveryFaceWhileTheMouseIsOverIt) {
    const QString file = WriteJpeg(QStringLiteral("plain.jpg"), 100, 100, Qt::gray);
    FViewer->LoadFiles(Items({file}, 0));
    ASSERT_TRUE(Shows(file));
    TFaceDetectionResult faces;
    faces.AddFace(200, 200, 400, 400, 1000, 1000, 0);
    FViewer->UpdateFaces(file, &faces);
    // The picture without frames is the reference for both directions: entering the link must
    // change it, and leaving must restore it pixel for pixel.
    const QImage plain = Control().grab().toImage();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(FLink, &enter);
    EXPECT_TRUE(Control().ShowAllFaces());
    const QImage shown = Control().grab().toImage();
    EXPECT_NE(shown, plain);
    EXPECT_TRUE(SaveScreenshot(shown, QStringLiteral("preview-faces-all")));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(FLink, &leave);
    EXPECT_FALSE(Control().ShowAllFaces());
    EXPECT_EQ(Control().grab().toImage(), plain);
}

TEST_F(PreviewFaces, TheLinkSaysWhenDetectionIsOff) {
    AppSettings().WriteBool(QStringLiteral("FaceDetection"), QStringLiteral("Enabled"), false);
    const QString file = WriteJpeg(QStringLiteral("plain.jpg"), 100, 100, Qt::gray);
    FViewer->LoadFiles(Items({file}, 0));
    ASSERT_TRUE(Shows(file));
    // The flag means that the face step has ended, not that a search took place: it is set with
    // detection off as well.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Control().FacesDetected(); }));
    EXPECT_EQ(FLink->Text(), QStringLiteral("Face detection disabled"));
    EXPECT_FALSE(FSign->isVisible());
}

} // namespace
