#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "calls/media/capture.hpp"
#include "calls/media/media_error.hpp"
#include "calls/media/media_stream.hpp"

namespace media {

struct DeviceInfo {
  std::string deviceId;
  std::string label;
};

// The machine's capture devices: cameras, microphones and the screen. Failures throw MediaError
// with the names the page's capture interface uses ("NotFoundError" when a device is missing,
// "NotReadableError" when it does not start, "NotSupportedError" for a capture the machine cannot
// make). With test sources, two test cameras, a test microphone and a test screen stand in.
class MediaDevices {
 public:
  MediaDevices(boost::asio::any_io_executor executor, VideoFormat format, bool testSources);

  std::vector<DeviceInfo> enumerateVideoInputs() const;
  // A camera and the microphone, always both: the first camera, or the one of `cameraId`.
  std::shared_ptr<MediaStream> getUserMedia(const std::optional<std::string>& cameraId = std::nullopt) const;
  bool screenCaptureSupported() const;
  std::shared_ptr<MediaStream> getDisplayMedia() const;

 private:
  std::shared_ptr<MediaTrack> camera(const std::optional<std::string>& cameraId) const;
  std::shared_ptr<MediaTrack> microphone() const;

  boost::asio::any_io_executor executor_;
  VideoFormat format_;
  bool testSources_;
};

inline constexpr const char* kDeviceNotFound = "Requested device not found";

}  // namespace media
