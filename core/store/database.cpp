/*
 * Keeps string records in one SQLite table, kv, in a file under the profile folder. Opening checks
 * the file header, that the file opened read-write, and SQLite's quick check, then switches to WAL
 * and creates the table. A failure judged to be damage to the file moves it and its -wal and -shm
 * companions aside under a timestamped name and retries once on a fresh file; any other failure
 * throws StoreError. Each operation reuses one of five persistent prepared statements, binding the
 * caller's text without copying and resetting the statement when the call ends.
 */
#include "core/store/database.hpp"

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>

namespace store {
namespace fs = std::filesystem;

// Owns the handle and closes it with sqlite3_close_v2 when the Database drops it; copying is
// deleted, so the handle is closed only once.
struct Database::Connection {
  explicit Connection(sqlite3* handle) : db(handle) {}
  ~Connection() { sqlite3_close_v2(db); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* db;
};

void Database::StatementCloser::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

namespace {

constexpr std::array<const char*, 2> kCompanionSuffixes = {"-wal", "-shm"};

// Why a file could not be used as the table, and whether that is the file's own fault (so setting
// it aside helps) or the surroundings' (locked, read-only, disk full: setting it aside would only
// hide the user's data).
struct OpenFailure {
  bool damaged = false;
  std::string reason;
};

// SQLite extended result codes keep the primary code in the low 8 bits, so an extended corruption
// code still counts as damage.
bool isDamage(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

OpenFailure failureOf(sqlite3* db, int code) { return {isDamage(code), sqlite3_errmsg(db)}; }

std::optional<OpenFailure> execute(sqlite3* db, const char* sql) {
  int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return failureOf(db, code);
  return std::nullopt;
}

// quick_check's first row is "ok" when it finds nothing wrong; any other first row is its first
// complaint and is reported as damage, as is a null column read as empty.
std::optional<OpenFailure> quickCheck(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  int code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &raw, nullptr);
  if (code != SQLITE_OK) return failureOf(db, code);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  code = sqlite3_step(raw);
  if (code != SQLITE_ROW) return failureOf(db, code);
  auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
  std::string verdict = answer ? answer : "";
  if (verdict != "ok") return OpenFailure{true, "integrity check: " + verdict};
  return std::nullopt;
}

// SQLite, handed a file that is not a database, may already empty the -wal file beside it; looking at
// the header first keeps every byte of such a file for whoever examines the damaged copy.
std::optional<OpenFailure> checkHeader(const fs::path& path) {
  static constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
  std::error_code error;
  // A missing, non-regular or empty file passes so that SQLite creates or initialises it, and a
  // failed size query is also left to SQLite.
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) == 0 || error) return std::nullopt;
  char header[sizeof kMagic] = {};
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return std::nullopt;  // unreadable: left to SQLite to report
  file.read(header, sizeof header);
  bool complete = file.gcount() == static_cast<std::streamsize>(sizeof header);
  // kMagic's 16 bytes include the terminating zero, matching the header SQLite writes; a shorter
  // file or any other start is damage.
  if (!complete || std::memcmp(header, kMagic, sizeof kMagic) != 0) return OpenFailure{true, "file is not a database"};
  return std::nullopt;
}

// Opens `path` and makes sure the table is there and usable; on success `connection` holds it.
std::optional<OpenFailure> openChecked(const fs::path& path, sqlite3*& connection) {
  if (auto failure = checkHeader(path)) return failure;
  std::error_code ignored;
  // Taken before opening, because SQLITE_OPEN_CREATE may create the file. A CANTOPEN on a file
  // that already existed is blamed on the file, and on a missing one on its surroundings.
  bool existed = fs::exists(path, ignored);
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
  // Closes the handle on every early return; release() below hands it to the caller only on
  // success.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close_v2);
  if (code != SQLITE_OK) {
    // Without a handle there is no error message to read, so only the code describes the failure.
    if (!db) return OpenFailure{false, sqlite3_errstr(code)};
    bool unopenable = (code & 0xff) == SQLITE_CANTOPEN && existed;
    return OpenFailure{unopenable || isDamage(code), sqlite3_errmsg(db)};
  }
  // A read-write open can still come back read-only. That is the surroundings' fault, so the file
  // is not moved.
  if (sqlite3_db_readonly(db, "main") == 1) return OpenFailure{false, "the file can only be opened read-only"};
  if (auto failure = quickCheck(db)) return failure;
  // Setup runs only after the checks, and each failure is still classified by its code, so a
  // corrupt file found here is set aside too.
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                          "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)"}) {
    if (auto failure = execute(db, sql)) return failure;
  }
  connection = guard.release();
  return std::nullopt;
}

// Digits of the local date and time to the second, with "T" between date and time.
std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &local);
  return text;
}

// Appends to the file name itself rather than adding a path component, so "store" and "-wal" give
// "store-wal".
fs::path withSuffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += std::string(suffix);
  return out;
}

bool anyExists(const fs::path& base) {
  std::error_code ignored;
  if (fs::exists(base, ignored)) return true;
  for (const char* suffix : kCompanionSuffixes) {
    if (fs::exists(withSuffix(base, suffix), ignored)) return true;
  }
  return false;
}

// A name no earlier damaged copy holds: renaming over one would destroy it.
fs::path freeDamagedName(const fs::path& path) {
  // Tries path.damaged-TIMESTAMP first, then adds -2, -3 and so on; a second damage within the
  // same second gets "-2".
  fs::path base = withSuffix(path, ".damaged-" + timestamp());
  fs::path candidate = base;
  for (int n = 2; anyExists(candidate); ++n) candidate = withSuffix(base, "-" + std::to_string(n));
  return candidate;
}

void renameOrThrow(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (error) {
    throw StoreError("cannot move the damaged local store " + from.string() + " aside: " + error.message());
  }
}

// The -wal file must go with its database: left behind, it would be replayed into the new, empty one.
fs::path moveAside(const fs::path& path) {
  fs::path target = freeDamagedName(path);
  // The database file is renamed first. If a companion's rename then fails, the exception leaves
  // the remaining companions where they were.
  renameOrThrow(path, target);
  for (const char* suffix : kCompanionSuffixes) {
    std::error_code ignored;
    fs::path companion = withSuffix(path, suffix);
    if (fs::exists(companion, ignored)) renameOrThrow(companion, withSuffix(target, suffix));
  }
  return target;
}

void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
  // A null pointer would bind SQL NULL, not an empty text.
  const char* data = text.data() ? text.data() : "";
  // SQLITE_STATIC makes SQLite read the caller's bytes without copying. They must stay alive until
  // the statement is reset and its bindings cleared, which ResetOnExit does at the end of each
  // call.
  sqlite3_bind_text64(statement, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// Leaves the statement ready for its next use, however the current one ends.
struct ResetOnExit {
  sqlite3_stmt* statement;
  // Runs both on return and when fail() throws, so a failed step never leaves the statement
  // half-run or still pointing at the caller's text.
  ~ResetOnExit() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

}  // namespace

Database::Database(const fs::path& profileDir, LogSink log) : path_(profileDir / kFileName) {
  std::error_code error;
  fs::create_directories(profileDir, error);
  if (error) {
    throw StoreError("cannot create the profile folder " + profileDir.string() + ": " + error.message());
  }
  sqlite3* db = nullptr;
  std::optional<OpenFailure> failure = openChecked(path_, db);
  // Only damage is moved aside, and only once; any failure on the retry, damage included, throws.
  if (failure && failure->damaged) {
    fs::path movedTo = moveAside(path_);
    if (log) {
      log("The local store " + path_.string() + " was damaged (" + failure->reason + "); it was moved to " +
          movedTo.string() + " and an empty store was created");
    }
    failure = openChecked(path_, db);
  }
  if (failure) throw StoreError("cannot open the local store " + path_.string() + ": " + failure->reason);
  connection_ = std::make_unique<Connection>(db);

  // Prepared once the connection exists. set_ is an upsert, so writing an existing key replaces
  // its value.
  get_ = prepare("SELECT value FROM kv WHERE key = ?1");
  set_ = prepare("INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  remove_ = prepare("DELETE FROM kv WHERE key = ?1");
  keys_ = prepare("SELECT key FROM kv ORDER BY key");
  clear_ = prepare("DELETE FROM kv");
}

Database::~Database() {
  // Statements first: a connection with open statements does not close.
  get_.reset();
  set_.reset();
  remove_.reset();
  keys_.reset();
  clear_.reset();
}

Database::Statement Database::prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  // SQLITE_PREPARE_PERSISTENT tells SQLite these statements are kept and reused for the life of
  // the connection.
  if (sqlite3_prepare_v3(connection_->db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
    fail("prepare a statement");
  }
  return Statement(statement);
}

// Reads the connection's latest error message, so it must be called right after the SQLite call
// that failed.
void Database::fail(const char* operation) const {
  throw StoreError(std::string("local store: cannot ") + operation + ": " + sqlite3_errmsg(connection_->db));
}

void Database::runWrite(sqlite3_stmt* statement, const char* operation) {
  ResetOnExit reset{statement};
  if (sqlite3_step(statement) != SQLITE_DONE) fail(operation);
}

std::optional<std::string> Database::get(std::string_view key) {
  std::string value;
  if (!get(key, value)) return std::nullopt;
  return value;
}

bool Database::get(std::string_view key, std::string& value) {
  sqlite3_stmt* statement = get_.get();
  ResetOnExit reset{statement};
  bindText(statement, 1, key);
  int code = sqlite3_step(statement);
  // No row: returns false and leaves value holding whatever it held before.
  if (code == SQLITE_DONE) return false;
  if (code != SQLITE_ROW) fail("read a record");
  // sqlite3_column_text is called before sqlite3_column_bytes so the byte count matches the
  // returned text. The count also keeps any zero bytes inside the value.
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, 0));
  value.assign(text ? text : "", size);
  return true;
}

void Database::set(std::string_view key, std::string_view value) {
  // Both bindings only point at the caller's text; runWrite resets the statement and clears them
  // before this call returns.
  bindText(set_.get(), 1, key);
  bindText(set_.get(), 2, value);
  runWrite(set_.get(), "write a record");
}

void Database::remove(std::string_view key) {
  bindText(remove_.get(), 1, key);
  runWrite(remove_.get(), "remove a record");
}

std::vector<std::string> Database::keys() {
  sqlite3_stmt* statement = keys_.get();
  ResetOnExit reset{statement};
  std::vector<std::string> keys;
  int code = SQLITE_ROW;
  // Rows arrive sorted by key. The loop stops on SQLITE_DONE or on the first error, which throws
  // after the loop.
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    keys.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
  }
  if (code != SQLITE_DONE) fail("list the records");
  return keys;
}

// Deletes every row in one statement; the table itself stays.
void Database::clear() { runWrite(clear_.get(), "clear the records"); }

}  // namespace store
