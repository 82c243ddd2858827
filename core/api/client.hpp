#pragma once

#include <optional>
#include <string>
#include <variant>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "core/api/answer.hpp"
#include "core/api/form.hpp"
#include "core/api/method.hpp"
#include "core/base/asio.hpp"
#include "core/base/signal.hpp"

namespace api {

class Gateway;

enum class Service { General, Guest, Storage, Ipfs };

// No body, a JSON body, or a multipart form.
using Body = std::variant<std::monostate, boost::json::value, Form>;

// One client as a factory made it: its base address, its headers (the access token as read when the
// client was made) and the cancellation signal of its caller.
class Client {
 public:
  Client(Gateway& gateway, Service service, std::string host, std::optional<std::string> accessToken,
         base::Signal* signal);

  // Sends `path` (under the base address, query included) and handles the answer: no value when
  // cancelled; a new server choice and a repeat after 5xx (general and guest clients, at most
  // kMaxServerRepeats times); one repeat after a 401, with a token refresh first for the clients that
  // carry a token. Throws RequestError for every other failure.
  asio::awaitable<std::optional<Answer>> send(Method method, std::string path, Body body = {});
  // The same, answering a success's body unparsed.
  asio::awaitable<std::optional<RawAnswer>> sendRaw(Method method, std::string path, Body body = {});

  asio::awaitable<std::optional<Answer>> get(std::string path, const boost::json::object& query = {});
  asio::awaitable<std::optional<RawAnswer>> getRaw(std::string path, const boost::json::object& query = {});
  asio::awaitable<std::optional<Answer>> post(std::string path, boost::json::object body);

  // The refresh request: its 401 is a failed refresh, never a reason to refresh again.
  void refreshOn401(bool enabled) { refreshOn401_ = enabled; }

  Service service() const { return service_; }
  std::string baseAddress() const;

 private:

  Gateway* gateway_;
  Service service_;
  std::string host_;
  std::optional<std::string> accessToken_;
  base::Signal* signal_;
  bool refreshOn401_ = true;
};

inline constexpr int kMaxServerRepeats = 3;

}  // namespace api
