#pragma once

#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <gst/gst.h>

#include "calls/media/media_stream.hpp"

namespace media {

// What every own picture is turned into before anything uses it.
struct VideoFormat {
  int width = 640;
  int height = 480;
  int frameRate = 25;
  // Test sources write the capture time into each picture (see frame_stamp.hpp).
  bool stamp = false;
};

// Raw video as the engine's senders and views take it: I420 of the format's size and rate.
std::string videoCaps(const VideoFormat& format);
// Raw sound as the engine's senders take it: 48 kHz mono 16-bit.
std::string audioCaps();

// Runs `source` (which the capture takes) in a pipeline of its own whose output feeds a new track.
// The track's stop ends the pipeline and releases the device. Throws MediaError
// ("NotReadableError") when the source does not start.
std::shared_ptr<MediaTrack> startVideoCapture(const boost::asio::any_io_executor& executor, GstElement* source,
                                              std::string label, const VideoFormat& format);
std::shared_ptr<MediaTrack> startAudioCapture(const boost::asio::any_io_executor& executor, GstElement* source,
                                              std::string label);

}  // namespace media
