#include "FileTestSupport.h"
#include "uNetworkBrowsing.h"

#include <gtest/gtest.h>

namespace {

TEST(NetworkBrowsing, WorkgroupsAnswerNoNetworkAndKeepTheList) {
    for (const QString& parent : {QString(), QStringLiteral("Microsoft Windows Network")}) {
        SCOPED_TRACE(parent.toStdString());
        QStringList list = {"WORKGROUP"};
        EXPECT_EQ(FindAllWorkgroups(parent, list), 1222);
        EXPECT_EQ(list, QStringList({"WORKGROUP"}));
    }
}

TEST(NetworkBrowsing, ComputersAnswerNoNetworkAndClearTheList) {
    for (const QString& container : {QStringLiteral("WORKGROUP"), QStringLiteral("\\\\server")}) {
        SCOPED_TRACE(container.toStdString());
        QStringList list = {"\\\\old"};
        EXPECT_EQ(FindAllComputers(container, list), 1222);
        EXPECT_TRUE(list.isEmpty());
    }
}

} // namespace
