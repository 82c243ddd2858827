#include "calls/media/engine_settings.hpp"

#include "calls/media/broker_compiled.hpp"

namespace media {

EngineSettings EngineSettings::compiled(const base::Settings& settings) {
  EngineSettings out;
  out.broker.host = settings.brokerHost;
  out.broker.key = compiled::kBrokerKey;
  out.broker.socketName = compiled::kBrokerSocket;
  out.broker.version = settings.version;
  out.iceServers = base::splitList(compiled::kIceServers, ';');
  out.caFile = settings.caFile;
  return out;
}

}  // namespace media
