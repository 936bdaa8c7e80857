#pragma once
// One copy of the program per user. The first copy holds the single-instance semaphore until its
// shutdown; a later start hands its command line to the running copy's form manager and ends. The
// same hand-over carries the password and error requests of the product's other programs. GUI
// thread only, except where a comment says so.

#include "uFormInterfaceBase.h"
#include "uSingleInstance.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The hand-over's dwData; a frame with another one is acknowledged and ignored.
constexpr quint32 HandOverCopyDataID = 3232;
// The uninstaller's request to close: the program ends as when its form manager is closed.
constexpr quint32 HandOverCloseID = 3233;
// A second start's activation token, sent before its command line: the window that line brings to the
// front is activated with it.
constexpr quint32 HandOverActivationTokenID = 3234;
// The form manager's caption, and so its receiver's name, while the program shuts down.
inline const QString ClosingInstanceCaption = QStringLiteral("{D4640FE7-EFF4-4D1F-A9D7-5FD1E2C92B3C}");
// How long a second start waits for the running copy to take its line.
constexpr int SendMessageTimeoutMs = 5000;
// Fixed: unlike the caption, it does not follow InstanceID.
inline const QString SingleInstanceSemaphoreName = QStringLiteral("{E1446065-CB87-440D-9315-6FA356F921B5}");

// Windows that show errors of the encryption layer (the explorer).
class IEncryptErrorHandlerForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{B734F360-B4DE-4F29-8658-B51D32BB44AE}")};
    virtual void HandleEncryptError(const QString& fileName, const QString& errorText) = 0;
};

// Start-up: when another copy holds the semaphore, hands it this process's command line and sets
// ApplicationClosing once delivered; asks the user whether to start anyway when it does not answer
// within timeoutMs. Otherwise this copy keeps the semaphore. Blocks, processing events.
void FindRunningVersion(int timeoutMs = SendMessageTimeoutMs);
// The first step of the shutdown: lets the next start become the first copy.
void CloseSingleInstanceSemaphore();

// A running copy's window: its receiver's name in the private runtime folder.
struct TRunningWindow {
    QString Folder;
    QString Caption;
};
struct TCopyDataMessage {
    quint32 dwData = HandOverCopyDataID;
    QString Text;
};
// Sends on a thread of its own and waits at most timeoutMs, processing events; true when the
// receiver acknowledged within that time, its answer then in `answer`. Only one send runs at a time:
// a call waits for the previous send's thread to be gone.
bool SendMessageEx(const TRunningWindow& window, const TCopyDataMessage& lParam,
                   int timeoutMs = SendMessageTimeoutMs, THandOverAnswer* answer = nullptr);

// The payload handlers; true when the text was theirs (also when they then dropped it).
bool ProcessPasswordRequest(const QString& text);
bool ProcessEncryptError(const QString& text);
// Writes the password and its zero character (UTF-16, little-endian) at the start of the view;
// false, writing nothing, when that does not fit in viewSize bytes.
bool WritePasswordAnswer(char* view, qsizetype viewSize, const QString& password);
// The receiver's handling of one frame: a close request closes the form manager once the frame is
// answered; an activation token is kept for the next command line; the payload handlers, else the
// command line of a second start, after which the active window comes to the front (with that token).
// Failed when the processor could not open what the line names.
THandOverAnswer HandleCopyData(quint32 dwData, const QString& text);

// What opens windows for a handed-over command line (ProcessCommandLine), given its parameters
// split by the command-line tokenizer, parameter 0 being the second start's program; false when the
// line names something that is not there.
using THandOverProcessor = std::function<bool(const QStringList& params)>;
void SetHandOverProcessor(THandOverProcessor processor);
// The password that opens a file, empty when none (the session passwords, then the saved ones).
using TPasswordForFileLookup = std::function<QString(const QString& fileName)>;
void SetPasswordForFileLookup(TPasswordForFileLookup lookup);

// The form manager's receiver: serves under the window's caption in the private runtime folder and
// follows the caption when it changes, so an ending copy is found only under its exit caption.
// A child of the window; stops serving when it goes.
class THandOverReceiver : public QObject {
public:
    explicit THandOverReceiver(QWidget* window);
    // The name served now; empty while it serves none.
    QString ServedName() const;

private:
    void Follow(const QString& caption);

    QString FFolder;
    TLocalMessageServer* FServer;
};
