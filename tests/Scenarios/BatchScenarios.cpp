// The batch window ("Change Image") run from the explorer as a user runs it: the numbers it is given
// are checked before anything is written, the steps apply in the order it lists them, and what it says
// at the end is what it wrote.
#include "CollectionSupport.h"

#include "Zarvik.Controls.ZvProgress.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

using namespace Scenario;

namespace {

class BatchScenario : public TScenario {};

// The batch window for every picture of the folder: Ctrl+A, then Ctrl+R.
QWidget* OpenBatchWindow(TExplorer& explorer, const QString& folder, const QString& lastName) {
    explorer.Open(folder);
    if (!WaitFor([&] { return explorer.Shows(lastName); })) {
        ADD_FAILURE() << lastName.toStdString() << " is not listed";
        return nullptr;
    }
    explorer.Key(Qt::Key_A, Qt::ControlModifier);
    Pause(1000);
    explorer.Key(Qt::Key_R, Qt::ControlModifier);
    return WaitForWindow(QStringLiteral("TFormSizeResizer"));
}

// Ticks or clears a box of the window.
void SetTicked(QWidget* window, const QString& name, bool ticked) {
    auto* box = qobject_cast<QCheckBox*>(Child(window, name));
    if (box && box->isChecked() != ticked)
        Click(box);
}

// Picks the entry of a list whose caption holds the text with the arrow keys, as from the keyboard.
void Pick(QWidget* window, const QString& name, const QString& caption) {
    auto* list = qobject_cast<QComboBox*>(Child(window, name));
    ASSERT_NE(list, nullptr);
    list->setFocus(Qt::OtherFocusReason);
    Key(list, Qt::Key_Home);
    for (int i = 0; i < list->count() && !list->currentText().contains(caption); ++i)
        Key(list, Qt::Key_Down);
    ASSERT_TRUE(list->currentText().contains(caption)) << caption.toStdString();
}

// Replaces what a size field holds by the digits typed.
void TypeSize(QWidget* window, const QString& name, const QString& digits) {
    auto* field = qobject_cast<QLineEdit*>(Child(window, name));
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    Type(field, digits);
}

// The batch window as above with Resize ticked and the size entry picked.
QWidget* OpenToResize(TExplorer& explorer, const QString& folder, const QString& lastName,
                      const QString& entry) {
    QWidget* window = OpenBatchWindow(explorer, folder, lastName);
    if (window) {
        SetTicked(window, QStringLiteral("CbResize"), true);
        Pick(window, QStringLiteral("DdResizeAction"), entry);
    }
    return window;
}

QStringList Written(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*_processed_*")}, QDir::Files, QDir::Name);
}

// The first number of "n of m pictures were processed" in the last summary; -1 without one.
int ProcessedInSummary(const std::vector<TQuestion>& asked) {
    for (auto it = asked.rbegin(); it != asked.rend(); ++it) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("(\\d+) of (\\d+) pictures were processed"))
                .match(it->Request.Content);
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return -1;
}

TEST_F(BatchScenario, ACustomSizeOutOfRangeIsRefusedBeforeAnythingIsWritten) {
    const QString folder = HomePath(QStringLiteral("Pictures/Sizes"));
    MakePhotos(folder, 2);
    Answer(QStringLiteral("from 5 to 5000"), ID_OK);
    Answer(QStringLiteral("from 5 to 5000"), ID_OK);
    bool stayedOpen = false;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        const QPointer<QWidget> window =
            OpenToResize(explorer, folder, QStringLiteral("IMG_0002.jpg"), QStringLiteral("Custom size:"));
        ASSERT_NE(window, nullptr);
        TypeSize(window, QStringLiteral("EdWidth"), QStringLiteral("0"));
        Click(Child(window, QStringLiteral("BtOk")));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 20000)) << "width 0 was not refused";
        TypeSize(window, QStringLiteral("EdWidth"), QStringLiteral("400"));
        TypeSize(window, QStringLiteral("EdHeight"), QStringLiteral("6000"));
        Click(Child(window, QStringLiteral("BtOk")));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 20000)) << "height 6000 was not refused";
        Pause(2000);
        stayedOpen = window && window->isVisible();
        // The field keeps what was typed, for the user to mend.
        EXPECT_EQ(qobject_cast<QLineEdit*>(Child(window, QStringLiteral("EdHeight")))->text(),
                  QStringLiteral("6000"));
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(stayedOpen) << "the window did not stay for a better size";
    EXPECT_EQ(Written(folder), QStringList()) << "pictures were written at a size nobody asked for";
}

// What the text watermark marks in the two halves of the picture's diagonals: along the rising one
// (bottom-left and top-right quarters) and along the falling one (top-left and bottom-right).
struct TMarkSpread {
    int Rising = 0;
    int Falling = 0;
};
TMarkSpread MarkSpread(const QImage& picture) {
    TMarkSpread spread;
    const int w = picture.width(), h = picture.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (qGray(picture.pixel(x, y)) > 128)
                continue;
            const bool left = x < w / 2, top = y < h / 2;
            (left != top ? spread.Rising : spread.Falling)++;
        }
    return spread;
}

TEST_F(BatchScenario, AFitAndAWatermarkApplyToThePictureAsTurned) {
    const QString folder = HomePath(QStringLiteral("Pictures/Turns"));
    QDir().mkpath(folder);
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(folder + QStringLiteral("/wide.jpg"), "JPEG", 95));
    // A black text in one block, as the watermark options store it.
    const QString section = QStringLiteral("Watermark settings");
    AppSettings().WriteString(section, QStringLiteral("Text"), QStringLiteral("MARKMARK"));
    AppSettings().WriteInteger(section, QStringLiteral("Color"), 0);
    AppSettings().WriteInteger(section, QStringLiteral("TextTransparency"), 0); // no transparency: opaque
    AppSettings().WriteInteger(section, QStringLiteral("BlocksX"), 1);
    AppSettings().WriteInteger(section, QStringLiteral("BlocksY"), 1);
    AppSettings().WriteInteger(section, QStringLiteral("Mode"), 1);
    Answer(QStringLiteral("1 of 1 pictures were processed"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        const QPointer<QWidget> window =
            OpenToResize(explorer, folder, QStringLiteral("wide.jpg"), QStringLiteral("Medium (800x600)"));
        ASSERT_NE(window, nullptr);
        SetTicked(window, QStringLiteral("CbRotate"), true);
        Pick(window, QStringLiteral("DdRotate"), QStringLiteral("Right"));
        SetTicked(window, QStringLiteral("CbWatermark"), true);
        Click(Child(window, QStringLiteral("BtOk")));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 60000)) << "no summary";
    });
    EXPECT_EQ(code, 0);
    const QStringList written = Written(folder);
    ASSERT_EQ(written.size(), 1) << written.join(u',').toStdString();
    const QImage result(folder + u'/' + written.front());
    // Turned to 600 x 800, then fitted into 800 x 600.
    EXPECT_EQ(result.size(), QSize(450, 600));
    // The text runs along the rising diagonal of the upright picture.
    const TMarkSpread spread = MarkSpread(result);
    EXPECT_GT(spread.Rising, 0) << "no watermark";
    EXPECT_GT(spread.Rising, 3 * spread.Falling)
        << "the watermark was drawn before the turn: " << spread.Rising << " vs " << spread.Falling;
}

// Twelve pictures of growing size, so that they end one after another.
QStringList MakeGrowingPhotos(const QString& folder) {
    QStringList files;
    for (int i = 1; i <= 12; ++i)
        files << MakePhoto(QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar(u'0'))), 1,
                           200 + 150 * i, 150 + 110 * i);
    return files;
}

TEST_F(BatchScenario, TheProgressCountsThePicturesWrittenAndTheSummaryAllOfThem) {
    const QString folder = HomePath(QStringLiteral("Pictures/Many"));
    MakeGrowingPhotos(folder);
    Answer(QStringLiteral("12 of 12 pictures were processed"), ID_OK);
    qint64 aheadOfDisk = 0;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        const QPointer<QWidget> window =
            OpenToResize(explorer, folder, QStringLiteral("IMG_0012.jpg"), QStringLiteral("Size: 200%"));
        ASSERT_NE(window, nullptr);
        auto* progress = qobject_cast<Zarvik::TZvProgress*>(Child(window, QStringLiteral("PrbMain")));
        ASSERT_NE(progress, nullptr);
        Click(Child(window, QStringLiteral("BtOk")));
        // Whenever the user looks, the bar shows no more pictures done than there are on disk.
        ASSERT_TRUE(WaitFor(
            [&] {
                if (!Asked().empty())
                    return true;
                if (window && progress->isVisible())
                    aheadOfDisk = std::max(aheadOfDisk, progress->Position() - Written(folder).size());
                return false;
            },
            180000))
            << "no summary";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(aheadOfDisk, 0) << "the progress counted pictures not yet written";
    EXPECT_EQ(Written(folder).size(), 12);
}

TEST_F(BatchScenario, CancelStopsTheWritingAndSaysHowManyWereDone) {
    const QString folder = HomePath(QStringLiteral("Pictures/Many"));
    MakeGrowingPhotos(folder);
    Answer(QStringLiteral("The processing was stopped"), ID_OK);
    int writtenAtCancel = -1;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        const QPointer<QWidget> window =
            OpenToResize(explorer, folder, QStringLiteral("IMG_0012.jpg"), QStringLiteral("Size: 200%"));
        ASSERT_NE(window, nullptr);
        SetTicked(window, QStringLiteral("CbConvert"), true);
        Pick(window, QStringLiteral("DdConvert"), QStringLiteral("(*.png)"));
        Click(Child(window, QStringLiteral("BtOk")));
        ASSERT_TRUE(WaitFor([&] { return !Written(folder).isEmpty(); }, 120000)) << "nothing was written";
        writtenAtCancel = int(Written(folder).size());
        Click(Child(window, QStringLiteral("BtCancel")));
        ASSERT_TRUE(WaitFor([&] { return !Asked().empty(); }, 120000)) << "no word of what was done";
    });
    EXPECT_EQ(code, 0);
    // Nothing more comes after the program said what it did.
    Pause(5000);
    const int written = int(Written(folder).size());
    EXPECT_EQ(ProcessedInSummary(Asked()), written) << "the summary and the disk disagree";
    EXPECT_LT(written, 12) << "Cancel did not stop the writing";
    EXPECT_GE(written, writtenAtCancel);
}

} // namespace
