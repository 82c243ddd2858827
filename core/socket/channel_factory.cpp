/*
 * Builds live channels for named service paths. open reads the current access token, builds the
 * authentication frame from it and any extra fields, and asks the factory's server chooser for a
 * host. It then starts a Channel with a random shortest reconnect delay. Each channel reports
 * failed attempts back through handleError, which forgets the chosen server and starts a new
 * choice in the background. The free functions forward to the one factory set by install.
 */
#include "core/socket/channel_factory.hpp"

#include <stdexcept>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json/serialize.hpp>

#include "core/api/request_error.hpp"
#include "core/log/debug_log.hpp"

namespace realtime {

namespace {

// Set by install; factory() throws while it is null.
ChannelFactory* installed = nullptr;

// Catches api::RequestError so the detached coroutine ends quietly when no server answers.
asio::awaitable<void> chooseAgain(api::ServerChooser& servers) {
  try {
    co_await servers.choose();
  } catch (const api::RequestError&) {
    // Logged by the choice itself; the next channel made will try again.
  }
}

}  // namespace

// The chooser is also given the API side's chooser; the first test shows a channel taking the API
// side's answer while that side probes.
ChannelFactory::ChannelFactory(api::Gateway& gateway)
    : gateway_(gateway), servers_(gateway.transport(), gateway.settings().apiHosts, &gateway.apiServers()) {}

asio::awaitable<std::shared_ptr<Channel>> ChannelFactory::open(std::string name, bool withToken,
                                                             boost::json::object extra) {
  std::optional<std::string> authFrame;
  if (withToken) {
    auto token = gateway_.tokens().accessToken();
    // Without a token nothing is requested, not even a server choice.
    if (!token) {
      logging::debugLog("Access token is not available");
      co_return nullptr;
    }
    boost::json::object frame;
    frame["token"] = *token;
    // Extra fields follow the token in the serialised frame, for example
    // {"token":"…","blog_id":"42"}.
    for (auto& field : extra) frame[field.key()] = field.value();
    authFrame = boost::json::serialize(frame);
  }
  // Throws api::RequestError when no server answers, and the caller receives it.
  auto host = co_await servers_.choose();
  Channel::Options options;
  options.host = *host;
  options.name = std::move(name);
  options.authFrame = std::move(authFrame);
  // Varies the shortest reconnect delay per channel; with the tests' draw of 0.375 it is 2500 ms.
  options.shortestDelayMs = 1000 + 4000 * gateway_.random().uniform();
  auto channel = std::make_shared<Channel>(gateway_.transport().executor(), gateway_.tls(), gateway_.clock(), std::move(options));
  // Captures this, so the factory must outlive every channel it made.
  channel->onFactoryError([this](const std::string& event) { handleError(event); });
  channel->start();
  co_return channel;
}

void ChannelFactory::handleError(const std::string& event) {
  logging::debugLog(boost::json::value(event), "WebSocket error:");
  // Channels made later should start from a server that answers; the failing one keeps its address.
  servers_.clear();
  // The new choice runs detached; channels made before it keep the host they were given.
  asio::co_spawn(gateway_.transport().executor(), chooseAgain(servers_), asio::detached);
}

asio::awaitable<std::shared_ptr<Channel>> ChannelFactory::openChannel(std::string name) {
  co_return co_await open(std::move(name), true, boost::json::object());
}

asio::awaitable<std::shared_ptr<Channel>> ChannelFactory::openQrLoginChannel() {
  co_return co_await open(std::string("qr-login"), false, boost::json::object());
}

asio::awaitable<std::shared_ptr<Channel>> ChannelFactory::openBlogPostsChannel(std::string blogId) {
  boost::json::object extra;
  extra["blog_id"] = blogId;
  co_return co_await open(std::string("new-blog-posts"), true, std::move(extra));
}

asio::awaitable<std::shared_ptr<Channel>> ChannelFactory::openTimelineItemsChannel(std::vector<std::string> tags) {
  boost::json::array list;
  for (auto& tag : tags) list.emplace_back(tag);
  boost::json::object extra;
  extra["tags_list"] = std::move(list);
  co_return co_await open(std::string("new-timeline-items"), true, std::move(extra));
}

void install(ChannelFactory* factory) { installed = factory; }

ChannelFactory& factory() {
  if (!installed) throw std::logic_error("No channel factory is installed");
  return *installed;
}

// These are not coroutines, so factory() runs and may throw std::logic_error when the function is
// called, not when its result is awaited.
asio::awaitable<std::shared_ptr<Channel>> openChannel(std::string name) { return factory().openChannel(std::move(name)); }
asio::awaitable<std::shared_ptr<Channel>> openQrLoginChannel() { return factory().openQrLoginChannel(); }
asio::awaitable<std::shared_ptr<Channel>> openBlogPostsChannel(std::string blogId) {
  return factory().openBlogPostsChannel(std::move(blogId));
}
asio::awaitable<std::shared_ptr<Channel>> openTimelineItemsChannel(std::vector<std::string> tags) {
  return factory().openTimelineItemsChannel(std::move(tags));
}

}  // namespace realtime
