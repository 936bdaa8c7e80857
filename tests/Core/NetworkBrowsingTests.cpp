/*
 * Checks how the workgroups, computers and shares of a network are listed. The browsing tests use
 * a private bus, most with a fake Avahi daemon that the test's own thread serves while the call
 * under test blocks on another. The share tests need neither: they pass a reader in place of a
 * server or give hosts that are refused. Results come back as an error number, 0 for success, and
 * in a list that the caller passes in.
 */
#include "FakeAvahiSupport.h"
#include "WaitSupport.h"
#include "uNetworkBrowsing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

namespace {

// The browse blocks, so it runs beside the test while the test's thread serves the fake daemon.
template <class Call> int Browse(Call call) {
    // The call may refer to the test's local variables, because get() below waits for its end
    // before this function returns.
    std::future<int> result = std::async(std::launch::async, call);
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return result.get();
}

// Daemon is declared after Bus and so is destroyed before it, while its bus still exists. SetUp
// settles the address but leaves starting a bus to the test, so one can also run without.
class NetworkBrowsing : public testing::Test {
protected:
    void SetUp() override { Address = UsePrivateSystemBus(); }
    // A bus at the system address with the fake daemon on it.
    void StartDaemon(std::vector<TFakeAvahi::TComputer> computers) {
        // The error text is empty on success, and so is the one from Serve below.
        const QString busError = Bus.Start(Address);
        if (!busError.isEmpty())
            GTEST_SKIP() << busError.toStdString();
        Daemon = std::make_unique<TFakeAvahi>(std::move(computers));
        ASSERT_EQ(Daemon->Serve(Address), QString());
    }
    QString Address;
    TPrivateSessionBus Bus;
    std::unique_ptr<TFakeAvahi> Daemon;
};

// Each row is an announced name, a domain and a host. Two computers share the domain "local", so a
// list of domains has a repeat to leave out.
const std::vector<TFakeAvahi::TComputer> SharingComputers = {
    {QStringLiteral("NAS"), QStringLiteral("local"), QStringLiteral("nas.local")},
    {QStringLiteral("Studio"), QStringLiteral("local"), QStringLiteral("studio.local")},
    {QStringLiteral("Office"), QStringLiteral("example.org"), QStringLiteral("office.example.org")},
};

TEST_F(NetworkBrowsing, WorkgroupsAreTheDomainsWhereComputersShareFolders) {
    StartDaemon(SharingComputers);
    // Workgroups are added to what the list holds. "LOCAL" stays as written, and the "local" of
    // two computers is not added beside it.
    QStringList list = {QStringLiteral("LOCAL")};
    EXPECT_EQ(Browse([&] { return FindAllWorkgroups(QString(), list); }), 0);
    // Each domain once, whatever its case in the list already.
    EXPECT_EQ(list, QStringList({"LOCAL", "example.org"}));
    // Nothing follows the "@", because no single domain was asked for.
    EXPECT_EQ(Daemon->Browsed, QStringList({"_smb._tcp@"}));
    EXPECT_TRUE(Daemon->Resolved.isEmpty()) << "hosts were asked for where only domains are listed";
    // A workgroup has no workgroups below it.
    QStringList below;
    // Called without Browse, so the answer has to come without the daemon, which this thread can't
    // serve while it waits.
    EXPECT_EQ(FindAllWorkgroups(QStringLiteral("LOCAL"), below), 0);
    EXPECT_TRUE(below.isEmpty());
}

TEST_F(NetworkBrowsing, AWorkgroupListsItsComputersByHostEachOnce) {
    StartDaemon({SharingComputers[0],
                 SharingComputers[1],
                 SharingComputers[2],
                 {QStringLiteral("Old box"), QStringLiteral("local"), QString()},
                 {QStringLiteral("evil\\share"), QStringLiteral("local"), QString()},
                 {QStringLiteral("up/../etc"), QStringLiteral("local"), QString()}});
    // This entry has to be gone afterwards: a list of computers is replaced, whereas workgroups
    // are added to theirs.
    QStringList list = {QStringLiteral("\\\\gone")};
    EXPECT_EQ(Browse([&] { return FindAllComputers(QStringLiteral("LOCAL"), list); }), 0);
    // One not resolved to a host keeps its announced name, unless that would read as a share or folder.
    EXPECT_EQ(list, QStringList({"\\\\nas.local", "\\\\studio.local", "\\\\Old box"}));
    // The domain is asked for as "local" although the caller wrote "LOCAL".
    EXPECT_EQ(Daemon->Browsed, QStringList({"_smb._tcp@local"}));
    // Each computer's host asked for once, though each is told twice.
    EXPECT_EQ(Daemon->Resolved.size(), 5);
    EXPECT_EQ(Browse([&] { return FindAllComputers(QStringLiteral("EXAMPLE.ORG"), list); }), 0);
    EXPECT_EQ(list, QStringList({"\\\\office.example.org"}));
}

TEST_F(NetworkBrowsing, WithoutADaemonTheNetworkIsNotThere) {
    struct TRow {
        const char* Name;
        bool BusRuns;
    };
    // The row without a bus has to come first, since a bus once started stays up for the rest of
    // the test.
    for (const TRow& row : {TRow{"no system bus", false}, TRow{"a bus without the daemon", true}}) {
        SCOPED_TRACE(row.Name);
        if (row.BusRuns) {
            ASSERT_EQ(Bus.Start(Address), QString());
        }
        QStringList workgroups = {QStringLiteral("WORKGROUP")};
        // Without a network the workgroups keep their old entries, while the computers below are
        // emptied. Neither call needs Browse, as there is no daemon to serve.
        EXPECT_EQ(FindAllWorkgroups(QString(), workgroups), NetworkBrowsingNoNetwork);
        EXPECT_EQ(workgroups, QStringList({"WORKGROUP"}));
        QStringList computers = {QStringLiteral("\\\\old")};
        EXPECT_EQ(FindAllComputers(QStringLiteral("WORKGROUP"), computers), NetworkBrowsingNoNetwork);
        EXPECT_TRUE(computers.isEmpty());
    }
}

TEST(NetworkShares, AComputerListsItsFileSharesWithoutTheHiddenOnes) {
    QString asked;
    // Takes the place of a request to a server. It records the host to show that the backslashes
    // on both sides were taken off first.
    const TSmbComputerReader reader = [&](const QString& host, std::vector<TSmbEntry>& entries) {
        asked = host;
        entries = {{QStringLiteral("photos"), TSmbEntryKind::FileShare},
                   {QStringLiteral("C$"), TSmbEntryKind::FileShare},
                   {QStringLiteral("laser"), TSmbEntryKind::PrinterShare},
                   {QStringLiteral("IPC$"), TSmbEntryKind::Other},
                   {QStringLiteral("Family Pictures"), TSmbEntryKind::FileShare},
                   // Names a server sends that would read as deeper paths.
                   {QStringLiteral("a\\b"), TSmbEntryKind::FileShare},
                   {QStringLiteral("../etc"), TSmbEntryKind::FileShare}};
        return 0;
    };
    QStringList list = {QStringLiteral("\\\\old\\share")};
    EXPECT_EQ(ListComputerShares(QStringLiteral("\\\\nas.local\\"), list, reader), 0);
    EXPECT_EQ(asked, QStringLiteral("nas.local"));
    // Only two of the seven entries remain. "C$" is a file share too, but its closing "$" marks it
    // as hidden.
    EXPECT_EQ(list, QStringList({"\\\\nas.local\\photos", "\\\\nas.local\\Family Pictures"}));
}

TEST(NetworkShares, AFailedReadOrNoComputerListsNothing) {
    struct TRow {
        const char* Name;
        QString Path;
        int ReadResult;
        int Expected;
        // Tells whether the reader may be called at all. A path that is no computer, such as a
        // workgroup or a share, has to give EINVAL before that.
        bool Read;
    };
    const TRow rows[] = {
        {"refused", QStringLiteral("\\\\nas.local"), EACCES, EACCES, true},
        {"unreachable", QStringLiteral("\\\\nas.local"), EHOSTUNREACH, EHOSTUNREACH, true},
        {"a workgroup", QStringLiteral("LOCAL"), 0, EINVAL, false},
        {"a share", QStringLiteral("\\\\nas.local\\photos"), 0, EINVAL, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        bool read = false;
        QStringList list = {QStringLiteral("\\\\old\\share")};
        EXPECT_EQ(ListComputerShares(row.Path, list,
                                     [&](const QString&, std::vector<TSmbEntry>& entries) {
                                         read = true;
                                         // Filled in even where the read fails, to show that the
                                         // entries of a failed read are not listed.
                                         entries = {{QStringLiteral("photos"), TSmbEntryKind::FileShare}};
                                         return row.ReadResult;
                                     }),
                  row.Expected);
        EXPECT_EQ(read, row.Read);
        EXPECT_TRUE(list.isEmpty());
    }
}

TEST(NetworkShares, AHostThatIsNoHostNameIsRefusedBeforeAnyRequest) {
    // An empty name, a blank, a "/" and an "@": a host name can be none of these and contain none
    // of them.
    for (const QString& host : {QString(), QStringLiteral("bad host"), QStringLiteral("nas/../other"),
                                QStringLiteral("nas@evil")}) {
        SCOPED_TRACE(host.toStdString());
        // The old entry shows that a refusal empties the list as well.
        std::vector<TSmbEntry> entries = {{QStringLiteral("old"), TSmbEntryKind::FileShare}};
        EXPECT_EQ(ReadSmbComputer(host, entries), EINVAL);
        EXPECT_TRUE(entries.empty());
    }
}

} // namespace
