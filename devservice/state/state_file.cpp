/*
 * Keeps the service's state in an SQLite file with two tables: documents by name, and blobs by
 * part and name. Opening checks the header, then integrity, then the user_version format, and
 * reads every row into saved_. A file at fault (damaged or of another format) is renamed aside
 * with its -wal and -shm files under a timestamped suffix, and a fresh file is created; other
 * failures, such as permissions, throw. write applies one StateChanges batch in a single
 * transaction, and setAside discards a file found bad after opening.
 */
#include "devservice/state/state_file.hpp"

#include <sqlite3.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace devservice {

namespace fs = std::filesystem;

namespace {

// SQLite's side files in WAL mode; they move with the database and are checked when choosing a
// free target name.
constexpr const char* kCompanions[] = {"-wal", "-shm"};

// Why the file cannot be used, and whether renaming it helps (its own fault) or not (the
// surroundings': permissions, a full disk).
struct Problem {
  // True when renaming the file aside and starting afresh can help; false makes open() throw and
  // leaves the file where it is.
  bool fileFault = false;
  std::string suffix;  // ".damaged" or ".format-N"
  std::string reason;
};

Problem damaged(std::string reason) { return {true, ".damaged", std::move(reason)}; }

// Extended result codes keep the primary code in their low byte, so any extended corruption code
// still counts as damage.
bool isDamage(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Only not-a-database and corruption mark the file at fault; every other failure gets an empty
// suffix and leaves the file in place.
Problem failureOf(sqlite3* db, int code) {
  return isDamage(code) ? damaged(sqlite3_errmsg(db)) : Problem{false, "", sqlite3_errmsg(db)};
}

struct Statement {
  sqlite3_stmt* raw = nullptr;
  ~Statement() { sqlite3_finalize(raw); }
};

std::optional<Problem> execute(sqlite3* db, const char* sql) {
  int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return failureOf(db, code);
  return std::nullopt;
}

// Runs a query answering one number or one text in its first column.
std::optional<Problem> single(sqlite3* db, const char* sql, std::string& answer) {
  Statement statement;
  int code = sqlite3_prepare_v2(db, sql, -1, &statement.raw, nullptr);
  if (code != SQLITE_OK) return failureOf(db, code);
  code = sqlite3_step(statement.raw);
  // Anything but a row, an empty result included, comes back as a problem.
  if (code != SQLITE_ROW) return failureOf(db, code);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.raw, 0));
  answer = text ? text : "";
  return std::nullopt;
}

// SQLite may empty the -wal file of something that is not a database before it says so: looking at
// the header first keeps every byte for whoever examines the renamed copy.
std::optional<Problem> checkHeader(const fs::path& path) {
  static constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
  std::error_code error;
  // A missing, unreadable or empty file passes here, and sqlite3_open_v2 reports or creates it.
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) == 0 || error) return std::nullopt;
  char header[sizeof kMagic] = {};
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return std::nullopt;  // unreadable: SQLite says why
  file.read(header, sizeof header);
  // A short read or a differing prefix marks the file damaged before SQLite ever opens it.
  if (file.gcount() != static_cast<std::streamsize>(sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0)
    return damaged("not a database");
  return std::nullopt;
}

std::string utcTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // Always 16 characters (date, 'T', time, 'Z'), in UTC so the suffix does not depend on the local
  // zone.
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// Appends to the last name component rather than replacing an extension: "f.db" plus ".damaged"
// gives "f.db.damaged".
fs::path withSuffix(const fs::path& path, const std::string& suffix) {
  fs::path out = path;
  out += suffix;
  return out;
}

// A target counts as taken if it or either side file exists, so a stray -wal is never joined to an
// unrelated database.
bool anyExists(const fs::path& base) {
  std::error_code ignored;
  if (fs::exists(base, ignored)) return true;
  for (const char* companion : kCompanions)
    if (fs::exists(withSuffix(base, companion), ignored)) return true;
  return false;
}

// The -wal file goes with its database: left behind, it would be replayed into the new one.
fs::path moveAside(const fs::path& path, const std::string& suffix) {
  fs::path base = withSuffix(path, suffix + "-" + utcTimestamp());
  fs::path target = base;
  // Collisions within one second try base-2, base-3 and so on until no file of that name exists.
  for (int n = 2; anyExists(target); ++n) target = withSuffix(base, "-" + std::to_string(n));
  std::error_code error;
  fs::rename(path, target, error);
  if (error) throw std::runtime_error("cannot move the state file " + path.string() + " aside: " + error.message());
  // Side files are moved with errors ignored; the database itself has already moved.
  for (const char* companion : kCompanions) {
    std::error_code ignored;
    if (fs::exists(withSuffix(path, companion), ignored)) fs::rename(withSuffix(path, companion), withSuffix(target, companion), ignored);
  }
  return target;
}

std::optional<Problem> createTables(sqlite3* db) {
  static const std::string kSchema =
      "BEGIN;"
      "CREATE TABLE documents(name TEXT PRIMARY KEY, body TEXT NOT NULL);"
      "CREATE TABLE blobs(part TEXT NOT NULL, name TEXT NOT NULL, bytes BLOB NOT NULL, PRIMARY KEY(part, name));"
      "PRAGMA user_version = " + std::to_string(StateFile::kFormat) + ";"
      "COMMIT;";
  return execute(db, kSchema.c_str());
}

std::string columnBytes(sqlite3_stmt* statement, int column) {
  // A zero-length or NULL blob gives a null pointer, read as an empty string.
  const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
  return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

std::optional<Problem> readAll(sqlite3* db, SavedState& out) {
  Statement documents;
  int code = sqlite3_prepare_v2(db, "SELECT name, body FROM documents", -1, &documents.raw, nullptr);
  if (code != SQLITE_OK) return failureOf(db, code);
  // Rows are read until SQLITE_DONE; any other step result, such as corruption found mid-scan,
  // aborts and is classified like an open failure.
  while ((code = sqlite3_step(documents.raw)) == SQLITE_ROW)
    out.documents[columnBytes(documents.raw, 0)] = columnBytes(documents.raw, 1);
  if (code != SQLITE_DONE) return failureOf(db, code);
  Statement blobs;
  code = sqlite3_prepare_v2(db, "SELECT part, name, bytes FROM blobs", -1, &blobs.raw, nullptr);
  if (code != SQLITE_OK) return failureOf(db, code);
  while ((code = sqlite3_step(blobs.raw)) == SQLITE_ROW)
    out.blobs[columnBytes(blobs.raw, 0)][columnBytes(blobs.raw, 1)] = columnBytes(blobs.raw, 2);
  if (code != SQLITE_DONE) return failureOf(db, code);
  return std::nullopt;
}

// Opens the file and reads it whole; on success `db` holds the connection.
std::optional<Problem> openChecked(const fs::path& path, sqlite3*& db, SavedState& saved) {
  // Checked before opening so that SQLite never touches a non-database or its -wal.
  if (auto problem = checkHeader(path)) return problem;
  sqlite3* opened = nullptr;
  int code = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Closes the connection on every early return; release() hands it to the caller only after every
  // check has passed.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(opened, sqlite3_close_v2);
  // With no handle there is no connection to ask for a message, so the code's generic text is
  // used.
  if (code != SQLITE_OK) return opened ? failureOf(opened, code) : Problem{false, "", sqlite3_errstr(code)};
  // A read-only open would pass every check but fail the first write; as a fault of the
  // surroundings, it throws without a move.
  if (sqlite3_db_readonly(opened, "main") == 1) return Problem{false, "", "the file can only be read"};
  std::string answer;
  if (auto problem = single(opened, "PRAGMA quick_check", answer)) return problem;
  if (answer != "ok") return damaged("integrity check: " + answer);
  if (auto problem = single(opened, "PRAGMA user_version", answer)) return problem;
  // A fresh file never had user_version set, so this gives 0.
  const int format = std::atoi(answer.c_str());
  if (auto problem = single(opened, "SELECT count(*) FROM sqlite_master", answer)) return problem;
  const bool empty = answer == "0";
  // A new file (format 0, no schema objects) gets the tables; format 0 with objects reaches the
  // next branch and is moved aside as ".format-0".
  if (format == 0 && empty) {
    if (auto problem = createTables(opened)) return problem;
  } else if (format != StateFile::kFormat) {
    return Problem{true, ".format-" + std::to_string(format),
                   "it is of format " + std::to_string(format) + ", this double reads format " +
                       std::to_string(StateFile::kFormat)};
  } else if (auto problem = readAll(opened, saved)) {
    return problem;
  }
  // A kill between two saves keeps the last whole one; power loss may cost the last few.
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"})
    if (auto problem = execute(opened, sql)) return problem;
  db = guard.release();
  return std::nullopt;
}

// SQLITE_STATIC requires the string to stay unchanged until the statement is reset; each caller's
// string outlives its step.
void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

}  // namespace

StateFile::StateFile(const fs::path& folder, std::ostream* notices) : path_(folder / kFileName), notices_(notices) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot create the state folder " + folder.string() + ": " + error.message());
  open();
}

StateFile::~StateFile() { close(); }

// sqlite3_close_v2 accepts null, so close() may run again, as when setAside is followed by the
// destructor.
void StateFile::close() {
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void StateFile::open() {
  saved_ = {};
  auto problem = openChecked(path_, db_, saved_);
  // Rows read before the fault are discarded, and the file is moved aside only for a fault of its
  // own.
  if (problem && problem->fileFault) {
    saved_ = {};
    auto movedTo = moveAside(path_, problem->suffix);
    noteMoved(problem->reason, movedTo);
    // A single retry: a second failure on the fresh file throws instead of moving it again.
    problem = openChecked(path_, db_, saved_);
  }
  if (problem) throw std::runtime_error("cannot open the state file " + path_.string() + ": " + problem->reason);
}

void StateFile::noteMoved(const std::string& reason, const fs::path& movedTo) {
  if (!notices_) return;
  *notices_ << "tessary-devservice: the state file " << path_.string() << " cannot be read (" << reason
            << "); it was moved to " << movedTo.string() << " and the demo starts afresh\n";
  notices_->flush();
}

// Closing first lets the database and its side files be renamed; open() then creates an empty file
// and replaces saved_.
void StateFile::setAside(const std::string& reason) {
  close();
  auto movedTo = moveAside(path_, ".damaged");
  noteMoved(reason, movedTo);
  open();
}

void StateFile::write(const StateChanges& changes) {
  auto check = [&](int code, int wanted) {
    if (code != wanted) throw std::runtime_error("cannot write the state file " + path_.string() + ": " + sqlite3_errmsg(db_));
  };
  auto prepare = [&](const char* sql, Statement& statement) { check(sqlite3_prepare_v2(db_, sql, -1, &statement.raw, nullptr), SQLITE_OK); };
  // IMMEDIATE takes the write lock up front; the whole batch commits, or any throw rolls it all
  // back.
  check(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  try {
    Statement document, blob, removal;
    prepare("INSERT INTO documents(name, body) VALUES(?1, ?2) ON CONFLICT(name) DO UPDATE SET body = excluded.body", document);
    prepare("INSERT INTO blobs(part, name, bytes) VALUES(?1, ?2, ?3) ON CONFLICT(part, name) DO UPDATE SET bytes = excluded.bytes", blob);
    prepare("DELETE FROM blobs WHERE part = ?1 AND name = ?2", removal);
    auto run = [&](Statement& statement) {
      check(sqlite3_step(statement.raw), SQLITE_DONE);
      // Reset and cleared bindings let one prepared statement serve every row of its kind.
      sqlite3_reset(statement.raw);
      sqlite3_clear_bindings(statement.raw);
    };
    // Documents are upserted, then blobs are written, then removed, so a blob both written and
    // removed in one batch ends up removed.
    for (const auto& [name, body] : changes.documents) {
      bindText(document.raw, 1, name);
      bindText(document.raw, 2, body);
      run(document);
    }
    for (const auto& [part, blobs] : changes.blobsWritten) {
      for (const auto& [name, bytes] : blobs) {
        bindText(blob.raw, 1, part);
        bindText(blob.raw, 2, name);
        sqlite3_bind_blob64(blob.raw, 3, bytes.data(), bytes.size(), SQLITE_STATIC);
        run(blob);
      }
    }
    for (const auto& [part, names] : changes.blobsRemoved) {
      for (const auto& name : names) {
        bindText(removal.raw, 1, part);
        bindText(removal.raw, 2, name);
        run(removal);
      }
    }
    check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  } catch (...) {
    // The rollback's own result is ignored so that the original exception is the one rethrown.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace devservice
