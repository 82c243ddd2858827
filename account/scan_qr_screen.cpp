#include "account/scan_qr_screen.hpp"

#include <charconv>
#include <optional>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/value_from.hpp>

#include "core/log/debug_log.hpp"
#include "core/ui/builders.hpp"

namespace account {

namespace {

// Kept out of the coroutines: g++ 12 mishandles braced lists inside them.
std::vector<ui::AlertButton> detectedButtons() { return {{"Cancel", "cancel"}, {"OK", "confirm"}}; }
std::vector<ui::AlertButton> errorButtons() { return {{"OK", "confirm"}}; }

std::optional<int> sideOf(std::string_view text) {
  int side = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
  if (error != std::errc() || end != text.data() + text.size() || side <= 0) return std::nullopt;
  return side;
}

// "gray/640/480" or "rgba/640/480": the picture's format and size, checked against its pixels by
// the scanner itself.
std::optional<CameraFrame> cameraFrameOf(const app::PageBlob& blob) {
  std::string_view rest = blob.path;
  std::vector<std::string_view> parts;
  while (!rest.empty() && parts.size() < 4) {
    auto slash = rest.find('/');
    parts.push_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  if (parts.size() != 3 || !rest.empty()) return std::nullopt;
  CameraFrame frame;
  if (parts[0] == "gray") frame.format = CameraFrame::Format::Gray;
  else if (parts[0] == "rgba") frame.format = CameraFrame::Format::Rgba;
  else return std::nullopt;
  auto width = sideOf(parts[1]);
  auto height = sideOf(parts[2]);
  if (!width || !height) return std::nullopt;
  frame.width = *width;
  frame.height = *height;
  frame.pixels = {reinterpret_cast<const std::uint8_t*>(blob.body.data()), blob.body.size()};
  return frame;
}

std::string textField(const boost::json::object& object, std::string_view key) {
  auto* value = object.if_contains(key);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

}  // namespace

void ScanQrScreen::willEnter() {
  shown_ = true;
  scanning_ = true;
  ui_.changed();
}

void ScanQrScreen::willLeave() {
  shown_ = false;
  scanning_ = false;
  ui_.changed();
}

void ScanQrScreen::onCameraFrame(const CameraFrame& frame) {
  if (!scanning_) return;
  auto texts = decodeQrCodes(frame);
  if (texts.empty()) return;
  scanning_ = false;
  decoded_ = std::move(texts);
  logging::debugLog(boost::json::value_from(decoded_), "ScanQR: detected");
  ui_.changed();
  run(showDetected());
}

void ScanQrScreen::onCameraError(const std::string& name, const std::string& message) {
  run(showCameraError("[" + name + "]: " + cameraErrorText(name, message)));
}

bool ScanQrScreen::onPageBlob(const app::PageBlob& blob) {
  if (blob.kind != "camera") return false;
  auto frame = cameraFrameOf(blob);
  if (!frame) return false;
  onCameraFrame(*frame);
  return true;
}

void ScanQrScreen::cameraReported(const std::string& report) {
  boost::json::error_code error;
  auto value = boost::json::parse(report, error);
  if (error || !value.is_object()) return;
  auto name = textField(value.get_object(), "name");
  if (name.empty()) return;
  onCameraError(name, textField(value.get_object(), "message"));
}

asio::awaitable<void> ScanQrScreen::showDetected() {
  co_await ui_.alert("Success", "Code was successfully scanned", detectedButtons());
}

asio::awaitable<void> ScanQrScreen::showCameraError(std::string text) {
  co_await ui_.alert("There was an error", std::move(text), errorButtons());
}

ui::Node ScanQrScreen::view() const {
  using namespace ui;
  auto* navigator = &this->navigator();
  // The camera's live view is the page's own widget: the node says which camera and whether the
  // page should keep handing pictures over.
  auto* self = this->self<ScanQrScreen>();
  Node camera = box()
                    .key("camera")
                    .cls("tessary-camera")
                    .prop("facingMode", "environment")
                    .prop("scanning", scanning_)
                    .onChange([self](const Value& report) { self->cameraReported(report.text()); });
  return page(header(toolbar(buttons("start", backButton().onTap([navigator] { navigator->handleGoBack(); })),
                             title("ScanQR"))),
              content(std::move(camera)));
}

}  // namespace account
