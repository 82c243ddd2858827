/*
 * Builds a Pack by compressing each file separately with Brotli and appending the streams to one
 * blob in the map's path order. For each file it records the stream's offset, its compressed
 * length and its original length. entries() exposes these as AssetEntry values whose path views
 * point into the items' own strings.
 */
#include "shell/assets/asset_pack.hpp"

#include <brotli/encode.h>

#include <cstdint>
#include <stdexcept>

namespace assets {
namespace {

std::string compress(const std::string& bytes, int quality) {
  // Brotli's bound is zero when the result cannot fit in size_t, so an empty buffer means the
  // input is too large.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  if (out.empty()) throw std::runtime_error("file too large to compress");
  // `written` enters as the buffer's capacity and leaves as the actual stream length, which the
  // buffer is then trimmed to.
  std::size_t written = out.size();
  BROTLI_BOOL done = BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                           reinterpret_cast<const uint8_t*>(bytes.data()), &written,
                                           reinterpret_cast<uint8_t*>(out.data()));
  if (!done) throw std::runtime_error("compression failed");
  out.resize(written);
  return out;
}

}  // namespace

std::vector<AssetEntry> Pack::entries() const {
  std::vector<AssetEntry> entries;
  entries.reserve(items.size());
  // Each entry's string_view path refers to item.path, hence the pack must outlive the entries.
  for (const Item& item : items) entries.push_back({item.path, item.offset, item.compressedSize, item.size});
  return entries;
}

Pack pack(const std::map<std::string, std::string>& files, int quality) {
  Pack result;
  for (const auto& [path, bytes] : files) {
    std::string compressed = compress(bytes, quality);
    // The offset is the blob length before appending, so streams lie back to back: a first stream
    // of 10 bytes sits at offset 0 and the next one at offset 10.
    result.items.push_back({path, result.blob.size(), compressed.size(), bytes.size()});
    result.blob += compressed;
  }
  return result;
}

}  // namespace assets
