/*
 * Builds, for each view, a pipeline of its own (appsrc, videoconvert, videoflip, jpegenc, appsink)
 * into which a track's feed pushes raw samples through an AppSrcConsumer, and turns each encoded
 * picture into a shared string. The appsink callback runs on a GStreamer thread and reaches the
 * view only through a weak pointer posted to the core executor, so a view destroyed meanwhile is
 * skipped. show moves the view's single consumer from one track's feed to another's. framed stores
 * the newest frame, counts it and tells the subscribers, whose Subscription handles remove them by
 * id.
 */
#include "calls/media/video_view.hpp"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include "calls/media/gst_util.hpp"
#include "calls/media/track_feed.hpp"

namespace media {

namespace {

// What the appsink callback holds: the executor that frames are posted to, and a weak pointer, so
// the pipeline's callback data never keeps the view alive.
struct ViewLink {
  boost::asio::any_io_executor executor;
  std::weak_ptr<VideoView> view;
};

// Copies the encoded bytes out of the mapped buffer before unmapping, so the string outlives the
// sample. A missing or unmappable buffer drops that frame but still answers OK; a null pull means
// the sink has ended and answers EOS.
GstFlowReturn onJpeg(GstAppSink* sink, gpointer held) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_EOS;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    auto frame = std::make_shared<const std::string>(reinterpret_cast<const char*>(map.data), map.size);
    gst_buffer_unmap(buffer, &map);
    auto& link = sharedData<ViewLink>(held);
    std::weak_ptr<VideoView> view = link.view;
    // Only the weak pointer and the frame travel to the core thread; a view gone by then gets
    // nothing.
    toCore(link.executor, [view, frame] {
      if (auto alive = view.lock()) alive->framed(frame);
    });
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// Values of videoflip's video-direction property, set by name as strings.
const char* directionOf(bool mirrored) { return mirrored ? "horiz" : "identity"; }

}  // namespace

// Releases this handle's own subscription first, then takes over the other's id and zeroes it
// there, so only one handle ends each subscription; a self-move changes nothing.
VideoView::Subscription& VideoView::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    release();
    view_ = std::move(other.view_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

// Id 0 marks an empty or moved-from handle; subscribe pre-increments, so given ids start at 1. A
// view already gone has nothing to erase.
void VideoView::Subscription::release() {
  if (id_ == 0) return;
  if (auto view = view_.lock()) view->subscribers_.erase(id_);
  id_ = 0;
}

// Construction and start are split because start needs weak_from_this, which works only once a
// shared_ptr owns the view.
std::shared_ptr<VideoView> VideoView::create(boost::asio::any_io_executor executor, bool mirrored, int quality) {
  std::shared_ptr<VideoView> view(new VideoView(std::move(executor), mirrored, quality));
  view->start();
  return view;
}

VideoView::VideoView(boost::asio::any_io_executor executor, bool mirrored, int quality)
    : executor_(std::move(executor)), mirrored_(mirrored), quality_(quality) {}

void VideoView::start() {
  ensureGstreamer();
  pipeline_ = gst_pipeline_new(nullptr);
  source_ = makeElement("appsrc");
  // do-timestamp gives each buffer this pipeline's running time, which is why AppSrcConsumer
  // clears the incoming times.
  g_object_set(source_, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, nullptr);
  // At most two buffers wait, and leaky downstream drops the oldest, so a slow encoder loses
  // frames instead of falling behind.
  gst_util_set_object_arg(G_OBJECT(source_), "max-buffers", "2");
  gst_util_set_object_arg(G_OBJECT(source_), "leaky-type", "downstream");
  flip_ = makeElement("videoflip");
  gst_util_set_object_arg(G_OBJECT(flip_), "video-direction", directionOf(mirrored_));
  GstElement* encoder = makeElement("jpegenc");
  g_object_set(encoder, "quality", quality_, nullptr);
  GstElement* sink = makeElement("appsink");
  // With sync off each picture is handed out at once; like the source, the sink keeps two and
  // drops old ones.
  g_object_set(sink, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, "emit-signals", FALSE, nullptr);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = onJpeg;
  // The heap-held shared_ptr is freed by the destroy notify when the callbacks are replaced or the
  // sink is finalized.
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks,
                             new std::shared_ptr<ViewLink>(std::make_shared<ViewLink>(ViewLink{executor_, weak_from_this()})),
                             [](gpointer held) { releaseShared<ViewLink>(held); });
  addAndLink(GST_BIN(pipeline_), {source_, makeElement("videoconvert"), flip_, encoder, sink});
  // The consumer takes its own reference on the appsrc.
  consumer_ = std::make_shared<AppSrcConsumer>(source_);
  // Set playing at once: AppSrcConsumer drops samples until the pipeline reports playing with no
  // state change pending.
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

// Takes the consumer off the feed before stopping the pipeline, so no new sample is pushed into an
// appsrc being torn down.
VideoView::~VideoView() {
  if (track_ && track_->feed()) track_->feed()->remove(consumer_);
  consumer_.reset();
  if (pipeline_) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
}

// The same track returns early, so the consumer is never added twice to one feed. A track without
// a feed is kept but feeds nothing; latest_ is left alone, so the last picture stays.
void VideoView::show(std::shared_ptr<MediaTrack> track) {
  if (track == track_) return;
  if (track_ && track_->feed()) track_->feed()->remove(consumer_);
  track_ = std::move(track);
  if (track_ && track_->feed()) track_->feed()->add(consumer_);
}

// Changes the property on the running element; frames already past the flip come out with the old
// direction.
void VideoView::setMirrored(bool mirrored) {
  if (mirrored == mirrored_) return;
  mirrored_ = mirrored;
  gst_util_set_object_arg(G_OBJECT(flip_), "video-direction", directionOf(mirrored_));
}

// Ids only grow, so an ended subscription's id is never reused and a stale handle cannot erase a
// newer subscriber.
VideoView::Subscription VideoView::subscribe(std::function<void(const Frame&)> handler) {
  const auto id = ++nextSubscription_;
  subscribers_[id] = std::move(handler);
  return Subscription(weak_from_this(), id);
}

void VideoView::framed(Frame frame) {
  latest_ = std::move(frame);
  ++frames_;
  // A subscriber may end its own subscription, or another's, while being told.
  auto subscribers = subscribers_;
  // The copy keeps the loop valid through erasures; the contains check skips a subscriber ended
  // earlier in this same round.
  for (const auto& [id, handler] : subscribers) {
    if (subscribers_.contains(id)) handler(latest_);
  }
}

}  // namespace media
