// The Network place: the computers that announce shared folders on the link, found through the Avahi
// daemon of the system bus, here a fake daemon of the scenario's own on a private bus.
#include "ScenarioSupport.h"

#include "FakeAvahiSupport.h"

using namespace Scenario;

namespace {

const QString NetworkPlace = QStringLiteral("Network");

class NetworkScenario : public TScenario {
protected:
    void SetUp() override {
        TScenario::SetUp();
        // Before anything reaches the system bus: the address is read once.
        Address = UsePrivateSystemBus();
        // A collection with pictures, so the first start does not ask for folders.
        MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    }
    QString Address;
    TPrivateSessionBus Bus;
};

TEST_F(NetworkScenario, TheNetworkPlaceListsTheWorkgroupAndTheComputersSharingFoldersInIt) {
    const QString busError = Bus.Start(Address);
    if (!busError.isEmpty())
        GTEST_SKIP() << busError.toStdString();
    TFakeAvahi daemon(
        {{QStringLiteral("PHOTOSERVER"), QStringLiteral("local"), QStringLiteral("photoserver.local")},
         {QStringLiteral("Studio"), QStringLiteral("local"), QStringLiteral("studio.local")},
         // An unresolved name that would read as a share is not offered as a computer.
         {QStringLiteral("evil\\share"), QStringLiteral("local"), QString()}});
    ASSERT_EQ(daemon.Serve(Address), QString());

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.TypeAddress(NetworkPlace);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("LOCAL")); }))
            << "the network place shows " << explorer.Names().join(u',').toStdString();
        ASSERT_TRUE(explorer.WaitUntilListed());
        EXPECT_EQ(explorer.Names(), QStringList({"LOCAL"}));
        explorer.DoubleClickItem(QStringLiteral("LOCAL"));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("\\\\photoserver.local")); }))
            << "the workgroup shows " << explorer.Names().join(u',').toStdString();
        ASSERT_TRUE(explorer.WaitUntilListed());
        EXPECT_EQ(explorer.Names(), QStringList({"\\\\photoserver.local", "\\\\studio.local"}));
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(Asked().empty());
}

TEST_F(NetworkScenario, WithoutAnAvahiDaemonTheNetworkPlaceSaysWhyItFindsNoComputer) {
    const QString busError = Bus.Start(Address);
    if (!busError.isEmpty())
        GTEST_SKIP() << busError.toStdString();
    Answer(QStringLiteral("the Avahi daemon does not run"), ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.TypeAddress(NetworkPlace);
        EXPECT_TRUE(WaitFor([&] { return !Asked().empty(); })) << "the place said nothing";
        ASSERT_TRUE(explorer.WaitUntilListed());
        EXPECT_TRUE(explorer.Names().isEmpty());
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(Asked().size(), 1u);
}

} // namespace
