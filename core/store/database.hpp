// The one persistent table of the store: store.sqlite3 in the profile folder, table
// kv(key TEXT PRIMARY KEY, value TEXT NOT NULL), in WAL mode with synchronous=NORMAL so a write
// costs no flush of its own yet a crash loses at most the last writes, never the file. Each write is
// one statement and so its own transaction. Values are always bound as parameters.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// The table could not be opened, read or written. Never thrown for a damaged file at opening,
// which is moved aside instead.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Database {
 public:
  static constexpr const char* kFileName = "store.sqlite3";
  using LogSink = std::function<void(const std::string&)>;

  // Opens or creates the table in `profileDir` (created if missing). A file that is not a database,
  // fails the quick integrity check or cannot be opened is renamed to
  // "store.sqlite3.damaged-YYYYmmddTHHMMSS" (its -wal and -shm files along with it), reported to
  // `log`, and an empty table takes its place. Throws StoreError when no table can be opened at all.
  Database(const std::filesystem::path& profileDir, LogSink log);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  std::optional<std::string> get(std::string_view key);
  // Into a buffer the caller keeps and reuses; false (and `value` untouched) for an absent key.
  bool get(std::string_view key, std::string& value);
  void set(std::string_view key, std::string_view value);
  void remove(std::string_view key);
  // In key order.
  std::vector<std::string> keys();
  void clear();

  const std::filesystem::path& path() const { return path_; }

 private:
  struct Connection;
  struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const;
  };
  using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

  Statement prepare(const char* sql);
  void runWrite(sqlite3_stmt* statement, const char* operation);
  [[noreturn]] void fail(const char* operation) const;

  std::filesystem::path path_;
  std::unique_ptr<Connection> connection_;
  Statement get_;
  Statement set_;
  Statement remove_;
  Statement keys_;
  Statement clear_;
};

}  // namespace store
