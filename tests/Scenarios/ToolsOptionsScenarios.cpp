// The batch tools, the renamer, the disc and association entries of the Options menu, used from the
// explorer as a user does, checked on disk and in the collection.
#include "CollectionRecordsSupport.h"
#include "EditorScenarioSupport.h"
#include "ToolsScenarioSupport.h"

#include "Options.h"
#include "Zarvik.Controls.WebLink.h"
#include "uControlHelpers.h"
#include "uCryptFileFormat.h"
#include "uCryptImageForm.h"
#include "uImportSettingsKeys.h"
#include "uMediaAssociations.h"
#include "uSettings.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

using namespace Scenario;

namespace {

// Adds nothing to TScenario. The separate type exists because GoogleTest takes the suite name from
// the fixture class, so these tests can be picked by it.
class ToolsOptionsScenario : public TScenario {};

// A file that begins as a JPEG and breaks off after its header.
void MakeBrokenJpeg(const QString& fileName) {
    // An ASSERT in a helper leaves just the helper, so a failed open is reported but the calling
    // test goes on. The file is flushed and closed when it goes out of scope, so the bytes are on
    // disk before the caller starts the program.
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 24 header bytes and 64 filler bytes make an 88-byte file with no picture behind them: the
    // explorer lists it beside the photos, while the batch has to name it as skipped.
    file.write(QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffdb0043"));
    file.write(QByteArray(64, '\x11'));
}

// Opens the batch window from the tool bar's Resize on every picture of the folder, as chosen with
// Ctrl+A, and sets a custom 500 x 500 box with a turn to the right.
QWidget* OpenResizeFor(TExplorer& explorer) {
    // The selection has no condition to wait on here, so a fixed second passes before the button
    // is looked up. Whatever else lies in the folder is selected too, which is how the broken file
    // gets into the batch.
    explorer.Key(Qt::Key_A, Qt::ControlModifier);
    Pause(1000);
    QWidget* resize = explorer.Button(QStringLiteral("TbbResize"));
    if (!resize)
        return nullptr;
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and does not compile
    // in a function that returns a pointer. Trouble before the window opens is passed on as
    // nullptr, so callers have to test the result.
    EXPECT_TRUE(WaitFor([&] { return resize->isEnabled(); })) << "Resize stayed disabled";
    Click(resize);
    QWidget* window = WaitForWindow(QStringLiteral("TFormSizeResizer"));
    if (!window)
        return nullptr;
    auto* sizes = qobject_cast<QComboBox*>(Child(window, QStringLiteral("DdResizeAction")));
    // Keys go to the widget that has the focus, so each field is focused before it is typed into.
    // End picks the last entry of the closed box, which ties this helper to the custom size
    // staying last in the list.
    sizes->setFocus(Qt::OtherFocusReason);
    Key(sizes, Qt::Key_End); // "Custom size:"
    for (const QString& name : {QStringLiteral("EdWidth"), QStringLiteral("EdHeight")}) {
        auto* edit = qobject_cast<QLineEdit*>(Child(window, name));
        edit->setFocus(Qt::OtherFocusReason);
        Key(edit, Qt::Key_End);
        // End and then six times Shift+Left select the old number from its end, so that typing
        // replaces it. With "1024" four presses select everything and the other two change
        // nothing; a value longer than six characters would keep its first ones.
        for (int i = 0; i < 6; ++i)
            Key(edit, Qt::Key_Left, Qt::ShiftModifier);
        Type(edit, QStringLiteral("500"));
    }
    auto* rotate = qobject_cast<QCheckBox*>(Child(window, QStringLiteral("CbRotate")));
    // A click toggles, so the box is clicked only when it is clear. The setting may already be on
    // when the window opens.
    if (!rotate->isChecked())
        Click(rotate);
    auto* turns = qobject_cast<QComboBox*>(Child(window, QStringLiteral("DdRotate")));
    turns->setFocus(Qt::OtherFocusReason);
    // Home goes to the first entry and two steps down reach the third, whatever was chosen before.
    // The check of the text below fails as soon as the order of the entries changes, before a
    // wrong turn can confuse the size checks in the tests.
    Key(turns, Qt::Key_Home);
    Key(turns, Qt::Key_Down);
    Key(turns, Qt::Key_Down); // "Right"
    EXPECT_EQ(turns->currentText(), QStringLiteral("Right"));
    return window;
}

// Opens the folder, waits until it shows the file, and opens the batch window as above.
QWidget* OpenResizeIn(TExplorer& explorer, const QString& folder, const QString& shown) {
    explorer.Open(folder);
    // Ctrl+A picks just what is listed at that moment, so the file has to be there before the
    // batch window is opened. The failure is recorded here with the file's name, and the nullptr
    // stops the caller at its own ASSERT.
    if (!WaitFor([&] { return explorer.Shows(shown); })) {
        ADD_FAILURE() << shown.toStdString() << " is not listed";
        return nullptr;
    }
    return OpenResizeFor(explorer);
}

// Four files go into the batch: three photos and a broken one. One photo is deleted once the
// window is open and the broken one cannot be converted, so two results are written and the
// summary has to say "2 of 4".
TEST_F(ToolsOptionsScenario, ABatchResizeKeepsTheMetadataAndReportsTheFilesItSkipped) {
    const QString folder = HomePath(QStringLiteral("Pictures/Nature"));
    const QStringList photos = MakePhotos(folder, 3);
    const QString broken = folder + QStringLiteral("/broken.jpg");
    MakeBrokenJpeg(broken);
    const QString gone = photos.at(2);
    // The reply is laid down before the program runs, so that it is ready when the summary comes
    // up at the end of the batch. The text is the name of the deleted picture, which the summary
    // has to contain.
    Answer(QStringLiteral("IMG_0003.jpg"), ID_OK);

    // An ASSERT that fails inside this lambda leaves just the lambda. The lines after RunProgram
    // still run, so they must cope with a run that broke off early.
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // The collection is left to finish its own work on the new pictures first, so that it does
        // not mix with the batch or with the file deleted below.
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("broken.jpg")); }));
        // A QPointer turns null when the window is destroyed, so a window that closes by itself
        // cannot leave a dangling pointer behind.
        const QPointer<QWidget> window = OpenResizeFor(explorer);
        ASSERT_NE(window, nullptr);
        // The user deletes a picture while the window is open.
        ASSERT_TRUE(QFile::remove(gone));
        Click(Child(window, QStringLiteral("BtOk")));
        EXPECT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 60000)) << "no summary at the end";
    });
    EXPECT_EQ(code, 0);

    // The summary names every file that was skipped, and why.
    EXPECT_EQ(Asked().size(), 1u);
    // The list of questions is empty if the run broke off before the summary. The empty text then
    // makes the checks below fail with a message, where front() on an empty list would be
    // undefined behaviour.
    const QString summary = Asked().empty() ? QString() : Asked().front().Request.Content;
    EXPECT_TRUE(summary.contains(QStringLiteral("broken.jpg"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("IMG_0003.jpg"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("2 of 4"))) << summary.toStdString();

    // The originals are untouched; the results are turned, fit 500 x 500 and keep the camera's EXIF.
    const QStringList written = QDir(folder).entryList({QStringLiteral("*_processed_*")}, QDir::Files);
    // The originals do not carry "_processed_" in their names, so the filter finds results alone:
    // one for each of the two photos that could be read, none for the broken file and none for the
    // deleted one.
    ASSERT_EQ(written.size(), 2) << written.join(u',').toStdString();
    for (const QString& name : written) {
        const QString path = folder + u'/' + name;
        EXPECT_TRUE(name.endsWith(QStringLiteral(".jpg"))) << name.toStdString();
        const QImage picture(path);
        // The source is 800 x 600. Turned right it is 600 x 800, and the longer side sets the
        // scale: 500 / 800 = 0.625, so the width becomes 600 * 0.625 = 375. A result scaled but
        // not turned would be 500 x 375.
        EXPECT_EQ(picture.size(), QSize(375, 500)) << name.toStdString();
        EXPECT_EQ(ExifValue(path, "Exif.Image.Make"), QStringLiteral("Olympus")) << name.toStdString();
        EXPECT_FALSE(ExifValue(path, "Exif.Photo.DateTimeOriginal").isEmpty()) << name.toStdString();
    }
    // The first original still has its size, so the batch wrote its result beside it and not over
    // it.
    EXPECT_EQ(QImage(photos.at(0)).size(), QSize(800, 600));
}

TEST_F(ToolsOptionsScenario, ABatchResizeIntoTheSourceFolderAsksBeforeReplacingTheOriginals) {
    const QString folder = HomePath(QStringLiteral("Pictures/Nature"));
    const QStringList photos = MakePhotos(folder, 2);
    // The whole contents are kept, not just the sizes, so that an original that was encoded again
    // at the same size is noticed as well.
    const QByteArray first = FileBytes(photos.at(0));
    const QByteArray second = FileBytes(photos.at(1));
    Answer(QStringLiteral("replace"), ID_NO);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("IMG_0002.jpg")); }));
        const QPointer<QWidget> window = OpenResizeFor(explorer);
        ASSERT_NE(window, nullptr);
        auto* suffix = qobject_cast<QCheckBox*>(Child(window, QStringLiteral("CbAddSuffix")));
        // The suffix is what keeps the result names apart from the originals in the same folder.
        // It has to be on at first, or the Space below would switch it on and the question about
        // replacing would have no cause.
        ASSERT_TRUE(suffix->isChecked());
        suffix->setFocus(Qt::OtherFocusReason);
        Key(suffix, Qt::Key_Space);
        ASSERT_FALSE(suffix->isChecked());
        Click(Child(window, QStringLiteral("BtOk")));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; })) << "the originals were not asked for";
        // Nothing announces that a batch did not start, so the test waits three seconds, long
        // enough for one that wrongly went on to write something or to close the window.
        Pause(3000);
        // Refused: the window stays for another choice and nothing was written.
        ASSERT_TRUE(window && window->isVisible());
        EXPECT_TRUE(Child(window, QStringLiteral("BtOk"))->isVisible());
        window->close();
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(Asked().size(), 1u);
    // The question has to name a file that would be replaced, not just ask in general terms.
    EXPECT_TRUE(Asked().front().Request.Content.contains(QStringLiteral("IMG_0001.jpg")));
    EXPECT_EQ(FileBytes(photos.at(0)), first);
    EXPECT_EQ(FileBytes(photos.at(1)), second);
    // Two photos went in and two files are left, so no result was written under another name
    // either.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

// A baseline TIFF as a scanner writes it: uncompressed RGB, one strip, little-endian.
void MakeTiff(const QString& fileName, int width, int height) {
    // The length is given because the fourth byte is a zero: without it the constructor would stop
    // there and the mark would be one byte short.
    QByteArray data("II*\0", 4);
    // The low byte goes first, as the mark at the start of the file promises: 640 is 0x0280 and is
    // written as 80 02. put32 builds on this and writes the low half first, so the order holds for
    // four bytes too.
    const auto put16 = [&](quint16 v) { data.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto put32 = [&](quint32 v) {
        put16(quint16(v & 0xffff));
        put16(quint16(v >> 16));
    };
    const quint32 pixels = quint32(width) * quint32(height) * 3;
    constexpr quint16 Entries = 10;
    const quint32 ifd = 8;
    // All offsets count from the start of the file. The directory starts at 8 and takes 2 bytes
    // for its count, 10 * 12 for the entries and 4 for the closing link, so the bit depths lie at
    // 134. They take 6 bytes, which puts the pixels at 140.
    const quint32 bits = ifd + 2 + Entries * 12 + 4;
    const quint32 strip = bits + 6;
    put32(ifd);
    put16(Entries);
    // Each entry is 2 + 2 + 4 + 4 = 12 bytes, the figure used in the offsets above. A 16-bit value
    // written as 32 bits, low byte first, lands in the first two bytes of the value field, where
    // TIFF expects a short value.
    const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    };
    // TIFF wants the entries in rising order of their numbers. There have to be exactly as many
    // calls as Entries says, or the offsets computed above would point beside the data; a new
    // entry needs both changed.
    entry(256, 4, 1, quint32(width));
    entry(257, 4, 1, quint32(height));
    // Three 16-bit values take 6 bytes and do not fit the 4-byte value field, so this entry holds
    // the offset at which they are written after the directory.
    entry(258, 3, 3, bits);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, strip);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, quint32(height));
    entry(279, 4, 1, pixels);
    entry(284, 3, 1, 1);
    // A zero link says that no further directory follows. The bit depths have to come directly
    // after it and the pixels after them, because the offsets were worked out for this order.
    put32(0);
    for (int i = 0; i < 3; ++i)
        put16(8);
    // The red byte grows from left to right and the green one from top to bottom, so the picture
    // has a visible direction. With a width of 640 the last column gets 639 * 255 / 640 = 254,
    // which stays within a byte.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data.append(char(x * 255 / width)).append(char(y * 255 / height)).append(char(96));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

TEST_F(ToolsOptionsScenario, ABatchResizeWithoutConvertKeepsATiffATiff) {
    const QString folder = HomePath(QStringLiteral("Pictures/Scans"));
    ASSERT_TRUE(QDir().mkpath(folder));
    MakeTiff(folder + QStringLiteral("/pic.tif"), 640, 480);
    // One file goes in and one has to come out, so the summary is recognised by "1 of 1". Had the
    // scan been skipped, the figures would differ.
    Answer(QStringLiteral("1 of 1"), ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        const QPointer<QWidget> window = OpenResizeIn(explorer, folder, QStringLiteral("pic.tif"));
        ASSERT_NE(window, nullptr);
        // Conversion has to be off for this test to mean anything: with it on, the result would
        // rightly take the chosen format and not the source's.
        ASSERT_FALSE(qobject_cast<QCheckBox*>(Child(window, QStringLiteral("CbConvert")))->isChecked());
        Click(Child(window, QStringLiteral("BtOk")));
        EXPECT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 60000)) << "no summary at the end";
    });
    EXPECT_EQ(code, 0);

    const QStringList written = QDir(folder).entryList({QStringLiteral("pic_processed_*")}, QDir::Files);
    ASSERT_EQ(written.size(), 1) << written.join(u',').toStdString();
    EXPECT_TRUE(written.front().endsWith(QStringLiteral(".tif"))) << written.front().toStdString();
    // The name alone could be right with a JPEG inside, so the first four bytes are looked at too.
    // Either byte order counts as TIFF, since the program may write one other than the source's.
    const QByteArray head = FileBytes(folder + u'/' + written.front()).left(4);
    EXPECT_TRUE(head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4)) << head.toHex().toStdString();
}

// The item menu's turn is meant to lose nothing: a photo whose size is not made of whole JPEG blocks
// cannot be turned so, and the user is asked, naming it, before it is encoded again; a photo that can
// asks nothing.
TEST_F(ToolsOptionsScenario, TurningAPhotoThatCannotBeTurnedLosslesslyAsksFirst) {
    const QString folder = HomePath(QStringLiteral("Pictures/Turns"));
    // 1003 = 62 * 16 + 11 and 667 = 41 * 16 + 11, so blocks of 8 or 16 pixels leave a remainder on
    // both sides. 640 and 480 are 40 and 30 whole blocks of 16, so that picture can be turned
    // without encoding it again.
    const QString odd = MakePhoto(folder + QStringLiteral("/odd.jpg"), 1, 1003, 667);
    const QString even = MakePhoto(folder + QStringLiteral("/even.jpg"), 1, 640, 480);
    Answer(QStringLiteral("whole number of JPEG blocks"), ID_YES);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("odd.jpg")); }));
        // Both photos take the same menu entry in one run, and the single question counted at the
        // end has to belong to odd.jpg alone.
        for (const QString& name : {QStringLiteral("even.jpg"), QStringLiteral("odd.jpg")}) {
            explorer.Select(name);
            const auto choice = explorer.ChooseFromItemMenu(name, QStringLiteral("Rotate/Rotate right"));
            ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
            const QString path = folder + u'/' + name;
            EXPECT_TRUE(WaitFor(
                [&] {
                    // Both photos start out wider than they are high, so a height above the width
                    // means turned. A new reader each time sees the file as it is now, and its
                    // size ignores the EXIF orientation, so a picture merely marked as turned
                    // would not pass.
                    const QSize size = QImageReader(path).size();
                    return size.height() > size.width();
                },
                30000))
                << name.toStdString() << " was not turned";
            // The explorer gets time to take in the rewritten file before the next photo is
            // selected and its menu opened.
            Pause(1500);
        }
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(Asked().size(), 1u) << "the re-encoding was not asked about";
    EXPECT_TRUE(Asked().front().Request.Content.contains(QStringLiteral("odd.jpg")))
        << Asked().front().Request.Content.toStdString();
    EXPECT_FALSE(Asked().front().Request.Content.contains(QStringLiteral("even.jpg")))
        << Asked().front().Request.Content.toStdString();
    // The sides have changed places exactly, 1003 x 667 to 667 x 1003, so the second encoding did
    // not trim the picture to whole blocks.
    EXPECT_EQ(QImageReader(odd).size(), QSize(667, 1003));
    EXPECT_EQ(QImageReader(even).size(), QSize(480, 640));
}

// The window's frame is centred on its screen (a window taller or wider than it starts at its edge).
void ExpectCentredOnItsScreen(const QWidget& window) {
    ASSERT_NE(window.screen(), nullptr);
    // The available area leaves out panels and docks, and the frame includes the title bar, so
    // what is compared is the window as the user sees it on the free part of the screen.
    const QRect screen = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    // On a screen 1920 wide that starts at 0, a frame of 800 belongs at (1920 - 800) / 2 = 560,
    // while one of 2000 belongs at 0 and not at -40. The checks allow 2 pixels, which covers
    // halves lost in the division.
    const auto expected = [](int start, int length, int size) {
        return size >= length ? start : start + (length - size) / 2;
    };
    EXPECT_NEAR(frame.left(), expected(screen.left(), screen.width(), frame.width()), 2)
        << window.metaObject()->className() << " at " << frame.x() << ',' << frame.y();
    EXPECT_NEAR(frame.top(), expected(screen.top(), screen.height(), frame.height()), 2)
        << window.metaObject()->className() << " at " << frame.x() << ',' << frame.y();
}

TEST_F(ToolsOptionsScenario, TheBatchWindowAndItsWatermarkOptionsOpenCentredOnTheScreen) {
    const QString folder = HomePath(QStringLiteral("Pictures/Nature"));
    MakePhotos(folder, 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        const QPointer<QWidget> window = OpenResizeIn(explorer, folder, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(window, nullptr);
        ExpectCentredOnItsScreen(*window);
        auto* watermark = qobject_cast<QCheckBox*>(Child(window, QStringLiteral("CbWatermark")));
        Click(watermark);
        ASSERT_TRUE(watermark->isChecked());
        // The handler is set up before the click, because the click may not return until the
        // window it opened has closed again. The returned flag is what the test waits on, and the
        // handler closes the window itself so that the run can go on.
        const auto options = WhenWindowOpens(QStringLiteral("TFrmWatermarkOptions"), [](QWidget* opened) {
            ExpectCentredOnItsScreen(*opened);
            opened->close();
        });
        Click(Child(window, QStringLiteral("BtWatermarkOptions")));
        EXPECT_TRUE(WaitFor([&] { return *options; }, 10000)) << "the watermark options did not open";
        window->close();
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

// Drops the Options button's menu down by its arrow and chooses the entry.
std::shared_ptr<TMenuChoice> ChooseFromOptionsMenu(TExplorer& explorer, const QString& caption) {
    QWidget* options = explorer.Button(QStringLiteral("TbOptions"));
    // The choice is set up before the click, because an open menu can hold the click in an event
    // loop of its own.
    auto choice = ChooseFromNextMenu(caption);
    // Four pixels from the right edge is the arrow part of the button, which drops the menu down.
    // OpenOptionsAt clicks at a third of the width for the button's main part, so the two must not
    // be swapped.
    if (options)
        Click(options, QPoint(options->width() - 4, options->height() / 2));
    // The result of the wait is not used here. The caller gets the choice in any case and checks
    // Opened and Found itself, so it can name the entry and list the captions that were offered.
    WaitFor([&] { return choice->Opened; }, 5000);
    return choice;
}

TEST_F(ToolsOptionsScenario, TheOptionsMenuOpensTheDiscExportAndTheDiscMapping) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        // Each caption goes with the class name of the window it has to open, so an entry wired to
        // the wrong window fails as well as one that opens nothing.
        for (const auto& [caption, window] :
             {std::pair{QStringLiteral("Export images to CD"), QStringLiteral("TFormCDExport")},
              std::pair{QStringLiteral("CD mapping"), QStringLiteral("TFormCDMapper")}}) {
            const auto choice = ChooseFromOptionsMenu(explorer, caption);
            ASSERT_TRUE(choice->Opened) << "the Options menu did not open";
            ASSERT_TRUE(choice->Found && choice->Enabled)
                << caption.toStdString() << " in " << choice->Captions.join(u',').toStdString();
            QWidget* opened = WaitForWindow(window, 10000);
            // Collected before the ASSERT, so that a failure tells which windows were open in
            // place of the expected one.
            QStringList shown;
            for (QWidget* w : OpenWindows())
                shown << QString::fromLatin1(w->metaObject()->className()) + u'/' + w->objectName();
            ASSERT_NE(opened, nullptr) << caption.toStdString() << " opened no window; open: "
                                       << shown.join(u',').toStdString();
            // The window has to be gone before the next entry is chosen, since the menu is opened
            // on the explorer behind it.
            opened->close();
            Pause(500);
        }
    });
    EXPECT_EQ(code, 0);
}

// Opens Options from the tool bar and turns to its page by caption.
QWidget* OpenOptionsAt(TExplorer& explorer, const QString& caption) {
    QWidget* options = explorer.Button(QStringLiteral("TbOptions"));
    if (!options)
        return nullptr;
    // A third of the way in lies on the main part of the button, which opens Options directly,
    // clear of the arrow at its right end.
    Click(options, QPoint(options->width() / 3, options->height() / 2));
    QWidget* window = WaitForWindow(QStringLiteral("TOptionsForm"), 10000);
    if (!window)
        return nullptr;
    auto* pages = qobject_cast<QTabWidget*>(Child(window, QStringLiteral("PcMain")));
    // Tab texts can hold an '&' that marks a shortcut key, so it is taken out of the copy before
    // comparing. The page is found by its caption and not by its index, so added or moved pages do
    // not matter; the check after the loop reports a caption that no tab has.
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i).remove(u'&') == caption)
            Click(pages->tabBar(), pages->tabBar()->tabRect(i).center());
    EXPECT_EQ(pages->tabText(pages->currentIndex()).remove(u'&'), caption);
    return window;
}

// The one-line prompt asked from Options: "Enter extension" for a new player.
TEST_F(ToolsOptionsScenario, TheExtensionPromptOfOptionsOpensCentredOnTheScreen) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* window = OpenOptionsAt(explorer, QStringLiteral("Programs"));
        ASSERT_NE(window, nullptr) << "Options did not open";
        // Two things follow from the one click below: a menu, and after its entry is chosen, the
        // prompt. Both handlers have to be in place first. Cancel closes the prompt, so that no
        // extension is added.
        const auto prompt = WhenWindowOpens(QStringLiteral("Enter extension"), [](QWidget* opened) {
            ExpectCentredOnItsScreen(*opened);
            Click(Child(opened, QStringLiteral("BtnCancel")));
        });
        const auto menu = ChooseFromNextMenu(QStringLiteral("Select extension"));
        Click(Child(window, QStringLiteral("WlAddPlayerExtension")));
        EXPECT_TRUE(WaitFor([&] { return *prompt; }, 10000))
            << "no extension was asked for; the menu showed " << menu->Captions.join(u',').toStdString();
        window->close();
    });
    EXPECT_EQ(code, 0);
}

// A program of the user's, as Linux names programs: no extension.
QString WriteProgram(const QString& path) {
    // EXPECT, because this function returns a value. The path comes back so that a caller can
    // create the program and keep its path in one step.
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    // Closed before the rights are set, so the script is complete on disk by the time it becomes
    // executable. With no extension in the name, the execute bit is what marks it as a program.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// What the file dialog's shown view lists in its folder.
std::vector<std::pair<QAbstractItemView*, QModelIndex>> Listed(QWidget* dialog) {
    // Each index is kept together with its view, because the view is needed to work out where to
    // click. The pairs hold just until the dialog's model changes, so callers use them at once and
    // ask again after a wait.
    std::vector<std::pair<QAbstractItemView*, QModelIndex>> items;
    for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
        // A file dialog holds a list and a detailed view and shows one of them at a time. Without
        // this test every file would be found twice, and a click could go to the hidden view.
        if (!view->isVisible() || !view->model())
            continue;
        // The rows are counted below the view's root, which is the folder shown. Counting from the
        // top of the model would give the top of the file system instead.
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            items.emplace_back(view, view->model()->index(row, 0, root));
    }
    return items;
}

QStringList ListedNames(QWidget* dialog) {
    QStringList names;
    for (const auto& [view, index] : Listed(dialog))
        names << index.data().toString();
    return names;
}

// Programs → "Other program" → "...": the player is chosen among the folder's programs, which have no
// extension, by a double click in the dialog's list.
TEST_F(ToolsOptionsScenario, TheProgramsPageChoosesAPlayerThatHasNoExtension) {
    const QString before = WriteProgram(HomePath(QStringLiteral("Players/oldplayer")));
    const QString after = WriteProgram(HomePath(QStringLiteral("Players/newplayer")));
    const QString key = MediaAssociationsSection + QStringLiteral("\\.AVI");
    // Stored before the program starts, so the page shows the old player when it opens. The wait
    // further down for that very path proves that the box was filled before anything is changed.
    AppSettings().WriteString(key, QString(), before);
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* window = OpenOptionsAt(explorer, QStringLiteral("Programs"));
        ASSERT_NE(window, nullptr) << "Options did not open";
        auto* path = qobject_cast<QLineEdit*>(Child(window, QStringLiteral("EdPlayerExecutable")));
        ASSERT_TRUE(WaitFor([&] { return path->text() == before; })) << path->text().toStdString();
        auto* other = qobject_cast<QRadioButton*>(Child(window, QStringLiteral("RbOtherProgram")));
        if (!other->isChecked())
            Click(other);
        // The handler holds its own share of the list, so what it saw in the dialog is still there
        // for the check after the dialog has closed.
        auto listed = std::make_shared<QStringList>();
        const auto dialog = WhenWindowOpens(QStringLiteral("QFileDialog"), [&, listed](QWidget* opened) {
            // The dialog reads its folder in the background, so the names arrive some time after
            // the window does. The list is taken even if the wait runs out, and then shows in the
            // failure text what was there.
            WaitFor([&] { return ListedNames(opened).contains(QStringLiteral("newplayer")); }, 10000);
            *listed = ListedNames(opened);
            for (const auto& [view, index] : Listed(opened))
                if (index.data().toString() == QStringLiteral("newplayer")) {
                    // The double click accepts the dialog, which may close it and drop its rows,
                    // so the loop is left at once and neither the view nor the index is touched
                    // again.
                    DoubleClick(view->viewport(), view->visualRect(index).center());
                    return;
                }
            // Reached when the program was not listed. Closing the dialog lets the run go on to
            // the checks, which then report what was listed.
            opened->close();
        });
        Click(Child(window, QStringLiteral("BtnSelectPlayerExecutable")));
        ASSERT_TRUE(WaitFor([&] { return *dialog; }, 10000)) << "no file dialog opened";
        EXPECT_TRUE(listed->contains(QStringLiteral("oldplayer")) && listed->contains(QStringLiteral("newplayer")))
            << "the dialog listed " << listed->join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return path->text() == after; }, 5000)) << path->text().toStdString();
        QWidget* save = Child(window, QStringLiteral("WlSavePlayerChanges"));
        // The link to save the changes may stay hidden, so it is clicked only if it shows up
        // within five seconds. Ok is pressed in either case.
        if (WaitFor([&] { return save->isVisible(); }, 5000))
            Click(save);
        Click(Child(window, QStringLiteral("BtnOk")));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(AppSettings().ReadString(key, QString()), after);
}

// Acts on the import source window once it shows its buttons, given its last: "Select a folder".
std::shared_ptr<bool> WhenImportSourceOpens(std::function<void(QWidget*, QToolButton*)> act) {
    return WhenWindowOpens(QStringLiteral("TFormImportSource"), [act](QWidget* opened) {
        // The buttons share one object name and findChildren does not return them by their place
        // on screen. They are sorted by x, and the last one is then the rightmost.
        QList<QToolButton*> buttons;
        WaitFor([&] {
            buttons = opened->findChildren<QToolButton*>(QStringLiteral("SourceButton"));
            return !buttons.isEmpty();
        });
        ASSERT_FALSE(buttons.isEmpty());
        std::sort(buttons.begin(), buttons.end(), [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
        act(opened, buttons.back());
    });
}

// The rows of the picture's lower part (its caption) that hold ink, counted in runs of rows.
int InkBands(const QImage& picture, int captionHeight) {
    // One known pixel format makes the colours comparable as plain numbers. The first pixel of the
    // caption's top row serves as the background, so text or an edge drawn there would turn the
    // count round.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int top = image.height() - captionHeight;
    const QRgb background = image.pixel(0, top);
    int bands = 0;
    bool inBand = false;
    // A band starts where a row with ink follows one without. Rows of blank, ink, ink, blank, ink
    // give 2. A line of text counts once as long as its rows touch, and two lines count apart only
    // if at least one blank row lies between them.
    for (int y = top; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.pixel(x, y) != background;
        if (ink && !inBand)
            ++bands;
        inBand = ink;
    }
    return bands;
}

// Import: the folder button's caption is drawn whole under its picture, on two lines where one
// cannot hold it, instead of cut off with an ellipsis.
TEST_F(ToolsOptionsScenario, TheImportSourceButtonShowsItsWholeCaption) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        const auto source = WhenImportSourceOpens([](QWidget* opened, QToolButton* folder) {
            EXPECT_EQ(folder->toolTip(), QStringLiteral("Select a folder"));
            // The caption is painted into the button's picture and is not a text of the button, so
            // it can be checked by looking at pixels alone. The tool tip supplies the wording the
            // caption should have.
            const QImage picture = folder->icon().pixmap(folder->iconSize()).toImage();
            QFont font = opened->font();
            // The font has to be the one the caption is painted with, or the width measured here
            // would call for the wrong number of lines.
            font.setBold(true);
            font.setPointSize(12);
            // The number of lines depends on the fonts of the machine, so it is worked out and not
            // fixed: two lines are expected only where one would be wider than the picture. The
            // lowest 40 rows are taken as the caption.
            const bool oneLine = QFontMetrics(font).horizontalAdvance(folder->toolTip()) <= picture.width();
            EXPECT_EQ(InkBands(picture, 40), oneLine ? 1 : 2)
                << "the caption \"" << folder->toolTip().toStdString() << "\" is "
                << QFontMetrics(font).horizontalAdvance(folder->toolTip()) << " wide, the picture "
                << picture.width();
            opened->close();
        });
        Click(explorer.Button(QStringLiteral("TbImport")));
        EXPECT_TRUE(WaitFor([&] { return *source; }, 10000)) << "the import source window did not open";
    });
    EXPECT_EQ(code, 0);
}

// The import window's settings open over the import window.
TEST_F(ToolsOptionsScenario, TheImportSettingsOpenCentredOverTheImportWindow) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // Import, "Select a folder" (the last button), the folder.
        const auto folder = WhenFileDialogOpens(HomePath(QStringLiteral("Pictures/Trip")));
        // The handler for the file dialog is already waiting when this one clicks the folder
        // button, since that click leads straight to the dialog. The test then goes on when both
        // flags are set.
        const auto source = WhenImportSourceOpens([](QWidget*, QToolButton* folder) { Click(folder); });
        Click(explorer.Button(QStringLiteral("TbImport")));
        ASSERT_TRUE(WaitFor([&] { return *source && *folder; }, 10000)) << "no folder was asked for";
        QWidget* import = WaitForWindow(QStringLiteral("TFormImportImages"), 10000);
        ASSERT_NE(import, nullptr) << "the import window did not open";
        // The window gets time to reach its final place. Its centre is measured once, before the
        // settings open, and a window still moving would make the comparison wrong.
        Pause(500);
        const QPoint centre = import->frameGeometry().center();
        const auto settings = WhenWindowOpens(QStringLiteral("Import settings"), [&](QWidget* opened) {
            const QPoint at = opened->frameGeometry().center();
            // The offsets in x and y are added, so 2 pixels off in both directions still pass with
            // 4. This leaves room for halves lost when the two sizes differ by an odd number.
            EXPECT_LE((at - centre).manhattanLength(), 4)
                << "at " << at.x() << ',' << at.y() << ", the import window's centre " << centre.x() << ','
                << centre.y();
            Click(Child(opened, QStringLiteral("BtnCancel")));
        });
        Click(Child(import, QStringLiteral("BtnSettings")));
        EXPECT_TRUE(WaitFor([&] { return *settings; }, 10000)) << "the settings did not open";
        import->close();
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

// The [Default Applications] and [Added Associations] lines of the user's mimeapps.list that name us.
QStringList OurMimeAppsLines() {
    // A missing file gives an empty list, which reads as nothing claimed yet. The test relies on
    // this before the button has done its work.
    QFile file(HomePath(QStringLiteral(".local/share/applications/mimeapps.list")));
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Lines are chosen by the program's name alone and the heading above them is not followed,
        // so a claim counts wherever it stands in the file.
        if (line.contains(QStringLiteral("lumoria")))
            lines << line;
    }
    return lines;
}

TEST_F(ToolsOptionsScenario, SettingTheAssociationsClaimsOnlyPictureTypes) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* window = OpenOptionsAt(explorer, QStringLiteral("Associations"));
        ASSERT_NE(window, nullptr) << "Options did not open";
        auto* set = qobject_cast<QPushButton*>(Child(window, QStringLiteral("BtnInstallExtensions")));
        ASSERT_TRUE(WaitFor([&] { return set->isEnabled(); }));
        Click(set);
        // The button is disabled while the work runs. A quick run can be over before the first
        // look at it, so lines already written to the file count as a start too; without that, a
        // fast machine would fail here.
        ASSERT_TRUE(WaitFor([&] { return !set->isEnabled(); }, 5000) || !OurMimeAppsLines().isEmpty());
        ASSERT_TRUE(WaitFor([&] { return set->isEnabled(); }, 60000)) << "Set never finished";
        window->close();
    });
    EXPECT_EQ(code, 0);
    const QStringList lines = OurMimeAppsLines();
    // At least the JPEG type has to be claimed. Otherwise an empty list would pass the loop below
    // without a single check.
    EXPECT_TRUE(lines.filter(QStringLiteral("image/jpeg=")).size() > 0) << lines.join(u'\n').toStdString();
    for (const QString& line : lines) {
        // A line has the form type=programs, so the part before the first '=' is the type.
        // "video/mp4=..." would give "video/mp4" and fail.
        const QString type = line.section(u'=', 0, 0);
        EXPECT_TRUE(type.startsWith(QStringLiteral("image/"))) << "claimed " << line.toStdString();
    }
}

} // namespace

namespace {

// Renames every picture of the folder through the explorer's Rename with the mask typed into the
// renamer, then presses its Ok; `atOk` runs while the renamer is still open after Ok.
void RenameAll(TExplorer& explorer, const QString& mask, const std::function<void(QWidget*)>& atOk) {
    auto renamer = WhenWindowOpens(QStringLiteral("TFormFastFileRenamer"), [&](QWidget* window) {
        auto* masks = qobject_cast<QComboBox*>(Child(window, QStringLiteral("CmMaskList")));
        // The old mask is selected first, so that the typed one replaces it and is not added to
        // it.
        masks->lineEdit()->selectAll();
        masks->lineEdit()->setFocus(Qt::OtherFocusReason);
        Type(masks->lineEdit(), mask);
        Pause(300);
        Click(Child(window, QStringLiteral("BtnOK")));
        // This runs inside the handler, right after the click on Ok has returned. A mask that was
        // refused leaves the renamer open, so for such a mask `atOk` has to close it.
        atOk(window);
    });
    // The handler above has to be in place before F2, and the selection before both, because the
    // renamer works on what is selected when it opens.
    explorer.Key(Qt::Key_A, Qt::ControlModifier);
    Pause(1000);
    explorer.Key(Qt::Key_F2);
    EXPECT_TRUE(WaitFor([&] { return *renamer; }, 10000)) << "the renamer did not open";
}

TEST_F(ToolsOptionsScenario, FilesRenamedTogetherKeepOneRecordEach) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(folder, 6);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("IMG_0006.jpg")); }));
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        // One record for each photo at the start is a condition of the test. If some were missing,
        // the checks after the renaming would say nothing about whether records follow their
        // files.
        for (const QString& photo : photos)
            ASSERT_EQ(collection.RecordsOf(photo), 1) << photo.toStdString();
        // "%2d" stands for a number of at least two digits, so six files become "Trip 01.jpg" to
        // "Trip 06.jpg". The sixth name is waited for, and the loop below builds the same names
        // with a width of 2 filled up with '0'.
        RenameAll(explorer, QStringLiteral("Trip %2d"), [](QWidget*) {});
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(folder + QStringLiteral("/Trip 06.jpg")); }));
        // The watcher sees the new names too; give it time to act on them.
        Pause(5000);
        ASSERT_TRUE(WaitForCollectionToSettle());
        for (int i = 1; i <= 6; ++i) {
            const QString renamed = folder + QStringLiteral("/Trip %1.jpg").arg(i, 2, 10, QChar(u'0'));
            EXPECT_EQ(collection.RecordsOf(renamed), 1) << renamed.toStdString();
        }
        // No record under the old names and one under each new name means that the records moved
        // with the files. Two for one picture would mean that the watcher added it again.
        for (const QString& photo : photos)
            EXPECT_EQ(collection.RecordsOf(photo), 0) << photo.toStdString();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ToolsOptionsScenario, TheRenamerRefusesAMaskThatMakesNoFileNameBeforeRenamingAnything) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(folder, 3);
    Answer(QStringLiteral("not a valid file name"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("IMG_0003.jpg")); }));
        // The '/' in the mask cannot be part of a file name. The mask is the same for all three
        // photos, so the refusal has to come once and before the first file is touched.
        RenameAll(explorer, QStringLiteral("Fam/ily:<%fn>"), [&](QWidget* window) {
            // One answer, and the renamer stays for a better mask, its warning shown.
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(Child(window, QStringLiteral("WebLinkWarning"))->isVisible());
            Click(Child(window, QStringLiteral("BtnCancel")));
        });
    });
    EXPECT_EQ(code, 0);
    // Exactly one question for three photos shows that the mask is checked as a whole and not
    // again for each file.
    EXPECT_EQ(Asked().size(), 1u);
    for (const QString& photo : photos)
        EXPECT_TRUE(QFileInfo::exists(photo)) << photo.toStdString();
}

} // namespace

namespace {

// The path of every file below the folder, relative to it, sorted.
QStringList FilesBelow(const QString& folder) {
    // The order in which the folders are walked is not fixed, so the list is sorted. The paths
    // keep their subfolders, which lets callers look for a folder name as well as a file name.
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Options ▸ Programs: what the executable box shows when Ok is pressed is kept for every extension
// edited, whether or not "Save changes" was clicked, and Cancel keeps none of it.
TEST_F(ToolsOptionsScenario, TheProgramsPageKeepsEveryEditedPlayerOnOkAndNoneOnCancel) {
    const QString oldPlayer = WriteProgram(HomePath(QStringLiteral("Players/oldplayer")));
    const QString aviPlayer = WriteProgram(HomePath(QStringLiteral("Players/aviplayer")));
    const QString mkvPlayer = WriteProgram(HomePath(QStringLiteral("Players/mkvplayer")));
    const QString avi = MediaAssociationsSection + QStringLiteral("\\.AVI");
    const QString mkv = MediaAssociationsSection + QStringLiteral("\\.MKV");
    // Both extensions start with the same player and are given different new ones, so a path saved
    // under the wrong extension is noticed.
    AppSettings().WriteString(avi, QString(), oldPlayer);
    AppSettings().WriteString(mkv, QString(), oldPlayer);
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // Cancel comes first on purpose: it has to leave the stored players alone, and the second
        // round again waits for the old one in the box. With Ok first, that wait would fail.
        for (const QString& button : {OptionsNames::Cancel, OptionsNames::Ok}) {
            SCOPED_TRACE(button.toStdString());
            QPointer<QWidget> window = OpenOptionsAt(explorer, QStringLiteral("Programs"));
            ASSERT_NE(window, nullptr) << "Options did not open";
            auto* players = qobject_cast<QListWidget*>(Child(window, OptionsNames::Players));
            auto* path = qobject_cast<QLineEdit*>(Child(window, OptionsNames::PlayerPath));
            // The user types each extension's player into the box and goes on to the next one.
            for (const auto& [extension, player] : {std::pair{QStringLiteral(".AVI"), aviPlayer},
                                                    std::pair{QStringLiteral(".MKV"), mkvPlayer}}) {
                const QList<QListWidgetItem*> found = players->findItems(extension, Qt::MatchExactly);
                ASSERT_EQ(found.size(), 1) << extension.toStdString();
                Click(players->viewport(), players->visualItemRect(found.front()).center());
                // After a click on an extension the box has to show its stored player before
                // typing starts. For the second extension this also proves that the path just
                // typed for the first one has left the box.
                ASSERT_TRUE(WaitFor([&] { return path->text() == oldPlayer && path->isEnabled(); }, 5000))
                    << extension.toStdString() << ": " << path->text().toStdString();
                Retype(path, player);
            }
            Click(Child(window, button));
            // Options is destroyed when it closes, so the QPointer turning null is the sign that
            // it is done. The settings are read after that, when Ok or Cancel has had its effect.
            ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 10000)) << "Options did not close";
            const bool kept = button == OptionsNames::Ok;
            EXPECT_EQ(AppSettings().ReadString(avi, QString()), kept ? aviPlayer : oldPlayer);
            EXPECT_EQ(AppSettings().ReadString(mkv, QString()), kept ? mkvPlayer : oldPlayer);
        }
    });
    EXPECT_EQ(code, 0);
}

// Options ▸ Security ▸ "Default encryption method": another cipher picked is the default only after
// Ok; Cancel leaves the stored one.
TEST_F(ToolsOptionsScenario, TheCipherPickedInOptionsIsKeptByOkAndDroppedByCancel) {
    const std::vector<TDECCipherClass> offered = OfferedCryptCiphers();
    // With a single cipher the first and the last would be the same, and keeping the choice could
    // not be told from dropping it.
    ASSERT_GE(offered.size(), 2u);
    const TDECCipherClass first = offered.front();
    const TDECCipherClass last = offered.back();
    // The caption is built with the program's own functions, so the test finds the entry even when
    // the wording or the figure in the menu changes.
    const QString caption = CipherMenuCaption(last->Name(), CryptCipherFigure(last));
    AppSettings().WriteInteger(CryptOptionsSection, DefaultCryptClassKey, qint32(first->Identity()));
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // As on the Programs page, Cancel goes first, while the stored cipher is still the first
        // one. The round with Ok is the one that changes it.
        for (const QString& button : {OptionsNames::Cancel, OptionsNames::Ok}) {
            SCOPED_TRACE(button.toStdString());
            QPointer<QWidget> window = OpenOptionsAt(explorer, QStringLiteral("Security"));
            ASSERT_NE(window, nullptr) << "Options did not open";
            auto* link = qobject_cast<Zarvik::TWebLink*>(Child(window, CipherLinkName));
            ASSERT_NE(link, nullptr);
            const auto choice = ChooseFromNextMenu(caption);
            Click(link);
            ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 5000)) << "the cipher menu did not open";
            ASSERT_TRUE(choice->Found) << choice->Captions.join(u',').toStdString();
            // The link has to show the new choice before Options closes, in both rounds. Cancel
            // thus drops a choice that was really made.
            EXPECT_TRUE(WaitFor([&] { return link->Text() == caption; }, 5000)) << link->Text().toStdString();
            Click(Child(window, button));
            ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 10000)) << "Options did not close";
            const TDECCipherClass expected = button == OptionsNames::Ok ? last : first;
            // The identity is stored as a signed number and turned back to unsigned for the
            // comparison. One above 0x7fffffff is stored as a negative value and still comes back
            // the same.
            EXPECT_EQ(quint32(AppSettings().ReadInteger(CryptOptionsSection, DefaultCryptClassKey, 0)),
                      expected->Identity());
        }
    });
    EXPECT_EQ(code, 0);
}

// Options ▸ Global ▸ "Show status bar": the explorer shows its status bar after Ok and keeps it once
// a folder has loaded; unticked, the bar goes.
TEST_F(ToolsOptionsScenario, ShowStatusBarShowsTheExplorersStatusBar) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QString other = HomePath(QStringLiteral("Pictures/Home"));
    MakePhotos(folder, 2);
    MakePhotos(other, 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* bar = Child(&explorer.Form(), QStringLiteral("StatusBarMain"));
        // Looks at the bar a second after the folder was listed, because loading a folder could
        // hide or show it again. Visible right after Ok is not enough.
        const auto shownAfterLoading = [&](const QString& place) {
            explorer.Open(place);
            EXPECT_TRUE(explorer.WaitUntilListed(place));
            Pause(1000);
            return bar->isVisible();
        };
        EXPECT_FALSE(shownAfterLoading(folder)) << "shown before it was asked for";
        for (const bool show : {true, false}) {
            SCOPED_TRACE(show ? "ticked" : "unticked");
            QPointer<QWidget> window = OpenOptionsAt(explorer, QStringLiteral("Global"));
            ASSERT_NE(window, nullptr) << "Options did not open";
            auto* box = qobject_cast<QCheckBox*>(Child(window, QStringLiteral("CbShowStatusBar")));
            // The box has to show what was in force so far: clear in the first round, ticked in
            // the second. This also proves that the first round's Ok was stored.
            ASSERT_EQ(box->isChecked(), !show);
            box->setFocus(Qt::OtherFocusReason);
            Key(box, Qt::Key_Space);
            ASSERT_EQ(box->isChecked(), show);
            Click(Child(window, OptionsNames::Ok));
            ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 10000)) << "Options did not close";
            EXPECT_TRUE(WaitFor([&] { return bar->isVisible() == show; }, 5000)) << "not so after Ok";
            // Two folders are opened in turn, so each call really loads a new one. The round ends
            // in the folder the test started with, ready for the next.
            EXPECT_EQ(shownAfterLoading(other), show);
            EXPECT_EQ(shownAfterLoading(folder), show);
        }
    });
    EXPECT_EQ(code, 0);
}

// A status bar asked for before the start is seen after a restart: it tells how many objects the list
// holds and how many of them are picked, instead of being an empty strip.
TEST_F(ToolsOptionsScenario, TheShownStatusBarTellsWhatTheListHoldsAndWhatIsPicked) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    MakePhotos(folder, 3);
    // Written before the program starts, because this test is about a bar that is there from the
    // beginning, not one switched on in Options.
    AppSettings().WriteBool(QStringLiteral("Options"), QStringLiteral("ShowStatusBar"), true);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ASSERT_TRUE(explorer.WaitUntilListed(folder));
        auto* panel = qobject_cast<QLabel*>(Child(&explorer.Form(), QStringLiteral("StatusPanel0")));
        ASSERT_NE(panel, nullptr);
        // Visibility and text are tested together, since a hidden panel may well hold the right
        // text. The wait is needed because the text follows the selection with some delay.
        const auto reads = [&](const QString& text) {
            return WaitFor([&] { return panel->isVisible() && panel->text() == text; }, 5000);
        };
        // The list may open with something picked, so the selection is cleared to get the text
        // that gives the count alone.
        explorer.SelectNothing();
        EXPECT_TRUE(reads(QStringLiteral("3 objects"))) << panel->text().toStdString();
        explorer.Select(QStringLiteral("IMG_0002.jpg"));
        EXPECT_TRUE(reads(QStringLiteral("3 objects, 1 selected"))) << panel->text().toStdString();
        explorer.Key(Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(reads(QStringLiteral("3 objects, 3 selected"))) << panel->text().toStdString();
        // The file is removed on disk and the list loaded again with F5, so the count has to
        // follow the reload and not stay at the figure of the first listing.
        QFile::remove(folder + QStringLiteral("/IMG_0003.jpg"));
        explorer.Key(Qt::Key_F5);
        ASSERT_TRUE(explorer.WaitUntilListed(folder));
        explorer.SelectNothing();
        EXPECT_TRUE(reads(QStringLiteral("2 objects"))) << panel->text().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// Clicks the box open and tells whether its list shows every item whole, none elided.
bool ListShowsItemsWhole(QComboBox* box) {
    Click(box);
    QAbstractItemView* list = box->view();
    const bool shown = WaitFor([&] { return list->isVisible(); }, 5000);
    // The width is compared only when the list is really open, since a closed one has no proper
    // size yet. The list is then closed again before anything is reported, so no popup stays in
    // the way of the next step.
    const bool whole = shown && list->viewport()->width() >= ComboBoxItemsWidth(box);
    box->hidePopup();
    EXPECT_TRUE(shown) << box->objectName().toStdString() << " did not open";
    return whole;
}

// Every text the widget and its children show, list items included.
QStringList TextsIn(QWidget* window) {
    QStringList texts;
    for (auto* label : window->findChildren<QLabel*>())
        texts << label->text();
    for (auto* button : window->findChildren<QAbstractButton*>())
        texts << button->text();
    // Just the top rows of each model are read, not rows nested below them. The list inside a
    // combo box may be found here and again in the last loop; a text listed twice changes nothing,
    // as callers ask only whether it occurs.
    for (auto* view : window->findChildren<QAbstractItemView*>())
        if (QAbstractItemModel* model = view->model())
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column)
                    texts << model->index(row, column).data().toString();
    for (auto* box : window->findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    return texts;
}

// No German, no misspelt or Windows words, and no list item cut short, in the tool windows at the
// default font: the batch window, the picture's EXIF lines, printing, the disc export, Options and the
// steganography wizard.
TEST_F(ToolsOptionsScenario, TheToolWindowsSpeakPlainEnglishAndShowTheirListsWhole) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QString turned =
        MakePhoto(folder + QStringLiteral("/Holiday_at_the_seaside_with_friends_2021.jpg"), 3);
    // A word counts wherever it stands in a text, and upper and lower case differ. "grad" would
    // therefore also hit "upgrade", so a new text with such a part fails here although it is plain
    // English.
    const QStringList stray = {QStringLiteral("grad"), QStringLiteral("programm"),
                               QStringLiteral(" sm."), QStringLiteral("nesessary"),
                               QStringLiteral("CD\\"), QStringLiteral("CD \\")};
    const auto expectPlain = [&](QWidget* window, const char* name) {
        for (const QString& text : TextsIn(window))
            for (const QString& word : stray)
                EXPECT_FALSE(text.contains(word)) << name << ": " << text.toStdString();
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ASSERT_TRUE(explorer.WaitUntilListed(folder));
        explorer.Select(QFileInfo(turned).fileName());
        auto* exif = qobject_cast<QTableWidget*>(Child(&explorer.Form(), QStringLiteral("VleExif")));
        ASSERT_NE(exif, nullptr);
        EXPECT_TRUE(WaitFor([&] { return TextsIn(exif).contains(QStringLiteral("180°")); }, 10000))
            << TextsIn(exif).join(u'|').toStdString();
        expectPlain(exif, "EXIF");

        explorer.Key(Qt::Key_R, Qt::ControlModifier);
        QWidget* batch = WaitForWindow(QStringLiteral("TFormSizeResizer"), 10000);
        ASSERT_NE(batch, nullptr) << "the batch window did not open";
        expectPlain(batch, "batch");
        auto* turns = qobject_cast<QComboBox*>(Child(batch, QStringLiteral("DdRotate")));
        EXPECT_NE(turns->findText(QStringLiteral("180°")), -1);
        // Conversion is switched on so that the list of formats can be opened. The check in the
        // loop makes sure that each box is enabled, as a disabled one would not drop down.
        Click(Child(batch, QStringLiteral("CbConvert")));
        for (const char* name : {"DdConvert", "DdRotate", "DdResizeAction"}) {
            auto* box = qobject_cast<QComboBox*>(Child(batch, QString::fromLatin1(name)));
            ASSERT_TRUE(box->isEnabled()) << name;
            EXPECT_TRUE(ListShowsItemsWhole(box)) << name;
        }
        Click(Child(batch, QStringLiteral("BtCancel")));
        // With a time of 0 the call just looks whether the window is there. The outer wait repeats
        // this until it is gone, so that the next key goes to the explorer.
        ASSERT_TRUE(WaitFor([] { return !WaitForWindow(QStringLiteral("TFormSizeResizer"), 0); }, 10000));

        const auto printing = WhenWindowOpens(QStringLiteral("TPrintForm"), [&](QWidget* window) {
            const auto inCentimetres = [&] {
                return TextsIn(window).contains(QStringLiteral("10x15 cm, 1 photo"));
            };
            // The list of print sizes is waited for, as it may be filled after the window has
            // opened. The words are checked after that, or they would be checked on an empty list.
            EXPECT_TRUE(WaitFor(inCentimetres, 10000)) << TextsIn(window).join(u'|').toStdString();
            expectPlain(window, "print");
            Click(Child(window, QStringLiteral("CbUseCustomSize")));
            EXPECT_TRUE(
                ListShowsItemsWhole(qobject_cast<QComboBox*>(Child(window, QStringLiteral("CbUnit")))));
            QWidget* close = Child(window, QStringLiteral("BtClose"));
            // Close can be disabled for a while after the window opens, and a click on a disabled
            // button does nothing, so the handler waits for it.
            EXPECT_TRUE(WaitFor([&] { return close->isEnabled(); }, 10000)) << "Close stayed disabled";
            Click(close);
        });
        explorer.Key(Qt::Key_P, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return *printing; }, 10000)) << "no print window";
        ASSERT_TRUE(WaitFor([] { return !WaitForWindow(QStringLiteral("TPrintForm"), 0); }, 10000));

        ASSERT_TRUE(ChooseFromOptionsMenu(explorer, QStringLiteral("Export images to CD"))->Found);
        QWidget* disc = WaitForWindow(QStringLiteral("TFormCDExport"), 10000);
        ASSERT_NE(disc, nullptr) << "the disc export did not open";
        const auto chosen = WhenFileDialogOpens(turned);
        Click(Child(disc, QStringLiteral("BtnAddItems")));
        ASSERT_TRUE(WaitFor([&] { return *chosen; }, 10000)) << "no file was asked for";
        auto* files = qobject_cast<QTreeWidget*>(Child(disc, QStringLiteral("LvMain")));
        ASSERT_TRUE(WaitFor([&] { return files->topLevelItemCount() > 0; }, 5000));
        // The call has to go through the base class: QAbstractItemView has sizeHintForColumn as
        // public, while QTreeView overrides it as protected.
        const QAbstractItemView* view = files;
        // The long file name made at the start of the test serves this check: a column at least as
        // wide as its content needs does not shorten the name.
        EXPECT_GE(files->columnWidth(0), view->sizeHintForColumn(0)) << "the file name is cut short";
        expectPlain(disc, "disc export");
        disc->close();

        QPointer<QWidget> options = OpenOptionsAt(explorer, QStringLiteral("Programs"));
        ASSERT_NE(options, nullptr) << "Options did not open";
        EXPECT_TRUE(TextsIn(options).contains(QStringLiteral("Other program:")))
            << TextsIn(options).join(u'|').toStdString();
        expectPlain(options, "Options");
        Click(Child(options, OptionsNames::Cancel));
        ASSERT_TRUE(WaitFor([&] { return options.isNull(); }, 10000)) << "Options did not close";

        const auto wizard = WhenWindowOpens(QStringLiteral("Steganography"), [&](QWidget* window) {
            expectPlain(window, "steganography");
            Click(Child(window, QStringLiteral("BtnCancel")));
        });
        explorer.ChooseFromItemMenu(QFileInfo(turned).fileName(),
                                    QStringLiteral("Data hiding/Hide data in image"));
        EXPECT_TRUE(WaitFor([&] { return *wizard; }, 10000)) << "the wizard did not open";
    });
    EXPECT_EQ(code, 0);
}

// Import ▸ "Select a folder" ▸ the folder: the import window, once its Ok can be pressed.
QWidget* OpenImportOf(TExplorer& explorer, const QString& folder) {
    const auto dialog = WhenFileDialogOpens(folder);
    const auto source = WhenImportSourceOpens([](QWidget*, QToolButton* button) { Click(button); });
    Click(explorer.Button(QStringLiteral("TbImport")));
    // Both handlers have to be through: the source window was clicked and the folder was given.
    // The failure is recorded here, and the nullptr stops the caller at its ASSERT.
    if (!WaitFor([&] { return *source && *dialog; }, 10000)) {
        ADD_FAILURE() << "no folder was asked for";
        return nullptr;
    }
    QWidget* import = WaitForWindow(QStringLiteral("TFormImportImages"), 10000);
    if (!import) {
        ADD_FAILURE() << "the import window did not open";
        return nullptr;
    }
    QWidget* ok = Child(import, QStringLiteral("BtnOk"));
    // A disabled Ok is reported but the window is still returned, so the caller runs on to its own
    // waits and says what did not happen.
    EXPECT_TRUE(WaitFor([&] { return ok->isEnabled(); })) << "Ok stayed disabled";
    return import;
}

// Imports the card with the import window's Ok, until the import has ended: the explorer opened on
// what was imported, or, when it copies nothing, the user told so (in `asked`) and no window opened.
void ImportCard(TExplorer& explorer, const QString& card, const std::vector<TQuestion>& asked,
                bool copiesAny) {
    // Both counts are taken before the import, since its end is recognised by a difference.
    // `asked` has to be the live list and not a copy, because the wait below looks for it to grow.
    const size_t windows = ExplorerWindows().size();
    const size_t askedBefore = asked.size();
    QWidget* import = OpenImportOf(explorer, card);
    ASSERT_NE(import, nullptr);
    Click(Child(import, QStringLiteral("BtnOk")));
    if (copiesAny) {
        EXPECT_TRUE(WaitFor([&] { return ExplorerWindows().size() > windows; }, 60000))
            << "the import never ended";
    } else {
        EXPECT_TRUE(WaitFor([&] { return asked.size() > askedBefore; }, 60000)) << "the import never ended";
        // A window that should not open can be ruled out only after some time, so the count is
        // compared a moment after the user was told.
        Pause(1500);
        EXPECT_EQ(ExplorerWindows().size(), windows) << "an import that copied nothing opened a window";
    }
    Pause(500);
}

// Card number `index` with `count` photos, and the empty folder the import is set to copy them to.
struct TCard {
    // Callers unpack the card by position as folder, photos, destination, so the order of the
    // fields is part of how the type is used. The photos lie deeper, in DCIM/100CANON, and this is
    // the root that is handed to the import.
    QString Folder;
    QStringList Photos;
    QString Destination;
};
// The destination goes into the settings, so the card has to be made before the import window
// opens, and the last card made decides where the next import copies. A new index for each card
// gives a folder with no files from earlier rounds.
TCard MakeCard(int index, int count) {
    TCard card;
    card.Folder = HomePath(QStringLiteral("card%1").arg(index));
    card.Photos = MakePhotos(card.Folder + QStringLiteral("/DCIM/100CANON"), count);
    card.Destination = HomePath(QStringLiteral("Imported%1").arg(index));
    EXPECT_TRUE(QDir().mkpath(card.Destination));
    AppSettings().WriteString(ImportSettingsSection, ImportDestinationKey, card.Destination);
    return card;
}

// The card keeps its pictures unless the user asked for them to be deleted and agreed when asked.
TEST_F(ToolsOptionsScenario, AnImportEmptiesTheCardOnlyWhenTheUserAgrees) {
    // The first case has to stay first: it needs a setting that was not stored yet, and the cases
    // after it store one.
    const struct {
        const char* Name;
        std::optional<bool> Stored; // "Delete files after import" as stored before
        int Answer;                 // to the question, ID_NONE where none is expected
        bool Emptied;
    } cases[] = {{"the first import", std::nullopt, ID_NONE, false},
                 {"delete asked for, then refused", true, ID_NO, false},
                 {"delete asked for and agreed", true, ID_YES, true}};
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        int index = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            const auto [card, photos, destination] = MakeCard(++index, 2);
            if (c.Stored)
                AppSettings().WriteBool(ImportSettingsSection, ImportDeleteFilesKey, *c.Stored);
            const size_t askedBefore = Asked().size();
            const size_t windows = ExplorerWindows().size();
            // A reply is set up just where a question is expected. The count of questions further
            // down then catches both a question too many and one that did not come.
            if (c.Answer != ID_NONE)
                Answer(QStringLiteral("deleted from"), c.Answer);
            QWidget* import = OpenImportOf(explorer, card);
            ASSERT_NE(import, nullptr);
            if (!c.Stored) {
                // The settings offer to keep the card as it is.
                const auto settings = WhenWindowOpens(QStringLiteral("Import settings"), [](QWidget* opened) {
                    // With nothing stored, the box has to be clear: deleting is something the user
                    // switches on. Cancel leaves the settings as they were, so the import runs
                    // with the defaults.
                    auto* box =
                        qobject_cast<QCheckBox*>(Child(opened, QStringLiteral("CbDeleteAfterImport")));
                    ASSERT_NE(box, nullptr);
                    EXPECT_FALSE(box->isChecked()) << "\"Delete files after import\" is ticked at first";
                    Click(Child(opened, QStringLiteral("BtnCancel")));
                });
                Click(Child(import, QStringLiteral("BtnSettings")));
                EXPECT_TRUE(WaitFor([&] { return *settings; }, 10000)) << "the settings did not open";
                // Ok is looked up and waited for again, since closing the settings may make the
                // window busy for a while and a click on a disabled button would be lost.
                ASSERT_TRUE(WaitFor([&] { return Child(import, QStringLiteral("BtnOk"))->isEnabled(); }));
            }
            Click(Child(import, QStringLiteral("BtnOk")));
            // The import has ended once it opened the explorer on what it imported.
            EXPECT_TRUE(WaitFor([&] { return ExplorerWindows().size() > windows; }, 60000))
                << "the import never ended";
            Pause(500);
            EXPECT_EQ(FilesBelow(destination).size(), 2) << FilesBelow(destination).join(u',').toStdString();
            // The number of questions is compared with the count from before the round, as the
            // list keeps growing through all three cases.
            EXPECT_EQ(Asked().size() - askedBefore, c.Answer == ID_NONE ? 0u : 1u);
            for (const QString& photo : photos)
                EXPECT_EQ(QFileInfo::exists(photo), !c.Emptied) << photo.toStdString();
        }
    });
    EXPECT_EQ(code, 0);
}

// The same card imported again: its pictures are recognised, none is copied a second time, and the
// user is told how many were imported before, so an import that brings nothing new says why.
TEST_F(ToolsOptionsScenario, ACardImportedTwiceGivesOneCopyOfEachPicture) {
    const QString card = HomePath(QStringLiteral("card/DCIM/100CANON"));
    // Not const, because the second round adds a picture. The list stands for all that is on the
    // card at any time.
    QStringList photos = MakePhotos(card, 3);
    const QString destination = HomePath(QStringLiteral("Imported"));
    ASSERT_TRUE(QDir().mkpath(destination));
    AppSettings().WriteString(ImportSettingsSection, ImportDestinationKey, destination);
    AppSettings().WriteBool(ImportSettingsSection, ImportDeleteFilesKey, false);
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    // The card starts with 3 pictures. The first import copies 3 and says nothing; the second
    // finds 4, of which 3 are known, and copies 1; the third knows all 4 and copies none. The
    // destination therefore holds 3, 4 and 4 files.
    const struct {
        const char* Name;
        int NewPhotos;    // put on the card before this import
        const char* Told; // what the user is told of the pictures imported before; "" nothing
    } rounds[] = {{"the first import", 0, ""},
                  {"one new picture", 1, "3 of the 4 pictures were imported before"},
                  {"nothing new", 0, "All 4 pictures were imported before"}};
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        for (const auto& round : rounds) {
            SCOPED_TRACE(round.Name);
            // The new picture is numbered on from those there, 3 + 1 = 4, so it gets a name of its
            // own and no earlier picture is overwritten.
            if (round.NewPhotos > 0)
                photos << MakePhotos(card, round.NewPhotos, int(photos.size()) + 1);
            const QString told = QString::fromLatin1(round.Told);
            const size_t askedBefore = Asked().size();
            if (!told.isEmpty())
                Answer(QStringLiteral("imported before"), ID_OK);
            // Something is copied when there is a new picture, or in the first round, which has no
            // message. In the third round neither holds, so ImportCard waits for the message and
            // not for a window.
            ImportCard(explorer, HomePath(QStringLiteral("card")), Asked(),
                       round.NewPhotos > 0 || told.isEmpty());
            const QStringList imported = FilesBelow(destination);
            EXPECT_EQ(imported.size(), photos.size()) << imported.join(u',').toStdString();
            ASSERT_EQ(Asked().size() - askedBefore, told.isEmpty() ? 0u : 1u);
            if (!told.isEmpty())
                EXPECT_TRUE(Asked().back().Request.Content.contains(told))
                    << Asked().back().Request.Content.toStdString();
        }
        // Besides the files, the collection must know each imported picture exactly once, after
        // the three imports have all been worked in.
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        for (const QString& file : FilesBelow(destination))
            EXPECT_EQ(collection.RecordsOf(destination + u'/' + file), 1) << file.toStdString();
    });
    EXPECT_EQ(code, 0);
    for (const QString& photo : photos)
        EXPECT_TRUE(QFileInfo::exists(photo)) << photo.toStdString();
}

// A label typed in the simple options, then the extended mode chosen: the series take the label, and
// the pictures are copied into folders named with it.
TEST_F(ToolsOptionsScenario, ALabelTypedBeforeTheExtendedModeIsKept) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    // The mode is stored before the program starts, so the import window opens with the simple
    // options that this test begins in.
    AppSettings().WriteInteger(ImportSettingsSection, ImportModeKey, 0);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        const auto [card, photos, destination] = MakeCard(1, 2);
        QWidget* import = OpenImportOf(explorer, card);
        ASSERT_NE(import, nullptr);
        Click(Child(import, QStringLiteral("WlLabel")));
        auto* label = qobject_cast<QLineEdit*>(Child(import, QStringLiteral("WedLabel")));
        // The label shows as a link at first and becomes an edit box after the click, so typing
        // has to wait for the box.
        ASSERT_TRUE(WaitFor([&] { return label->isVisible(); }, 5000)) << "the label takes no typing";
        Type(label, QStringLiteral("Zoo trip"));
        Click(Child(import, QStringLiteral("WlMode")));
        // The series appear when the mode has changed. After that Ok has to be waited for again
        // before it can be pressed.
        ASSERT_TRUE(WaitFor([&] { return Child(import, QStringLiteral("GbSeries"))->isVisible(); }, 10000))
            << "the extended mode did not show";
        QWidget* ok = Child(import, QStringLiteral("BtnOk"));
        ASSERT_TRUE(WaitFor([&] { return ok->isEnabled(); }, 20000));
        const size_t windows = ExplorerWindows().size();
        Click(ok);
        ASSERT_TRUE(WaitFor([&] { return ExplorerWindows().size() > windows; }, 60000))
            << "the import never ended";
        const QStringList copied = FilesBelow(destination);
        ASSERT_EQ(copied.size(), 2) << copied.join(u',').toStdString();
        // The paths are relative to the destination and keep their folders, so the label is found
        // whether it stands in the folder's name or in the file's.
        for (const QString& file : copied)
            EXPECT_TRUE(file.contains(QStringLiteral("Zoo trip"))) << file.toStdString();
    });
    EXPECT_EQ(code, 0);
}

// Presses Cancel in the import's progress window as soon as it shows, before anything is copied.
class TCancelOnceShown : public QObject {
public:
    // Installed on the application, the filter sees the events of every widget, so it needs no
    // pointer to a window that does not exist yet. It has to be created before Ok is pressed, and
    // it stops watching when it goes out of scope.
    TCancelOnceShown() { qApp->installEventFilter(this); }
    ~TCancelOnceShown() override { qApp->removeEventFilter(this); }
    // Set when the window shows, before the click itself is made. It tells the test that progress
    // appeared and keeps a second show event from queueing another click.
    bool Pressed = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        // A show event also reaches the widgets inside a window, so the test for a window of its
        // own comes before the class name is compared.
        if (!Pressed && event->type() == QEvent::Show && window && window->isWindow() &&
            QString::fromLatin1(window->metaObject()->className()) ==
                QStringLiteral("TFormMoveFilesProgress")) {
            Pressed = true;
            // Queued, so that it is pressed before the worker's next call reaches the window.
            QPointer<QWidget> shown(window);
            // The click runs from the event loop after the show event is done. The QPointer covers
            // a window destroyed in between, and `this` as context drops the call if the filter
            // itself is gone by then.
            QMetaObject::invokeMethod(
                this,
                [shown] {
                    if (shown)
                        Click(Child(shown, QStringLiteral("BtnCancel")));
                },
                Qt::QueuedConnection);
        }
        // The event is only watched and goes on to its target; returning true would swallow the
        // show event.
        return false;
    }
};

// Cancel during an import: the user is told how many pictures were copied of how many, the copies made
// are kept and listed, and a move deletes nothing from the card.
TEST_F(ToolsOptionsScenario, ACancelledImportSaysHowManyPicturesItCopied) {
    // The ends differ because only a move could have deleted anything, so only its message has to
    // say that nothing was deleted.
    const struct {
        const char* Name;
        bool Move;
        const char* Told; // after "The import was stopped: {n} of the 3 pictures were copied"
    } rows[] = {{"copy", false, "."}, {"move", true, ", and none was deleted from where it was."}};
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        int index = 0;
        for (const auto& row : rows) {
            SCOPED_TRACE(row.Name);
            const auto [card, photos, destination] = MakeCard(++index, 3);
            AppSettings().WriteBool(ImportSettingsSection, ImportDeleteFilesKey, row.Move);
            // A move asks about deleting first and then reports the stop, so this row needs two
            // replies while a copy needs one.
            if (row.Move)
                Answer(QStringLiteral("deleted from"), ID_YES);
            Answer(QStringLiteral("The import was stopped"), ID_OK);
            const size_t askedBefore = Asked().size();
            QWidget* import = OpenImportOf(explorer, card);
            ASSERT_NE(import, nullptr);
            // Created in each round after the import window is open, so that it starts with
            // Pressed clear and reacts to this round's progress window.
            TCancelOnceShown cancel;
            Click(Child(import, QStringLiteral("BtnOk")));
            ASSERT_TRUE(WaitFor([&] { return cancel.Pressed; }, 30000)) << "no progress was shown";
            ASSERT_TRUE(WaitFor(
                [&] {
                    // More questions than before is not enough: in a move the one about deleting
                    // comes first and would end the wait too early. The last one has to be the
                    // message about the stop.
                    return Asked().size() > askedBefore &&
                           Asked().back().Request.Content.contains(QStringLiteral("stopped"));
                },
                60000))
                << "the user was not told the import stopped";
            const QStringList copied = FilesBelow(destination);
            // How many pictures were copied before the stop took effect is left open; 0, 1 or 2
            // will do. The message has to give the number found on disk, for instance "The import
            // was stopped: 1 of the 3 pictures were copied." in the copy row.
            EXPECT_LT(copied.size(), photos.size()) << copied.join(u',').toStdString();
            EXPECT_EQ(Asked().back().Request.Content,
                      QStringLiteral("The import was stopped: %1 of the 3 pictures were copied%2")
                          .arg(copied.size())
                          .arg(QString::fromLatin1(row.Told)));
            for (const QString& photo : photos)
                EXPECT_TRUE(QFileInfo::exists(photo)) << photo.toStdString();
            ASSERT_TRUE(WaitForCollectionToSettle());
            // A stop must not leave copies on disk that the collection does not know, nor any that
            // it holds twice.
            const TCollectionFile collection = CurrentCollection();
            for (const QString& file : copied)
                EXPECT_EQ(collection.RecordsOf(destination + u'/' + file), 1) << file.toStdString();
        }
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

// Built on TDesktopScenario and not on TScenario, because the test compares window frames and
// waits for a window manager to place them.
class ToolsOptionsDesktopScenario : public TDesktopScenario {};

// Options opens where it was last closed, however often it is opened: its frame does not creep.
TEST_F(ToolsOptionsDesktopScenario, OptionsOpensAgainWhereItWasClosed) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        std::vector<QRect> frames;
        // Three openings give two steps between them. Each one is closed with Cancel, so the place
        // has to be kept even when no option is.
        for (int opening = 0; opening < 3; ++opening) {
            QPointer<QWidget> window = OpenOptionsAt(explorer, QStringLiteral("Styles"));
            ASSERT_NE(window, nullptr) << "Options did not open";
            ASSERT_TRUE(
                WaitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
            // The window manager has framed and placed it.
            Pause(1500);
            frames.push_back(window->frameGeometry());
            Click(Child(window, OptionsNames::Cancel));
            ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 10000)) << "Options did not close";
            Pause(500);
        }
        // Each frame is compared with the first and not with the one before, so small shifts that
        // add up are noticed too. Only the corner counts; the size is left out.
        for (size_t i = 1; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].topLeft(), frames[0].topLeft())
                << "opening " << i + 1 << " at " << frames[i].x() << ',' << frames[i].y() << ", the first at "
                << frames[0].x() << ',' << frames[0].y();
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

// A photo exported to a disc folder, with its original kept or deleted: the collection keeps one
// record of it, also after the next start's synchronisation; the disc mapper lists the disc as
// mounted where the export put it; a folder without a disc index chosen there says so.
class DiscExport : public TScenario, public testing::WithParamInterface<bool> {};

TEST_P(DiscExport, KeepsOneRecordPerPictureAndTheMapperKnowsTheDisc) {
    const bool deleteOriginals = GetParam();
    const QStringList photos = MakePhotos(HomePath(QStringLiteral("Pictures/Holiday")), 2);
    const QString exported = photos.front();
    const QString exportFolder = HomePath(QStringLiteral("DiscOut"));
    const QString plainFolder = HomePath(QStringLiteral("NoDisc"));
    ASSERT_TRUE(QDir().mkpath(exportFolder) && QDir().mkpath(plainFolder));
    // Filled in while the program runs and used after it has ended, to find this collection's
    // cache files and to count its records from outside.
    QString collectionFile;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        collectionFile = CurrentCollection().FileName();
        // The picture has to be in the collection once before the export, or one record afterwards
        // would prove nothing.
        ASSERT_EQ(CurrentCollection().RecordsOf(exported), 1);
        explorer.Open(HomePath(QStringLiteral("Pictures/Holiday")));
        ASSERT_TRUE(ChooseFromOptionsMenu(explorer, QStringLiteral("Export images to CD"))->Found);
        QWidget* window = WaitForWindow(QStringLiteral("TFormCDExport"), 10000);
        ASSERT_NE(window, nullptr);

        const auto added = WhenFileDialogOpens(exported);
        Click(Child(window, QStringLiteral("BtnAddItems")));
        ASSERT_TRUE(WaitFor([&] { return *added; }, 10000)) << "no file dialog";
        auto* list = qobject_cast<QTreeWidget*>(Child(window, QStringLiteral("LvMain")));
        ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 1; }, 5000))
            << "the picture was not added";
        const auto chosen = WhenFileDialogOpens(exportFolder);
        Click(Child(window, QStringLiteral("BtnChooseDirectory")));
        ASSERT_TRUE(WaitFor([&] { return *chosen; }, 10000)) << "no folder dialog";
        auto* label = qobject_cast<QLineEdit*>(Child(window, QStringLiteral("EdLabel")));
        Click(label);
        Type(label, QStringLiteral("HOLIDAY1"));
        auto* portable = qobject_cast<QCheckBox*>(Child(window, QStringLiteral("CbCreatePortableDB")));
        // On its box: the row is wider than the caption.
        const auto tick = [](QCheckBox* box) { Click(box, QPoint(8, box->height() / 2)); };
        // A click toggles, so both boxes are clicked only where they differ from what the test
        // wants, and their states are checked afterwards.
        if (portable->isChecked())
            tick(portable);
        auto* deleteFiles = qobject_cast<QCheckBox*>(Child(window, QStringLiteral("CbDeleteAfterExport")));
        auto* adjust = qobject_cast<QCheckBox*>(Child(window, QStringLiteral("CbModifyDB")));
        if (deleteFiles->isChecked() != deleteOriginals)
            tick(deleteFiles);
        ASSERT_FALSE(portable->isChecked());
        ASSERT_EQ(deleteFiles->isChecked(), deleteOriginals);
        // The records follow the disc only where the originals go.
        EXPECT_EQ(adjust->isEnabled(), deleteOriginals);
        EXPECT_EQ(adjust->isChecked(), deleteOriginals);

        // The end offers the folder in a window of its own; one opens only after Yes.
        const bool openFolder = deleteOriginals;
        // The two runs of the test also cover both replies: the one that deletes the originals
        // says Yes to opening the folder, the other says No.
        Answer(QStringLiteral("successfully exported"), openFolder ? ID_YES : ID_NO);
        Click(Child(window, QStringLiteral("BtnExport")));
        ASSERT_TRUE(
            WaitFor([&] { return AskedAbout(Asked(), QStringLiteral("successfully exported")); }, 30000))
            << "the export did not end";
        Pause(1500);
        ASSERT_EQ(ExplorerWindows().size(), openFolder ? 2u : 1u) << "after " << (openFolder ? "Yes" : "No");
        if (openFolder) {
            // With two explorer windows open, the new one is the one that is not ours. Their order
            // in the list is not relied on, so both ends are looked at.
            TExplorer disc(ExplorerWindows().back() == &explorer.Form() ? ExplorerWindows().front()
                                                                        : ExplorerWindows().back());
            EXPECT_TRUE(disc.WaitUntilListed(exportFolder + QStringLiteral("/HOLIDAY1")))
                << disc.CurrentPath().toStdString();
            disc.Form().close();
            ASSERT_TRUE(WaitFor([] { return ExplorerWindows().size() == 1u; }, 10000));
        }
        EXPECT_TRUE(
            QFileInfo::exists(exportFolder + QStringLiteral("/HOLIDAY1/") + QFileInfo(exported).fileName()));
        EXPECT_EQ(QFileInfo::exists(exported), !deleteOriginals);
        // Two photos are in the collection and the exported one is the first, so the record with
        // the lowest ID is taken for it. This fits as long as the photos are added in the order of
        // their names.
        const QString stored =
            CurrentCollection()
                .Value(QStringLiteral("SELECT FFileName FROM ImageTable WHERE ID = ?"),
                       {CurrentCollection().Value(QStringLiteral("SELECT MIN(ID) FROM ImageTable"))})
                .toString();
        // A record that follows its picture to the disc starts with the label in lower case
        // between double colons, so HOLIDAY1 gives "::holiday1::". A kept original still lies
        // where it was, and its record has to go on naming that path.
        if (deleteOriginals)
            EXPECT_TRUE(stored.startsWith(QStringLiteral("::holiday1::"))) << stored.toStdString();
        else
            EXPECT_EQ(stored, exported) << "the kept original's record names the disc";

        ASSERT_TRUE(ChooseFromOptionsMenu(explorer, QStringLiteral("CD mapping"))->Found);
        QWidget* mapper = WaitForWindow(QStringLiteral("TFormCDMapper"), 10000);
        ASSERT_NE(mapper, nullptr);
        auto* discs = qobject_cast<QTreeWidget*>(Child(mapper, QStringLiteral("CDMappingListView")));
        // The export itself has to have made the disc known, as nothing was added by hand in the
        // mapper up to this point.
        ASSERT_EQ(discs->topLevelItemCount(), 1) << "the mapper does not list the disc just exported";
        EXPECT_EQ(discs->topLevelItem(0)->text(1), QStringLiteral("HOLIDAY1"));
        EXPECT_EQ(discs->topLevelItem(0)->text(3), QStringLiteral("Yes"));

        // The reply is ready before the folder is picked. The folder is empty, so the mapper has
        // to say that it did not find what it looks for.
        Answer(QStringLiteral("Unable to find file"), ID_OK);
        const auto plain = WhenFileDialogOpens(plainFolder);
        Click(Child(mapper, QStringLiteral("BtnAddCDLocation")));
        ASSERT_TRUE(WaitFor([&] { return *plain; }, 10000)) << "no folder dialog";
        EXPECT_TRUE(WaitFor([&] { return AskedAbout(Asked(), QStringLiteral("Unable to find file")); }, 5000))
            << "a folder without a disc index was taken without a word";
        mapper->close();
        // The program is left to finish with the collection before it ends, so that the next start
        // finds a complete one.
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);

    // The next start walks the pictures folder again.
    const QDir caches(HomePath(QStringLiteral(".local/share/Lumoria/FolderCache")));
    // The pattern takes this collection's cache files whose names end in a digit before ".cache"
    // and leaves other files in the folder alone.
    const QStringList cacheFilter{QFileInfo(collectionFile).fileName() + QStringLiteral("*[0-9].cache")};
    // With the caches gone the next start cannot skip folders it takes for unchanged. Their return
    // is also the sign that its synchronisation is through, so they have to be removed before it
    // begins.
    for (const QString& cache : caches.entryList(cacheFilter, QDir::Files))
        QFile::remove(caches.filePath(cache));
    {
        // The second start runs as a process of its own. The block ends the life of the object
        // before the collection file is looked at below.
        TProgramProcess next;
        ASSERT_TRUE(next.Started());
        ASSERT_TRUE(WaitOutside([&] { return !caches.entryList(cacheFilter, QDir::Files).isEmpty(); }, 60000))
            << "the next start's synchronisation did not end";
    }
    // Done before counting, so that the count sees what the other process wrote last.
    ASSERT_TRUE(CheckpointOutside(collectionFile));
    // Two photos give two records in both runs, whether the exported one's record names the disc
    // or the original. A third would be the exported picture taken in anew.
    EXPECT_EQ(RecordCountOutside(collectionFile), 2) << "the next start added the exported picture again";
}

// testing::Bool runs the test with false and with true. The names replace the plain indexes at the
// end of the test's name; GoogleTest allows just letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Scenario, DiscExport, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? std::string("OriginalsDeleted") : std::string("OriginalsKept");
});

} // namespace
