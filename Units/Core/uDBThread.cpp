#include "uDBThread.h"

#include "uDBThreadManager.h"
#include "uLogger.h"
#include "uManagerObjects.h"
#include "uNeighbourServices.h"
#include "uThreadBridge.h"
#include "uTranslate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

// How long the GUI thread waits for a thread's end before it processes events again.
constexpr int GuiWaitSliceMs = 10;

// The class name as written in the source: demangled, without namespaces.
QString ClassNameOf(const std::type_info& type) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
    const qsizetype templateStart = name.indexOf(u'<');
    const qsizetype scopeEnd =
        name.lastIndexOf(QStringLiteral("::"), templateStart < 0 ? -1 : templateStart - 1);
    return scopeEnd < 0 ? name : name.mid(scopeEnd + 2);
}

// Waits for the thread's end. The GUI thread keeps processing events and refuses that thread's
// calls meanwhile, so a thread blocked in a call to it ends too.
void WaitForEnd(QThread& thread) {
    if (!IsMainThread()) {
        thread.wait();
        return;
    }
    const TMainThreadWaitScope refuseItsCalls(&thread);
    while (!thread.wait(QDeadlineTimer(GuiWaitSliceMs)))
        ProcessMessagesAndSync();
}

} // namespace

TDBCustomThread::TDBCustomThread() : FUniqID(GetRandomGUID()) {
    // The queued signals of a thread object (its end among them) are served by the thread the
    // object lives in; only the GUI thread surely runs an event loop.
    if (const QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
    DBThreadManager().AddThread(this);
}

TDBCustomThread::~TDBCustomThread() {
    // Owners destroy threads through TThreadDeleter, which waits before any destructor runs; this
    // only keeps a forgotten running thread from taking the process down with it.
    if (isRunning()) {
        EventLog(QStringLiteral(":TDBCustomThread::~TDBCustomThread() thread destroyed while running"));
        Terminate();
        WaitForEnd(*this);
    }
    DBThreadManager().RemoveThread(this);
}

TDBThread::TDBThread(QObject* owner) : FOwner(owner), FOwnerGuard(owner) {
    // Runs on the GUI thread (the object lives there) once run has returned.
    connect(this, &QThread::finished, this, [this] {
        if (!FreeOnTerminate())
            return;
        HasRunEnded(); // the end mark hands the thread's writes over to the destructors
        deleteLater();
    });
    GOM().AddObj(this);
}

TDBThread::~TDBThread() {
    GOM().RemoveObj(this);
    // A thread that never ran has nothing with the device layer.
    if (const Qt::HANDLE id = FSystemThreadID.load())
        CleanUpThreadDevices(id);
}

QString TDBThread::GetThreadID() const {
    return ClassNameOf(typeid(*this));
}

QString TDBThread::Translate(const QString& text) const {
    return TranslateText(text, GetThreadID());
}

QString TDBThread::TranslateInScope(const QString& text, const QString& scope) const {
    return TranslateText(text, scope);
}

QString TDBThread::GetSupportedExt() {
    if (FSupportedExt.isEmpty())
        if (const auto associations = FileAssociations())
            FSupportedExt = associations->GetExtensionList();
    return FSupportedExt;
}

void TDBThread::run() {
    FSystemThreadID.store(QThread::currentThreadId());
    DisableThreadIME();
    // Nothing may leave a thread's entry: an escaping exception would end the process.
    const auto guarded = [this](void (TDBThread::*step)(), const char* stepName) {
        try {
            (this->*step)();
        } catch (const std::exception& e) {
            EventLogException(e);
        } catch (...) {
            EventLog(QStringLiteral(":%1::%2() throw exception: not a standard exception")
                         .arg(GetThreadID(), QLatin1String(stepName)));
        }
    };
    guarded(&TDBThread::Execute, "Execute");
    guarded(&TDBThread::DoTerminate, "DoTerminate");
    SetRunEnded();
}

bool TDBThread::SynchronizeEx(const TThreadProcedure& method) {
    return Deliver(method);
}

bool TDBThread::SynchronizeProc(const TThreadProcedure& procedure) {
    return Deliver(procedure);
}

bool TDBThread::Deliver(const TThreadProcedure& call) {
    bool delivered = false;
    const bool ran = RunInMainThread([&] {
        delivered = FOwner == nullptr || IsOwnerAlive();
        if (delivered)
            call();
        else
            Terminate();
    });
    if (!ran)
        Terminate();
    return ran && delivered;
}

bool TDBThread::IsOwnerAlive() const {
    return FOwner != nullptr && !FOwnerGuard.isNull() && GOM().IsObj(FOwner);
}

void TDBThread::SetOwner(QObject* owner, const QPointer<QObject>& guard) {
    FOwner = owner;
    FOwnerGuard = guard;
}

void TThreadDeleter::operator()(TDBCustomThread* thread) const noexcept {
    if (!thread)
        return;
    thread->Terminate();
    WaitForEnd(*thread);
    thread->HasRunEnded(); // the end mark hands the thread's writes over to the destructors
    delete thread;
}
