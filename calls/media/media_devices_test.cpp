/*
 * Checks MediaDevices against its test sources, and against a machine without cameras, where both
 * default and explicit camera requests must fail with NotFoundError.
 */
#include "calls/media/media_devices.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

namespace media {
namespace {

using namespace std::chrono_literals;

TEST(MediaDevices, TestSourcesOfferTwoCamerasAMicrophoneAndAScreen) {
  boost::asio::io_context context;
  MediaDevices devices(context.get_executor(), {320, 240, 25, true}, true);
  auto cameras = devices.enumerateVideoInputs();
  ASSERT_EQ(cameras.size(), 2u);

  struct Case {
    std::optional<std::string> cameraId;
    const char* label;
  };
  // With no id the first test camera is opened; the second listed id opens the second camera.
  for (const auto& c : {Case{std::nullopt, "Test camera 1"}, Case{cameras[1].deviceId, "Test camera 2"}}) {
    auto stream = devices.getUserMedia(c.cameraId);
    ASSERT_EQ(stream->audioTracks().size(), 1u);
    ASSERT_EQ(stream->videoTracks().size(), 1u);
    EXPECT_EQ(stream->videoTracks()[0]->label(), c.label);
    stream->stop();
    // Stopping the stream must end every one of its tracks.
    for (const auto& track : stream->tracks()) EXPECT_TRUE(track->ended());
  }
  try {
    // An id that matches neither test camera throws instead of falling back to a camera.
    devices.getUserMedia("no-such-camera");
    ADD_FAILURE() << "a camera that is not there was opened";
  } catch (const MediaError& error) {
    EXPECT_EQ(error.name(), "NotFoundError");
  }
  ASSERT_TRUE(devices.screenCaptureSupported());
  auto screen = devices.getDisplayMedia();
  EXPECT_EQ(screen->videoTracks().size(), 1u);
  EXPECT_TRUE(screen->audioTracks().empty());
}

TEST(MediaDevices, WithoutACameraOrMicrophoneTheRequestFailsWithNotFound) {
  boost::asio::io_context context;
  MediaDevices devices(context.get_executor(), {320, 240, 25, false}, false);
  // A real camera would make the requests succeed, so the test skips on such machines.
  if (!devices.enumerateVideoInputs().empty()) GTEST_SKIP() << "this machine has a camera";
  // The camera is tried before the microphone, so both requests throw the same not-found error
  // whether or not a microphone exists.
  for (const auto& cameraId : {std::optional<std::string>{}, std::optional<std::string>{"/dev/video0"}}) {
    try {
      devices.getUserMedia(cameraId);
      ADD_FAILURE() << "a stream came without a camera";
    } catch (const MediaError& error) {
      EXPECT_EQ(error.name(), "NotFoundError");
      EXPECT_STREQ(error.what(), "Requested device not found");
    }
  }
}

}  // namespace
}  // namespace media
