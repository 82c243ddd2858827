#include "core/app/application.hpp"

#include <cstdio>

#include <boost/json.hpp>

namespace app {

namespace json = boost::json;

namespace {

std::string textField(const json::object& object, std::string_view key) {
  auto* value = object.if_contains(key);
  if (!value || !value->is_string()) return {};
  return std::string(value->get_string());
}

json::object node(std::string_view key, std::string_view kind, json::object props, json::array children = {}) {
  return {{"key", key}, {"kind", kind}, {"props", std::move(props)}, {"children", std::move(children)}};
}

}  // namespace

json::value splashTree() {
  return node("splash", "page", {{"class", "splash"}},
              {node("logo", "image", {{"src", "/images/logo-pic.svg"}, {"alt", "tessary"}, {"width", 120}, {"height", 120}}),
               node("loading", "label", {{"text", " Loading... "}})});
}

Application::Application(SendToPage sendToPage) : sendToPage_(std::move(sendToPage)) {}

void Application::onPageFrame(std::string_view text) {
  json::error_code error;
  auto value = json::parse(text, error);
  // The page is ours, but a frame that is not what we sent for is dropped, never trusted.
  if (error || !value.is_object()) return;
  const auto& frame = value.get_object();
  auto type = textField(frame, "type");
  if (type == "ready") return onReady(frame);
  if (type == "drawn") {
    if (auto* seq = frame.if_contains("seq"); seq && seq->is_number())
      lastDrawn_ = seq->to_number<std::uint64_t>();
  }
}

void Application::onReady(const json::object& frame) {
  page_.userAgent = textField(frame, "userAgent");
  page_.colorScheme = textField(frame, "colorScheme");
  page_.path = textField(frame, "path");
  page_.languages.clear();
  if (auto* languages = frame.if_contains("languages"); languages && languages->is_array()) {
    for (const auto& language : languages->get_array())
      if (language.is_string()) page_.languages.emplace_back(language.get_string());
  }
  render(splashTree());
}

void Application::render(json::value root) {
  json::object frame{{"type", "render"}, {"seq", ++frameSeq_}, {"root", std::move(root)}};
  sendToPage_(json::serialize(frame));
}

}  // namespace app
