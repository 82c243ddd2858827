#include "calls/media/engine.hpp"

#include "calls/media/gst_session.hpp"
#include "core/api/tls.hpp"

namespace media {

namespace {

VideoFormat formatOf(const EngineSettings& settings) {
  return {settings.width, settings.height, settings.frameRate, settings.testSources};
}

}  // namespace

Engine::Engine(boost::asio::any_io_executor executor, base::Clock& clock, base::Random& random, EngineSettings settings)
    : executor_(std::move(executor)),
      clock_(clock),
      random_(random),
      settings_(std::move(settings)),
      tls_(api::makeClientTlsContext(settings_.caFile)),
      devices_(executor_, formatOf(settings_), settings_.testSources),
      sessions_(gstSessionFactory({executor_, settings_.iceServers, settings_.audioOutput, settings_.jitterLatencyMs,
                                   formatOf(settings_)})) {}

std::shared_ptr<Peer> Engine::createPeer() {
  return Peer::create({executor_, clock_, random_, tls_, settings_.broker, sessions_});
}

}  // namespace media
