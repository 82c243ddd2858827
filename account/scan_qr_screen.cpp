#include "account/scan_qr_screen.hpp"

#include <boost/json/value_from.hpp>

#include "core/log/debug_log.hpp"
#include "core/ui/builders.hpp"

namespace account {

namespace {

// Kept out of the coroutines: g++ 12 mishandles braced lists inside them.
std::vector<ui::AlertButton> detectedButtons() { return {{"Cancel", "cancel"}, {"OK", "confirm"}}; }
std::vector<ui::AlertButton> errorButtons() { return {{"OK", "confirm"}}; }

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
  Node camera = box().key("camera").cls("tessary-camera").prop("facingMode", "environment").prop("scanning", scanning_);
  return page(header(toolbar(buttons("start", backButton().onTap([navigator] { navigator->handleGoBack(); })),
                             title("ScanQR"))),
              content(std::move(camera)));
}

}  // namespace account
