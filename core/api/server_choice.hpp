#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>

#include "core/base/asio.hpp"
#include "core/base/signal.hpp"

namespace api {

class HttpTransport;

// Picks the first server of the list that answers its health check, and remembers it until told
// to forget. The API side and the channel side each keep one, over the same list. One probe runs at
// a time: calls that come while it runs wait for its answer (the requests a page starts with all
// ask at once, and each probe opened a connection of its own). A chooser made to follow another
// (the channel side follows the API side) takes that one's answer too when it finds it probing the
// same list, instead of probing alongside it.
class ServerChooser {
 public:
  ServerChooser(HttpTransport& transport, std::vector<std::string> hosts, ServerChooser* lead = nullptr);

  // The cached host, or the first host whose health check answers 200 within 3000 ms. Throws
  // RequestError(kNoServerMessage) when none does (also to the calls that waited for that probe);
  // answers nothing when `signal` was cancelled. A call waiting for another's probe probes itself
  // when that one was cancelled.
  asio::awaitable<std::optional<std::string>> choose(base::Signal* signal = nullptr);

  void clear() { cached_.clear(); }
  const std::string& cached() const { return cached_; }
  const std::vector<std::string>& hosts() const { return hosts_; }

 private:
  // How a probe ended: the host it found, none at all, or abandoned (its caller's signal).
  struct Outcome {
    enum class Kind { Found, NoneFound, Abandoned };
    Kind kind = Kind::Abandoned;
    std::string host;
  };

  asio::awaitable<std::optional<std::string>> probe(base::Signal* signal);
  asio::awaitable<Outcome> probeEnded();
  void endProbe(Outcome outcome);
  // The chooser whose probe this call can wait for: this one's own, or the lead's of the same list.
  ServerChooser* probeUnderWay();

  HttpTransport& transport_;
  std::vector<std::string> hosts_;
  ServerChooser* lead_;
  std::string cached_;
  bool probing_ = false;
  // Held by pointer: asio 1.81's any_completion_handler cannot be move-assigned.
  std::vector<std::shared_ptr<asio::any_completion_handler<void(Outcome)>>> waiting_;
};

}  // namespace api
