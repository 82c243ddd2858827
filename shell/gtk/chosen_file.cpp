/*
 * Builds the ChosenFile record for a path. It checks that the path names a regular file, takes the
 * size from the file system and reads up to 4096 leading bytes. GIO then guesses the MIME type
 * from those bytes alone. The file name is consulted only when that answer is uncertain or
 * generic.
 */
#include "shell/gtk/chosen_file.hpp"

#include <fstream>
#include <system_error>

#include <gio/gio.h>

namespace shell {

namespace {

// Enough for every signature the content sniffer knows.
constexpr std::size_t kSniffBytes = 4096;

// Both strings GIO returns are freed here; a missing guess or MIME type becomes
// application/octet-stream, and uncertain is overwritten on every call.
std::string guess(const char* name, const std::string& head, bool& uncertain) {
  gboolean unsure = FALSE;
  gchar* contentType =
      g_content_type_guess(name, reinterpret_cast<const guchar*>(head.data()), head.size(), &unsure);
  gchar* mime = contentType ? g_content_type_get_mime_type(contentType) : nullptr;
  std::string out = mime ? mime : "application/octet-stream";
  g_free(mime);
  g_free(contentType);
  uncertain = unsure;
  return out;
}

// The content decides; the name only refines what the content leaves generic (plain text that is
// CSV, bytes no signature names).
std::string mimeTypeOf(const std::filesystem::path& path, const std::string& head) {
  bool uncertain = false;
  auto fromContent = guess(nullptr, head, uncertain);
  // A certain, specific answer from the content alone wins over the name, so a PNG named
  // "picture.txt" stays image/png.
  if (!uncertain && fromContent != "application/octet-stream" && fromContent != "text/plain") return fromContent;
  auto withName = guess(path.filename().c_str(), head, uncertain);
  return withName.empty() ? fromContent : withName;
}

}  // namespace

std::optional<app::ChosenFile> chosenFileOf(const std::filesystem::path& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error || !std::filesystem::is_regular_file(absolute, error)) return std::nullopt;
  auto size = std::filesystem::file_size(absolute, error);
  if (error) return std::nullopt;
  std::ifstream in(absolute, std::ios::binary);
  if (!in) return std::nullopt;
  std::string head(kSniffBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // gcount shrinks head to what was read, so a 12-byte file is sniffed on 12 bytes, not on 4096
  // with zero padding.
  head.resize(static_cast<std::size_t>(in.gcount()));
  // The size comes from the file system, not from the bytes read.
  return app::ChosenFile{absolute.string(), absolute.filename().string(), size, mimeTypeOf(absolute, head)};
}

}  // namespace shell
