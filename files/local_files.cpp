/*
 * Keeps the registry behind local preview links. add draws 16 random bytes, writes them as 32 hex
 * characters, stores the path or held bytes under that token, and answers the page origin plus
 * /local/ plus the token. find, read and remove strip that full-link prefix, while answer strips
 * only /local/ from a request path. Every lookup goes through entry, so an empty or unknown token
 * is never served, and a path entry is read from disk on each request.
 */
#include "files/local_files.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/base/settings.hpp"

namespace files {

namespace {

// 16 random bytes become a 32-character token.
constexpr std::size_t kTokenBytes = 16;

std::string hexOf(const std::array<std::uint8_t, kTokenBytes>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// The full link prefix is the page origin followed by /local/.
std::string linkPrefix() { return std::string(base::kPageOrigin) + std::string(kLocalPathPrefix); }

// The token of a link or of a request path; empty when it is neither.
std::string_view tokenOf(std::string_view text, std::string_view prefix) {
  // Text without the prefix gives an empty token, which entry turns away.
  if (!text.starts_with(prefix)) return {};
  return text.substr(prefix.size());
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  // Only a read error (badbit) counts as failure, so an empty file gives an empty string, not
  // none.
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

}  // namespace

std::string LocalFiles::addPath(std::filesystem::path path, std::string mimeType) {
  return add(LocalFile{std::move(path), nullptr, std::move(mimeType)});
}

std::string LocalFiles::addBytes(std::string bytes, std::string mimeType) {
  return add(LocalFile{{}, std::make_shared<const std::string>(std::move(bytes)), std::move(mimeType)});
}

std::string LocalFiles::add(LocalFile file) {
  std::string token;
  // Draws again if the token clashes with a live one, so each link names exactly one entry.
  do {
    std::array<std::uint8_t, kTokenBytes> bytes{};
    random_.fill(bytes);
    token = hexOf(bytes);
  } while (entries_.contains(token));
  entries_.emplace(token, std::move(file));
  return linkPrefix() + token;
}

const LocalFile* LocalFiles::entry(std::string_view token) const {
  // An empty token (prefix missing, or nothing after it) names nothing, so a bare /local/ is a
  // 404.
  if (token.empty()) return nullptr;
  auto found = entries_.find(token);
  return found == entries_.end() ? nullptr : &found->second;
}

std::optional<LocalFile> LocalFiles::find(std::string_view link) const {
  const auto* file = entry(tokenOf(link, linkPrefix()));
  if (!file) return std::nullopt;
  return *file;
}

std::optional<std::string> LocalFiles::read(std::string_view link) const {
  const auto* file = entry(tokenOf(link, linkPrefix()));
  if (!file) return std::nullopt;
  // Held bytes are copied out; a path entry is read afresh, so the answer follows the file as it
  // is now on disk.
  if (file->bytes) return *file->bytes;
  return readFile(file->path);
}

void LocalFiles::remove(std::string_view link) {
  auto token = tokenOf(link, linkPrefix());
  // An unknown link is ignored.
  if (auto found = entries_.find(token); found != entries_.end()) entries_.erase(found);
}

bool LocalFiles::isLocalLink(std::string_view link) { return link.starts_with(linkPrefix()); }

LocalAnswer LocalFiles::answer(std::string_view requestPath) const {
  // Tokens are plain hex: an address with anything else (an encoded slash, "..") names nothing.
  const auto* file = entry(tokenOf(requestPath, kLocalPathPrefix));
  if (!file) return {404, "text/plain", "Not found"};
  if (file->bytes) return {200, file->mimeType, *file->bytes};
  auto bytes = readFile(file->path);
  // The file was moved or deleted after it was chosen.
  if (!bytes) return {404, "text/plain", "Not found"};
  return {200, file->mimeType, std::move(*bytes)};
}

}  // namespace files
