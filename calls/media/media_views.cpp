/*
 * Keeps the table of named views behind the page's /media/ paths and tells watchers about each
 * change. mjpegPart frames one JPEG as a multipart part.
 */
#include "calls/media/media_views.hpp"

#include <stdexcept>

namespace media {

namespace {

constexpr std::string_view kPrefix = "/media/";

bool isName(std::string_view name) {
  // Accepts 1 to 64 ASCII letters, digits, '-' or '_', so a name is always a single path segment.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

void MediaViews::publish(const std::string& name, std::shared_ptr<VideoView> view) {
  if (!isName(name)) throw std::invalid_argument("Not a picture name: " + name);
  // Watchers are told even when the same view is published again under the same name.
  views_[name] = std::move(view);
  changed(name);
}

void MediaViews::withdraw(const std::string& name) {
  // Withdrawing a name that is not there tells no one.
  if (views_.erase(name) == 0) return;
  changed(name);
}

std::shared_ptr<VideoView> MediaViews::find(std::string_view path) const {
  // "/media/cam" looks up "cam"; any other prefix gives null. "/media/a/b" finds nothing, because
  // no published name contains '/'.
  if (path.substr(0, kPrefix.size()) != kPrefix) return nullptr;
  auto found = views_.find(path.substr(kPrefix.size()));
  return found == views_.end() ? nullptr : found->second;
}

std::string MediaViews::pathOf(const std::string& name) { return std::string(kPrefix) + name; }

std::uint64_t MediaViews::watch(std::function<void(const std::string& name)> watcher) {
  // Ids start at 1 and are never reused.
  const auto id = ++nextWatcher_;
  watchers_[id] = std::move(watcher);
  return id;
}

void MediaViews::unwatch(std::uint64_t id) { watchers_.erase(id); }

void MediaViews::changed(const std::string& name) {
  // A watcher may stop watching, or publish, while being told.
  auto watchers = watchers_;
  for (const auto& [id, watcher] : watchers) {
    // A watcher removed during the round is skipped; one added during it hears only later changes.
    if (watchers_.contains(id)) watcher(name);
  }
}

// Built by appending: g++ 12 warns falsely about chains of '+' on short literal strings.
std::string mjpegPart(const std::string& jpeg) {
  // A 3-byte JPEG gives "--tessaryframe\r\nContent-Type: image/jpeg\r\nContent-Length: 3\r\n\r\n",
  // then the bytes, then "\r\n".
  std::string part = "--";
  part.append(kMjpegBoundary);
  part.append("\r\nContent-Type: image/jpeg\r\nContent-Length: ");
  part.append(std::to_string(jpeg.size()));
  part.append("\r\n\r\n");
  part.append(jpeg);
  part.append("\r\n");
  return part;
}

}  // namespace media
