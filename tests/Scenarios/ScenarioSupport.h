#pragma once
// Scenarios: the program started as its main starts it, in the test process's own home, and used only
// as a user can (keys, clicks, menus by caption, answers to its questions), then checked on disk and in
// the collection file. A scenario sets no seam, callback or handler of the program.
//
// The program's units keep their state for the process's life, so one process runs one scenario; CTest
// runs every test in a process of its own.

#include "uMessageBoxService.h"

#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

class QAbstractItemView;
class QAction;
class QMenu;
class QWidget;
class TExplorerForm;

// Failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{' << texts.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace Scenario {

// The test's home and paths inside it.
QString Home();
QString HomePath(const QString& relative);

// Writes `count` photo-like JPEGs (800 x 600, camera EXIF with a date taken) named IMG_0001.jpg and on
// into the folder, which is made; returns their paths.
QStringList MakePhotos(const QString& folder, int count, int first = 1);
// One such photo under the exact name; `orientation` is its EXIF orientation (1 upright).
QString MakePhoto(const QString& fileName, int orientation = 1, int width = 800, int height = 600);
QByteArray FileBytes(const QString& path);

// Bounded waits that keep the program's events going; false when the condition never held.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000);
// Lets the program run for a while (a user pausing), events going.
void Pause(int ms);

// The collection file, read with a plain SQLite connection as any other program would.
class TCollectionFile {
public:
    explicit TCollectionFile(QString fileName);
    const QString& FileName() const { return FFileName; }
    // The rows a query gives, values in column order; a failing query fails the test and gives none.
    std::vector<std::vector<QVariant>> Rows(const QString& sql, const QVariantList& params = {}) const;
    QVariant Value(const QString& sql, const QVariantList& params = {}) const;
    // The number of rows a query gives; an aggregate such as COUNT(*) always gives one row, so it fails the
    // test.
    int Count(const QString& sql, const QVariantList& params = {}) const;
    // The records of files, by full file name.
    int RecordsOf(const QString& fileName) const;

private:
    QString FFileName;
};

// The collection the running program has open; the one the first start made in Documents once it ended.
TCollectionFile CurrentCollection();

// Key presses and clicks as the user makes them, on a real widget.
void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Type(QWidget* widget, const QString& text);
void Click(QWidget* widget, QPoint position = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void DoubleClick(QWidget* widget, QPoint position = QPoint(-1, -1));
// The child of the window with that object name; fails the test when there is none.
QWidget* Child(QWidget* window, const QString& objectName);

// What a menu shows: its entries' captions without accelerators and shortcuts, separators left out.
QStringList MenuCaptions(const QMenu& menu);
// The entry by caption ("Copy", or a path "Rotate/Right"), as the user sees it; nullptr when absent.
QAction* MenuEntry(const QMenu& menu, const QString& captionPath);

// Acts on the next popup menu that opens, while it is open (menus run their own loop): chooses the
// entry by caption path, or calls `look` with the menu and closes it. Arm before the click that opens it.
// The result tells later what happened: the captions it showed, and whether the entry was there and
// enabled.
struct TMenuChoice {
    bool Opened = false;
    bool Found = false;
    bool Enabled = false;
    QStringList Captions;
    // The entries shown as chosen: a tick the style draws (checked, no icon beside it) or the bold mark.
    QStringList Marked;
};
std::shared_ptr<TMenuChoice> ChooseFromNextMenu(const QString& captionPath);
std::shared_ptr<TMenuChoice> LookAtNextMenu();

// Acts on the next modal window whose caption or object name contains `name` while it is open.
// Arm before the action that opens it; `opened` tells later whether it came.
std::shared_ptr<bool> WhenWindowOpens(const QString& name, std::function<void(QWidget* window)> act);

// The explorer window as the user sees it.
class TExplorer {
public:
    explicit TExplorer(TExplorerForm* form) : FForm(form) {}
    TExplorerForm& Form() const { return *FForm; }
    QAbstractItemView& List() const;
    // Types the folder into the address bar and waits until it is listed.
    void Open(const QString& folder);
    // Types the text into the address bar and presses Enter, without waiting for a listing.
    void TypeAddress(const QString& text);
    // Waits until the list shows the place and its listing ended.
    bool WaitUntilListed(const QString& folder = QString());
    QString CurrentPath() const;
    // The file names the list shows (the last part of each item's path), in its order.
    QStringList Names() const;
    // The item's row by file name; -1 when the list does not show it.
    int RowOf(const QString& name) const;
    bool Shows(const QString& name) const { return RowOf(name) >= 0; }
    QRect ItemRect(const QString& name) const;
    // Clicks an item (with Ctrl to add it to the selection); fails when the list does not show it.
    void Select(const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void SelectNothing();
    void DoubleClickItem(const QString& name);
    // Right-clicks the item (or the list's background for an empty name) and chooses the entry.
    std::shared_ptr<TMenuChoice> ChooseFromItemMenu(const QString& name, const QString& captionPath);
    std::shared_ptr<TMenuChoice> LookAtItemMenu(const QString& name);
    // A key in the list, where the user's focus is.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The main tool bar's (or the bottom bar's) button by object name.
    QWidget* Button(const QString& objectName) const;
    QString Title() const;
    // Makes the window the active one, as the window manager does on a click or once a box it opened
    // closed; offscreen nothing does.
    void Activate() const;
    // Whether the keyboard is in the list once the window is active again; else where it is.
    testing::AssertionResult KeyboardInList() const;

private:
    QPoint ItemCenter(const QString& name) const;
    TExplorerForm* FForm;
};

// The first explorer window once it shows and its first place is listed.
TExplorer WaitForExplorer();
// Every explorer window open now.
std::vector<TExplorerForm*> ExplorerWindows();
// Every visible top-level window.
std::vector<QWidget*> OpenWindows();
// A second start of the program (the Lumoria beside the tests) with the arguments, `input` on its
// standard input, then closed; waits for its end while the running copy's events go on. ExitCode -1:
// it did not end normally within `timeoutMs` (it is ended). With no copy running it is the first.
struct TSecondStart {
    int ExitCode = -1;
    QString Errors; // its standard error
};
TSecondStart StartAgain(const QStringList& arguments, const QByteArray& input = {},
                        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                        int timeoutMs = 120000);

// The visible top-level window whose class name (TViewerForm …) or object name contains `name`.
QWidget* WaitForWindow(const QString& name, int timeoutMs = 30000);

// The questions the program asks in message boxes: answered in turn by the text they contain.
struct TQuestion {
    TMessageBoxRequest Request;
    int Answer = ID_NONE;
};

class TScenario : public testing::Test {
protected:
    void SetUp() override;

    // A question whose title, instruction or text contains `text` gets `answer`, once; any other
    // question fails the scenario and is refused.
    void Answer(const QString& text, int answer);
    // The same, after `meanwhile` looked at the program while the question is up (the program's own
    // box would run its events meanwhile, as WaitFor does).
    void Answer(const QString& text, int answer, std::function<void()> meanwhile);
    const std::vector<TQuestion>& Asked() const;

    // Starts the program through its production path with the given arguments, runs `steps` once its
    // message loop runs, then closes what the steps left open as the user would and waits for the
    // program to end; returns its exit code. A program that does not end within `quitTimeoutMs` after
    // its last window closed fails the scenario (and is ended).
    int RunProgram(const std::function<void()>& steps, const QStringList& arguments = {},
                   int quitTimeoutMs = 30000);
    // Milliseconds from the last window's close to the program's end, of the last run.
    qint64 QuitMs() const { return FQuitMs; }

private:
    qint64 FQuitMs = -1;
};

// A scenario on a real X display, for what the offscreen platform cannot show (drag and drop, window
// activation and stacking, full screen): Xvfb with a small window manager, started for the scenario's
// process before the program starts on it. Where the display cannot start (Xvfb or the window manager
// missing) the scenario is skipped, and says why.
class TDesktopScenario : public TScenario {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    struct TDesktop;
    std::shared_ptr<TDesktop> FDesktop;
};

} // namespace Scenario
