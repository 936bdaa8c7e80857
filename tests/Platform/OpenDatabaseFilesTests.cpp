// A database file this process has open is never read past SQLite: closing a descriptor of it opened
// elsewhere would drop SQLite's locks on it, and another program would then take it for unused.
#include "uDesktopApplications.h"
#include "uSQLiteConnection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each test a temporary folder with real database files in it. The connections are owned by
// the tests, since the moment a connection closes is what they examine.
class OpenDatabaseFiles : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString InDir(const QString& name) const { return QDir(FDir.path()).filePath(name); }
    // The table is created so that SQLite really writes the file, header included; a new database
    // without content can stay empty on disk, and typing by contents would then find nothing.
    std::unique_ptr<TSQLiteConnection> MakeDatabase(const QString& fileName) const {
        TSQLiteOpenOptions options;
        options.Create = true;
        auto connection = std::make_unique<TSQLiteConnection>(fileName, options);
        connection->ExecuteSQL(QStringLiteral("CREATE TABLE ImageTable(ID INTEGER PRIMARY KEY)"));
        return connection;
    }
    QTemporaryDir FDir;
};

// The check must see through other spellings of the path, such as a link or a double slash, and
// must cover the "-wal" and "-shm" companions, which SQLite uses beside the database.
TEST_F(OpenDatabaseFiles, TheFileAndItsCompanionsCountWhileAConnectionHasItOpen) {
    const QString file = InDir(QStringLiteral("Trips 2024.lumoria"));
    const QString linked = InDir(QStringLiteral("link.lumoria"));
    const QString other = InDir(QStringLiteral("other.lumoria"));
    auto first = MakeDatabase(file);
    auto second = std::make_unique<TSQLiteConnection>(file);
    ASSERT_TRUE(QFile::link(file, linked));
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(other).open(QIODevice::WriteOnly);
    const struct {
        const char* Name;
        QString FileName;
        bool Open;
    } cases[] = {
        {"the file", file, true},
        {"its log", file + QStringLiteral("-wal"), true},
        {"its shared memory", file + QStringLiteral("-shm"), true},
        {"a link to it", linked, true},
        {"its path spelled with a double slash", FDir.path() + QStringLiteral("//Trips 2024.lumoria"), true},
        {"another file", other, false},
        {"a missing file", InDir(QStringLiteral("missing.lumoria")), false},
        {"nothing", QString(), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(IsOpenDatabaseFile(test.FileName), test.Open);
    }
    // Connections are counted, not just noted: with two open, closing one must not clear the file.
    first.reset();
    EXPECT_TRUE(IsOpenDatabaseFile(file)) << "one connection still has it open";
    second.reset();
    EXPECT_FALSE(IsOpenDatabaseFile(file));
}

// The same file gives two answers. While it is open, its contents must stay unread, so the SQLite
// type must not come back; once the connection is gone, the header can be read and gives that
// type.
TEST_F(OpenDatabaseFiles, AnOpenDatabaseIsTypedByItsNameAndAClosedOneByItsContents) {
    const QString file = InDir(QStringLiteral("Holidays.lumoria"));
    auto connection = MakeDatabase(file);
    EXPECT_NE(MimeTypeOfFile(file), QStringLiteral("application/vnd.sqlite3")) << "its contents were read";
    connection.reset();
    EXPECT_EQ(MimeTypeOfFile(file), QStringLiteral("application/vnd.sqlite3"));
}

} // namespace
