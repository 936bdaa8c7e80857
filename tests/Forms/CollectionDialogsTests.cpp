// The commands window with its line model, the collection preview settings and the question which
// folder holds the originals.

#include "../Database/RepositoryTestSupport.h"
#include "FormsTestSupport.h"
#include "ScreenshotSupport.h"
#include "uCMDForm.h"
#include "uCollectionEvents.h"
#include "uDBBackUp.h"
#include "uDBConnection.h"
#include "uDBDataSets.h"
#include "uDBFiles.h"
#include "uFormDBPreviewSize.h"
#include "uFormSelectDuplicateDirectories.h"
#include "uSQLiteConnection.h"
#include "uSQLiteQuery.h"
#include "uVersionUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Shared base for the tests that need a real collection file. The commands window tests use it
// under another name, and the preview settings tests derive from it.
class CollectionFile : public TCollectionTest {
protected:
    // A collection of this program's version, which a context opens as it is.
    void SetUp() override {
        TCollectionTest::SetUp();
        // The file left by the base SetUp is removed first, so the collection is created from
        // scratch and not over an existing one.
        QFile::remove(FFile);
        ASSERT_TRUE(TDBScheme::CreateCollection(FFile));
    }
    // Records updated long after the year 2000.
    void AddRecords(int count) {
        // The records share one late update value, so a test can see whether a job has lowered it.
        for (int i = 0; i < count; ++i)
            InsertImage(FFile, QStringLiteral("/p/%1.jpg").arg(i), 1, {{QStringLiteral("DateUpdated"), 45000}});
    }
};

// Commands window.

TEST(CmdLines, KeepTheNewestLineOnTopWithItsPendingCaption) {
    // Two calls that look alike are told apart here: WriteLn adds a line on top, WriteLine
    // replaces the top line. With no line yet there is nothing to replace, so the first call has
    // no effect.
    TCmdLines lines;
    lines.WriteLine(QStringLiteral("nothing to replace"), CmdLineDone);
    EXPECT_EQ(lines.Count(), 0);
    lines.WriteLn(QStringLiteral("Packing table:"), CmdLinePendingCaption);
    EXPECT_EQ(lines.Count(), 0) << "-1 is a caption, not a line";
    EXPECT_EQ(lines.PendingCaption(), QStringLiteral("Packing table:"));
    // This line takes over the waiting caption, which is then used up, so the next line gets an
    // empty one. Index 0 is the newest line in the lists below.
    lines.WriteLn(QStringLiteral("[a.lumoria]"), CmdLineCollection);
    lines.WriteLn(QStringLiteral("Packing table:"), CmdLineDone);
    EXPECT_EQ(lines.Texts(), QStringList({QStringLiteral("Packing table:"), QStringLiteral("[a.lumoria]")}));
    EXPECT_EQ(lines.Captions(), QStringList({QString(), QStringLiteral("Packing table:")}));
    EXPECT_EQ(lines.InfoTypes(), QList<int>({CmdLineDone, CmdLineCollection}));
    EXPECT_TRUE(lines.PendingCaption().isEmpty());
    // Replacing changes the text and the type of the top line and leaves the count, the captions
    // and the older line as they were.
    lines.WriteLine(QStringLiteral("Error: broken"), CmdLineError);
    EXPECT_EQ(lines.Texts(), QStringList({QStringLiteral("Error: broken"), QStringLiteral("[a.lumoria]")}));
    EXPECT_EQ(lines.InfoTypes(), QList<int>({CmdLineError, CmdLineCollection}));
    EXPECT_EQ(lines.Captions(), QStringList({QString(), QStringLiteral("Packing table:")}));
}

TEST(CmdForm, WelcomesWithTheRunningVersion) {
    const auto form = MakeForm<TCMDForm>();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Commands window"));
    EXPECT_EQ(NamedControl<QLabel>(form.get(), CmdFormControls::Label1)->text(),
              QStringLiteral("Please wait until the program completes the operation..."));
    // The welcome is the caption of the single line, not its text; the text stays free for the
    // running dots.
    ASSERT_EQ(form->Lines().Count(), 1);
    EXPECT_EQ(form->Lines().Captions()[0],
              QStringLiteral("Welcome to Lumoria ") + GetProgramVersionString() + u'!');
    EXPECT_EQ(form->Lines().InfoTypes()[0], CmdLineAdminTools);
    EXPECT_EQ(form->size(), QSize(470, 352));
    auto* list = NamedControl<QListWidget>(form.get(), CmdFormControls::InfoListBox);
    // The event goes to the viewport because that is the widget which receives wheel events in an
    // item view. The delta of -120 is one notch down.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    EXPECT_TRUE(QApplication::sendEvent(list->viewport(), &wheel)) << "the wheel never reaches the list";
}

// Ticks 0 to 9 show one to ten dots, tick 10 shows the text without dots and tick 11 starts over,
// so a cycle has eleven steps. The bottom line is the last one in the list, since new lines go on
// top.
TEST(CmdForm, TheDotsRunOnTheBottomLineAndStartAgainAfterTen) {
    const auto form = MakeForm<TCMDForm>();
    QStringList shown;
    // Twelve ticks cover one whole cycle and the first step of the next.
    for (int tick = 0; tick < 12; ++tick) {
        form->DotTick();
        shown.append(form->Lines().Texts().last());
    }
    EXPECT_EQ(shown[0], QStringLiteral("."));
    EXPECT_EQ(shown[9], QStringLiteral(".........."));
    EXPECT_EQ(shown[10], QString()) << "the bare text ends a cycle";
    EXPECT_EQ(shown[11], QStringLiteral("."));
}

using CmdFormJobs = CollectionFile;

// BackUp returns when the job has ended, so the window must be idle and hidden by then, while its
// lines can still be read.
TEST_F(CmdFormJobs, BackUpListsItsStepsAndEndsWithTheResult) {
    const auto form = MakeForm<TCMDForm>();
    form->BackUp(FFile);
    EXPECT_FALSE(form->Busy());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Animating());
    const TCmdLines& lines = form->Lines();
    // The result is on top, the collection's line with its caption below it, and the welcome line
    // at the bottom.
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.Texts()[0], QStringLiteral("Backup process successfully ended."));
    EXPECT_EQ(lines.InfoTypes()[0], CmdLineDone);
    EXPECT_EQ(lines.Texts()[1], u'[' + FFile + u']');
    EXPECT_EQ(lines.Captions()[1], QStringLiteral("Backing up the collection"));
    // The row that carries the caption for the collection is the tall one, so it must be higher
    // than the plain result row.
    EXPECT_EQ(form->TallRow(), 1);
    EXPECT_GT(form->RowHeight(1), form->RowHeight(0));
    // SQLite answers "ok" when it finds no damage, so this opens the backup and checks its
    // content, not just that a file exists.
    EXPECT_EQ(ReadValue(BackUpFileFor(FFile), QStringLiteral("PRAGMA integrity_check")).toString(),
              QStringLiteral("ok"));
    SaveScreenshot(*form, QStringLiteral("CommandsWindowBackUp"));
}

TEST_F(CmdFormJobs, ClosingDuringABackupAsksAndStopsItWhenConfirmed) {
    // The service records the question and answers OK by itself, so no real box stops the test.
    // The scope keeps it in place for the length of the test.
    const auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    const TMessageBoxServiceScope scope(boxes);
    const auto form = MakeForm<TCMDForm>();
    bool stayedOpen = false;
    // The step is set up before BackUp is called and runs while the job is going on, because
    // BackUp does not return before its end.
    Inside([&] {
        QCloseEvent close;
        QApplication::sendEvent(form.get(), &close);
        // A QCloseEvent starts out accepted, so finding it not accepted means that the window
        // refused to close at that moment. The confirmation just asks the job to stop, and the
        // window goes when the job has ended.
        stayedOpen = !close.isAccepted();
    });
    form->BackUp(FFile);
    EXPECT_TRUE(stayedOpen);
    // Exactly one question may appear; the close at the job's end must not ask again.
    ASSERT_EQ(boxes->Requests().size(), 1u);
    const TMessageBoxRequest asked = boxes->Requests()[0];
    EXPECT_EQ(asked.Content, QStringLiteral("Do you really want to cancel current action?"));
    EXPECT_EQ(asked.Title, QStringLiteral("Warning"));
    EXPECT_EQ(asked.Icon, TD_ICON_WARNING);
    EXPECT_EQ(asked.Buttons, TD_BUTTON_OK | TD_BUTTON_CANCEL);
    EXPECT_TRUE(form->CancelRequested());
    EXPECT_FALSE(form->Busy()) << "the job's end closed the window";
}

TEST_F(CmdFormJobs, PackingReportsAFileInUseAsAnError) {
    {
        // This open query keeps the file in use and has to live until Pack has returned. The end
        // of the block releases it, and the same file can then be packed.
        auto busy = CreateCollectionQuery(FFile, false, cmRead);
        const auto form = MakeForm<TCMDForm>();
        form->Pack(FFile);
        const TCmdLines& lines = form->Lines();
        // The failure takes the place of the success text on the top line, so the count is the
        // same as after a job that went well.
        ASSERT_EQ(lines.Count(), 3);
        EXPECT_EQ(lines.Texts()[0], QStringLiteral("Error: The collection file could not be packed"));
        EXPECT_EQ(lines.InfoTypes()[0], CmdLineError);
        EXPECT_EQ(lines.Captions()[1], QStringLiteral("Packing table:"));
        EXPECT_FALSE(form->Animating());
    }
    const auto form = MakeForm<TCMDForm>();
    form->Pack(FFile);
    EXPECT_EQ(form->Lines().Texts()[0], QStringLiteral("Packing completed..."));
}

// Preview settings.

TEST(PreviewSettings, TypedValuesAreHeldWithinTheirRanges) {
    // Sizes are held between 50 and 500 and qualities between 1 and 100, so "1000" gives 500 and
    // 100. A number outside the range goes to the nearer end, as "-5" does with 50 and 1. Text
    // that is no number gives the defaults 200 and 75 instead of a limit.
    const struct {
        const char* Text;
        int Size;
        int Quality;
    } cases[] = {
        {"1000", 500, 100}, {"20", 50, 20}, {"letters", 200, 75}, {"0", 50, 1},
        {"150", 150, 100},  {"-5", 50, 1},  {"50", 50, 50},       {"500", 500, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewSizeFromText(QString::fromLatin1(c.Text)), c.Size) << c.Text;
        EXPECT_EQ(PreviewQualityFromText(QString::fromLatin1(c.Text)), c.Quality) << c.Text;
    }
}

// The units are steps of 1024: 20000 / 1024 is 19.53 and shows as 19.5 Kb, and 20000000 / 1048576
// is 19.07 and shows as 19.1 Mb.
TEST(PreviewSettings, LabelsGiveTheSizesInText) {
    EXPECT_EQ(PreviewSizeLabel(QStringLiteral("Image size: %s"), 20000),
              QStringLiteral("Image size: 19.5 Kb"));
    EXPECT_EQ(PreviewSizeLabel(QStringLiteral("The size of new collection (approximately): %s"),
                               qint64(1000) * 20000),
              QStringLiteral("The size of new collection (approximately): 19.1 Mb"));
}

class PreviewSettingsWindow : public CollectionFile {
protected:
    // Runs the dialog on the file; the step runs inside it.
    bool Run(const std::function<void(TFormDBPreviewSize&)>& step) {
        const auto form = MakeForm<TFormDBPreviewSize>();
        // The step has to be queued before Execute, which blocks until the dialog closes. The
        // steps in these tests therefore end by pressing a button or Escape.
        Inside([&] { step(*form); });
        // The result is true after Cancel as well, so it does not tell whether anything was
        // stored; the tests read the file for that.
        return form->Execute(FFile);
    }
    // Sets the text as if it were typed, so values outside the combo box's list and the permitted
    // range can be entered.
    static void Type(TFormDBPreviewSize& form, const QString& name, const QString& text) {
        NamedControl<QComboBox>(&form, name)->setCurrentText(text);
    }
    static void Press(TFormDBPreviewSize& form, const QString& name) {
        NamedControl<QPushButton>(&form, name)->click();
    }
    // Reads the column from the file itself, so the tests see what was saved and not what the form
    // holds.
    int Stored(const QString& column) {
        return ReadValue(FFile, QStringLiteral("SELECT %1 FROM DBSettings").arg(column)).toInt();
    }
    // The lowest value is taken, so one record with a lowered date is enough to show.
    double DateUpdated() {
        return ReadValue(FFile, QStringLiteral("SELECT min(DateUpdated) FROM ImageTable")).toDouble();
    }
};

// The first run changes the quality and must leave the records' dates alone. The second changes
// the size, which must put the dates back so that the thumbnails count as out of date.
TEST_F(PreviewSettingsWindow, OnlyANewSizeMakesTheThumbnailsBeRebuilt) {
    AddRecords(3);
    const int storedSize = Stored(QStringLiteral("ThImageSize"));
    ASSERT_TRUE(Run([](TFormDBPreviewSize& form) {
        // The typed 150 is above the limit and is stored as 100.
        Type(form, PreviewSizeControls::CbDBJpegquality, QStringLiteral("150"));
        Press(form, PreviewSizeControls::BtnOk);
    }));
    EXPECT_EQ(Stored(QStringLiteral("DBJpegCompressionQuality")), 100);
    EXPECT_EQ(Stored(QStringLiteral("ThImageSize")), storedSize);
    EXPECT_EQ(DateUpdated(), 45000);

    ASSERT_TRUE(Run([](TFormDBPreviewSize& form) {
        Type(form, PreviewSizeControls::CbDBImageSize, QStringLiteral("1000"));
        Press(form, PreviewSizeControls::BtnOk);
    }));
    EXPECT_EQ(Stored(QStringLiteral("ThImageSize")), 500);
    EXPECT_LT(DateUpdated(), 45000);
}

TEST_F(PreviewSettingsWindow, CancelAndEscapeStoreNothing) {
    const int size = Stored(QStringLiteral("ThImageSize"));
    ASSERT_TRUE(Run([](TFormDBPreviewSize& form) {
        Type(form, PreviewSizeControls::CbDBImageSize, QStringLiteral("20"));
        // Checked while the dialog is open: the value is already held in range as it is edited,
        // before any button is pressed.
        EXPECT_EQ(form.EditedSize(), 50);
        Press(form, PreviewSizeControls::BtnCancel);
    }));
    ASSERT_TRUE(Run([](TFormDBPreviewSize& form) {
        Type(form, PreviewSizeControls::CbDBImageSize, QStringLiteral("letters"));
        EXPECT_EQ(form.EditedSize(), 200);
        QTest::keyClick(&form, Qt::Key_Escape);
    }));
    EXPECT_EQ(Stored(QStringLiteral("ThImageSize")), size);
}

// Listens to collection events and keeps the sender and the ID of those that report a change of
// the collection. Other changes are passed over, so the lists can be compared exactly.
class TSenderRecorder : public QObject {
public:
    void Changed(QObject* sender, int id, const TChangedFields& params, const TEventValues&) {
        if (params.Contains(cfCollection)) {
            Senders.append(sender);
            IDs.append(id);
        }
    }
    QList<QObject*> Senders;
    QList<int> IDs;
};

TEST_F(PreviewSettingsWindow, OkAnnouncesTheCollectionChangeFromTheWindow) {
    TSenderRecorder recorder;
    // The subscription must be in place before the dialog runs. It is removed below with an equal
    // handler, while the recorder it points to still exists.
    CollectionEvents().Subscribe(&recorder, TDBEventHandler(&recorder, &TSenderRecorder::Changed));
    QObject* window = nullptr;
    ASSERT_TRUE(Run([&](TFormDBPreviewSize& form) {
        window = &form;
        EXPECT_GT(form.SampleBytes(), 0);
        // The collection has no records, so its estimated size is 0 although the sample picture
        // has a size.
        EXPECT_EQ(NamedControl<QLabel>(&form, PreviewSizeControls::LbDatabaseSize)->text(),
                  PreviewSizeLabel(QStringLiteral("The size of new collection (approximately): %s"), 0));
        SaveScreenshot(form, QStringLiteral("PreviewSettings"));
        Press(form, PreviewSizeControls::BtnOk);
    }));
    CollectionEvents().Unsubscribe(&recorder, TDBEventHandler(&recorder, &TSenderRecorder::Changed));
    // One entry means one announcement. The form is gone by now, so its address is merely compared
    // and not used.
    EXPECT_EQ(recorder.Senders, QList<QObject*>({window}));
    EXPECT_EQ(recorder.IDs, QList<int>({0}));
}

TEST(PreviewSettings, AFileThatIsNoCollectionIsRefused) {
    QTemporaryDir folder;
    const auto form = MakeForm<TFormDBPreviewSize>();
    // No step is queued here, so Execute has to return false by itself without waiting for a user.
    EXPECT_FALSE(form->Execute(folder.filePath(QStringLiteral("Missing.lumoria"))));
    EXPECT_FALSE(form->Execute(QString()));
}

// Duplicate folders.

TEST(DuplicateDirectories, ButtonCaptions) {
    // Mount points and labels are passed in, so the captions do not depend on the machine's
    // drives. A folder shows its last part with or without a final slash, while a mount point
    // shows its label and the path as given. "/media/usbstick" merely begins like a mount point
    // and must count as a folder.
    const QStringList mounts = {QStringLiteral("/"), QStringLiteral("/media/usb")};
    const auto label = [](const QString& mountPoint) { return QStringLiteral("Label of ") + mountPoint; };
    const struct {
        QString Folder;
        QString Caption;
    } cases[] = {
        {QStringLiteral("/home/ann/Photos"), QStringLiteral("Photos")},
        {QStringLiteral("/home/ann/Photos/"), QStringLiteral("Photos")},
        {QStringLiteral("/media/usb"), QStringLiteral("Label of /media/usb (/media/usb)")},
        {QStringLiteral("/media/usb/"), QStringLiteral("Label of /media/usb (/media/usb/)")},
        {QStringLiteral("/"), QStringLiteral("Label of / (/)")},
        {QStringLiteral("/media/usbstick"), QStringLiteral("usbstick")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DuplicateDirectoryCaption(c.Folder, mounts, label), c.Caption) << c.Folder.toStdString();
}

TEST(DuplicateDirectories, TwoFoldersOfOneNameAreToldApartByTheirNotes) {
    const auto form = MakeForm<TFormSelectDuplicateDirectories>();
    QStringList folders = {QStringLiteral("/home/ann/Photos"), QStringLiteral("/srv/backup/Photos")};
    // Starts with a value that is no choice, so a result that was not set would show.
    QString selected = QStringLiteral("old");
    QStringList captions, notes;
    Inside([&] {
        // The buttons are read inside the running dialog, since Execute fills them from the folder
        // list. Their order is that of the folders, with Cancel last.
        for (QCommandLinkButton* button : form->Buttons()) {
            captions.append(button->text());
            notes.append(button->description());
        }
        SaveScreenshot(*form, QStringLiteral("SelectDuplicateDirectories"));
        // Button 1 is the second folder. The click also ends Execute, which hands the path back
        // through selected.
        form->Buttons()[1]->click();
    });
    form->Execute(folders, selected);
    EXPECT_EQ(captions,
              QStringList({QStringLiteral("Photos"), QStringLiteral("Photos"), QStringLiteral("Cancel")}));
    EXPECT_EQ(notes, QStringList({QStringLiteral("/home/ann/Photos"), QStringLiteral("/srv/backup/Photos"),
                                  QStringLiteral("Cancel pending operation")}));
    EXPECT_EQ(selected, QStringLiteral("/srv/backup/Photos"));
    EXPECT_EQ(folders.size(), 3) << "the caller's list gets the cancel button's empty entry";
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Select directory with originals"));
    const QRect last = form->Buttons().last()->geometry();
    // bottom() of a QRect is the last row inside it, so adding 1 gives the edge of the last
    // button, and 7 pixels of margin follow.
    EXPECT_EQ(form->height(), last.bottom() + 1 + 7);
}

TEST(DuplicateDirectories, CancelAndEscapeChooseNothing) {
    // Both ways out must clear the earlier selection instead of leaving "old" in place, because
    // the empty text tells the caller that no folder was chosen.
    for (const bool escape : {false, true}) {
        const auto form = MakeForm<TFormSelectDuplicateDirectories>();
        QStringList folders = {QStringLiteral("/a/Photos"), QStringLiteral("/b/Photos")};
        QString selected = QStringLiteral("old");
        Inside([&] {
            if (escape)
                QTest::keyClick(form.get(), Qt::Key_Escape);
            else
                form->Buttons().last()->click();
        });
        form->Execute(folders, selected);
        EXPECT_TRUE(selected.isEmpty()) << (escape ? "Escape" : "Cancel");
        EXPECT_FALSE(form->isVisible());
    }
}

} // namespace
