#pragma once
// What the person scenarios need: a person made as the user makes one, from the face the preview pane
// found on a photo with a face in it.
#include "CollectionSupport.h"

#include "ExplorerUnit.h"
#include "uExplorerFrame.h"
#include "uImageViewerControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace Scenario {

// A photo of one face, copied into the folder (made); its path.
inline QString CopyFacePhoto(const QString& folder) {
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString photo = folder + QStringLiteral("/astronaut.jpg");
    const QString source = QStringLiteral(FACE_PHOTO);
    EXPECT_TRUE(QFile::copy(source, photo)) << source.toStdString();
    return photo;
}

// The next "Create new person" window: the name typed and OK; true once it opened.
inline std::shared_ptr<bool> NameTheNextNewPerson(const QString& name) {
    return WhenWindowOpens(QStringLiteral("Create new person"), [name](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("WedName"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("BtnOk"));
        ASSERT_TRUE(edit && ok);
        Type(edit, name);
        ASSERT_TRUE(WaitFor([&] { return ok->isEnabled(); })) << "OK stays disabled";
        Click(ok);
        WaitFor([&] { return !dialog->isVisible(); });
    });
}

// Selects the photo in its folder, waits for the preview to find its one face, clicks the face,
// chooses "Create person", types the name and OK.
inline void MakePersonFromTheFace(TExplorer& explorer, const QString& photo, const QString& name) {
    explorer.Open(QFileInfo(photo).absolutePath());
    explorer.Select(QFileInfo(photo).fileName());
    TImageViewerControl* picture = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            picture = explorer.Form().Frame().TsMediaPreview->findChild<TImageViewerControl*>();
            return picture && picture->isVisible() && picture->Item().FileName == photo &&
                   picture->FacesDetected() && picture->Faces().GetCount() == 1;
        },
        60000))
        << "the preview found no face on " << photo.toStdString();
    auto created = NameTheNextNewPerson(name);
    auto choice = ChooseFromNextMenu(QStringLiteral("Create person"));
    const TFaceDetectionResultItem& face = picture->Faces().GetItem(0);
    const QSize source = picture->FaceSourceBitmap().size();
    const QPoint centre(qRound((face.X + face.Width / 2.0) * source.width() / face.ImageWidth),
                        qRound((face.Y + face.Height / 2.0) * source.height() / face.ImageHeight));
    Click(picture, picture->ImageToScreen(centre));
    ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 10000)) << "clicking the face opened no menu";
    ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
    ASSERT_TRUE(WaitFor([&] { return *created; })) << "no person window opened";
    ASSERT_TRUE(WaitFor([&] {
        return CurrentCollection().Count(QStringLiteral("SELECT ObjectID FROM Objects WHERE ObjectName = ?"), {name}) ==
               1;
    })) << "the person was not stored";
}

} // namespace Scenario
