#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "calls/media/video_view.hpp"

namespace media {

// The pictures the page may show, by name: the shell answers
// tessary://tessary.localhost/media/<name> with the named view as a stream of MJPEG parts, one part
// per frame, which the renderer's video node reads through fetch and draws as it comes (the web
// view shows no multipart answer of a private scheme, so the stream is plain bytes). Core thread.
class MediaViews {
 public:
  // Publishes `view` under `name` (letters, digits, '-' and '_'), replacing what was there.
  void publish(const std::string& name, std::shared_ptr<VideoView> view);
  void withdraw(const std::string& name);
  // The view an address of the page's origin names, by its path ("/media/<name>"); null otherwise.
  std::shared_ptr<VideoView> find(std::string_view path) const;
  // The path the page uses for `name`.
  static std::string pathOf(const std::string& name);

  // `watcher` hears the name of every picture published anew or withdrawn, after the change, so
  // whoever streams a picture can follow its name. Answers the id `unwatch` takes.
  std::uint64_t watch(std::function<void(const std::string& name)> watcher);
  void unwatch(std::uint64_t id);

 private:
  void changed(const std::string& name);

  std::map<std::string, std::shared_ptr<VideoView>, std::less<>> views_;
  std::map<std::uint64_t, std::function<void(const std::string&)>> watchers_;
  std::uint64_t nextWatcher_ = 0;
};

inline constexpr const char* kMjpegBoundary = "tessaryframe";
// One frame of the stream: its part header, the JPEG and the line that ends it.
std::string mjpegPart(const std::string& jpeg);

}  // namespace media
