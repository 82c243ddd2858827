#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <gst/gst.h>

namespace media {

// Takes the samples of one track, on whatever GStreamer thread produced them.
class SampleConsumer {
 public:
  virtual ~SampleConsumer() = default;
  virtual void push(GstSample* sample) = 0;
};

// Hands each sample of a track to everything that uses it (the calls that send it, the pictures
// that show it). Samples arrive on GStreamer's threads while consumers are added and removed on
// the core thread, so the list is swapped whole and read without waiting; a disabled track hands
// nothing on.
class TrackFeed {
 public:
  TrackFeed();
  // Any thread.
  void push(GstSample* sample);
  bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

  // Core thread.
  void setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
  void add(std::shared_ptr<SampleConsumer> consumer);
  void remove(const std::shared_ptr<SampleConsumer>& consumer);
  std::size_t consumers() const;

 private:
  using List = std::vector<std::shared_ptr<SampleConsumer>>;
  std::atomic<bool> enabled_{true};
  std::atomic<std::shared_ptr<const List>> consumers_;
};

// Pushes the samples into an appsrc of another pipeline, which stamps them with its own times;
// samples that arrive before that pipeline plays are dropped.
class AppSrcConsumer final : public SampleConsumer {
 public:
  explicit AppSrcConsumer(GstElement* appsrc);
  ~AppSrcConsumer() override;
  void push(GstSample* sample) override;

 private:
  bool playing() const;

  GstElement* appsrc_;
};

}  // namespace media
