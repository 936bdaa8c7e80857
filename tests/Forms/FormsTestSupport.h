#pragma once
// Helpers of the window tests: bounded event processing, a file-dialog service that answers from a
// queue, a plain test window, a message-box service that answers at once and records what it was
// asked, and a window that owns a thread-owning window's workers.

#include "FileDialogSupport.h"
#include "WaitSupport.h"
#include "uDBForm.h"
#include "uMessageBoxService.h"
#include "uThreadBridge.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A plain window of a fixed size; the tests own it.
class TTestForm : public TDBForm {
    Q_OBJECT
public:
    explicit TTestForm(QWidget* parent = nullptr) : TDBForm(parent) { resize(200, 150); }
    QString GetFormID() const override { return QStringLiteral("TestForm"); }
};

// Frees a window the way its own code does (deleteLater), at once.
inline void DestroyForm(QObject* form) {
    form->deleteLater();
    QCoreApplication::sendPostedEvents(form, QEvent::DeferredDelete);
}

template <class TForm> using TFormPtr = std::unique_ptr<TForm>;
template <class TForm, class... TArgs> TFormPtr<TForm> MakeForm(TArgs&&... args) {
    return TFormPtr<TForm>(CreateForm<TForm>(std::forward<TArgs>(args)...));
}

// Runs the step once the event loop runs again: inside a modal run that starts next.
inline void Inside(std::function<void()> step) {
    QTimer::singleShot(0, std::move(step));
}

// The window's control of that object name; a missing one fails the test.
template <class T> T* NamedControl(QWidget* window, const QString& name) {
    T* control = window->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name.toStdString();
    return control;
}

// Answers every box at once with a fixed code and records the requests and where they ran.
class TRecordingMessageBoxService : public IMessageBoxService {
public:
    explicit TRecordingMessageBoxService(int answer, std::function<void()> onShow = {})
        : FAnswer(answer), FOnShow(std::move(onShow)) {}
    int ShowMessageBox(const TMessageBoxRequest& request) override {
        std::lock_guard guard(FLock);
        FRequests.push_back(request);
        FOnGuiThread.push_back(IsMainThread());
        if (FOnShow)
            FOnShow();
        return FAnswer;
    }
    std::vector<TMessageBoxRequest> Requests() {
        std::lock_guard guard(FLock);
        return FRequests;
    }
    std::vector<bool> OnGuiThread() {
        std::lock_guard guard(FLock);
        return FOnGuiThread;
    }

private:
    std::mutex FLock;
    int FAnswer;
    std::function<void()> FOnShow;
    std::vector<TMessageBoxRequest> FRequests;
    std::vector<bool> FOnGuiThread;
};

// Installs a service for the test's length and puts the previous one back.
class TMessageBoxServiceScope {
public:
    explicit TMessageBoxServiceScope(std::shared_ptr<IMessageBoxService> service)
        : FPrevious(SetMessageBoxService(std::move(service))) {}
    ~TMessageBoxServiceScope() { SetMessageBoxService(FPrevious); }

private:
    std::shared_ptr<IMessageBoxService> FPrevious;
};
