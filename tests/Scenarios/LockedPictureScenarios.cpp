// A picture encrypted with a password that is not kept for the session shows nothing clear anywhere:
// not in the list, the preview, the viewer or behind the password window, whichever way it was
// encrypted. The password window names the file so that it reads as its real place.
#include "CollectionSupport.h"
#include "ExplorerWindowSupport.h"

#include "ExplorerUnit.h"
#include "SlideShow.h"
#include "uExplorerFrame.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>

#include <functional>

using namespace Scenario;

namespace {

const QString Password = QStringLiteral("Sea and sand 7");
const QString Folder = QStringLiteral("Pictures/Trip");
const QString Name = QStringLiteral("IMG_0001.jpg");
const QString Other = QStringLiteral("IMG_0002.jpg");

bool LooksEncrypted(const QByteArray& bytes) {
    return bytes.size() > 11 && bytes.mid(1, 8) == QByteArrayLiteral(".LUMRCRT");
}

QByteArray ThumbnailOf(const QString& fileName) {
    return CurrentCollection()
        .Value(QStringLiteral("SELECT Thum FROM ImageTable WHERE FFileName = ?"), {fileName})
        .toByteArray();
}

// The new password typed twice, with "Save password for session" unticked.
void TypeNewPasswordNotKept(QWidget* window) {
    auto* password = qobject_cast<QLineEdit*>(Child(window, QStringLiteral("EdPassword")));
    auto* confirm = qobject_cast<QLineEdit*>(Child(window, QStringLiteral("EdPasswordConfirm")));
    auto* session = qobject_cast<QCheckBox*>(Child(window, QStringLiteral("CbSavePasswordForSession")));
    ASSERT_TRUE(password && confirm && session) << "the encrypt window lacks its fields";
    if (session->isChecked())
        Click(session);
    Type(password, Password);
    Type(confirm, Password);
    Click(Child(window, QStringLiteral("BtOk")));
}

// The distinct colours in the middle of the widget as the screen shows it: a photo has hundreds, an
// empty place or an icon few.
int ColoursIn(const QImage& shot, const QRect& part) {
    QSet<QRgb> colours;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            colours.insert(shot.pixel(x, y));
    return int(colours.size());
}

int ColoursIn(const QImage& shot) {
    return ColoursIn(shot, shot.rect());
}

int ColoursInMiddle(QWidget* widget) {
    const QImage shot = widget->grab().toImage();
    return ColoursIn(shot, QRect(shot.width() / 3, shot.height() / 3, shot.width() / 3, shot.height() / 3));
}

// The share of the item's cell that looks as in `before` (same size), as the screen shows it.
double SameShare(const QImage& before, const QImage& after) {
    if (before.size() != after.size() || before.isNull())
        return 0.0;
    qint64 same = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            same += before.pixel(x, y) == after.pixel(x, y);
    return double(same) / (qint64(before.width()) * before.height());
}

QImage CellShot(TExplorer& explorer, const QString& name) {
    const QRect cell = explorer.ItemRect(name);
    return explorer.List().viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
}

constexpr int PhotoColours = 400;

struct TWay {
    const char* Name;
    // Encrypts IMG_0001.jpg, shown selected in the explorer, without keeping the password.
    std::function<void(TExplorer& explorer, const QString& photo)> Encrypt;
};

// The window system hands the keyboard back to the explorer once a window of it closed; the offscreen
// platform leaves that to the one who drives it.
void BackToExplorer(TExplorer& explorer) {
    explorer.Form().activateWindow();
    WaitFor([&] { return explorer.Form().isActiveWindow(); }, 5000);
}

void OpenViewerOn(TExplorer& explorer, const QString& name) {
    BackToExplorer(explorer);
    explorer.DoubleClickItem(name);
}

void PrintTo(const TWay& way, std::ostream* out) {
    *out << way.Name;
}

class LockedPicture : public TScenario, public testing::WithParamInterface<TWay> {};

const TWay Ways[] = {
    {"ItemMenu",
     [](TExplorer& explorer, const QString&) {
         const auto asked = WhenWindowOpens(QStringLiteral("TCryptImageForm"), TypeNewPasswordNotKept);
         const auto choice = ChooseForPicture(explorer, Name, QStringLiteral("Encrypt file"));
         ASSERT_TRUE(choice->Enabled);
         ASSERT_TRUE(WaitFor([&] { return *asked; }, 10000)) << "no password was asked for";
     }},
    {"BottomBar",
     [](TExplorer& explorer, const QString&) {
         auto* button = qobject_cast<QAbstractButton*>(explorer.Button(QStringLiteral("TbbEncrypt")));
         ASSERT_NE(button, nullptr);
         explorer.Select(Name);
         ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }, 5000));
         const auto asked = WhenWindowOpens(QStringLiteral("TCryptImageForm"), TypeNewPasswordNotKept);
         Click(button);
         ASSERT_TRUE(WaitFor([&] { return *asked; }, 10000)) << "no password was asked for";
     }},
    {"ViewerCtrlX",
     [](TExplorer& explorer, const QString& photo) {
         OpenViewerOn(explorer, Name);
         QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
         ASSERT_TRUE(viewer);
         auto* form = static_cast<TViewer*>(viewer.data());
         ASSERT_TRUE(WaitFor([&] { return form->ImageExists() && !form->Loading(); }))
             << "the viewer showed no picture";
         ASSERT_GT(ColoursInMiddle(viewer), PhotoColours) << "the viewer shows no photo before";
         const auto asked = WhenWindowOpens(QStringLiteral("TCryptImageForm"), TypeNewPasswordNotKept);
         Key(viewer, Qt::Key_X, Qt::ControlModifier);
         ASSERT_TRUE(WaitFor([&] { return *asked; }, 10000)) << "Ctrl+X asked for no password";
         ASSERT_TRUE(WaitFor([&] { return LooksEncrypted(FileBytes(photo)); }));
         // The picture it showed goes with the encryption.
         EXPECT_TRUE(WaitFor([&] { return ColoursInMiddle(viewer) < PhotoColours; }, 10000))
             << "the viewer still shows the clear picture";
         Key(viewer, Qt::Key_Escape);
         ASSERT_TRUE(WaitFor([&] { return !viewer || !viewer->isVisible(); }));
     }},
};

TEST_P(LockedPicture, ShowsNothingClearWithoutItsPassword) {
    const TWay& way = GetParam();
    {
        const QStringList photos = MakePhotos(HomePath(Folder), 2);
        const QString photo = photos[0];
        const int code = RunProgram([&] {
            TExplorer explorer = WaitForExplorer();
            ASSERT_TRUE(WaitForCollectionToSettle());
            explorer.Open(HomePath(Folder));
            explorer.Select(Other);
            ASSERT_TRUE(WaitFor([&] { return ColoursIn(CellShot(explorer, Name)) > PhotoColours; }))
                << "the list shows no thumbnail of the photo";
            const QImage clearCell = CellShot(explorer, Name);

            way.Encrypt(explorer, photo);
            ASSERT_TRUE(WaitFor([&] { return LooksEncrypted(FileBytes(photo)); })) << "not encrypted";
            EXPECT_TRUE(WaitFor([&] { return LooksEncrypted(ThumbnailOf(photo)); }))
                << "the record's thumbnail stays clear";

            // The list drops the clear thumbnail.
            BackToExplorer(explorer);
            explorer.Select(Other);
            EXPECT_TRUE(WaitFor([&] { return SameShare(clearCell, CellShot(explorer, Name)) < 0.6; }, 10000))
                << "the list still shows the clear thumbnail";

            // The preview of the selected picture shows none either.
            explorer.Select(Name);
            QWidget* preview = explorer.Form().Frame().TsMediaPreview;
            Pause(1500);
            EXPECT_LT(ColoursInMiddle(preview), PhotoColours) << "the preview shows the clear picture";

            // The viewer asks for the password with nothing clear behind the question; Cancel says so once.
            QPointer<QWidget> viewer;
            int behind = -1;
            QString title;
            const auto asked = WhenWindowOpens(QStringLiteral("TPassWordForm"), [&](QWidget* window) {
                viewer = WaitForWindow(QStringLiteral("TViewer"), 5000);
                if (viewer)
                    behind = ColoursInMiddle(viewer);
                if (auto* label = window->findChild<QLabel*>(QStringLiteral("LbTitle")))
                    title = label->text();
                Click(Child(window, QStringLiteral("BtCancel")));
            });
            OpenViewerOn(explorer, Name);
            ASSERT_TRUE(WaitFor([&] { return *asked; }, 15000)) << "the viewer asked for no password";
            ASSERT_TRUE(viewer);
            EXPECT_GE(behind, 0);
            EXPECT_LT(behind, PhotoColours) << "the clear picture shows behind the password window";
            // The file by its name with the folder it lies in, never a path that reads as another place.
            EXPECT_TRUE(title.contains(QStringLiteral("Trip/") + Name)) << title.toStdString();
            EXPECT_FALSE(title.contains(QStringLiteral("/../"))) << title.toStdString();
            auto* form = static_cast<TViewer*>(viewer.data());
            EXPECT_TRUE(WaitFor([&] { return !form->Loading(); }));
            EXPECT_LT(ColoursInMiddle(viewer), PhotoColours) << "the viewer shows the clear picture";
            const QString shown = form->ErrorText() + u'\n' + viewer->windowTitle();
            EXPECT_LE(shown.count(photo), 1) << shown.toStdString();
            Key(viewer, Qt::Key_Escape);
        });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(LooksEncrypted(FileBytes(photo)));
    }
}

INSTANTIATE_TEST_SUITE_P(Encrypted, LockedPicture, testing::ValuesIn(Ways),
                         [](const testing::TestParamInfo<TWay>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
