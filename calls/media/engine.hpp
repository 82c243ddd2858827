#pragma once

#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>

#include "calls/media/engine_settings.hpp"
#include "calls/media/media_devices.hpp"
#include "calls/media/media_views.hpp"
#include "calls/media/peer.hpp"
#include "core/base/clock.hpp"
#include "core/base/random.hpp"

namespace media {

// The call media engine of the core: it makes peer objects for the call screens and gives them the
// capture devices. One per application, on the core thread; it outlives every peer it made.
class Engine {
 public:
  Engine(boost::asio::any_io_executor executor, base::Clock& clock, base::Random& random, EngineSettings settings);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // A new peer object, already asking the broker for its id.
  std::shared_ptr<Peer> createPeer();
  const MediaDevices& devices() const { return devices_; }
  // The pictures the page shows, by name.
  MediaViews& views() { return views_; }
  // A new picture of the page, encoded at the frame rate of the track it is given to show.
  std::shared_ptr<VideoView> createView(bool mirrored) const { return VideoView::create(executor_, mirrored); }
  const EngineSettings& settings() const { return settings_; }
  const boost::asio::any_io_executor& executor() const { return executor_; }

 private:
  boost::asio::any_io_executor executor_;
  base::Clock& clock_;
  base::Random& random_;
  EngineSettings settings_;
  boost::asio::ssl::context tls_;
  MediaDevices devices_;
  MediaViews views_;
  RtcSessionFactory sessions_;
};

}  // namespace media
