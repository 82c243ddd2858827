#include "calls/media/track_feed.hpp"

#include <algorithm>

#include <gst/app/gstappsrc.h>

namespace media {

TrackFeed::TrackFeed() : consumers_(std::make_shared<const List>()) {}

void TrackFeed::push(GstSample* sample) {
  if (!enabled()) return;
  auto list = consumers_.load();
  for (const auto& consumer : *list) consumer->push(sample);
}

void TrackFeed::add(std::shared_ptr<SampleConsumer> consumer) {
  auto list = std::make_shared<List>(*consumers_.load());
  list->push_back(std::move(consumer));
  consumers_.store(std::move(list));
}

void TrackFeed::remove(const std::shared_ptr<SampleConsumer>& consumer) {
  auto list = std::make_shared<List>(*consumers_.load());
  list->erase(std::remove(list->begin(), list->end(), consumer), list->end());
  consumers_.store(std::move(list));
}

std::size_t TrackFeed::consumers() const { return consumers_.load()->size(); }

AppSrcConsumer::AppSrcConsumer(GstElement* appsrc) : appsrc_(GST_ELEMENT(gst_object_ref(appsrc))) {}

AppSrcConsumer::~AppSrcConsumer() { gst_object_unref(appsrc_); }

bool AppSrcConsumer::playing() const {
  GST_OBJECT_LOCK(appsrc_);
  const bool playing = GST_STATE(appsrc_) == GST_STATE_PLAYING && GST_STATE_PENDING(appsrc_) == GST_STATE_VOID_PENDING;
  GST_OBJECT_UNLOCK(appsrc_);
  return playing;
}

void AppSrcConsumer::push(GstSample* sample) {
  // The appsrc stamps each buffer with its pipeline's running time, which only exists once that
  // pipeline plays: a buffer taken earlier got a time far ahead, and the sync before the network
  // then held that track's whole stream for good (a call where one side never saw pictures).
  if (!playing()) return;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!buffer) return;
  // A shallow copy: the memory is shared, only the times are dropped so that the receiving
  // pipeline stamps the buffer with its own clock.
  GstBuffer* copy = gst_buffer_copy(buffer);
  GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DURATION(copy) = GST_CLOCK_TIME_NONE;
  GstSample* out = gst_sample_new(copy, gst_sample_get_caps(sample), nullptr, nullptr);
  gst_buffer_unref(copy);
  gst_app_src_push_sample(GST_APP_SRC(appsrc_), out);
  gst_sample_unref(out);
}

}  // namespace media
