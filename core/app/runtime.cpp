#include "core/app/runtime.hpp"

namespace app {

Runtime::Runtime(asio::any_io_executor executor, base::Settings settings, base::Clock& clock, base::Random& random)
    : settings_(std::move(settings)), clock_(clock), random_(random) {
  // The store's two views open together; the encrypted one is the one the key concerns.
  store_ = std::make_unique<store::LocalStore>(executor, settings_.profileDir, settings_.localStoreKey, random_);
  tokens_ = std::make_unique<StoreTokens>(*store_);
  gateway_ = std::make_unique<api::Gateway>(executor, settings_, *tokens_, clock_, random_);
  channels_ = std::make_unique<realtime::ChannelFactory>(*gateway_);
  auto* store = store_.get();
  logger_ = std::make_unique<logging::Logger>(
      clock_, settings_,
      [store] {
        auto value = store->getLocalSettingsData("debugModeValue");
        return value && value->is_string() ? std::string(value->get_string()) : std::string();
      },
      // Read from the store itself, so a record that cannot be read keeps the entry back.
      [store] {
        std::vector<std::string> secrets;
        for (const char* key : {"access_token", "refresh_token"}) {
          auto value = store->getLocalUserData(key);
          if (value && value->is_string()) secrets.emplace_back(value->get_string());
        }
        return secrets;
      });
  api::install(gateway_.get());
  realtime::install(channels_.get());
  logging::install(logger_.get());
}

Runtime::~Runtime() {
  logging::install(nullptr);
  realtime::install(nullptr);
  api::install(nullptr);
}

}  // namespace app
