// Another program reading the collection once, as the sqlite3 command-line program does: it opens the
// file for reading and writing (so that, when it believes itself the last one on the file, its close
// writes the log into the file and deletes it), counts the picture records, prints the count and closes.
// Exit code 0 when it read, 1 with SQLite's message otherwise.
// With --lock first it holds the file locked instead (as a program in the middle of a long write does):
// prints "locked" once it holds the lock and lets it go when its input ends.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace {

int HoldLocked(const char* fileName) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(fileName, &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--lock") == 0)
        return HoldLocked(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: OutsideReader [--lock] <collection file>\n");
        return 2;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr);
    int count = -1;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ImageTable", -1, &statement, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
            count = sqlite3_column_int(statement, 0);
            rc = SQLITE_OK;
        }
        sqlite3_finalize(statement);
    }
    if (rc != SQLITE_OK)
        std::fprintf(stderr, "%s\n", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        return 1;
    std::printf("%d\n", count);
    return 0;
}
