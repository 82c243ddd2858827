/*
 * Picks the content type for a served file in two passes. sniffMedia matches the first bytes
 * against a fixed set of media signatures. Only when none matches, or when the name ends in svg,
 * does contentTypeFor look up the lowercased extension in kByExtension. Anything still unmatched
 * becomes application/octet-stream.
 */
#include "shell/assets/content_type.hpp"

#include <array>
#include <optional>
#include <utility>

namespace assets {
namespace {

// A prefix longer than bytes makes substr return all of bytes, which then compares unequal, so
// input that is too short is simply no match.
bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// The size check runs first, so substr is never called with at past the end, which would throw
// std::out_of_range.
bool hasAt(std::string_view bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() && bytes.substr(at, text.size()) == text;
}

// Each check needs every byte of its signature, so a three-byte file never matches the eight-byte
// PNG one.
std::optional<std::string_view> sniffMedia(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (startsWith(bytes, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv)) return "image/gif";
  if (startsWith(bytes, "RIFF"sv) && hasAt(bytes, 8, "WEBP"sv)) return "image/webp";
  if (startsWith(bytes, "\x1a\x45\xdf\xa3"sv)) return "video/webm";
  // The four bytes in front of the marker are not checked; only the text at offset 4 decides.
  if (hasAt(bytes, 4, "ftyp"sv)) return "video/mp4";
  if (startsWith(bytes, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  return std::nullopt;
}

std::string extensionOf(std::string_view path) {
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name; a dot
  // in a folder, as in "/folder.js/file", is never seen.
  std::string_view name = path.substr(path.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  // A name like "LICENSE" gives an empty extension, which matches no table entry.
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kByExtension{{
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
}};

}  // namespace

std::string contentTypeFor(std::string_view path, std::string_view bytes) {
  std::string extension = extensionOf(path);
  if (extension != "svg") {
    if (auto sniffed = sniffMedia(bytes)) return std::string(*sniffed);
  }
  for (const auto& [known, type] : kByExtension) {
    if (extension == known) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace assets
