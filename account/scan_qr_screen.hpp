#pragma once

#include <optional>
#include <string>
#include <vector>

#include "account/qr_scanner.hpp"
#include "core/app/page_blob.hpp"
#include "core/app/screen.hpp"

namespace account {

// "/scan-qr": the camera's view; the core reads QR codes from the pictures the page hands over while
// the screen is shown, and stops at the first one it finds until the screen is shown again. A camera
// that cannot start is explained in its place, with the way back. It sends nothing to the service.
class ScanQrScreen final : public app::Screen, public app::PageBlobReceiver {
 public:
  using Screen::Screen;

  ui::Node view() const override;
  void willEnter() override;
  void willLeave() override;

  // A picture of the camera: read while scanning; a code found pauses the scan and says so.
  void onCameraFrame(const CameraFrame& frame);
  // The camera could not start: its error's name and message as the page reports them.
  void onCameraError(const std::string& name, const std::string& message);
  // The page's camera pictures, posted to /blob/camera/<gray|rgba>/<width>/<height>.
  bool onPageBlob(const app::PageBlob& blob) override;

  bool scanning() const { return scanning_; }
  const std::vector<std::string>& decoded() const { return decoded_; }

 private:
  // Why the camera is not shown: a heading and one line in its place, until the screen is shown
  // again and the camera is asked for anew.
  struct CameraProblem {
    std::string heading;
    std::string line;
  };

  asio::awaitable<void> showDetected();
  asio::awaitable<void> showCameraError(std::string text);
  // The camera widget reports a failure as a change of its node: {"name": ..., "message": ...}.
  void cameraReported(const std::string& report);

  ui::Node cameraView() const;
  ui::Node problemView(const CameraProblem& problem) const;

  bool shown_ = false;
  bool scanning_ = false;
  std::optional<CameraProblem> cameraProblem_;
  std::vector<std::string> decoded_;
};

}  // namespace account
