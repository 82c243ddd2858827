#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/settings.hpp"
#include "devservice/accounts.hpp"
#include "devservice/http_types.hpp"
#include "devservice/routes.hpp"

namespace devservice {

enum class HostState {
  Alive,
  Dead,  // refuses connections; open ones are dropped
  Slow,  // accepts connections and never answers on them
};

struct Options {
  std::size_t apiHosts = 4;
  std::uint16_t firstPort = 0;  // 0: free ports chosen by the system; else consecutive ports from here
  // Without a first port: ports to take again when they are free, by host in order (api0.., storage,
  // ipfs; 0 for none), so links a kept state holds stay valid. A taken one gives way to a free port.
  std::vector<std::uint16_t> preferredPorts;
  std::filesystem::path caFile;  // where the certificate goes; a temporary file when empty
  bool httpControls = false;     // the controls as HTTP routes under /dev/v1/ (the program's)
  // Each "qr-login" socket gets a fresh sign-in code as soon as it opens, as the service sends one
  // (the program's; tests push the codes they want).
  bool qrLoginCodes = false;
};

// The local service: HTTPS + WSS on 127.0.0.1, one port per host ("api0".."apiN", "storage",
// "ipfs"), in-memory state, and controls for tests. It runs its own io_context on its own thread;
// every control may be called from any thread.
class DevService {
 public:
  explicit DevService(Options options = {});
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  void start();
  void stop();

  std::vector<std::string> apiHosts() const;  // "127.0.0.1:port", in order
  std::string storageHost() const;
  std::string ipfsHost() const;
  std::filesystem::path caFile() const;
  // The client's settings for this double: its hosts and its certificate as trust anchor.
  base::Settings clientSettings() const;

  // Controls.
  Tokens seedUser(const std::string& username);
  Tokens issueTokens(const std::string& username, std::chrono::seconds accessLifetime,
                     std::chrono::seconds refreshLifetime);
  // The next `times` requests to `path` (any method, any host, query ignored) answer `status`.
  void failPath(const std::string& path, int status, int times);
  // Requests to `path` (channel upgrades included) wait `delay` before being answered.
  void delayPath(const std::string& path, std::chrono::milliseconds delay);
  void setHostState(const std::string& host, HostState state);
  // Drops every socket of the channel without a closing handshake, as a lost network would.
  void dropChannel(const std::string& name);
  // Sends `text` on every open socket of the channel; answers how many it reached.
  std::size_t push(const std::string& name, const std::string& text);
  // Sends `text` on the channel's sockets that `username` authenticated; answers how many.
  std::size_t pushTo(const std::string& name, const std::string& username, const std::string& text);
  std::size_t channelSockets(const std::string& name) const;
  std::vector<LoggedRequest> requestLog() const;
  void clearRequestLog();
  void addRoute(std::string method, std::string pattern, Handler handler);

  // For keeping the state: `listener` runs on the service's thread after every answered request (any
  // of them may have changed something); `run` runs `task` there (here when it is not running) and
  // waits for it; `after` runs `task` there once `delay` has passed, unless the service stops first.
  void onAnswered(std::function<void()> listener);
  void run(const std::function<void()>& task);
  void after(std::chrono::milliseconds delay, std::function<void()> task);

  // For route handlers, which run on the service's thread.
  Accounts& accounts();
  // The user of the request's bearer token while it is valid.
  const Accounts::User* authorizedUser(const Request& request) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Texts the channel endpoint answers an authentication frame with.
inline constexpr const char* kAuthenticated = "Authentication successful.";
inline constexpr const char* kTokenInvalid = "Token is invalid or expired.";
inline constexpr const char* kNothingToReport = "[]";

}  // namespace devservice
