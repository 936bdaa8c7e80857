// The web host's loader: without the module there are no pages; a module that fails to load is logged
// once and makes none.
#include "LogTestSupport.h"
#include "uMapPane.h"
#include "uWebJSLoader.h"
#include "uWebPageView.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Refuses or ignores every request; it is here because CreateMapPane needs an object to refer to.
class TNoExternal : public IWebJSExternal {
public:
    bool SaveLocation(double, double, const QString&) override { return false; }
    void ZoomPan(double, double, int) override {}
    void UpdateEmbed() override {}
    void MapStarted() override {}
    bool CanSaveLocation(double, double, int) override { return false; }
};

class WebJSLoader : public testing::Test {
protected:
    // The loader installs its factories for the whole process, so they are emptied to keep one
    // test's pages out of the next.
    void TearDown() override {
        SetMapPaneFactory({});
        SetWebPageViewFactory({});
    }
    // Only the path is made here; the file does not exist until a test writes it.
    QString ModuleFile() const { return FDir.filePath(QStringLiteral("lumoria-webjs.so")); }

    QTemporaryDir FDir;
};

TEST_F(WebJSLoader, WithoutTheModuleThereAreNoPages) {
    InstallWebJSLoader(ModuleFile());
    EXPECT_FALSE(MapPaneAvailable());
    QWidget parent;
    EXPECT_EQ(CreateWebPageView(&parent), nullptr);
}

TEST_F(WebJSLoader, AModuleThatDoesNotLoadIsLoggedOnceAndMakesNoPages) {
    QFile file(ModuleFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists, which is enough for MapPaneAvailable, but it cannot be loaded as a shared
    // library.
    file.write("not a module");
    file.close();
    const TLogCapture log;
    InstallWebJSLoader(ModuleFile());
    // The module is loaded only by the first page.
    ASSERT_TRUE(MapPaneAvailable());
    EXPECT_EQ(log.Count(QStringLiteral("could not be loaded")), 0);
    QWidget parent;
    TNoExternal external;
    // Three attempts through both kinds of page must leave one log line, so the failed load has to
    // be remembered for both factories together.
    EXPECT_EQ(CreateMapPane(&parent, external, {}), nullptr);
    EXPECT_EQ(CreateWebPageView(&parent), nullptr);
    EXPECT_EQ(CreateMapPane(&parent, external, {}), nullptr);
    EXPECT_EQ(log.Count(QStringLiteral("could not be loaded")), 1) << log.Text().toStdString();
}

} // namespace
