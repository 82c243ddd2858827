/*
 * Turns camera pictures posted by the page into frames for the QR decoder and shows what it finds.
 * A blob path such as "rgba/640/480" gives the format and size, and the frame points at the blob's
 * bytes; frames are decoded only while scanning, and the first one that yields texts stops the
 * scan, stores and logs them, and raises the success alert. Camera failures come either directly
 * or as a JSON report from the camera widget; they set a problem that replaces the camera view
 * with a notice, and raise an error alert. Entering the screen turns scanning back on and clears
 * any problem, so the camera is asked for again each time.
 */
#include "account/scan_qr_screen.hpp"

#include <charconv>
#include <optional>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/value_from.hpp>

#include "core/app/notice.hpp"
#include "core/app/way_back.hpp"
#include "core/log/debug_log.hpp"
#include "core/ui/builders.hpp"

namespace account {

namespace {

// Kept out of the coroutines: g++ 12 mishandles braced lists inside them.
std::vector<ui::AlertButton> detectedButtons() { return {{"Cancel", "cancel"}, {"OK", "confirm"}}; }
std::vector<ui::AlertButton> errorButtons() { return {{"OK", "confirm"}}; }

// Accepts only a whole positive decimal number: "640x", "0", "-3" and "" all give nothing.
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
  // At most four pieces are taken, so a fourth segment or anything beyond it makes the path fail
  // the check below; "gray/640/480" gives exactly three pieces and an empty rest.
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
  // Refers to the blob's own bytes, which is why onPageBlob hands the frame on straight away.
  frame.pixels = {reinterpret_cast<const std::uint8_t*>(blob.body.data()), blob.body.size()};
  return frame;
}

// The alert's explanation, as the line that stands in the camera's place.
std::string sentence(std::string text) {
  // Only an ASCII lower-case first letter is raised: "you need to grant camera access permission"
  // becomes "You need to grant camera access permission".
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
  return text;
}

std::string textField(const boost::json::object& object, std::string_view key) {
  auto* value = object.if_contains(key);
  // A missing key or a non-string value gives an empty string, which cameraReported treats as no
  // report.
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

}  // namespace

void ScanQrScreen::willEnter() {
  shown_ = true;
  scanning_ = true;
  // Clearing the problem brings the camera view back, so a camera that failed before is asked for
  // again.
  cameraProblem_.reset();
  ui_.changed();
}

void ScanQrScreen::willLeave() {
  shown_ = false;
  scanning_ = false;
  ui_.changed();
}

void ScanQrScreen::onCameraFrame(const CameraFrame& frame) {
  // Frames after a detection are ignored until willEnter turns scanning on again.
  if (!scanning_) return;
  auto texts = decodeQrCodes(frame);
  if (texts.empty()) return;
  // Switched off before the alert, so frames arriving while it is up are not decoded.
  scanning_ = false;
  decoded_ = std::move(texts);
  logging::debugLog(boost::json::value_from(decoded_), "ScanQR: detected");
  ui_.changed();
  run(showDetected());
}

void ScanQrScreen::onCameraError(const std::string& name, const std::string& message) {
  auto explanation = cameraErrorText(name, message);
  // A missing camera gets a fixed heading and line; any other error uses the capitalised
  // explanation, or "[name]" when there is none, such as "[UnknownError]".
  if (name == "NotFoundError") cameraProblem_ = CameraProblem{"No camera found", "Connect a camera to scan QR codes."};
  else cameraProblem_ = CameraProblem{"The camera cannot be used", explanation.empty() ? "[" + name + "]" : sentence(explanation)};
  ui_.changed();
  // The alert always shows the name in brackets and the explanation, as in "[NotFoundError]: no
  // camera on this device".
  run(showCameraError("[" + name + "]: " + explanation));
}

bool ScanQrScreen::onPageBlob(const app::PageBlob& blob) {
  // Returning false reports the blob as not handled, both for other kinds and for camera paths
  // that do not parse.
  if (blob.kind != "camera") return false;
  auto frame = cameraFrameOf(blob);
  if (!frame) return false;
  onCameraFrame(*frame);
  return true;
}

void ScanQrScreen::cameraReported(const std::string& report) {
  boost::json::error_code error;
  auto value = boost::json::parse(report, error);
  // Text that is not JSON, or JSON that is not an object, is dropped without an alert.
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
  // Without a camera there is nothing left to do here: Escape leads away as well.
  auto back = backButton().propIf(cameraProblem_.has_value(), "escape", true).onTap([navigator] {
    app::leaveForSure(*navigator);
  });
  Node shown = cameraProblem_ ? problemView(*cameraProblem_) : cameraView();
  return page(header(toolbar(buttons("start", std::move(back)), title("ScanQR"))), content(std::move(shown)));
}

ui::Node ScanQrScreen::cameraView() const {
  // The camera's live view is the page's own widget: the node says which camera and whether the
  // page should keep handing pictures over.
  auto* self = this->self<ScanQrScreen>();
  return ui::box()
      .key("camera")
      .cls("tessary-camera")
      .prop("facingMode", "environment")
      .prop("scanning", scanning_)
      .onChange([self](const ui::Value& report) { self->cameraReported(report.text()); });
}

ui::Node ScanQrScreen::problemView(const CameraProblem& problem) const {
  auto* navigator = &this->navigator();
  return app::notice("videocam-off-outline", problem.heading, problem.line,
                     ui::button("Go back").key("go-back").prop("fill", "outline").onTap([navigator] {
                       app::leaveForSure(*navigator);
                     }));
}

}  // namespace account
