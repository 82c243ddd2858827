#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "calls/media/media_views.hpp"
#include "shell/live_body.hpp"

namespace shell {

// The content type of a /media answer. Its bytes are MJPEG parts (media::mjpegPart), but WebKitGTK
// neither splits a multipart answer of the page's own scheme nor lets fetch read one, while plain
// bytes reach fetch part by part: the page splits them itself (web/src/ui/mjpeg_parts.ts).
inline constexpr const char* kMediaContentType = "application/octet-stream";

// The private origin's /media/<name> answers: each one is an MJPEG stream of the picture published
// under its name, one part per frame, for as long as the page reads it. An answer follows its name
// (a picture published anew under it takes over) and ends when the name is withdrawn. Core thread.
class MediaAnswers {
 public:
  explicit MediaAnswers(media::MediaViews& views);
  ~MediaAnswers();
  MediaAnswers(const MediaAnswers&) = delete;
  MediaAnswers& operator=(const MediaAnswers&) = delete;

  // The body of a new answer for `path` ("/media/<name>", still percent-encoded), starting with
  // the picture's newest frame; null when no picture has that name.
  std::shared_ptr<LiveBody> open(std::string_view path);
  // Answers still streaming.
  std::size_t streaming() const { return answers_.size(); }

 private:
  struct Answer {
    std::string name;
    std::shared_ptr<LiveBody> body;
    std::weak_ptr<media::VideoView> view;
    media::VideoView::Subscription subscription;
  };

  void show(std::uint64_t id, const std::shared_ptr<media::VideoView>& view);
  void deliver(std::uint64_t id, const media::VideoView::Frame& frame);
  void changed(const std::string& name);
  void dropAbandoned();

  media::MediaViews& views_;
  std::uint64_t watch_ = 0;
  std::uint64_t nextId_ = 0;
  std::map<std::uint64_t, Answer> answers_;
};

}  // namespace shell
