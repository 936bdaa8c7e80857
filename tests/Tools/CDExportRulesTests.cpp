/*
 * Checks the order and the limits of the refusals before a disc export, with a counting probe in
 * place of the file system in the first test and the real one in the second.
 */
#include "uCDExportRules.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CDExportRulesTest : public testing::Test {
protected:
    // An empty probe brings back the default, which the second test relies on.
    void TearDown() override { SetFreeSpaceProbe({}); }
};

TEST_F(CDExportRulesTest, RefusesBadLabelsBeforeAskingForSpace) {
    int asked = 0;
    SetFreeSpaceProbe([&](const QString&) { return ++asked, qint64(10); });
    qint64 need = 0;
    qint64 free = 0;
    for (const char* label : {"", "a:b", "a\\b", "why?", "a/b", ".", ".."}) {
        EXPECT_EQ(CheckCDExportStart(QString::fromUtf8(label), QStringLiteral("/tmp"), 1000, need, free),
                  TCDExportRefusal::BadLabel)
            << label;
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(CheckCDExportStart(QStringLiteral("Holiday"), QStringLiteral("/tmp"), 1000, need, free),
              TCDExportRefusal::NoSpace);
    EXPECT_EQ(need, 1000);
    EXPECT_EQ(free, 10);
    // Needing 10 with 10 free is enough. A label may begin with dots as long as it is not just "."
    // or "..".
    EXPECT_EQ(CheckCDExportStart(QStringLiteral("..a"), QStringLiteral("/tmp"), 10, need, free),
              TCDExportRefusal::None);
    EXPECT_EQ(asked, 2);
}

TEST_F(CDExportRulesTest, TheDefaultProbeAsksTheFileSystem) {
    QTemporaryDir dir;
    EXPECT_GT(FreeSpaceOf(dir.path()), 0);
    qint64 need = 0;
    qint64 free = 0;
    EXPECT_EQ(CheckCDExportStart(QStringLiteral("Disc"), dir.path(), 1, need, free), TCDExportRefusal::None);
}

} // namespace
