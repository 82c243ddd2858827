#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace devservice {

// What a state file holds: one JSON text per part of the double, and each part's large values
// (stored files' bytes) by name.
struct SavedState {
  std::map<std::string, std::string> documents;
  std::map<std::string, std::map<std::string, std::string>> blobs;  // part -> name -> bytes
};

// The changes one save writes, all in one transaction.
struct StateChanges {
  std::map<std::string, std::string> documents;
  std::map<std::string, std::map<std::string, std::string>> blobsWritten;
  std::map<std::string, std::vector<std::string>> blobsRemoved;

  bool empty() const { return documents.empty() && blobsWritten.empty() && blobsRemoved.empty(); }
};

// The double's state file, `<folder>/devservice.sqlite3`. A file that is damaged or of another
// format is never read and never overwritten: it is renamed (".damaged-<time>" or
// ".format-<N>-<time>"), one line on `notices` says so, and an empty file takes its place.
// Failures of the surroundings (a folder that cannot be made, a read-only file) throw instead:
// renaming would not help them.
class StateFile {
 public:
  static constexpr int kFormat = 1;
  static constexpr const char* kFileName = "devservice.sqlite3";

  StateFile(const std::filesystem::path& folder, std::ostream* notices);
  ~StateFile();
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // What the file held when it was opened; empty for a new file.
  const SavedState& saved() const { return saved_; }
  bool isNew() const { return saved_.documents.empty(); }
  // Hands over what the file held (the stored files' bytes may be large); `saved` is empty after.
  SavedState takeSaved() { return std::exchange(saved_, {}); }
  // Renames the file as damaged (a part could not read its document) and starts an empty one.
  void setAside(const std::string& reason);
  // Throws when the transaction fails; nothing of it is then written.
  void write(const StateChanges& changes);

 private:
  void open();
  void close();
  void noteMoved(const std::string& reason, const std::filesystem::path& movedTo);

  std::filesystem::path path_;
  std::ostream* notices_;
  sqlite3* db_ = nullptr;
  SavedState saved_;
};

}  // namespace devservice
