// Shared entry of the test executables: the Qt application object the area needs, then GoogleTest.
#include <gtest/gtest.h>

#if defined(LUMORIA_TEST_WIDGETS)
#include <QApplication>
using TTestApplication = QApplication;
#elif defined(LUMORIA_TEST_GUI)
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    TTestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
