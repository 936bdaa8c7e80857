// The renamer of several files, when a file goes away while it is open: it says which file it could not
// rename and why, renames the others, and the collection keeps only names that are on disk.
#include "CollectionSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

using namespace Scenario;

namespace {

class RenamerScenario : public TScenario {};

TEST_F(RenamerScenario, AFileDeletedWhileTheRenamerIsOpenIsNamedAndItsRecordKeepsItsName) {
    const QString folder = HomePath(QStringLiteral("Pictures/Holiday"));
    const QStringList photos = MakePhotos(folder, 4);
    const QString gone = photos.at(2);
    const auto renamed = [&](int number) {
        return folder + QStringLiteral("/Trip_%1.jpg").arg(number, 2, 10, QChar(u'0'));
    };
    Answer(QStringLiteral("IMG_0003.jpg"), ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("IMG_0004.jpg")); }));
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        ASSERT_EQ(collection.RecordsOf(gone), 1);

        auto opened = WhenWindowOpens(QStringLiteral("TFormFastFileRenamer"), [&](QWidget* window) {
            auto* masks = qobject_cast<QComboBox*>(Child(window, QStringLiteral("CmMaskList")));
            masks->lineEdit()->setFocus(Qt::OtherFocusReason);
            masks->lineEdit()->selectAll();
            Type(masks->lineEdit(), QStringLiteral("Trip_%2d"));
            // Meanwhile another program deletes one of the files.
            ASSERT_TRUE(QFile::remove(gone));
            Pause(500);
            Click(Child(window, QStringLiteral("BtnOK")));
        });
        explorer.Key(Qt::Key_A, Qt::ControlModifier);
        Pause(1000);
        explorer.Key(Qt::Key_F2);
        ASSERT_TRUE(WaitFor([&] { return *opened; }, 10000)) << "the renamer did not open";
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(renamed(4)); }))
            << QDir(folder).entryList(QDir::Files).join(u',').toStdString() << " / "
            << (Asked().empty() ? std::string() : Asked().front().Request.Content.toStdString());
        ASSERT_TRUE(WaitForCollectionToSettle());
        // No record names a file that was never written.
        EXPECT_EQ(collection.RecordsOf(renamed(3)), 0) << "a record took the name of the file that was gone";
        EXPECT_EQ(collection.RecordsOf(gone), 1) << "the gone file's record lost its real name";
        for (int number : {1, 2, 4})
            EXPECT_EQ(collection.RecordsOf(renamed(number)), 1) << number;
    });
    EXPECT_EQ(code, 0);

    // One message: which file, and why.
    ASSERT_EQ(Asked().size(), 1u) << "the user was not told that a file failed";
    const QString message = Asked().front().Request.Content;
    EXPECT_TRUE(message.contains(QStringLiteral("IMG_0003.jpg"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("no longer there"))) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(renamed(3)));
    for (int number : {1, 2, 4})
        EXPECT_TRUE(QFileInfo::exists(renamed(number))) << number;
}

} // namespace
