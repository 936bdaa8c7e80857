// The group dialogs and the persons as the user meets them from the explorer.
#include "CollectionSupport.h"
#include "ExplorerWindowSupport.h"
#include "PersonScenarioSupport.h"
#include "PropertiesScenarioSupport.h"

#include "ExplorerUnit.h"
#include "uGroupFormLayout.h"
#include "uImageEditor.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

using namespace Scenario;

namespace {

class GroupScenario : public TScenario {};

// The image editor opened on a file for a dialog: once the picture is in, "Save" hands it back.
void TakeThePictureInTheEditor(QWidget* editor) {
    QWidget* save = Child(editor, EditorNames::Save);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(WaitFor([&] { return save->isEnabled() && save->isVisible(); }))
        << "the editor never offered Save";
    Click(save);
}

TEST_F(GroupScenario, UseCurrentImageMakesThePictureTheViewerShowsTheNewGroupsImage) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const QString name = QStringLiteral("Seaside");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_NE(viewer, nullptr) << "the viewer did not open";
        // The explorer, on the groups, names no picture of its own: the viewer's is the current one.
        explorer.Form().activateWindow();
        explorer.Open(QStringLiteral("Groups"));
        // A click on a group and one beside it: the bottom bar follows the place.
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Groups\\Family")); }))
            << explorer.Names().join(u',').toStdString();
        explorer.Select(QStringLiteral("Groups\\Family"));
        explorer.SelectNothing();

        auto editorCame = std::make_shared<bool>(false);
        auto menu = std::make_shared<std::shared_ptr<TMenuChoice>>();
        const auto dialogCame = WhenWindowOpens(QStringLiteral("Create new group"), [&](QWidget* dialog) {
            *editorCame = false;
            const auto editor = WhenWindowOpens(QStringLiteral("Image editor"), TakeThePictureInTheEditor);
            *menu = ChooseFromNextMenu(QStringLiteral("Use current image"));
            QWidget* picture = Child(dialog, GroupFormNames::ImGroup);
            ASSERT_NE(picture, nullptr);
            Click(picture, QPoint(-1, -1), Qt::RightButton);
            ASSERT_TRUE(WaitFor([&] { return (*menu)->Opened; }, 5000)) << "the picture has no menu";
            ASSERT_TRUE(WaitFor([&] { return *editor; })) << "no image editor opened";
            *editorCame = true;
            auto* label = qobject_cast<QLabel*>(picture);
            ASSERT_TRUE(WaitFor([&] { return label && label->pixmap().size() == QSize(48, 36); }))
                << "the picture is " << label->pixmap().width() << " x " << label->pixmap().height();
            auto* edit = qobject_cast<QLineEdit*>(Child(dialog, GroupFormNames::EdName));
            ASSERT_NE(edit, nullptr);
            Click(edit);
            Type(edit, name);
            Click(Child(dialog, GroupFormNames::BtnOk));
        });
        QWidget* create = explorer.Button(QStringLiteral("TbbCreateObject"));
        ASSERT_NE(create, nullptr);
        ASSERT_TRUE(WaitFor([&] { return create->isVisible() && create->isEnabled(); }))
            << "the groups offer no new group";
        Click(create);
        ASSERT_TRUE(WaitFor([&] { return *dialogCame; })) << "the creation dialog did not open";
        ASSERT_TRUE(*menu && (*menu)->Found && (*menu)->Enabled)
            << (*menu ? (*menu)->Captions.join(u',').toStdString() : std::string("no menu"));
        EXPECT_TRUE(*editorCame);
        ASSERT_TRUE(WaitFor([&] {
            return CurrentCollection().Count(
                       QStringLiteral("SELECT COUNT(*) FROM Groups WHERE GroupName = ?"), {name}) == 1;
        })) << "the group was not created";
    });
    EXPECT_EQ(code, 0);

    // The group's picture is the photo fitted into 48 x 48, not the default picture.
    const QByteArray stored =
        CurrentCollection()
            .Value(QStringLiteral("SELECT GroupImage FROM Groups WHERE GroupName = ?"), {name})
            .toByteArray();
    const QImage picture = QImage::fromData(stored, "JPEG");
    ASSERT_FALSE(picture.isNull()) << "the group has no picture";
    EXPECT_EQ(picture.size(), QSize(48, 36));
}

// The persons the folder tree shows under its node of all persons.
QStringList PersonsInTree(TExplorer& explorer) {
    QStringList names = TreeChildren(explorer, QStringLiteral("Persons"));
    names.sort();
    return names;
}

TEST_F(GroupScenario, APersonRenamedAndDeletedInThePersonsPlaceLeavesTheFolderTreeToo) {
    const QString photo = CopyFacePhoto(HomePath(QStringLiteral("Pictures/Family")));
    Answer(QStringLiteral("Do you really want to delete person"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        MakePersonFromTheFace(explorer, photo, QStringLiteral("Eileen Collins"));
        explorer.Open(QStringLiteral("Persons"));
        ASSERT_TRUE(WaitFor([&] { return PersonsInTree(explorer).contains(QStringLiteral("Eileen Collins")); }))
            << "the tree shows " << PersonsInTree(explorer).join(u',').toStdString();

        RenameInList(explorer, QStringLiteral("Persons\\Eileen Collins"), QStringLiteral("Eileen M. Collins"));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Persons\\Eileen M. Collins")); }, 10000))
            << "the list shows " << explorer.Names().join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return PersonsInTree(explorer) == QStringList{QStringLiteral("Eileen M. Collins")}; },
                            5000))
            << "after the rename the tree shows " << PersonsInTree(explorer).join(u',').toStdString();

        explorer.Select(QStringLiteral("Persons\\Eileen M. Collins"));
        explorer.Key(Qt::Key_Delete);
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000)) << "the delete asked nothing";
        EXPECT_TRUE(WaitFor([&] { return !explorer.Shows(QStringLiteral("Persons\\Eileen M. Collins")); }, 5000))
            << "the list shows " << explorer.Names().join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return PersonsInTree(explorer).isEmpty(); }, 5000))
            << "after the delete the tree shows " << PersonsInTree(explorer).join(u',').toStdString();
        EXPECT_EQ(CurrentCollection().Count(QStringLiteral("SELECT ObjectID FROM Objects")), 0) << "a person is left";
        EXPECT_EQ(CurrentCollection().Count(QStringLiteral("SELECT ObjectMappingID FROM ObjectMapping")), 0)
            << "a face still names the person";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
