#include "core/app/application.hpp"

#include <cstdio>

#include <boost/json.hpp>

#include "core/base/settings.hpp"
#include "core/ui/builders.hpp"
#include "core/ui/encode.hpp"

namespace app {

namespace json = boost::json;

namespace {

std::string textField(const json::object& object, std::string_view key) {
  auto* value = object.if_contains(key);
  if (!value || !value->is_string()) return {};
  return std::string(value->get_string());
}

// "/test?section=forms&theme=dark" -> route "/test" and its parameters, as they stand.
struct Route {
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;

  std::string get(std::string_view name) const {
    for (const auto& [key, value] : query)
      if (key == name) return value;
    return {};
  }
};

Route parseRoute(const std::string& text) {
  Route route;
  auto mark = text.find('?');
  route.path = text.substr(0, mark);
  if (mark == std::string::npos) return route;
  for (const auto& part : base::splitList(text.substr(mark + 1), '&')) {
    auto equals = part.find('=');
    if (equals == std::string::npos) route.query.emplace_back(part, "");
    else route.query.emplace_back(part.substr(0, equals), part.substr(equals + 1));
  }
  return route;
}

}  // namespace

ui::Node splashView() {
  return ui::page(ui::image("/images/logo-pic.svg", "120px", "120px").prop("alt", "tessary").key("logo"),
                  ui::label(" Loading... ").key("loading"))
      .cls("splash");
}

Application::Application(SendToPage sendToPage, asio::any_io_executor executor, std::optional<bool> production)
    : sendToPage_(std::move(sendToPage)), production_(production.value_or(base::Settings::compiled().production)) {
  if (!executor) {
    ownLoop_ = std::make_unique<asio::io_context>();
    executor = ownLoop_->get_executor();
  }
  root_ = std::make_unique<ui::Root>(executor, clock_, sendToPage_);
  root_->show(splashView);
}

Application::~Application() {
  gallery_.reset();
  root_.reset();
  runOwnLoop();
}

void Application::onPageFrame(std::string_view text) {
  json::error_code error;
  auto value = json::parse(text, error);
  // The page is ours, but a frame that is not what we sent for is dropped, never trusted.
  if (error || !value.is_object()) return;
  const auto& frame = value.get_object();
  auto type = textField(frame, "type");
  if (type == "ready") {
    onReady(frame);
  } else if (type == "drawn") {
    if (auto* seq = frame.if_contains("seq"); seq && seq->is_number()) {
      json::error_code bad;
      auto number = seq->to_number<std::uint64_t>(bad);
      if (!bad) lastDrawn_ = number;
    }
  } else if (type == "probe") {
    if (!production_) onProbe(frame);
  } else {
    root_->onPageFrame(frame);
  }
  runOwnLoop();
}

void Application::onReady(const json::object& frame) {
  page_.userAgent = textField(frame, "userAgent");
  page_.colorScheme = textField(frame, "colorScheme");
  page_.path = textField(frame, "path");
  page_.protocol = 0;
  if (auto* protocol = frame.if_contains("protocol"); protocol && protocol->is_int64())
    page_.protocol = static_cast<int>(protocol->get_int64());
  page_.languages.clear();
  if (auto* languages = frame.if_contains("languages"); languages && languages->is_array()) {
    for (const auto& language : languages->get_array())
      if (language.is_string()) page_.languages.emplace_back(language.get_string());
  }
  if (page_.protocol != ui::kProtocolVersion) {
    // A page built for other frames would misread every patch: it gets nothing.
    std::fprintf(stderr, "tessary: the page speaks protocol %d, the core %d\n", page_.protocol, ui::kProtocolVersion);
    return;
  }
  // The screen starts first, so what it opens at once (a sheet, a dialog) is in the first frame.
  route(page_.path);
  root_->pageReady();
}

void Application::route(const std::string& path) {
  auto route = parseRoute(path);
  gallery_.reset();
  if (route.path == "/test" && !production_) {
    ui::GalleryScreen::Options options;
    if (auto section = route.get("section"); !section.empty()) options.section = section;
    options.overlay = route.get("overlay");
    options.console = route.get("console") == "1";
    options.menu = route.get("menu") == "1";
    auto theme = route.get("theme");
    root_->setTheme(theme.empty() ? "auto" : theme);
    gallery_ = std::make_unique<ui::GalleryScreen>(*root_, options);
    root_->show([gallery = gallery_.get()] { return gallery->view(); });
    gallery_->start();
    return;
  }
  root_->show(splashView);
}

void Application::onProbe(const json::object& frame) {
  // Developer measurements the gallery page takes of itself; printed for the benchmarks.
  std::printf("probe %s: %s\n", textField(frame, "name").c_str(), json::serialize(frame).c_str());
  std::fflush(stdout);
  sendToPage_(R"({"type":"probe-done"})");
}

void Application::runOwnLoop() {
  if (!ownLoop_) return;
  ownLoop_->restart();
  ownLoop_->poll();
}

}  // namespace app
