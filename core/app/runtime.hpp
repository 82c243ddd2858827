#pragma once

#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "core/api/gateway.hpp"
#include "core/app/store_tokens.hpp"
#include "core/base/clock.hpp"
#include "core/base/random.hpp"
#include "core/base/settings.hpp"
#include "core/log/debug_log.hpp"
#include "core/log/logger.hpp"
#include "core/socket/channel_factory.hpp"
#include "core/store/local_store.hpp"

namespace app {

// What the core keeps for the whole process, opened once on the core thread: the local store in
// the profile folder, the gateway to the service with the stored tokens, the channel factory and
// the logger. Installed for the free functions of the gateway, the channels and the logger.
class Runtime {
 public:
  // Throws when the store cannot be opened (a key of the wrong length, a folder that cannot hold
  // the table).
  Runtime(asio::any_io_executor executor, base::Settings settings, base::Clock& clock, base::Random& random);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  const base::Settings& settings() const { return settings_; }
  store::LocalStore& store() { return *store_; }
  api::Gateway& gateway() { return *gateway_; }
  realtime::ChannelFactory& channels() { return *channels_; }
  logging::Logger& logger() { return *logger_; }
  base::Clock& clock() { return clock_; }
  base::Random& random() { return random_; }

 private:
  base::Settings settings_;
  base::Clock& clock_;
  base::Random& random_;
  std::unique_ptr<store::LocalStore> store_;
  std::unique_ptr<StoreTokens> tokens_;
  std::unique_ptr<api::Gateway> gateway_;
  std::unique_ptr<realtime::ChannelFactory> channels_;
  std::unique_ptr<logging::Logger> logger_;
};

}  // namespace app
