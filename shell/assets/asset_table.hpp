#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace assets {

// One file of the table: where its Brotli stream lies in the blob and how long it unpacks to.
struct AssetEntry {
  std::string_view path;  // absolute request path, "/index.html"
  std::size_t offset;
  std::size_t compressedSize;
  std::size_t size;
};

struct Response {
  int status;
  std::string contentType;
  std::string body;
};

// The interface's files, compiled into the executable and answered to every request of the web
// view's private origin. Files stay compressed in memory and are unpacked per request.
class AssetTable {
 public:
  // Entries and blob must outlive the table. Throws std::invalid_argument when an entry lies
  // outside the blob.
  AssetTable(std::span<const AssetEntry> entries, std::span<const unsigned char> blob);

  // The table generated at build time from assets/ and the web bundle.
  static const AssetTable& embedded();

  // Answers a request path (no query or fragment). Every address of the interface's own router
  // ends at "index.html"; only a table without "index.html" answers 404. Throws
  // std::runtime_error if a stored file does not unpack, which is a fault of the build.
  Response respond(std::string_view path) const;

  // The unpacked bytes stored under exactly `key`.
  std::optional<std::string> file(std::string_view key) const;

  std::size_t size() const { return entries_.size(); }
  std::size_t compressedSize() const;

 private:
  const AssetEntry* find(std::string_view key) const;
  std::string unpack(const AssetEntry& entry) const;

  std::vector<AssetEntry> entries_;  // sorted by path
  std::span<const unsigned char> blob_;
};

}  // namespace assets
