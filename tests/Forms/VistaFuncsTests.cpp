/*
 * Builds message boxes from button flags, an icon number and three texts, and checks what they
 * show and which code they answer; the last tests check the font that SetVistaFont leaves on a
 * widget. Most boxes come from MakeTaskDialog and are not run: a button is clicked in code and
 * TaskDialogAnswer reads the result. One test runs a real modal box through TaskDialogEx. Layout
 * and language come from global hooks that the two scope classes change and undo, so the place
 * where a scope is declared decides which layout the boxes after it get.
 */
#include "FormsTestSupport.h"
#include "uLanguage.h"
#include "uTranslate.h"
#include "uVistaFuncs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Switches the classic layout on for the test's length.
class TCustomStyleScope {
public:
    // SetCustomStyleQuery installs the new query and hands back the old one, so saving and
    // switching are one step and an inner scope gives an outer one its query back.
    TCustomStyleScope() : FPrevious(SetCustomStyleQuery([] { return true; })) {}
    ~TCustomStyleScope() { SetCustomStyleQuery(FPrevious); }

private:
    TCustomStyleQuery FPrevious;
};

// A language with nameless-scope texts for the test's length.
class TTestLanguageScope {
public:
    // The old manager goes before the loader is swapped, so that texts loaded earlier cannot
    // answer for this language. The loader keeps its own copy of the XML because it may run after
    // the argument is gone.
    explicit TTestLanguageScope(const QString& xml) {
        FreeTranslateManager();
        SetLanguageLoader([xml](std::unique_ptr<TLanguage>& language, QString& code) {
            language = TLanguage::CreateFromXML(xml);
            code = language->Code();
        });
    }
    // Leaves an empty loader behind, not the one found at the start, so two of these scopes must
    // not be nested.
    ~TTestLanguageScope() {
        FreeTranslateManager();
        SetLanguageLoader(TLanguageLoader());
    }
};

// One row gives the flags to ask for and the layout, then the buttons that must appear, the one to
// press and the code that must come back.
struct TAnswerCase {
    const char* Name;
    int Buttons;
    bool Classic;
    // Compared as a whole set, so a surplus button fails the row just as a missing one does.
    QMessageBox::StandardButtons Shown;
    QMessageBox::StandardButton Pressed; // NoButton: the box ends without a press
    int Expected;
};

// The pressed button alone does not settle the answer: in the classic layout an Abort button gives
// ID_CLOSE when TD_BUTTON_CLOSE was asked for, but ID_ABORT when TD_BUTTON_ABORT was. Rows for
// both keep the two from being merged.
const TAnswerCase AnswerCases[] = {
    {"OK answers 1", TD_BUTTON_OK, false, QMessageBox::Ok, QMessageBox::Ok, ID_OK},
    {"Yes of Yes/No answers 6", TD_BUTTON_YES | TD_BUTTON_NO, false, QMessageBox::Yes | QMessageBox::No,
     QMessageBox::Yes, ID_YES},
    {"No of Yes/No answers 7", TD_BUTTON_YES | TD_BUTTON_NO, false, QMessageBox::Yes | QMessageBox::No,
     QMessageBox::No, ID_NO},
    {"Cancel of OK/Cancel answers 2", TD_BUTTON_OK | TD_BUTTON_CANCEL, false,
     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, ID_CANCEL},
    {"Retry answers 4", TD_BUTTON_RETRY | TD_BUTTON_CANCEL, false, QMessageBox::Retry | QMessageBox::Cancel,
     QMessageBox::Retry, ID_RETRY},
    {"Close answers 3", TD_BUTTON_CLOSE, false, QMessageBox::Close, QMessageBox::Close, ID_CLOSE},
    {"no press answers Cancel", TD_BUTTON_OK, false, QMessageBox::Ok, QMessageBox::NoButton, ID_CANCEL},
    {"classic OK answers 1", TD_BUTTON_OK, true, QMessageBox::Ok, QMessageBox::Ok, ID_OK},
    {"classic Cancel of Yes/No/Cancel answers 2", TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL, true,
     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel, ID_CANCEL},
    {"classic No answers 7", TD_BUTTON_YES | TD_BUTTON_NO, true, QMessageBox::Yes | QMessageBox::No,
     QMessageBox::No, ID_NO},
    {"classic Close shows as Abort and answers 3", TD_BUTTON_CLOSE | TD_BUTTON_RETRY, true,
     QMessageBox::Abort | QMessageBox::Retry, QMessageBox::Abort, ID_CLOSE},
    {"Abort answers its own code", TD_BUTTON_ABORT | TD_BUTTON_RETRY | TD_BUTTON_IGNORE, false,
     QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort, ID_ABORT},
    {"Ignore answers 5", TD_BUTTON_ABORT | TD_BUTTON_RETRY | TD_BUTTON_IGNORE, false,
     QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Ignore, ID_IGNORE},
    {"classic Abort answers its own code", TD_BUTTON_ABORT | TD_BUTTON_RETRY | TD_BUTTON_IGNORE, true,
     QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort, ID_ABORT},
};

TEST(TaskDialogTest, ButtonSetsShowTheirButtonsAndAnswerTheirCodes) {
    for (const TAnswerCase& c : AnswerCases) {
        SCOPED_TRACE(c.Name);
        // Filled for classic rows only and destroyed at the end of the round, so the next row
        // starts with the earlier query again. It has to be set before the box is made.
        std::unique_ptr<TCustomStyleScope> classic;
        if (c.Classic)
            classic = std::make_unique<TCustomStyleScope>();
        const auto box = MakeTaskDialog(nullptr, QStringLiteral("Content"), QStringLiteral("Title"),
                                        QString(), c.Buttons, TD_ICON_QUESTION);
        EXPECT_EQ(box->standardButtons(), c.Shown);
        // Without a press the box still has to answer: the row that offers just OK expects
        // ID_CANCEL.
        if (c.Pressed != QMessageBox::NoButton) {
            // An assert, since the next line dereferences the button; it ends the whole test, not
            // just this row.
            ASSERT_NE(box->button(c.Pressed), nullptr);
            box->button(c.Pressed)->click();
        }
        EXPECT_EQ(TaskDialogAnswer(*box), c.Expected);
    }
}

struct TCutCase {
    const char* Name;
    QString Text;
    // Counted in UTF-16 units, as QString::size() does, not in visible characters.
    qsizetype Expected;
};

TEST(TaskDialogTest, TextsAreCutAt1024UnitsWithoutSplittingAPair) {
    const QString smile = QStringLiteral("\U0001F600"); // two UTF-16 units
    // With 1023 letters before it, the pair would take units 1024 and 1025; keeping one half would
    // leave a broken character, so the result stops at 1023. With 1022 letters the pair takes
    // units 1023 and 1024 and fits exactly.
    const TCutCase cases[] = {
        {"3000 characters give 1024", QString(3000, u'x'), 1024},
        {"1024 characters stay", QString(1024, u'x'), 1024},
        {"a pair across the cut is left out whole", QString(1023, u'x') + smile + QString(10, u'x'), 1023},
        {"a pair just before the cut stays", QString(1022, u'x') + smile + QString(10, u'x'), 1024},
    };
    for (const TCutCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString cut = CutTaskDialogText(c.Text);
        EXPECT_EQ(cut.size(), c.Expected);
        // The length alone would not show whether the text was cut at its end or somewhere else.
        EXPECT_TRUE(c.Text.startsWith(cut));
    }
    // The cut reaches the dialog for each of its three texts.
    const QString long3000(3000, u'y');
    // The order of the texts is content, title, main line; in the task layout they end up as
    // informative text, window title and text.
    const auto box = MakeTaskDialog(nullptr, long3000, long3000, long3000, TD_BUTTON_OK, 0);
    EXPECT_EQ(box->informativeText().size(), 1024);
    EXPECT_EQ(box->text().size(), 1024);
    EXPECT_EQ(box->windowTitle().size(), 1024);
}

// Ties an icon number to its message kind, to the caption of that kind and to the picture on the
// box.
struct TIconCase {
    int Icon;
    TMsgDlgType Kind;
    const char* Caption;
    QMessageBox::Icon Shown;
};

TEST(TaskDialogTest, IconsGiveTheirKindCaptionAndPicture) {
    // The last two rows show the fallback: 82 has no kind of its own here and is handled like 0,
    // as mtCustom without a picture.
    const TIconCase cases[] = {
        {TD_ICON_WARNING, mtWarning, "Warning", QMessageBox::Warning},
        {TD_ICON_QUESTION, mtConfirmation, "Confirm", QMessageBox::Question},
        {TD_ICON_ERROR, mtError, "Error", QMessageBox::Critical},
        {TD_ICON_INFORMATION, mtInformation, "Information", QMessageBox::Information},
        {0, mtCustom, "Custom", QMessageBox::NoIcon},
        {82, mtCustom, "Custom", QMessageBox::NoIcon},
    };
    for (const TIconCase& c : cases) {
        SCOPED_TRACE(c.Icon);
        EXPECT_EQ(MsgDlgTypeOfIcon(c.Icon), c.Kind);
        EXPECT_EQ(MsgDlgTypeCaption(c.Kind), QString::fromLatin1(c.Caption));
        const auto taskDialog = MakeTaskDialog(nullptr, QStringLiteral("C"), QStringLiteral("T"), QString(),
                                               TD_BUTTON_OK, c.Icon);
        EXPECT_EQ(taskDialog->icon(), c.Shown);
        EXPECT_EQ(taskDialog->windowTitle(), QStringLiteral("T"));
        // Declared between the two boxes on purpose: the first is already built in the task
        // layout, the second gets the classic one. The scope ends with the round.
        const TCustomStyleScope classic;
        const auto classicBox = MakeTaskDialog(nullptr, QStringLiteral("C"), QStringLiteral("T"), QString(),
                                               TD_BUTTON_OK, c.Icon);
        EXPECT_EQ(classicBox->icon(), c.Shown);
        // The classic layout drops the title given by the caller and takes the caption of the
        // icon's kind.
        EXPECT_EQ(classicBox->windowTitle(), QString::fromLatin1(c.Caption));
    }
}

TEST(TaskDialogTest, LayoutsPlaceTheirTextsAsPlainText) {
    // As rich text the tags would vanish and the name would turn bold; as plain text they must
    // come through unchanged.
    const QString content = QStringLiteral("<b>a.jpg</b> is missing");
    const auto taskDialog = MakeTaskDialog(nullptr, content, QStringLiteral("Title"),
                                           QStringLiteral("Main line"), TD_BUTTON_OK, TD_ICON_ERROR);
    EXPECT_EQ(taskDialog->windowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(taskDialog->text(), QStringLiteral("Main line"));
    EXPECT_EQ(taskDialog->informativeText(), content);
    EXPECT_EQ(taskDialog->textFormat(), Qt::PlainText);
    // The box's textFormat() does not prove anything about the second label, so that label is
    // looked up by the object name Qt gives it. The assert catches a Qt version that names it
    // differently.
    const auto* informative = taskDialog->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);

    const TCustomStyleScope classic;
    const auto classicBox = MakeTaskDialog(nullptr, content, QStringLiteral("Title"),
                                           QStringLiteral("Main line"), TD_BUTTON_OK, TD_ICON_ERROR);
    // The classic layout has one text: the content moves up into it, and the main line shows up
    // neither here nor in the title.
    EXPECT_EQ(classicBox->text(), content);
    EXPECT_TRUE(classicBox->informativeText().isEmpty());
    EXPECT_EQ(classicBox->windowTitle(), QStringLiteral("Error"));
}

TEST(TaskDialogTest, ClassicLayoutTranslatesCaptionAndButtonsWithoutScope) {
    // "Warning" and "Yes" stand in the nameless scope, "No" in a named one, so the checks below
    // can tell which scope was searched.
    const TTestLanguageScope german(QStringLiteral(
        "<language code=\"de\"><scope><item name=\"Warning\" value=\"Warnung\"/>"
        "<item name=\"Yes\" value=\"Ja\"/></scope><scope name=\"Main\"><item name=\"No\" value=\"Nein\"/>"
        "</scope></language>"));
    const auto taskDialog = MakeTaskDialog(nullptr, QStringLiteral("C"), QStringLiteral("T"), QString(),
                                           TD_BUTTON_YES | TD_BUTTON_NO, TD_ICON_WARNING);
    // German is already loaded at this point, yet the task layout must not take its button text
    // from it.
    EXPECT_NE(taskDialog->button(QMessageBox::Yes)->text(), QStringLiteral("Ja"));

    const TCustomStyleScope classic;
    const auto box = MakeTaskDialog(nullptr, QStringLiteral("C"), QStringLiteral("T"), QString(),
                                    TD_BUTTON_YES | TD_BUTTON_NO, TD_ICON_WARNING);
    // The title comes from the icon's kind, "Warning", and is then translated; the "T" passed in
    // is not used.
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Warnung"));
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("Ja"));
    // Only a nameless scope counts: "No" of the scope "Main" is no translation here.
    EXPECT_NE(box->button(QMessageBox::No)->text(), QStringLiteral("Nein"));
}

TEST(TaskDialogTest, ShowsARealBoxAndReturnsThePressedButton) {
    QTimer presser;
    // TaskDialogEx blocks until the box closes, so the press has to come from inside its event
    // loop. The timer keeps ticking until a message box is the active modal widget; earlier ticks
    // do nothing.
    QObject::connect(&presser, &QTimer::timeout, [&presser] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, so that no further tick can press a button a second time.
        presser.stop();
        box->button(QMessageBox::No)->click();
    });
    presser.start(1);
    EXPECT_EQ(TaskDialogEx(nullptr, QStringLiteral("Delete the file?"), QStringLiteral("Lumoria"), QString(),
                           TD_BUTTON_YES | TD_BUTTON_NO, TD_ICON_QUESTION),
              ID_NO);
    // A stopped timer proves that a box was really on show, and that ID_NO did not come back
    // without one.
    EXPECT_FALSE(presser.isActive());
}

TEST(TaskDialogTest, OffTheGuiThreadNothingIsShown) {
    // Starts at a value that is not expected, so a worker that never stored its answer fails the
    // check. The join comes before the read, so the two threads do not touch it at once.
    int answer = -1;
    std::thread worker([&answer] {
        answer = TaskDialogEx(nullptr, QStringLiteral("C"), QStringLiteral("T"), QString(), TD_BUTTON_OK, 0);
    });
    worker.join();
    EXPECT_EQ(answer, ID_NONE);
}

TEST(VistaFontTest, SegoeUIInAnyCaseKeepsItsSize) {
    QWidget form;
    form.setFont(QFont(QStringLiteral("segoe ui"), 9));
    SetVistaFont(form);
    // The lower-case spelling must survive, which shows that the font was left alone and not
    // replaced by an equal one.
    EXPECT_EQ(form.font().family(), QStringLiteral("segoe ui"));
    EXPECT_EQ(form.font().pointSize(), 9);
}

TEST(VistaFontTest, AnotherFontBecomesSegoeUIOnlyWhereItIsInstalled) {
    // The expected result depends on the machine, so the test asks the font database first and
    // then holds with or without the font.
    const bool installed =
        QFontDatabase::families().contains(QStringLiteral("Segoe UI"), Qt::CaseInsensitive);
    QWidget form;
    form.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    SetVistaFont(form);
    EXPECT_EQ(form.font().family() == QStringLiteral("Segoe UI"), installed);
    // Size and family change together: 9 points become 10 with the new family, and stay 9 where
    // the font is missing.
    EXPECT_EQ(form.font().pointSize(), installed ? 10 : 9);
}

} // namespace
