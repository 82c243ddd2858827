#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <gst/gst.h>

#include "calls/media/media_stream.hpp"

namespace media {

class AppSrcConsumer;

// A picture of the page: one video track as JPEG frames at the track's own rate, mirrored left to
// right when asked. The page shows it as a video node fed by the core (see MediaViews). The
// encoding runs on GStreamer's threads; frames reach subscribers on the core thread.
class VideoView : public std::enable_shared_from_this<VideoView> {
 public:
  using Frame = std::shared_ptr<const std::string>;

  // Ends the subscription when dropped.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(std::weak_ptr<VideoView> view, std::uint64_t id) : view_(std::move(view)), id_(id) {}
    Subscription(Subscription&& other) noexcept : view_(std::move(other.view_)), id_(other.id_) { other.id_ = 0; }
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { release(); }

   private:
    void release();
    std::weak_ptr<VideoView> view_;
    std::uint64_t id_ = 0;
  };

  static std::shared_ptr<VideoView> create(boost::asio::any_io_executor executor, bool mirrored = false, int quality = 80);
  ~VideoView();
  VideoView(const VideoView&) = delete;
  VideoView& operator=(const VideoView&) = delete;

  // Shows `track` from now on (null shows nothing); the last picture stays until a new one comes.
  void show(std::shared_ptr<MediaTrack> track);
  const std::shared_ptr<MediaTrack>& track() const { return track_; }
  void setMirrored(bool mirrored);
  bool mirrored() const { return mirrored_; }

  // The newest frame, null before the first.
  const Frame& latest() const { return latest_; }
  std::uint64_t frames() const { return frames_; }
  Subscription subscribe(std::function<void(const Frame&)> handler);

  // For the encoder's hand-over.
  void framed(Frame frame);

 private:
  VideoView(boost::asio::any_io_executor executor, bool mirrored, int quality);
  void start();

  boost::asio::any_io_executor executor_;
  bool mirrored_;
  int quality_;
  GstElement* pipeline_ = nullptr;
  GstElement* source_ = nullptr;
  GstElement* flip_ = nullptr;
  std::shared_ptr<MediaTrack> track_;
  std::shared_ptr<AppSrcConsumer> consumer_;
  Frame latest_;
  std::uint64_t frames_ = 0;
  std::uint64_t nextSubscription_ = 0;
  std::map<std::uint64_t, std::function<void(const Frame&)>> subscribers_;
};

}  // namespace media
