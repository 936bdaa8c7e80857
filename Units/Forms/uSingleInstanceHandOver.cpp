#include "uSingleInstanceHandOver.h"
#include "uCommandLine.h"

#include "uCommandLineParams.h"
#include "uDBForm.h"
#include "uDBThread.h"
#include "uForeground.h"
#include "uFormManager.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uMessageLoop.h"
#include "uRuntime.h"
#include "uSharedMemory.h"
#include "uSingleInstance.h"
#include "uThreadBridge.h"
#include "uWindowActivation.h"
#include "uTranslate.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {

constexpr int CloseRetryMs = 50;

const QString Scope = QStringLiteral("System");
const QString NotRespondingText =
    QStringLiteral("This program is running, but isn't responding! Run new instance?");
const QString ErrorCaption = QStringLiteral("Error");
const QString PassPrefix = QStringLiteral("::PASS:");
const QString EncryptErrorPrefix = QStringLiteral("::ENCRYPT_ERROR:");
constexpr int WaitSliceMs = 10;

// Only one send at a time; the busy mark stays until the sending thread object is gone.
std::atomic<bool> SendBusy{false};
std::atomic<bool> SendDelivered{false};
std::atomic<THandOverAnswer> SendAnswer{THandOverAnswer::Done};

std::mutex HooksLock;
THandOverProcessor HandOverProcessor;
TPasswordForFileLookup PasswordForFile;

// GUI thread only: the token of the second start whose command line comes next.
QString& PendingActivationToken() {
    static QString token;
    return token;
}

// GUI thread only: start-up takes it, the shutdown lets it go.
TSingleInstanceSemaphore& Semaphore() {
    static TSingleInstanceSemaphore semaphore;
    return semaphore;
}

bool StartsWithAscii(const QString& text, const QString& upperPrefix) {
    return text.size() >= upperPrefix.size() && UpperCaseAscii(text.left(upperPrefix.size())) == upperPrefix;
}

// Marks the end of a send for the waiting side, which never touches the thread object itself.
class TSendEnd {
public:
    void Set() {
        std::lock_guard guard(FLock);
        FEnded = true;
        FChanged.notify_all();
    }
    // GUI thread: processes events meanwhile. False when the deadline came first.
    bool Wait(const QDeadlineTimer& deadline) {
        for (;;) {
            ProcessMessagesAndSync();
            std::unique_lock lock(FLock);
            if (FEnded)
                return true;
            if (deadline.hasExpired())
                return false;
            const qint64 remaining = deadline.remainingTime();
            const qint64 slice = remaining < 0 ? WaitSliceMs : std::min<qint64>(WaitSliceMs, remaining);
            FChanged.wait_for(lock, std::chrono::milliseconds(slice), [this] { return FEnded; });
        }
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FEnded = false;
};

class TSendMessageWithTimeoutThread : public TDBThread {
public:
    TSendMessageWithTimeoutThread(TRunningWindow window, TCopyDataMessage lParam, QDeadlineTimer deadline,
                                  std::shared_ptr<TSendEnd> ended)
        : TDBThread(nullptr), FWindow(std::move(window)), FLParam(std::move(lParam)), FDeadline(deadline),
          FEnded(std::move(ended)) {}
    ~TSendMessageWithTimeoutThread() override { SendBusy.store(false); }

protected:
    void Execute() override {
        // Its own waits end at the caller's deadline, so the thread always ends and the busy mark clears.
        THandOverAnswer answer = THandOverAnswer::Done;
        if (SendLocalMessage(FWindow.Folder, FWindow.Caption, FLParam.dwData, FLParam.Text, FDeadline,
                             &answer) == TSendResult::Delivered) {
            SendAnswer.store(answer);
            SendDelivered.store(true);
        }
    }
    void DoTerminate() override { FEnded->Set(); }

private:
    TRunningWindow FWindow;
    TCopyDataMessage FLParam;
    QDeadlineTimer FDeadline;
    std::shared_ptr<TSendEnd> FEnded;
};

QWidget* LastVisibleMainForm() {
    for (int i = MainFormsCount() - 1; i >= 0; --i)
        if (QWidget* form = GetFormByIndex(i); form && form->isVisible())
            return form;
    return nullptr;
}

// The window a hand-over brings to the front: the main window the command line has just opened (the
// window system makes a new window active only later, if at all), else the active one, else (this
// program being in the background) the main window opened last.
QWidget* ActiveFormForHandOver(const QWidget* lastBefore) {
    QWidget* last = LastVisibleMainForm();
    if (last && last != lastBefore)
        return last;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return last;
}

void ReportHandOverException(const std::exception& e) {
    if (TFormManager* manager = FormManager())
        manager->AeMainException(e);
    else
        EventLogException(e);
}

// A close request that arrives while the program still starts (events served before the message loop
// runs, or by a modal window of the start such as the collection upgrade's status) waits for the loop:
// a shutdown inside the start would wait for the very work the start is waiting for.
void CloseFormManagerInLoop() {
    TFormManager* manager = FormManager();
    if (!manager)
        return;
    if (!MessageLoopRunning()) {
        QTimer::singleShot(CloseRetryMs, manager, CloseFormManagerInLoop);
        return;
    }
    manager->close();
}

} // namespace

void FindRunningVersion(int timeoutMs) {
    QString error;
    const QString folder = PrivateRuntimeFolder(&error);
    if (folder.isEmpty()) {
        EventLog(QStringLiteral(":FindRunningVersion() no private runtime folder: ") + error);
        return;
    }
    switch (Semaphore().Create(folder, SingleInstanceSemaphoreName, &error)) {
    case TSingleInstanceSemaphore::TResult::Created:
        return; // this copy is the first and holds it until the shutdown
    case TSingleInstanceSemaphore::TResult::Failed:
        EventLog(QStringLiteral(":FindRunningVersion() ") + error);
        return;
    case TSingleInstanceSemaphore::TResult::AlreadyExisted:
        break;
    }
    const TRunningWindow window{folder, InstanceID()};
    // A copy with another identifier (a portable one) holds the semaphore: start as a new copy.
    if (!LocalServerListening(window.Folder, window.Caption))
        return;
    // A copy too busy for the token would not take the line either.
    const QString token = ActivationTokenOfThisStart();
    THandOverAnswer answer = THandOverAnswer::Done;
    const bool delivered =
        (token.isEmpty() ||
         SendMessageEx(window, TCopyDataMessage{HandOverActivationTokenID, token}, timeoutMs)) &&
        SendMessageEx(window, TCopyDataMessage{HandOverCopyDataID, ProcessCommandLineText()}, timeoutMs,
                      &answer);
    if (delivered) {
        SetCommandLineHandedOver();
        // What the running copy could not open fails this start, as it would fail a start alone.
        if (answer == THandOverAnswer::Failed)
            SetCommandLineFailed();
        CloseSplashWindow();
        SetApplicationClosing();
        return;
    }
    CloseSplashWindow();
    if (ShowMessageBoxDB(nullptr, TranslateText(NotRespondingText, Scope), TranslateText(ErrorCaption, Scope),
                         TD_ICON_ERROR, TD_BUTTON_YES | TD_BUTTON_NO) != ID_YES)
        SetApplicationClosing();
}

void CloseSingleInstanceSemaphore() {
    Semaphore().Close();
}

bool SendMessageEx(const TRunningWindow& window, const TCopyDataMessage& lParam, int timeoutMs,
                   THandOverAnswer* answer) {
    EventLog(QStringLiteral(":SendMessageEx()..."));
    while (SendBusy.load()) {
        ProcessMessagesAndSync();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SendBusy.store(true);
    SendDelivered.store(false);
    SendAnswer.store(THandOverAnswer::Done);
    const QDeadlineTimer deadline(timeoutMs);
    const auto ended = std::make_shared<TSendEnd>();
    StartFreeOnTerminate(
        CreateSuspendedThread<TSendMessageWithTimeoutThread>(window, lParam, deadline, ended));
    ended->Wait(deadline);
    const bool delivered = SendDelivered.load();
    if (delivered && answer)
        *answer = SendAnswer.load();
    return delivered;
}

bool WritePasswordAnswer(char* view, qsizetype viewSize, const QString& password) {
    const qsizetype needed = (password.size() + 1) * 2;
    if (!view || viewSize < needed)
        return false;
    for (qsizetype i = 0; i < password.size(); ++i)
        qToLittleEndian<quint16>(password[i].unicode(), view + 2 * i);
    qToLittleEndian<quint16>(0, view + 2 * password.size());
    return true;
}

bool ProcessPasswordRequest(const QString& text) {
    if (!StartsWithAscii(text, PassPrefix))
        return false;
    const QString request = text.mid(PassPrefix.size());
    const qsizetype colon = request.indexOf(u':');
    if (colon <= 0)
        return true;
    TSharedMemoryView view;
    if (!view.Open(request.left(colon)))
        return true;
    TPasswordForFileLookup lookup;
    {
        std::lock_guard guard(HooksLock);
        lookup = PasswordForFile;
    }
    const QString password = lookup ? lookup(request.mid(colon + 1)) : QString();
    // Too small a view keeps its old bytes: a cut password would open nothing anyway.
    WritePasswordAnswer(view.Data(), view.Size(), password);
    return true;
}

bool ProcessEncryptError(const QString& text) {
    if (!StartsWithAscii(text, EncryptErrorPrefix))
        return false;
    const QString error = text.mid(EncryptErrorPrefix.size());
    if (TFormManager* manager = FormManager())
        // A copy: a handler may open or close main windows.
        for (const QPointer<QWidget>& window : manager->MainForms())
            if (auto* form = qobject_cast<TDBForm*>(window.data()))
                if (auto* handler = form->QueryInterface<IEncryptErrorHandlerForm>())
                    handler->HandleEncryptError(QString(), error);
    return true;
}

THandOverAnswer HandleCopyData(quint32 dwData, const QString& text) {
    if (dwData == HandOverCloseID) {
        // Queued: the shutdown stops this very receiver, which still has to acknowledge the frame.
        if (TFormManager* manager = FormManager())
            QMetaObject::invokeMethod(manager, CloseFormManagerInLoop, Qt::QueuedConnection);
        return THandOverAnswer::Done;
    }
    if (dwData == HandOverActivationTokenID) {
        PendingActivationToken() = text;
        return THandOverAnswer::Done;
    }
    if (dwData != HandOverCopyDataID)
        return THandOverAnswer::Done;
    THandOverAnswer answer = THandOverAnswer::Done;
    try {
        if (ProcessPasswordRequest(text) || ProcessEncryptError(text))
            return answer;
        THandOverProcessor processor;
        {
            std::lock_guard guard(HooksLock);
            processor = HandOverProcessor;
        }
        if (!processor) {
            // Not the line itself: it may hold a password after "/p".
            EventLog(QStringLiteral(":HandleCopyData() nothing handles command lines yet"));
            return answer;
        }
        const QString token = std::exchange(PendingActivationToken(), QString());
        const QPointer<QWidget> lastBefore = LastVisibleMainForm();
        if (!processor(SplitCommandLine(text)))
            answer = THandOverAnswer::Failed;
        if (QWidget* active = ActiveFormForHandOver(lastBefore))
            ForceApplicationForeground(active, token);
        // Queued: the start that handed the line over gets its answer first.
        ShowHandOverNotices();
    } catch (const std::exception& e) {
        ReportHandOverException(e);
    }
    return answer;
}

void SetHandOverProcessor(THandOverProcessor processor) {
    std::lock_guard guard(HooksLock);
    HandOverProcessor = std::move(processor);
}

void SetPasswordForFileLookup(TPasswordForFileLookup lookup) {
    std::lock_guard guard(HooksLock);
    PasswordForFile = std::move(lookup);
}

THandOverReceiver::THandOverReceiver(QWidget* window)
    : QObject(window),
      FServer(new TLocalMessageServer(HandleCopyData, TLocalMessageServer::DefaultReadTimeoutMs, this)) {
    QString error;
    FFolder = PrivateRuntimeFolder(&error);
    if (FFolder.isEmpty()) {
        EventLog(QStringLiteral(":THandOverReceiver no private runtime folder, no hand-over: ") + error);
        return;
    }
    connect(window, &QWidget::windowTitleChanged, this, [this](const QString& caption) { Follow(caption); });
    Follow(window->windowTitle());
}

QString THandOverReceiver::ServedName() const {
    if (!FServer->IsListening())
        return QString();
    return FServer->SocketPath().mid(FFolder.size() + 1);
}

void THandOverReceiver::Follow(const QString& caption) {
    QString error;
    if (!FServer->Listen(FFolder, caption, &error))
        EventLog(QStringLiteral(":THandOverReceiver serves no hand-over: ") + error);
}
