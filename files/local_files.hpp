#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/random.hpp"

namespace files {

// What a local preview link stands for: a file the user chose (read when the page asks) or bytes the
// core holds (a camera picture, the editor's result).
struct LocalFile {
  std::filesystem::path path;                // empty for bytes
  std::shared_ptr<const std::string> bytes;  // null for a path
  std::string mimeType;
};

// One answer of the private origin's /local/ addresses.
struct LocalAnswer {
  int status = 200;
  std::string contentType;
  std::string body;
};

// The page's local preview links: tessary://tessary.localhost/local/<token>, where the token is
// random and means nothing outside this registry. Only registered tokens are served; nothing of the
// address is ever used as a path, so the page cannot name a file of its own. Core thread only.
class LocalFiles {
 public:
  explicit LocalFiles(base::Random& random) : random_(random) {}

  // Registers a file or bytes and answers its link.
  std::string addPath(std::filesystem::path path, std::string mimeType);
  std::string addBytes(std::string bytes, std::string mimeType);

  // The entry behind a link made here; none for any other link.
  std::optional<LocalFile> find(std::string_view link) const;
  // The bytes behind a link: read from disk for a chosen file; none when unknown or unreadable.
  std::optional<std::string> read(std::string_view link) const;
  void remove(std::string_view link);
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }

  // The answer to the origin's request path "/local/<token>" (still percent-encoded).
  LocalAnswer answer(std::string_view requestPath) const;

  static bool isLocalLink(std::string_view link);

 private:
  std::string add(LocalFile file);
  const LocalFile* entry(std::string_view token) const;

  base::Random& random_;
  std::map<std::string, LocalFile, std::less<>> entries_;
};

inline constexpr std::string_view kLocalPathPrefix = "/local/";

}  // namespace files
