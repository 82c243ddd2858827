#include "calls/media/capture.hpp"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include "calls/media/frame_stamp.hpp"
#include "calls/media/gst_util.hpp"
#include "calls/media/media_error.hpp"
#include "calls/media/track_feed.hpp"

namespace media {

namespace {

constexpr GstClockTime kStartLimit = 3 * GST_SECOND;

// What the pipeline's streaming threads and its bus reach.
struct CaptureLink {
  boost::asio::any_io_executor executor;
  std::shared_ptr<TrackFeed> feed;
  std::weak_ptr<MediaTrack> track;
};

class Capture {
 public:
  explicit Capture(GstElement* pipeline) : pipeline_(pipeline) {}
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture() { stop(); }

  void stop() {
    if (!pipeline_) return;
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
  }

 private:
  GstElement* pipeline_;
};

GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_EOS;
  sharedData<CaptureLink>(data).feed->push(sample);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
  const auto type = GST_MESSAGE_TYPE(message);
  if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
    auto& link = sharedData<CaptureLink>(data);
    std::weak_ptr<MediaTrack> track = link.track;
    toCore(link.executor, [track] {
      if (auto alive = track.lock()) alive->sourceEnded();
    });
  }
  return GST_BUS_DROP;
}

struct StampFormat {
  int width;
  int height;
};

// Writes the capture time into each picture as it leaves the capture's size and rate filter.
GstPadProbeReturn paintStampProbe(GstPad*, GstPadProbeInfo* info, gpointer data) {
  GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
  if (!buffer) return GST_PAD_PROBE_OK;
  buffer = gst_buffer_make_writable(buffer);
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  const auto* format = static_cast<StampFormat*>(data);
  // I420 as laid out by default, unless a video meta says where its luma plane is.
  GstVideoInfo video;
  gst_video_info_set_format(&video, GST_VIDEO_FORMAT_I420, static_cast<guint>(format->width), static_cast<guint>(format->height));
  gsize offset = GST_VIDEO_INFO_PLANE_OFFSET(&video, 0);
  int stride = GST_VIDEO_INFO_PLANE_STRIDE(&video, 0);
  if (const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer)) {
    offset = meta->offset[0];
    stride = meta->stride[0];
  }
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_PAD_PROBE_OK;
  paintStamp(map.data + offset, stride, format->width, format->height, stampNow());
  gst_buffer_unmap(buffer, &map);
  return GST_PAD_PROBE_OK;
}

std::shared_ptr<MediaTrack> start(const boost::asio::any_io_executor& executor, TrackKind kind, std::string label,
                                  GstElement* pipeline, GstElement* sink) {
  auto capture = std::make_shared<Capture>(pipeline);
  auto feed = std::make_shared<TrackFeed>();
  auto track = std::make_shared<MediaTrack>(kind, std::move(label), feed);
  track->setStopAction([capture] { capture->stop(); });

  auto link = std::make_shared<CaptureLink>(CaptureLink{executor, feed, track});
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = onSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<CaptureLink>(link),
                             [](gpointer held) { releaseShared<CaptureLink>(held); });
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(bus, onBusMessage, new std::shared_ptr<CaptureLink>(link),
                           [](gpointer held) { releaseShared<CaptureLink>(held); });
  gst_object_unref(bus);

  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
      gst_element_get_state(pipeline, nullptr, nullptr, kStartLimit) == GST_STATE_CHANGE_FAILURE) {
    track->stop();
    throw MediaError(MediaError::kNotReadable, kind == TrackKind::Video ? "Could not start video source" : "Could not start audio source");
  }
  return track;
}

GstElement* rawSink() {
  GstElement* sink = makeElement("appsink");
  g_object_set(sink, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, "emit-signals", FALSE, nullptr);
  return sink;
}

}  // namespace

std::string videoCaps(const VideoFormat& format) {
  return "video/x-raw,format=I420,width=" + std::to_string(format.width) + ",height=" + std::to_string(format.height) +
         ",framerate=" + std::to_string(format.frameRate) + "/1,pixel-aspect-ratio=1/1";
}

std::string audioCaps() { return "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"; }

std::shared_ptr<MediaTrack> startVideoCapture(const boost::asio::any_io_executor& executor, GstElement* source,
                                              std::string label, const VideoFormat& format) {
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* filter = makeElement("capsfilter");
  GstCaps* caps = capsFrom(videoCaps(format));
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  GstElement* sink = rawSink();
  addAndLink(GST_BIN(pipeline), {source, makeElement("videoconvert"), makeElement("videoscale"), makeElement("videorate"),
                                 filter, sink});
  if (format.stamp) {
    GstPad* pad = gst_element_get_static_pad(filter, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, paintStampProbe, new StampFormat{format.width, format.height},
                      [](gpointer data) { delete static_cast<StampFormat*>(data); });
    gst_object_unref(pad);
  }
  return start(executor, TrackKind::Video, std::move(label), pipeline, sink);
}

std::shared_ptr<MediaTrack> startAudioCapture(const boost::asio::any_io_executor& executor, GstElement* source,
                                              std::string label) {
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* filter = makeElement("capsfilter");
  GstCaps* caps = capsFrom(audioCaps());
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  GstElement* sink = rawSink();
  addAndLink(GST_BIN(pipeline), {source, makeElement("audioconvert"), makeElement("audioresample"), filter, sink});
  return start(executor, TrackKind::Audio, std::move(label), pipeline, sink);
}

}  // namespace media
