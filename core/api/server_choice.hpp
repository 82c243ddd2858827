#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/asio.hpp"
#include "core/base/signal.hpp"

namespace api {

class HttpTransport;

// Picks the first server of the list that answers its health check, and remembers it until told
// to forget. The API side and the channel side each keep one, over the same list.
class ServerChooser {
 public:
  ServerChooser(HttpTransport& transport, std::vector<std::string> hosts);

  // The cached host, or the first host whose health check answers 200 within 3000 ms. Throws
  // RequestError(kNoServerMessage) when none does; answers nothing when `signal` was cancelled.
  asio::awaitable<std::optional<std::string>> choose(base::Signal* signal = nullptr);

  void clear() { cached_.clear(); }
  const std::string& cached() const { return cached_; }
  const std::vector<std::string>& hosts() const { return hosts_; }

 private:
  HttpTransport& transport_;
  std::vector<std::string> hosts_;
  std::string cached_;
};

}  // namespace api
