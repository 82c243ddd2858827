#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "core/api/gateway.hpp"
#include "core/api/server_choice.hpp"
#include "core/socket/channel.hpp"

namespace realtime {

// Opens the service's live channels at "wss://" + server + "/ws/" + name + "/". It keeps its own
// server choice, separate from the API side's, over the same list of hosts.
class ChannelFactory {
 public:
  explicit ChannelFactory(api::Gateway& gateway);

  // Each answers nothing when no access token is stored, and throws api::RequestError when no
  // server answers. The channel starts connecting after the caller has set its handlers.
  asio::awaitable<std::shared_ptr<Channel>> openChannel(std::string name);
  asio::awaitable<std::shared_ptr<Channel>> openQrLoginChannel();
  asio::awaitable<std::shared_ptr<Channel>> openBlogPostsChannel(std::string blogId);
  asio::awaitable<std::shared_ptr<Channel>> openTimelineItemsChannel(std::vector<std::string> tags);

  api::ServerChooser& servers() { return servers_; }

 private:
  // `extra` is added to the authentication frame after the token; no frame at all when !withToken.
  asio::awaitable<std::shared_ptr<Channel>> open(std::string name, bool withToken, boost::json::object extra);
  void handleError(const std::string& event);

  api::Gateway& gateway_;
  api::ServerChooser servers_;
};

void install(ChannelFactory* factory);
ChannelFactory& factory();

asio::awaitable<std::shared_ptr<Channel>> openChannel(std::string name);
asio::awaitable<std::shared_ptr<Channel>> openQrLoginChannel();
asio::awaitable<std::shared_ptr<Channel>> openBlogPostsChannel(std::string blogId);
asio::awaitable<std::shared_ptr<Channel>> openTimelineItemsChannel(std::vector<std::string> tags);

}  // namespace realtime
