#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>

#include "core/api/client.hpp"
#include "core/api/http_transport.hpp"
#include "core/api/server_choice.hpp"
#include "core/api/token_store.hpp"
#include "core/base/clock.hpp"
#include "core/base/random.hpp"
#include "core/base/settings.hpp"

namespace api {

// The client side of the service: the four client factories, server choice, and the tokens.
// One per process, owned by the application root and installed for the free functions below.
class Gateway {
 public:
  Gateway(asio::any_io_executor executor, const base::Settings& settings, TokenStore& tokens, base::Clock& clock,
          base::Random& random);
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // Each answers nothing when the client cannot be made (no access token for the clients that need
  // one, or `signal` cancelled during server choice); general and guest throw RequestError when no
  // server answers.
  asio::awaitable<std::optional<Client>> generalAPI(base::Signal* signal = nullptr);
  asio::awaitable<std::optional<Client>> guestAPI(base::Signal* signal = nullptr);
  asio::awaitable<std::optional<Client>> storageAPI(base::Signal* signal = nullptr);
  asio::awaitable<std::optional<Client>> ipfsAPI(base::Signal* signal = nullptr);
  asio::awaitable<std::optional<Client>> makeClient(Service service, base::Signal* signal);

  asio::awaitable<std::string> getAvailableServer();
  bool isProduction() const;

  // Answers whether new tokens were stored. Callers arriving during a refresh wait for it in 500 ms
  // steps and then refresh again with the tokens it stored.
  asio::awaitable<bool> tokensRefresh();
  // The route guard's check on entering a screen that needs a signed-in user.
  asio::awaitable<void> tokenValidate(base::Signal* signal);
  // Where tokenValidate sends the user when the tokens cannot be renewed ("/out"); the application
  // root fills it.
  void setRedirect(std::function<void(std::string_view)> redirect) { redirect_ = std::move(redirect); }

  const base::Settings& settings() const { return settings_; }
  TokenStore& tokens() { return tokens_; }
  base::Clock& clock() { return clock_; }
  base::Random& random() { return random_; }
  HttpTransport& transport() { return transport_; }
  ServerChooser& apiServers() { return apiServers_; }
  boost::asio::ssl::context& tls() { return tls_; }
  bool refreshing() const { return refreshing_; }

 private:
  // Sends the refresh request with the stored refresh token and stores the answer's tokens.
  // Answers false when cancelled or when no client could be made; throws RequestError on failure.
  asio::awaitable<bool> sendRefresh(base::Signal* signal);

  base::Settings settings_;
  TokenStore& tokens_;
  base::Clock& clock_;
  base::Random& random_;
  boost::asio::ssl::context tls_;
  HttpTransport transport_;
  ServerChooser apiServers_;
  bool refreshing_ = false;
  std::function<void(std::string_view)> redirect_;
};

// The installed gateway, for service operations and screens.
void install(Gateway* gateway);
Gateway& gateway();

asio::awaitable<std::optional<Client>> generalAPI(base::Signal* signal = nullptr);
asio::awaitable<std::optional<Client>> guestAPI(base::Signal* signal = nullptr);
asio::awaitable<std::optional<Client>> storageAPI(base::Signal* signal = nullptr);
asio::awaitable<std::optional<Client>> ipfsAPI(base::Signal* signal = nullptr);
asio::awaitable<std::string> getAvailableServer();
bool isProduction();
asio::awaitable<bool> tokensRefresh();
asio::awaitable<void> tokenValidate(base::Signal* signal);

}  // namespace api
