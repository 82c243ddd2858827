/*
 * Serves files from a Brotli blob held in memory. The constructor copies the entries, checks that
 * each stream lies inside the blob, then sorts the entries by path so find can binary-search them.
 * respond turns a request path into a key and tries fallbacks before unpacking; file looks up an
 * exact key. The entries' path views and the blob are borrowed, not owned.
 */
#include "shell/assets/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "core/base/percent_encoding.hpp"
#include "shell/assets/content_type.hpp"

namespace assets {
namespace {

constexpr std::string_view kIndex = "/index.html";

bool byPath(const AssetEntry& a, const AssetEntry& b) { return a.path < b.path; }

}  // namespace

AssetTable::AssetTable(std::span<const AssetEntry> entries, std::span<const unsigned char> blob)
    : entries_(entries.begin(), entries.end()), blob_(blob) {
  for (const AssetEntry& entry : entries_) {
    // Checking the offset first keeps the subtraction from wrapping, and comparing against the
    // remaining room avoids overflowing offset + compressedSize. For example, blob 4, offset 2 and
    // length 3 fail because 3 > 2.
    if (entry.offset > blob_.size() || entry.compressedSize > blob_.size() - entry.offset) {
      throw std::invalid_argument("asset " + std::string(entry.path) + " lies outside the blob");
    }
  }
  // Sorting comes after validation so that find's lower_bound can rely on path order.
  std::sort(entries_.begin(), entries_.end(), byPath);
}

Response AssetTable::respond(std::string_view path) const {
  // Only one trailing "/" is dropped, so "/v.txt//" becomes "/v.txt/", matches nothing and falls
  // through to the index.
  if (path.ends_with('/')) path.remove_suffix(1);
  // Decoding happens before lookup, so "/v%2Etxt" finds "/v.txt".
  std::string relative = base::percentDecode(path);
  // A request of "" or "/" becomes empty here and is served as the index.
  if (relative.empty()) {
    relative = "index.html";
  } else if (relative.front() == '/') {
    relative.erase(0, 1);
  }
  std::string key = "/" + relative;
  const AssetEntry* entry = find(key);
  // The fallbacks run in order: "/about" tries "/about.html", "/docs" tries "/docs/index.html",
  // and anything still unmatched is served "/index.html".
  if (!entry) entry = find(key + ".html");
  if (!entry) entry = find(key + "/index.html");
  if (!entry) entry = find(kIndex);
  if (!entry) return {404, "text/plain", {}};
  std::string body = unpack(*entry);
  // The type is derived from the stored path, not the request, together with the unpacked bytes.
  std::string type = contentTypeFor(entry->path, body);
  return {200, std::move(type), std::move(body)};
}

std::optional<std::string> AssetTable::file(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return std::nullopt;
  return unpack(*entry);
}

std::size_t AssetTable::compressedSize() const {
  std::size_t total = 0;
  for (const AssetEntry& entry : entries_) total += entry.compressedSize;
  return total;
}

// Binary search over entries_, which the constructor sorted; a hit needs an exactly equal path.
const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& entry, std::string_view k) { return entry.path < k; });
  if (it == entries_.end() || it->path != key) return nullptr;
  return &*it;
}

std::string AssetTable::unpack(const AssetEntry& entry) const {
  // The output buffer is exactly the declared size. A stream longer than declared runs out of room
  // and does not succeed; a shorter one leaves `unpacked` below the size. Either case throws
  // instead of returning wrong bytes.
  std::string bytes(entry.size, '\0');
  std::size_t unpacked = bytes.size();
  BrotliDecoderResult result = BrotliDecoderDecompress(
      entry.compressedSize, blob_.data() + entry.offset, &unpacked, reinterpret_cast<uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || unpacked != entry.size) {
    throw std::runtime_error("asset " + std::string(entry.path) + " does not unpack");
  }
  return bytes;
}

}  // namespace assets
