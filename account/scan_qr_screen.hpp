#pragma once

#include <string>
#include <vector>

#include "account/qr_scanner.hpp"
#include "core/app/page_blob.hpp"
#include "core/app/screen.hpp"

namespace account {

// "/scan-qr": the camera's view; the core reads QR codes from the pictures the page hands over while
// the screen is shown, and stops at the first one it finds until the screen is shown again. It sends
// nothing to the service.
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
  asio::awaitable<void> showDetected();
  asio::awaitable<void> showCameraError(std::string text);
  // The camera widget reports a failure as a change of its node: {"name": ..., "message": ...}.
  void cameraReported(const std::string& report);

  bool shown_ = false;
  bool scanning_ = false;
  std::vector<std::string> decoded_;
};

}  // namespace account
