#include "codex/sqlite_database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>

#include "codex/sqlite_queries.h"
#include "support/child_run.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::sandbox;

// Opens `path` and reads from it, in a child: what happened, or nothing when
// the child was still waiting after the limit.
std::optional<std::string> open_and_read(const fs::path& path, int flags) {
  return testing::run_in_child(
      [&] {
        Result<SqliteDatabase> db = SqliteDatabase::open(path, flags, "test database");
        if (!db) return "open: " + db.error();
        Result<SqliteStatement> statement = db->prepare("SELECT count(*) FROM sqlite_master");
        if (!statement) return "prepare: " + statement.error();
        Result<bool> row = statement->step();
        return row ? std::string("read") : "step: " + row.error();
      },
      std::chrono::seconds(20));
}

constexpr int kReadOnly = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
constexpr int kReadWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// SQLite opens its files with a blocking open: a FIFO at the database's
// path, or a link to one, is refused before SQLite sees it, the error
// naming the database with the operating system's words.
TEST(SqliteDatabase, FifoAtTheDatabaseIsRefusedAtOnce) {
  const fs::path folder = sandbox().root() / "db";
  fs::create_directories(folder);
  ASSERT_EQ(::mkfifo((folder / "fifo.db").c_str(), 0600), 0);
  fs::create_symlink(folder / "fifo.db", folder / "link.db");
  for (const char* name : {"fifo.db", "link.db"}) {
    for (const int flags : {kReadOnly, kReadWrite}) {
      SCOPED_TRACE(std::string(name) + (flags == kReadOnly ? " read-only" : " read-write"));
      const std::optional<std::string> outcome = open_and_read(folder / name, flags);
      ASSERT_TRUE(outcome.has_value()) << "the open waited on the FIFO";
      EXPECT_EQ(*outcome, "open: failed to open test database " + (folder / name).string() +
                              ": Invalid argument (os error 22)");
    }
  }
  const std::optional<std::string> device = open_and_read("/dev/zero", kReadOnly);
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(*device, "open: failed to open test database /dev/zero: Invalid argument (os error 22)");
}

// The files SQLite opens by itself go through the same opener: a FIFO in
// place of a database's rollback journal (which a reader opens to see
// whether it must roll back) gives an error instead of a wait, and the
// error names the journal, not only SQLite's "unable to open database file".
TEST(SqliteDatabase, FifoAtTheJournalIsAnErrorNotAWait) {
  const fs::path database = sandbox().root() / "db" / "user.db";
  testing::create_user_database(database, true);
  ASSERT_EQ(::mkfifo((database.string() + "-journal").c_str(), 0600), 0);
  // SQLite takes a journal it cannot open for a hot one it cannot roll back.
  const std::pair<int, std::string> cases[] = {
      {kReadOnly, "prepare: attempt to write a readonly database"},
      {kReadWrite, "prepare: failed to open " + database.string() +
                       "-journal: Invalid argument (os error 22)"},
  };
  for (const auto& [flags, error] : cases) {
    SCOPED_TRACE(error);
    const std::optional<std::string> outcome = open_and_read(database, flags);
    ASSERT_TRUE(outcome.has_value()) << "the read waited on the journal FIFO";
    EXPECT_EQ(*outcome, error);
  }
}

// Regular files, their journals and their folder (synced after a commit)
// still open: a new database is created, written and read back.
TEST(SqliteDatabase, OrdinaryDatabasesStillWork) {
  const fs::path database = sandbox().root() / "db" / "new.db";
  fs::create_directories(database.parent_path());
  {
    Result<SqliteDatabase> db = SqliteDatabase::open(database, kReadWrite, "test database");
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t (x TEXT); BEGIN; INSERT INTO t VALUES ('a'); "
                                  "COMMIT;"));
  }
  EXPECT_EQ(testing::query(database, "SELECT x FROM t"), testing::Rows({{"a"}}));
  EXPECT_EQ(open_and_read(database, kReadOnly).value_or("no answer"), "read");
  EXPECT_EQ(open_and_read(sandbox().root() / "db" / "missing.db", kReadWrite).value_or("no answer"),
            "read");
  EXPECT_EQ(open_and_read(sandbox().root() / "db" / "absent.db", kReadOnly).value_or("no answer"),
            "open: failed to open test database " + (sandbox().root() / "db" / "absent.db").string() +
                ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tovimera
