#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace devservice {

struct BrokerOptions {
  std::string key = "tessary-dev";    // the only server key it accepts on the socket
  std::string socketName = "broker";  // the socket is at "/" + socketName
  std::filesystem::path caFile;       // where the certificate goes; a temporary file when empty
};

// The peer broker of the local service: HTTPS + WSS on 127.0.0.1, one port of its own, a
// self-signed certificate made at start. It hands out ids at "/<key>/id", registers sockets that
// present a key, an id and a token, relays OFFER, ANSWER, CANDIDATE and LEAVE by `dst`, holds
// frames for ids it gave out whose socket has not connected yet, answers EXPIRE for ids it does not
// know, and tells every peer a socket relayed with that it left when the socket goes. It runs its own
// io_context on its own thread; every control may be called from any thread.
class PeerBroker {
 public:
  explicit PeerBroker(BrokerOptions options = {});
  ~PeerBroker();
  PeerBroker(const PeerBroker&) = delete;
  PeerBroker& operator=(const PeerBroker&) = delete;

  void start();
  void stop();

  std::string host() const;  // "127.0.0.1:port"
  std::filesystem::path caFile() const;
  const BrokerOptions& options() const;

  // Controls.
  // The next `times` id requests answer `status` with no id.
  void failIdRequests(int status, int times);
  // The next id request answers `id` (to make an id that is already connected).
  void setNextId(std::string id);
  // Every id request's target (path and query) as sent, in order.
  std::vector<std::string> idRequests() const;
  // Every text frame the socket of `id` sent, in order (heartbeats included).
  std::vector<std::string> framesFrom(const std::string& id) const;
  // The query every socket connected with, in order of connection.
  std::vector<std::string> socketTargets() const;
  bool connected(const std::string& id) const;
  // Sends `text` as it stands to the socket of `id`; answers whether it is connected.
  bool deliver(const std::string& id, const std::string& text);
  // Drops the socket of `id` without a closing handshake, as a lost network would.
  void dropSocket(const std::string& id);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devservice
