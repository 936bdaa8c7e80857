/*
 * Drives the program inside the test process as a user would: it makes photos, sends keys, clicks
 * and menu choices, answers message boxes and reads the collection file back. RunProgram hooks the
 * program's start so that the steps run from a timer inside its message loop, then closes what is
 * left open and times the end. The waits keep events going, so windows and timers still work while
 * a step blocks. What answers a menu or a modal window has to be set up before the action that
 * opens it. Expected and asked questions share one object that lives as long as the process.
 */
#include "ScenarioSupport.h"

#include "ExplorerUnit.h"
#include "WaitSupport.h"
#include "uBitmap.h"
#include "uDBManager.h"
#include "uExplorerItemList.h"
#include "uExplorerItemModel.h"
#include "uFormCollection.h"
#include "uJPEGImage.h"
#include "uMessageLoop.h"
#include "uPixelFormat.h"
#include "uStartup.h"
#include "uThreadBridge.h"

#include "Zarvik.Controls.PathEditor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <cmath>
#include <thread>

// exiv2 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace Scenario {

namespace {

// Limit for WhenAvailable. When it passes, the search ends without a failure of its own, and the
// caller learns of it from the flag that stayed false.
constexpr int HangMs = 30000;
// Far longer than a scenario takes to answer a window it expects.
constexpr int UnansweredWindowSeconds = 20;

// Makes two spellings of a folder comparable: "/a//b/" and "/a/b" both give "/a/b".
QString Cleaned(const QString& path) {
    QString cleaned = QDir::cleanPath(path);
    // The size test keeps the root "/" from being cut down to an empty string.
    while (cleaned.size() > 1 && cleaned.endsWith(u'/'))
        cleaned.chop(1);
    return cleaned;
}

// A picture with the gradients and detail of a photo, different for every seed.
QImage PhotoPixels(int width, int height, int seed) {
    QImage image = NewBitmap(TPixelFormat::pf24bit, width, height);
    // The seed sets the wave lengths: seed 12 gives a = 0.011 + 0.003 * 2 = 0.017 and b = 0.017 +
    // 0.002 * 5 = 0.027. Seeds that share both remainders still differ, as the seed also shifts
    // the phase below.
    const double a = 0.011 + 0.003 * (seed % 5), b = 0.017 + 0.002 * (seed % 7);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // A sum of three waves, so between -3 and 3.
            const double v = std::sin(x * a + seed) + std::cos(y * b - seed) + std::sin((x + y) * 0.005);
            // The remainder adds a grain of 0 to 22, which keeps the picture from being a smooth
            // gradient. The sum can run from -52 to 330, hence the clamp: casting a double outside
            // 0 to 255 to uchar is undefined.
            row[3 * x + 0] = uchar(std::clamp(128 + 60 * v + (x * 37 + y * 11 + seed) % 23, 0.0, 255.0));
            // The literal 60.0 makes this a floating point division; the ramp grows from 0 in the
            // top row to just under 60 in the last.
            row[3 * x + 1] = uchar(std::clamp(100 + 50 * std::cos(v + seed) + y * 60.0 / height, 0.0, 255.0));
            row[3 * x + 2] = uchar(std::clamp(90 + 80 * std::sin(v * 1.7) + x * 50.0 / width, 0.0, 255.0));
        }
    }
    return image;
}

// Adds camera, orientation and date to a picture that is already complete on disk. An exiv2 error
// becomes a non-fatal failure, so the exception does not leave the helper.
void WriteExif(const QString& path, int seed, int orientation) {
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        // Loads what the file already holds, so that writing back adds to it instead of replacing
        // it.
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = "Olympus";
        exif["Exif.Image.Model"] = "E-M1";
        // Orientation is a 16-bit field in Exif; the cast makes exiv2 store that type and not a
        // wider integer.
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
        // Seed 500 gives "2021:06:15 10:20:00": 500 % 9 + 1 = 6, 500 % 27 + 1 = 15, 500 % 60 = 20.
        // Months stay within 1 to 9 and days within 1 to 27, so each date exists, February
        // included.
        const std::string taken = QStringLiteral("2021:%1:%2 10:%3:00")
                                      .arg(seed % 9 + 1, 2, 10, QChar(u'0'))
                                      .arg(seed % 27 + 1, 2, 10, QChar(u'0'))
                                      .arg(seed % 60, 2, 10, QChar(u'0'))
                                      .toStdString();
        exif["Exif.Photo.DateTimeOriginal"] = taken;
        exif["Exif.Image.DateTime"] = taken;
        image->writeMetadata();
    } catch (const Exiv2::Error& e) {
        ADD_FAILURE() << "exiv2 could not write " << path.toStdString() << ": " << e.what();
    }
}

// Gives 0 to 999 from the whole name as passed in, path included. MakePhoto uses it for both the
// pixels and the Exif data; two names may share a seed.
int Seed(const QString& fileName) {
    return int(qHash(fileName) % 1000);
}

// The program's questions, answered as the scenario said.
class TScenarioQuestions : public IMessageBoxService {
public:
    // Takes the first expected entry whose text occurs in the title, the instruction or the
    // content, and uses it up: a question that comes twice needs two entries. An unexpected
    // question fails the scenario and gets ID_NONE. Both kinds are recorded.
    int ShowMessageBox(const TMessageBoxRequest& request) override {
        TQuestion asked{request, ID_NONE};
        const auto matches = [&](const QString& text) {
            return request.Title.contains(text) || request.Instruction.contains(text) ||
                   request.Content.contains(text);
        };
        const auto found = std::find_if(Expected.begin(), Expected.end(),
                                        [&](const auto& expected) { return matches(expected.Text); });
        if (found == Expected.end()) {
            ADD_FAILURE() << "The program asked what the scenario did not expect: \""
                          << request.Title.toStdString() << "\" " << request.Instruction.toStdString() << ' '
                          << request.Content.toStdString();
        } else {
            asked.Answer = found->Answer;
            // Copied, and the entry erased, before the call: the callback may lead to another
            // question or add an answer, and either would change the vector and invalidate
            // `found`.
            const std::function<void()> meanwhile = found->Meanwhile;
            Expected.erase(found);
            if (meanwhile)
                meanwhile();
        }
        // Recorded after the callback, so a question asked during the callback stands before this
        // one in the list.
        Asked.push_back(asked);
        return asked.Answer;
    }
    struct TExpected {
        QString Text;
        int Answer;
        // May be empty. Runs while the program still waits for its answer, so it can change the
        // world behind an open question.
        std::function<void()> Meanwhile;
    };
    // What is still in here when the program has ended fails the scenario in RunProgram.
    std::vector<TExpected> Expected;
    std::vector<TQuestion> Asked;
};

// The fixture fills it before the program starts and reads it after the program has ended, so it
// belongs to neither of them.
std::shared_ptr<TScenarioQuestions>& Questions() {
    static auto questions = std::make_shared<TScenarioQuestions>();
    return questions;
}

// Reduces a menu text to what the user reads: "&Copy\tCtrl+C" becomes "Copy". The part after the
// tab is the shortcut.
QString CaptionOf(const QAction* action) {
    QString text = action->text();
    text = text.left(text.indexOf(u'\t') < 0 ? text.size() : text.indexOf(u'\t'));
    // Removes an ampersand that no other ampersand follows. Of a doubled one the first stays, so
    // "Cut && Paste" becomes "Cut & Paste".
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.trimmed();
}

// Calls `act` once with the first widget `find` gives, from a timer that also runs inside the modal
// loops the program opens; gives up after the hang limit.
void WhenAvailable(const std::function<QWidget*()>& find, std::function<void(QWidget*)> act) {
    // The application object owns the timer, so it must exist before this is called.
    auto* timer = new QTimer(QCoreApplication::instance());
    // Shared with the lambda, which outlives this function.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, find, act = std::move(act), started] {
        if (QWidget* widget = find()) {
            // Stopped before `act` runs: `act` may process events itself, and the timer would then
            // fire again and call it a second time. The timer is deleted later because this code
            // runs from its own signal.
            timer->stop();
            timer->deleteLater();
            act(widget);
        } else if (started->elapsed() > HangMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace

QString Home() {
    return QDir::homePath();
}

QString HomePath(const QString& relative) {
    return QDir(Home()).filePath(relative);
}

// Writes the encoded pixels first and adds the Exif data to the finished file. The checks are
// EXPECT and not ASSERT because a fatal assertion needs a function that returns void.
QString MakePhoto(const QString& fileName, int orientation, int width, int height) {
    EXPECT_TRUE(QDir().mkpath(QFileInfo(fileName).path()));
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(88);
    EXPECT_TRUE(jpeg.Assign(TBitmap(PhotoPixels(width, height, Seed(fileName)))));
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
    file.write(jpeg.Bytes());
    // WriteExif opens the file again by name, so the buffered bytes have to be on disk by then.
    file.close();
    WriteExif(fileName, Seed(fileName), orientation);
    return fileName;
}

// With first 1 and count 4 the files are IMG_0001.jpg to IMG_0004.jpg, in that order in the
// result. A count of 0 makes neither files nor the folder.
QStringList MakePhotos(const QString& folder, int count, int first) {
    QStringList files;
    for (int i = first; i < first + count; ++i)
        files << MakePhoto(QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar(u'0'))));
    return files;
}

// A file that cannot be opened and an empty file both give an empty array.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Timers fire during the wait, so a callback set with WhenAvailable can run in the middle of a
// step.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    return ProcessEventsUntil(condition, timeoutMs);
}

// For effects that leave no condition to wait on. Messages are processed all the while, and the
// short sleep keeps the loop from using a whole core. It can take longer than asked if a handler
// does.
void Pause(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        ProcessMessagesAndSync();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// --- the collection file -------------------------------------------------------------------------------

TCollectionFile::TCollectionFile(QString fileName) : FFileName(std::move(fileName)) {}

// Opens a read-only connection of its own for each call, so it sees what the program has committed
// and cannot change it. A failure is reported without ending the scenario, and the rows read so
// far are returned.
std::vector<std::vector<QVariant>> TCollectionFile::Rows(const QString& sql,
                                                         const QVariantList& params) const {
    std::vector<std::vector<QVariant>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(FFileName).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << "The collection " << FFileName.toStdString()
                      << " does not open: " << sqlite3_errmsg(db);
        // A failed open can still leave a handle: it carries the error text and has to be closed.
        // Closing a null handle does nothing.
        sqlite3_close(db);
        return rows;
    }
    // The program may hold a lock while it writes. SQLite then retries for up to 5 seconds instead
    // of reporting that the file is busy.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "The query " << sql.toStdString() << " fails: " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    // Placeholders count from 1 and the list from 0. Int and long long are bound as integers and
    // everything else as text; a placeholder without a parameter stays NULL.
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& p = params[i];
        if (p.typeId() == QMetaType::Int || p.typeId() == QMetaType::LongLong)
            sqlite3_bind_int64(statement, i + 1, p.toLongLong());
        else {
            const QByteArray value = p.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, because `value` is gone before the
            // statement runs.
            sqlite3_bind_text(statement, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        }
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<QVariant> row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            // This is the type of the stored value, not the declared type of the column, so one
            // column can give different kinds of QVariant from row to row.
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                row.emplace_back(qlonglong(sqlite3_column_int64(statement, c)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(statement, c));
                break;
            case SQLITE_NULL:
                // NULL becomes an invalid QVariant.
                row.emplace_back();
                break;
            case SQLITE_BLOB:
                // SQLite's pointer holds only until the next step, so the bytes are copied here.
                row.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, c)),
                                            sqlite3_column_bytes(statement, c)));
                break;
            default:
                row.emplace_back(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                      sqlite3_column_bytes(statement, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    // The loop also ends on an error. The message has to be read before finalize and close, as it
    // belongs to the connection's latest call.
    if (step != SQLITE_DONE)
        ADD_FAILURE() << "The query " << sql.toStdString() << " ends in: " << sqlite3_errmsg(db);
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// The first column of the first row. No row and a stored NULL look the same to the caller: both
// are an invalid QVariant, which toInt() turns into 0.
QVariant TCollectionFile::Value(const QString& sql, const QVariantList& params) const {
    const auto rows = Rows(sql, params);
    return rows.empty() || rows.front().empty() ? QVariant() : rows.front().front();
}

// Counts the rows a query returns. For a table of 7 records a COUNT query returns one row holding
// 7, and the result here would be 1, hence the check. simplified() lets it see through line breaks
// and repeated spaces.
int TCollectionFile::Count(const QString& sql, const QVariantList& params) const {
    if (sql.simplified().startsWith(QStringLiteral("SELECT COUNT("), Qt::CaseInsensitive))
        ADD_FAILURE() << "Count() counts rows and a COUNT query gives one; use Value(): "
                      << sql.toStdString();
    return int(Rows(sql, params).size());
}

// Compares with the whole stored name, path included. A query that fails also gives 0, but with a
// failure reported.
int TCollectionFile::RecordsOf(const QString& fileName) const {
    return Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE FFileName = ?"), {fileName}).toInt();
}

// Asks the running program for its collection. Before the start, after the end, or while no
// collection is open, it looks in Documents and expects exactly one there.
TCollectionFile CurrentCollection() {
    if (QCoreApplication::instance())
        if (const auto db = DBManagerInstance().DBContext())
            return TCollectionFile(db->FileName());
    const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QStringList files = documents.entryList({QStringLiteral("*.lumoria")}, QDir::Files);
    EXPECT_EQ(files.size(), 1) << "collections in Documents: " << files.join(u' ').toStdString();
    return TCollectionFile(files.isEmpty() ? QString() : documents.filePath(files.first()));
}

// --- keys, clicks, menus -------------------------------------------------------------------------------

void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    // The assertion leaves only this function. A caller that must not go on has to ask
    // HasFatalFailure(), as Open does.
    ASSERT_NE(widget, nullptr);
    QTest::keyClick(widget, Qt::Key(key), modifiers);
    ProcessMessagesAndSync();
}

void Type(QWidget* widget, const QString& text) {
    ASSERT_NE(widget, nullptr);
    // One press and release for each character, so the field reacts as it does to real typing.
    QTest::keyClicks(widget, text);
    ProcessMessagesAndSync();
}

void Click(QWidget* widget, QPoint position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    ASSERT_NE(widget, nullptr);
    // The point (-1, -1) stands for the centre. Other positions are in the widget's own
    // coordinates.
    if (position == QPoint(-1, -1))
        position = widget->rect().center();
    if (button == Qt::RightButton) {
        // A right click brings its context menu as the window system delivers it: press, release, menu.
        QTest::mousePress(widget, button, modifiers, position);
        QTest::mouseRelease(widget, button, modifiers, position);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, position, widget->mapToGlobal(position), modifiers);
        // The event is handled before sendEvent returns. If the program runs the menu in a loop of
        // its own, this call lasts until the menu closes, so the choice must have been set up
        // before.
        QCoreApplication::sendEvent(widget, &menu);
    } else {
        QTest::mouseClick(widget, button, modifiers, position);
    }
    ProcessMessagesAndSync();
}

void DoubleClick(QWidget* widget, QPoint position) {
    ASSERT_NE(widget, nullptr);
    if (position == QPoint(-1, -1))
        position = widget->rect().center();
    // An item view accepts a double click only on the item that was pressed before it, so the
    // first click is sent on its own.
    QTest::mousePress(widget, Qt::LeftButton, {}, position);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, position);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, position);
    ProcessMessagesAndSync();
}

// Searches the whole tree below the window, hidden controls included. A null window counts as not
// found: the failure is reported and the caller gets null.
QWidget* Child(QWidget* window, const QString& objectName) {
    QWidget* child = window ? window->findChild<QWidget*>(objectName) : nullptr;
    EXPECT_NE(child, nullptr) << "no control named " << objectName.toStdString();
    return child;
}

QStringList MenuCaptions(const QMenu& menu) {
    QStringList captions;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator() && action->isVisible())
            captions << CaptionOf(action);
    return captions;
}

// Follows a path such as "Edit/Copy" through the submenus without opening them. Captions must
// match exactly once CaptionOf has stripped them, and the first match wins. A missing part, or a
// middle part without a submenu, gives null.
QAction* MenuEntry(const QMenu& menu, const QString& captionPath) {
    const QStringList parts = captionPath.split(u'/');
    const QMenu* current = &menu;
    QAction* found = nullptr;
    for (const QString& part : parts) {
        if (!current)
            return nullptr;
        found = nullptr;
        for (QAction* action : current->actions())
            if (!action->isSeparator() && action->isVisible() && CaptionOf(action) == part) {
                found = action;
                break;
            }
        if (!found)
            return nullptr;
        current = found->menu();
    }
    return found;
}

namespace {

// Returns at once; the result is filled in later, from a timer, when a menu is on screen. An empty
// path only records the menu and closes it.
std::shared_ptr<TMenuChoice> OnNextMenu(const QString& captionPath) {
    auto choice = std::make_shared<TMenuChoice>();
    WhenAvailable(
        [] {
            // Other popups, such as the list of a combo box, can be active too, so the type is
            // checked.
            QWidget* popup = QApplication::activePopupWidget();
            return qobject_cast<QMenu*>(popup) && popup->isVisible() ? popup : nullptr;
        },
        [choice, captionPath](QWidget* widget) {
            auto* menu = static_cast<QMenu*>(widget);
            // Everything is recorded before the click, because the chosen entry may open a dialog
            // and this callback then does not return until that closes.
            choice->Opened = true;
            choice->Captions = MenuCaptions(*menu);
            // An entry counts as marked when its font is bold, or when it is checked and has no
            // icon.
            for (QAction* action : menu->actions())
                if (!action->isSeparator() &&
                    ((action->isChecked() && action->icon().isNull()) || action->font().bold()))
                    choice->Marked.append(CaptionOf(action));
            QAction* entry = captionPath.isEmpty() ? nullptr : MenuEntry(*menu, captionPath);
            choice->Found = entry != nullptr;
            choice->Enabled = entry && entry->isEnabled();
            // Applies to a missing entry, a disabled one and the empty path. The menu has to be
            // closed, or the program would stay in its loop.
            if (!choice->Enabled) {
                menu->close();
                return;
            }
            // Walk down the submenus as the pointer would, then click the entry itself.
            QMenu* current = menu;
            const QStringList parts = captionPath.split(u'/');
            for (int i = 0; i < parts.size(); ++i) {
                QAction* step = MenuEntry(*current, parts[i]);
                const QRect where = current->actionGeometry(step);
                // Of two parts, the first round opens the submenu and the second clicks the entry
                // in it.
                if (i + 1 < parts.size()) {
                    current->setActiveAction(step);
                    QTest::mouseClick(current, Qt::LeftButton, {}, where.center());
                    QMenu* sub = step->menu();
                    // If the click did not open the submenu within 5 seconds, it is shown directly
                    // beside its entry.
                    WaitFor([sub] { return sub->isVisible(); }, 5000);
                    if (!sub->isVisible())
                        sub->popup(current->mapToGlobal(where.topRight()));
                    current = sub;
                } else {
                    current->setActiveAction(step);
                    QTest::mouseClick(current, Qt::LeftButton, {}, where.center());
                }
            }
        });
    return choice;
}

} // namespace

// Call this before the click that opens the menu; that click may not return while the menu is
// open.
std::shared_ptr<TMenuChoice> ChooseFromNextMenu(const QString& captionPath) {
    return OnNextMenu(captionPath);
}

std::shared_ptr<TMenuChoice> LookAtNextMenu() {
    return OnNextMenu(QString());
}

// For modal windows, whose loop blocks the step that opens them: set it up first, then open the
// window. The result turns true just before `act` runs, so it says that the window came, not that
// `act` has finished.
std::shared_ptr<bool> WhenWindowOpens(const QString& name, std::function<void(QWidget* window)> act) {
    auto opened = std::make_shared<bool>(false);
    WhenAvailable(
        [name]() -> QWidget* {
            // The name may be part of the title, the object name or the class name. Windows that
            // are not modal are passed over; WaitForWindow finds those.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->isModal() &&
                    (window->windowTitle().contains(name) || window->objectName().contains(name) ||
                     QString::fromLatin1(window->metaObject()->className()).contains(name)))
                    return window;
            return nullptr;
        },
        [opened, act = std::move(act)](QWidget* window) {
            *opened = true;
            act(window);
        });
    return opened;
}

// --- the explorer --------------------------------------------------------------------------------------

QAbstractItemView& TExplorer::List() const {
    return *FForm->GetListView();
}

QString TExplorer::CurrentPath() const {
    return FForm->GetCurrentPath();
}

// Waits until the form is created and visible, its threads have ended and no repaint is pending,
// so that names and item positions hold still. An empty folder accepts whichever place is shown.
bool TExplorer::WaitUntilListed(const QString& folder) {
    const QString wanted = folder.isEmpty() ? QString() : Cleaned(folder);
    return WaitFor([this, wanted] {
        return FForm->Created() && FForm->isVisible() && FForm->ThreadCount() == 0 &&
               !FForm->ItemList().RepaintPending() &&
               (wanted.isEmpty() || Cleaned(FForm->GetCurrentPath()) == wanted);
    });
}

void TExplorer::Open(const QString& folder) {
    TypeAddress(folder);
    // An ASSERT in TypeAddress only leaves TypeAddress. Without this test Open would go on to wait
    // for a folder that was never entered.
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(WaitUntilListed(folder)) << "the explorer did not list " << folder.toStdString()
                                         << "; it shows " << FForm->GetCurrentPath().toStdString();
}

// Enters the text and presses Return, but does not wait for a listing; Open adds that.
void TExplorer::TypeAddress(const QString& text) {
    auto* bar = FForm->Frame().PePath;
    ASSERT_NE(bar, nullptr);
    Activate();
    QWidget* panel = Child(bar, QStringLiteral("PathEditorPanel"));
    ASSERT_NE(panel, nullptr);
    // A click on the bar's free end turns it into a text field.
    Click(panel, QPoint(panel->width() - 3, panel->height() / 2));
    auto* edit = bar->findChild<QLineEdit*>(QStringLiteral("PathEditorEdit"));
    ASSERT_NE(edit, nullptr);
    // findChild also finds a hidden field, so being found does not prove that the click opened it.
    ASSERT_TRUE(edit->isVisible()) << "the address bar did not turn into a text field";
    edit->selectAll();
    // The qualifier is needed: inside this class a plain Key is the member, which sends the key to
    // the list.
    Scenario::Key(edit, Qt::Key_Backspace);
    Type(edit, text);
    Scenario::Key(edit, Qt::Key_Return);
}

// Gives the names in model order, so a position here is also the row in the view. An item with
// file information gives the last part of its path, any other its caption.
QStringList TExplorer::Names() const {
    QStringList names;
    TExplorerItemModel& model = FForm->ItemList().Model();
    for (int row = 0; row < model.Count(); ++row) {
        const TExplorerListItem& item = model.Item(row);
        names << (item.Info ? QFileInfo(item.Info->FileName).fileName() : item.Caption);
    }
    return names;
}

// -1 if the name is missing, the first row if it occurs twice.
int TExplorer::RowOf(const QString& name) const {
    return int(Names().indexOf(name));
}

QRect TExplorer::ItemRect(const QString& name) const {
    const int row = RowOf(name);
    if (row < 0)
        return {};
    QAbstractItemView& view = List();
    const QModelIndex index = view.model()->index(row, 0);
    // Scrolling comes first, because the rectangle is relative to the visible area and moves with
    // it.
    view.scrollTo(index);
    return view.visualRect(index);
}

QPoint TExplorer::ItemCenter(const QString& name) const {
    const QRect rect = ItemRect(name);
    EXPECT_TRUE(rect.isValid()) << "the list does not show " << name.toStdString() << "; it shows "
                                << Names().join(u' ').toStdString();
    return rect.center();
}

void TExplorer::Activate() const {
    // A click into the window makes it the active one, as the window manager does; offscreen, a
    // closed menu or dialog leaves no window active.
    if (!FForm->isActiveWindow()) {
        // Activation arrives as an event, so it is waited for. If it does not come in 5 seconds,
        // the step goes on without a failure.
        FForm->activateWindow();
        WaitFor([this] { return FForm->isActiveWindow(); }, 5000);
    }
}

// Returns an assertion result so that a failed check says where the keyboard is. A widget inside
// the list, such as an editor in it, counts as the list.
testing::AssertionResult TExplorer::KeyboardInList() const {
    Activate();
    const QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return testing::AssertionFailure() << "the keyboard is nowhere";
    if (focused == &List() || List().isAncestorOf(focused))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the keyboard is in " << focused->metaObject()->className() << " "
                                       << focused->objectName().toStdString();
}

void TExplorer::Select(const QString& name, Qt::KeyboardModifiers modifiers) {
    Activate();
    // Scrolls the item into view as well. The point is relative to the viewport, which is why the
    // viewport and not the list gets the click.
    const QPoint center = ItemCenter(name);
    List().setFocus(Qt::MouseFocusReason);
    Click(List().viewport(), center, Qt::LeftButton, modifiers);
}

void TExplorer::SelectNothing() {
    Activate();
    List().setFocus(Qt::MouseFocusReason);
    QWidget* viewport = List().viewport();
    // Two pixels inside the bottom right corner. This relies on no item lying there, so the list
    // must not fill its view.
    Click(viewport, QPoint(viewport->width() - 2, viewport->height() - 2));
}

void TExplorer::DoubleClickItem(const QString& name) {
    Activate();
    const QPoint center = ItemCenter(name);
    List().setFocus(Qt::MouseFocusReason);
    DoubleClick(List().viewport(), center);
}

// With an empty name the click goes to the corner of the list, for the menu of the folder and not
// of an item.
std::shared_ptr<TMenuChoice> TExplorer::ChooseFromItemMenu(const QString& name, const QString& captionPath) {
    Activate();
    // Set up before the right click, which may not return until the menu has closed.
    auto choice = ChooseFromNextMenu(captionPath);
    QWidget* viewport = List().viewport();
    const QPoint at =
        name.isEmpty() ? QPoint(viewport->width() - 2, viewport->height() - 2) : ItemCenter(name);
    List().setFocus(Qt::MouseFocusReason);
    Click(viewport, at, Qt::RightButton);
    // Waits for the menu to have come and gone. A timeout is not reported here; the caller sees it
    // from Opened.
    WaitFor([choice] { return choice->Opened && !QApplication::activePopupWidget(); }, 10000);
    return choice;
}

std::shared_ptr<TMenuChoice> TExplorer::LookAtItemMenu(const QString& name) {
    return ChooseFromItemMenu(name, QString());
}

void TExplorer::Key(int key, Qt::KeyboardModifiers modifiers) {
    Activate();
    List().setFocus(Qt::OtherFocusReason);
    Scenario::Key(&List(), key, modifiers);
}

QWidget* TExplorer::Button(const QString& objectName) const {
    return Child(FForm, objectName);
}

QString TExplorer::Title() const {
    return FForm->windowTitle();
}

std::vector<TExplorerForm*> ExplorerWindows() {
    std::vector<TExplorerForm*> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* explorer = qobject_cast<TExplorerForm*>(window); explorer && explorer->isVisible())
            windows.push_back(explorer);
    return windows;
}

TExplorer WaitForExplorer() {
    TExplorerForm* form = nullptr;
    EXPECT_TRUE(WaitFor([&form] {
        const auto windows = ExplorerWindows();
        // Looked up anew on each pass, so a window that has closed meanwhile is not kept.
        form = windows.empty() ? nullptr : windows.front();
        return form && form->Created();
    })) << "no explorer window opened";
    TExplorer explorer(form);
    // Without a window the wait would go through a null pointer, and the failure is reported
    // already.
    if (form) {
        EXPECT_TRUE(explorer.WaitUntilListed()) << "the explorer's first place was not listed";
    }
    return explorer;
}

// The windows a user would close one by one: menus, tooltips and popups are left out.
// WaitForWindow searches these, and CloseWhatIsOpen closes them.
std::vector<QWidget*> OpenWindows() {
    std::vector<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !qobject_cast<QMenu*>(window) && window->isWindow() &&
            window->windowType() != Qt::ToolTip && window->windowType() != Qt::Popup)
            windows.push_back(window);
    return windows;
}

// Starts the program a second time as a process of its own, feeds it `input` and returns its exit
// code and error output.
TSecondStart StartAgain(const QStringList& arguments, const QByteArray& input,
                        const QProcessEnvironment& environment, int timeoutMs) {
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::SeparateChannels);
    second.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Lumoria"), arguments);
    second.write(input);
    // Tells the second copy that its input has ended; without it, reading to the end would wait
    // forever.
    second.closeWriteChannel();
    TSecondStart result;
    // The running copy answers the hand-over from its own events, which the wait keeps going.
    if (!WaitFor([&] { return second.state() == QProcess::NotRunning; }, timeoutMs)) {
        // After a timeout or a crash ExitCode keeps its initial value. The wait after the kill
        // lets the process end before its output is read.
        second.kill();
        second.waitForFinished();
    } else if (second.exitStatus() == QProcess::NormalExit) {
        result.ExitCode = second.exitCode();
    }
    result.Errors = QString::fromLocal8Bit(second.readAllStandardError());
    // What it said goes to the scenario's log as well.
    std::fputs(result.Errors.toLocal8Bit().constData(), stderr);
    std::fputs(second.readAllStandardOutput().constData(), stdout);
    return result;
}

// Blocks until the window is there, modal or not. A timeout gives null without a failure, so the
// caller has to check.
QWidget* WaitForWindow(const QString& name, int timeoutMs) {
    QWidget* found = nullptr;
    WaitFor(
        [&] {
            for (QWidget* window : OpenWindows())
                if (QString::fromLatin1(window->metaObject()->className()).contains(name) ||
                    window->objectName().contains(name)) {
                    found = window;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

// --- the fixture ---------------------------------------------------------------------------------------

void TScenario::SetUp() {
    static int started = 0;
    // The counter belongs to the process, so a second scenario in it stops here, before its body
    // runs.
    ASSERT_EQ(started++, 0) << "One process runs one scenario: the program's units keep their state. CTest "
                               "runs each in its own; by hand, choose one with --gtest_filter.";
}

// One scenario's own X display and window manager. The destructor ends both processes and puts the
// saved values back into the environment.
struct TDesktopScenario::TDesktop {
    QProcess Display;
    QProcess WindowManager;
    QByteArray OldPlatform;
    QByteArray OldDisplay;
    QString Failure;

    TDesktop() : OldPlatform(qgetenv("QT_QPA_PLATFORM")), OldDisplay(qgetenv("DISPLAY")) {}
    ~TDesktop() {
        // The window manager goes first, as it is a client of the display. Each gets 5 seconds to
        // end by itself before it is killed.
        for (QProcess* process : {&WindowManager, &Display}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished(5000);
            }
        }
        qputenv("QT_QPA_PLATFORM", OldPlatform);
        qputenv("DISPLAY", OldDisplay);
    }

    // Starts the display, points the environment at it, then starts the window manager. On false,
    // Failure says why, and SetUp skips the scenario with that text.
    bool Start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || openbox.isEmpty()) {
            Failure = QStringLiteral("this scenario needs Xvfb and openbox (scripts/setup installs them)");
            return false;
        }
        // The server picks a free display itself and prints its number.
        Display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
        QByteArray number;
        // One limit of 20 seconds covers both waits, the display's and the window manager's.
        QDeadlineTimer deadline(20000);
        // The number may arrive in pieces, and the line break marks its end: "9" and then "9\n"
        // give display ":99".
        while (!number.endsWith('\n') && !deadline.hasExpired() && Display.state() != QProcess::NotRunning) {
            Display.waitForReadyRead(200);
            number += Display.readAllStandardOutput();
        }
        if (!number.endsWith('\n')) {
            Failure = QStringLiteral("the X display did not start: %1")
                          .arg(QString::fromLocal8Bit(Display.readAllStandardError()).trimmed());
            return false;
        }
        const QByteArray display = ':' + number.trimmed();
        // Set before the environment is copied for the window manager, and before the program
        // creates its application object, which reads the platform at that moment.
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        // The window manager reads its own configuration from the machine's folders, which the sandbox
        // hides from the program.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg"));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        WindowManager.setProcessEnvironment(environment);
        WindowManager.start(openbox, {QStringLiteral("--sm-disable")});
        // The window manager is there once it has named its check window on the root window.
        const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
        while (!deadline.hasExpired()) {
            // A wait that also sees the window manager end at once.
            if (WindowManager.waitForFinished(xprop.isEmpty() ? 1000 : 100))
                break;
            // Without xprop there is nothing to ask, so a window manager that is still there after
            // a second counts as started.
            if (xprop.isEmpty())
                return true;
            QProcess check;
            check.start(xprop, {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            check.waitForFinished(5000);
            if (check.readAllStandardOutput().contains("window id"))
                return true;
        }
        Failure = QStringLiteral("the window manager did not start on display %1: %2")
                      .arg(QString::fromLatin1(display),
                           QString::fromLocal8Bit(WindowManager.readAllStandardError()).trimmed());
        return false;
    }
};

void TDesktopScenario::SetUp() {
    TScenario::SetUp();
    FDesktop = std::make_shared<TDesktop>();
    if (!FDesktop->Start()) {
        // Copied first, because the reset destroys the object that holds the text. The reset also
        // restores the environment for a skipped scenario.
        const QString failure = FDesktop->Failure;
        FDesktop.reset();
        GTEST_SKIP() << failure.toStdString();
    }
}

void TDesktopScenario::TearDown() {
    FDesktop.reset();
    TScenario::TearDown();
}

void TScenario::Answer(const QString& text, int answer) {
    // One entry answers one question. It has to be asked before the program ends, or RunProgram
    // reports it.
    Questions()->Expected.push_back({text, answer, {}});
}

void TScenario::Answer(const QString& text, int answer, std::function<void()> meanwhile) {
    Questions()->Expected.push_back({text, answer, std::move(meanwhile)});
}

// Refers to the live list, which grows while the program runs; a reference to one of its elements
// does not survive the next question.
const std::vector<TQuestion>& TScenario::Asked() const {
    return Questions()->Asked;
}

namespace {

// A window the scenario does not answer would wait for a person: it fails the scenario and is closed, as
// the message boxes nobody expects are refused.
void StartUnansweredWindowGuard() {
    auto* guard = new QTimer(QCoreApplication::instance());
    guard->setInterval(1000);
    // The modal window seen last and the number of seconds it has stayed. The QPointer turns null
    // when the window is destroyed, so a new one at the same address is not taken for it.
    auto unanswered = std::make_shared<std::pair<QPointer<QWidget>, int>>();
    QObject::connect(guard, &QTimer::timeout, guard, [unanswered] {
        QWidget* modal = QApplication::activeModalWidget();
        // A different window, or none, starts the count again.
        if (!modal || modal != unanswered->first) {
            *unanswered = {modal, 0};
            return;
        }
        // The first tick stores the window with 0 and each later one adds 1, so the failure comes
        // at the 21st tick, after about 20 seconds.
        if (++unanswered->second < UnansweredWindowSeconds)
            return;
        ADD_FAILURE() << "A window nobody answers: \"" << modal->windowTitle().toStdString() << "\" ("
                      << modal->metaObject()->className() << ')';
        *unanswered = {nullptr, 0};
        // The record is cleared before this. A window that refuses to close is counted afresh from
        // the next tick.
        modal->close();
    });
    guard->start();
}

// Closes what the steps left open as the user closes it, last opened first; a program that does not end
// then fails the scenario instead of hanging it.
void CloseWhatIsOpen(QElapsedTimer& quitClock, int quitTimeoutMs) {
    const auto windows = OpenWindows();
    // Closing one window may destroy others, so each is held by a QPointer and tested before its
    // turn.
    const std::vector<QPointer<QWidget>> open(windows.rbegin(), windows.rend());
    for (const QPointer<QWidget>& window : open) {
        if (window)
            window->close();
    }
    // Starts when the close requests are done, so the time measured is that of the program's end
    // and not of the steps.
    quitClock.start();
    // Tied to the application object: if the program ends in time, that object goes and the timer
    // with it, and no failure is added.
    QTimer::singleShot(quitTimeoutMs, QCoreApplication::instance(), [quitTimeoutMs] {
        ADD_FAILURE() << "The program did not end within " << quitTimeoutMs << " ms after its windows closed";
        ExitMessageLoop(1);
    });
}

} // namespace

// Runs the whole program and returns its exit code. The steps run inside it; the checks after the
// call see a program that has ended.
int TScenario::RunProgram(const std::function<void()>& steps, const QStringList& arguments,
                          int quitTimeoutMs) {
    // Declared outside the callbacks, which refer to it and to stepsDone. Both stay valid because
    // the callbacks run before RunProgramMain returns.
    QElapsedTimer quitClock;
    bool stepsDone = false;
    QStringList params{QStringLiteral("Lumoria")};
    params << arguments;
    const int code = RunProgramMain(params, [&](TMainSequenceServices& services) {
        // The start installed the program's own message box; the scenario answers instead of a person.
        SetMessageBoxService(Questions());
        // The steps begin once the message loop runs, from the loop itself (not from a wait of the start).
        const auto startSplash = services.StartSplash;
        // The splash start serves as the hook, a point at which the timers can already be created.
        // The former function was copied above, since this assignment replaces it, and is called
        // at the end.
        services.StartSplash = [&, startSplash] {
            StartUnansweredWindowGuard();
            auto* driver = new QTimer(QCoreApplication::instance());
            driver->setInterval(20);
            QObject::connect(driver, &QTimer::timeout, driver, [&, driver] {
                // Loop level 1 means that the main loop itself is running and no nested one. With
                // a modal window open the steps wait too, so dialogs of the start are dealt with
                // first.
                if (!MessageLoopRunning() || QThread::currentThread()->loopLevel() != 1 ||
                    QApplication::activeModalWidget())
                    return;
                // Stopped before the steps, because they process events and the timer would
                // otherwise start them again in the middle.
                driver->stop();
                driver->deleteLater();
                // A failed ASSERT in the steps only leaves the steps. The windows are still closed
                // and the program still ends in order.
                steps();
                stepsDone = true;
                CloseWhatIsOpen(quitClock, quitTimeoutMs);
            });
            driver->start();
            if (startSplash)
                startSplash();
        };
    });
    // The clock is not valid if the steps were never finished; -1 tells that apart from a quick
    // end.
    FQuitMs = quitClock.isValid() ? quitClock.elapsed() : -1;
    EXPECT_TRUE(stepsDone) << "the program ended before the scenario's steps ran";
    // An expected question that never came fails the scenario as much as an unexpected one.
    for (const auto& expected : Questions()->Expected)
        ADD_FAILURE() << "The program never asked the question with \"" << expected.Text.toStdString()
                      << "\"";
    return code;
}

} // namespace Scenario

// The camera layer's port drivers (libgphoto2's, on libusb) leak the device lists they read at start-up,
// from modules libgphoto2 unloads again; the web engine (and the font library it sets up) keeps
// allocations of its own until the process ends, as does the text shaper's cache of shaping plans and
// font tables, which Qt's font engines hand out and a busy machine can leave unreleased at exit. Only
// allocations made inside them are left out of the leak check.
extern "C" const char* __lsan_default_options() {
    // Makes the sanitizer record full stacks for allocations. The quick way needs frame pointers,
    // which system libraries often lack, and the suppressions would then miss the library's name
    // in the stack.
    return "fast_unwind_on_malloc=0";
}
// LeakSanitizer looks this function up by its exact name, hence the C linkage. Each line gives a
// pattern, and a leak is left out when a frame of its allocation stack matches one.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgphoto2.so\nleak:libgphoto2_port.so\nleak:libusb-1.0.so\n"
           "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libharfbuzz.so\n";
}
