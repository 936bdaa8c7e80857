// Shared entry of the test executables: a home of the tests' own, the Qt application object the area
// needs, then GoogleTest.
#include "TestSandbox.h"

#include <gtest/gtest.h>

#if defined(LUMORIA_TEST_PROGRAM)
#elif defined(LUMORIA_TEST_WIDGETS)
#include <QApplication>
using TTestApplication = QApplication;
#elif defined(LUMORIA_TEST_GUI)
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif

// Test programs that link no layer of ours have no sanitizer header: GCC's own answer serves them.
#if __has_include("uSanitizer.h")
#include "uSanitizer.h"
#elif defined(__SANITIZE_ADDRESS__)
#define LUMORIA_ASAN 1
#else
#define LUMORIA_ASAN 0
#endif

#if LUMORIA_ASAN
// GCC 12's leak checker follows the thread-local blocks of libraries loaded later (Qt's JPEG plugin brings
// libjpeg) through addresses glibc 2.36 no longer keeps there, and crashes at exit; those blocks hold no
// pointers of ours, so they are not tracked.
// A test program may add options of its own (LUMORIA_TEST_ASAN_EXTRA) for libraries it cannot change.
extern "C" const char* __asan_default_options() {
#if defined(LUMORIA_TEST_ASAN_EXTRA)
    return "intercept_tls_get_addr=0:" LUMORIA_TEST_ASAN_EXTRA;
#else
    return "intercept_tls_get_addr=0";
#endif
}
#endif

// The header is found only by executables that link the units declaring it.
#if __has_include("uMessageBoxService.h")
#include "uMessageBoxService.h"
#define LUMORIA_TEST_QUESTIONS
#endif
#if __has_include("uDBThreadManager.h")
#include "uDBThreadManager.h"
#define LUMORIA_TEST_WORKERS
#endif

namespace {

#if defined(LUMORIA_TEST_QUESTIONS)

// Every test starts with this service: a question the test did not prepare an answer for fails it at
// once, naming the question, instead of waiting for a person or passing as a silent refusal.
class TUnexpectedQuestions : public IMessageBoxService {
public:
    int ShowMessageBox(const TMessageBoxRequest& request) override {
        ADD_FAILURE() << "A question no test answers: \"" << request.Title.toStdString() << "\" "
                      << request.Instruction.toStdString() << ' ' << request.Content.toStdString();
        return ID_NONE;
    }
};

class TQuestionGuard : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        SetMessageBoxService(std::make_shared<TUnexpectedQuestions>());
    }
};

void GuardQuestions() {
    testing::UnitTest::GetInstance()->listeners().Append(new TQuestionGuard);
}
#else
void GuardQuestions() {}
#endif

#if defined(LUMORIA_TEST_WORKERS)
// Workers a window started may still be busy when the last test ends; the program waits for them before
// it quits, and so do the tests, so none runs on while the application object goes.
void WaitForWorkers() {
    DBThreadManager().WaitForAllThreads(30000);
}
#else
void WaitForWorkers() {}
#endif

} // namespace

int main(int argc, char** argv) {
    // First of all: nothing may read the real home or the user's XDG folders.
    const TTestSandbox sandbox;
    testing::InitGoogleTest(&argc, argv);
#if !defined(LUMORIA_TEST_PROGRAM)
    TTestApplication app(argc, argv);
#endif
    GuardQuestions();
    const int result = RUN_ALL_TESTS();
    WaitForWorkers();
    return sandbox.Finish(result);
}
