#pragma once

#include <functional>
#include <string>

#include "core/api/gateway.hpp"
#include "core/app/desktop.hpp"
#include "core/app/page_info.hpp"
#include "core/base/clock.hpp"
#include "core/base/random.hpp"
#include "core/base/settings.hpp"
#include "core/socket/channel_factory.hpp"
#include "core/store/local_store.hpp"

namespace media {
class Engine;
}

namespace app {

// What lives as long as the process and every screen may use: the local store, the gateway to the
// service, the channel factory, time and randomness, the deployment settings and what the page
// said about itself.
struct Services {
  store::LocalStore& store;
  api::Gateway& gateway;
  realtime::ChannelFactory& channels;
  base::Clock& clock;
  base::Random& random;
  const base::Settings& settings;
  PageInfo page;
  // Developer items (the gallery, the version's "-dev") show outside production builds only.
  bool production = false;
  // The call media engine (calls/media), made by the program for the call screens; null where
  // no calls run (tests). Named only: the core's own layers never use it.
  media::Engine* callMedia = nullptr;
  // The window's dialogs, clipboard and local preview links; null where there is no window (tests).
  Desktop* desktop = nullptr;
};

}  // namespace app
