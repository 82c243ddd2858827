#include "shell/media_answers.hpp"

#include <vector>

namespace shell {

MediaAnswers::MediaAnswers(media::MediaViews& views) : views_(views) {
  watch_ = views_.watch([this](const std::string& name) { changed(name); });
}

MediaAnswers::~MediaAnswers() {
  views_.unwatch(watch_);
  for (auto& [id, answer] : answers_) answer.body->close();
}

std::shared_ptr<LiveBody> MediaAnswers::open(std::string_view path) {
  dropAbandoned();
  auto view = views_.find(path);
  if (!view) return nullptr;
  const auto id = ++nextId_;
  auto& answer = answers_[id];
  answer.name = std::string(path.substr(path.rfind('/') + 1));
  answer.body = std::make_shared<LiveBody>();
  auto body = answer.body;
  show(id, view);
  return body;
}

void MediaAnswers::show(std::uint64_t id, const std::shared_ptr<media::VideoView>& view) {
  auto& answer = answers_.at(id);
  answer.view = view;
  answer.subscription = view->subscribe([this, id](const media::VideoView::Frame& frame) { deliver(id, frame); });
  // The page shows a picture at once, not only when the next frame is encoded.
  if (view->latest()) deliver(id, view->latest());
}

void MediaAnswers::deliver(std::uint64_t id, const media::VideoView::Frame& frame) {
  auto found = answers_.find(id);
  if (found == answers_.end() || !frame) return;
  // The page stopped reading: the subscription ends here, from inside its own handler, which the
  // view allows.
  if (!found->second.body->push(std::make_shared<const std::string>(media::mjpegPart(*frame)))) answers_.erase(found);
}

void MediaAnswers::changed(const std::string& name) {
  auto view = views_.find(media::MediaViews::pathOf(name));
  std::vector<std::uint64_t> following;
  for (const auto& [id, answer] : answers_)
    if (answer.name == name) following.push_back(id);
  // Showing a new picture may end an answer whose reader has gone: looked up one by one.
  for (auto id : following) {
    auto found = answers_.find(id);
    if (found == answers_.end()) continue;
    if (!view) {
      found->second.body->close();
      answers_.erase(found);
    } else if (found->second.view.lock() != view) {
      show(id, view);
    }
  }
}

void MediaAnswers::dropAbandoned() {
  std::erase_if(answers_, [](const auto& entry) { return entry.second.body->abandoned(); });
}

}  // namespace shell
