/*
 * Shared helpers for media links: a stored file is found by looking for storage host plus /files/
 * anywhere in the url, image sizes come from dot-separated names, MIME types map to media kinds by
 * substring, and ids are increasing base-36 numbers from the wall clock. An empty storage host
 * makes no link count as stored.
 */
#include "files/media_links.hpp"

#include <atomic>
#include <chrono>

namespace files {

std::string storedFilesLocation(std::string_view storageHost) { return std::string(storageHost) + "/files/"; }

bool isStoredFile(std::string_view url, std::string_view storageHost) {
  if (storageHost.empty()) return false;
  return url.find(storedFilesLocation(storageHost)) != std::string_view::npos;
}

bool isStoredFile(const boost::json::value& url, std::string_view storageHost) {
  if (!url.is_string()) return false;
  return isStoredFile(std::string_view(url.get_string()), storageHost);
}

format::MediaSize imageSize(std::string_view link, std::string_view storageHost) {
  if (!isStoredFile(link, storageHost)) return format::formatMediaWidthHeight(link);
  auto location = storedFilesLocation(storageHost);
  // For a link ending in /files/a.300.400.png the name is a.300.400.png, read as
  // host.of.a.300.400.png, so the fourth and fifth pieces are 300 and 400.
  auto name = link.substr(link.find(location) + location.size());
  // Two pieces in front, as the service's own two-dot host gives.
  return format::formatMediaWidthHeight("host.of." + std::string(name));
}

std::string mediaTypeOf(std::string_view mimeType) {
  if (mimeType.find("image") != std::string_view::npos) return "image";
  if (mimeType.find("video") != std::string_view::npos) return "video";
  if (mimeType.find("audio") != std::string_view::npos) return "audio";
  return "file";
}

std::string toBase36(std::uint64_t value) {
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (value == 0) return "0";
  std::string out;
  while (value > 0) {
    // Digits are prepended: 71 gives z, then 1, making 1z.
    out.insert(out.begin(), kDigits[value % 36]);
    value /= 36;
  }
  return out;
}

std::string uniqueId(const base::Clock& clock) {
  // One sequence for the whole process, so that two screens never hand out the same id.
  static std::atomic<std::uint64_t> last{0};
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
  auto wanted = static_cast<std::uint64_t>(millis < 0 ? 0 : millis);
  auto previous = last.load();
  std::uint64_t next = 0;
  do {
    // When the clock is ahead of the last id it is used, else the last plus one; a failed exchange
    // reloads previous, so a racing caller's id is counted.
    next = wanted > previous ? wanted : previous + 1;
  } while (!last.compare_exchange_weak(previous, next));
  return toBase36(next);
}

}  // namespace files
