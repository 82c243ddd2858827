/*
 * Tests Database on real files in a temporary folder: records surviving a reopen, WAL mode and the
 * exact table schema, moving aside files that are not databases, too short, corrupt or impossible
 * to open, keeping every earlier damaged copy, leaving a locked file in place, and the error when
 * the profile path is a file. The helpers read and write raw bytes, list damaged copies by their
 * name pattern, and query the file through a separate SQLite connection, so these checks do not go
 * through Database itself. Each test makes its own TempFolder, so no test sees another's files.
 */
#include "core/store/database.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "core/store/store_test_folder.hpp"

namespace store {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// Binary mode, so bytes such as '\xff' and line ends come back exactly as stored, which the
// content comparisons of damaged copies depend on.
std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Truncating replaces all earlier content, which matters when a damage case overwrites a real
// store file that is longer than the new bytes.
void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
}

std::vector<fs::path> damagedCopies(const fs::path& folder) {
  std::vector<fs::path> found;
  // Accepts a numeric suffix after the timestamp as well, so two copies named in the same second
  // are both counted.
  static const std::regex kName(R"(store\.sqlite3\.damaged-\d{8}T\d{6}(-\d+)?)");
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (std::regex_match(entry.path().filename().string(), kName)) found.push_back(entry.path());
  }
  // Sorted so that the order of the results does not depend on the order in which the directory is
  // listed.
  std::sort(found.begin(), found.end());
  return found;
}

// Answers the first column of the first row of `sql`, run on a connection of its own.
std::string askSqlite(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  std::string answer;
  // Leaves `answer` empty when the statement cannot be prepared or yields no row.
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  // sqlite3_finalize accepts a null statement, so this also runs when preparing failed.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return answer;
}

// Covers an overwritten key, SQL-looking text stored as data, an empty and a 100,000-byte value,
// and removing both a present and an absent key, all checked after a reopen.
TEST(Database, KeepsRecordsAcrossReopening) {
  TempFolder folder;
  const std::string large(100'000, 'x');
  const std::string hostile = "'); DROP TABLE kv; --";
  {
    Database db(folder.path(), nullptr);
    db.set("localUserData", "first");
    db.set("localUserData", "second");
    db.set(hostile, hostile);
    db.set("empty", "");
    db.set("large", large);
    db.set("gone", "soon");
    db.remove("gone");
    db.remove("never written");
  }
  Database db(folder.path(), nullptr);
  EXPECT_EQ(db.get("localUserData"), "second");
  EXPECT_EQ(db.get(hostile), hostile);
  EXPECT_EQ(db.get("empty"), "");
  EXPECT_EQ(db.get("large"), large);
  EXPECT_EQ(db.get("gone"), std::nullopt);
  // Key order is byte order: the hostile key starts with "'" (0x27), which sorts before any
  // lower-case letter, then "empty" < "large" < "localUserData".
  EXPECT_THAT(db.keys(), testing::ElementsAre(hostile, "empty", "large", "localUserData"));
  db.clear();
  EXPECT_THAT(db.keys(), testing::IsEmpty());
  EXPECT_EQ(db.get("localUserData"), std::nullopt);
}

TEST(Database, KeepsTheTableInWriteAheadLogMode) {
  TempFolder folder;
  Database db(folder.path(), nullptr);
  db.set("k", "v");
  fs::path file = folder.path() / "store.sqlite3";
  EXPECT_EQ(db.path(), file);
  // A fresh connection reports "wal" because WAL mode is recorded in the file itself, not only in
  // the connection that set it.
  EXPECT_EQ(askSqlite(file, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(askSqlite(file, "SELECT sql FROM sqlite_schema WHERE name = 'kv'"),
            "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
}

// A real store file whose second page (the first page of the table) has its header overwritten.
void writeCorruptDatabase(const fs::path& folder) {
  {
    Database db(folder, nullptr);
    // Fifty 500-byte values make about 25,000 bytes, enough for the file to span several pages.
    for (int i = 0; i < 50; ++i) db.set("key" + std::to_string(i), std::string(500, 'v'));
  }
  fs::path file = folder / "store.sqlite3";
  std::string bytes = readFile(file);
  ASSERT_GT(bytes.size(), 3 * 4096u);
  // Offset 4096 is the start of the second page at SQLite's default page size; page one and its
  // 100-byte file header stay intact, so the file still opens and only the integrity check finds
  // the damage.
  std::fill_n(bytes.begin() + 4096, 64, '\xff');
  writeFile(file, bytes);
}

TEST(Database, MovesADamagedFileAsideAndStartsEmpty) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
  };
  const Case cases[] = {
      {"not a database",
       [](const fs::path& folder) {
         // The stray -wal file checks that it is moved together with the main file.
         writeFile(folder / "store.sqlite3", std::string(5000, '#'));
         writeFile(folder / "store.sqlite3-wal", "left over");
       }},
      {"shorter than a database header",
       [](const fs::path& folder) { writeFile(folder / "store.sqlite3", "SQLite"); }},
      {"fails the integrity check", writeCorruptDatabase},
      {"cannot be opened", [](const fs::path& folder) { fs::create_directory(folder / "store.sqlite3"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    c.damage(folder.path());
    fs::path file = folder.path() / "store.sqlite3";
    // The directory case has no bytes to compare, so the empty string makes the content check
    // below skip it.
    std::string damagedContent = fs::is_regular_file(file) ? readFile(file) : "";
    bool hadWal = fs::exists(folder.path() / "store.sqlite3-wal");
    std::vector<std::string> logged;

    Database db(folder.path(), [&](const std::string& message) { logged.push_back(message); });

    std::vector<fs::path> moved = damagedCopies(folder.path());
    // Exactly one copy and exactly one log message per case, and the message must name the copy's
    // path.
    ASSERT_EQ(moved.size(), 1u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_THAT(logged[0], testing::HasSubstr("damaged"));
    EXPECT_THAT(logged[0], testing::HasSubstr(moved[0].string()));
    if (!damagedContent.empty()) {
      EXPECT_EQ(readFile(moved[0]), damagedContent);
    }
    if (hadWal) {
      EXPECT_EQ(readFile(fs::path(moved[0].string() + "-wal")), "left over");
    }
    // The new table must start empty and accept writes straight away.
    EXPECT_THAT(db.keys(), testing::IsEmpty());
    db.set("after", "works");
    EXPECT_EQ(db.get("after"), "works");
  }
}

TEST(Database, KeepsEveryEarlierDamagedCopy) {
  TempFolder folder;
  for (const char* content : {"first damage", "second damage"}) {
    // Each pass writes text that is not a database, so each opening moves one copy aside.
    writeFile(folder.path() / "store.sqlite3", std::string(2000, content[0]) + content);
    Database db(folder.path(), nullptr);
  }
  std::vector<fs::path> moved = damagedCopies(folder.path());
  ASSERT_EQ(moved.size(), 2u);
  // Compared as a set, so the test does not depend on which name each copy got.
  std::set<std::string> contents{readFile(moved[0]), readFile(moved[1])};
  EXPECT_EQ(contents, (std::set<std::string>{std::string(2000, 'f') + "first damage",
                                             std::string(2000, 's') + "second damage"}));
}

TEST(Database, LeavesALockedStoreWhereItIs) {
  TempFolder folder;
  { Database(folder.path(), nullptr).set("token", "kept"); }
  fs::path file = folder.path() / "store.sqlite3";
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // An exclusive lock with an open transaction keeps the new Database from reading the file at
  // all.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::vector<std::string> logged;

  // A locked file is not damage: the constructor throws, logs nothing, moves nothing, and once the
  // lock is released the record is still readable.
  EXPECT_THROW(Database(folder.path(), [&](const std::string& message) { logged.push_back(message); }),
               StoreError);

  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_THAT(logged, testing::IsEmpty());
  EXPECT_THAT(damagedCopies(folder.path()), testing::IsEmpty());
  EXPECT_EQ(Database(folder.path(), nullptr).get("token"), "kept");
}

TEST(Database, ThrowsAClearErrorWhenNoTableCanBeOpened) {
  TempFolder folder;
  fs::path notAFolder = folder.path() / "profile";
  // A regular file where the profile folder should be, so the folder cannot be created.
  writeFile(notAFolder, "a file where the profile folder should be");
  try {
    Database db(notAFolder, nullptr);
    // Reached only if the constructor did not throw.
    ADD_FAILURE() << "opened";
  } catch (const StoreError& error) {
    EXPECT_THAT(error.what(), testing::HasSubstr(notAFolder.string()));
  }
}

}  // namespace
}  // namespace store
