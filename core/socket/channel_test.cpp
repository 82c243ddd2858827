/*
 * Drives ChannelFactory and Channel against the harness's local service and its manual clock. Each
 * test signs in, opens channels through the factory and advances the clock step by step to check
 * reconnect delays, the connection time-out, close, frame order, authentication frames and server
 * choice. The helpers count the upgrade requests and frames that the service logged for each
 * channel path, and openOn waits until the client and the service both see an open socket.
 */
#include "core/socket/channel_factory.hpp"

#include <gtest/gtest.h>

#include "core/api/testing/harness.hpp"

namespace realtime {
namespace {

using namespace std::chrono_literals;

// Every draw is 0.375, so a channel's shortest delay is 1000 + 4000 x 0.375 = 2500 ms.
class FixedRandom final : public base::Random {
 public:
  void fill(std::span<std::uint8_t> out) override {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i % 8 == 0 ? 0x60 : 0;
  }
};

struct ChannelTest : ::testing::Test {
  // Members initialise in declaration order, so h and random are built before gateway takes
  // references to them.
  explicit ChannelTest(devservice::Options options = {})
      : h(std::move(options)), gateway(h.context.get_executor(), h.settings, h.tokens, h.clock, random), factory(gateway) {}

  std::size_t upgrades(const std::string& name) {
    std::size_t count = 0;
    // Each WebSocket upgrade is logged as a GET to the channel path.
    for (const auto& entry : h.requestsTo("/ws/" + name + "/")) count += entry.method == "GET";
    return count;
  }
  std::vector<std::string> framesSent(const std::string& name) {
    std::vector<std::string> frames;
    for (const auto& entry : h.requestsTo("/ws/" + name + "/")) {
      // Frames the client wrote are logged with the method "WS".
      if (entry.method == "WS") frames.push_back(entry.body);
    }
    return frames;
  }
  bool openOn(const std::shared_ptr<Channel>& channel, const std::string& name) {
    // Requires the client's Open state and the service's socket count at the same time.
    return h.runUntil([&] { return channel->state() == Channel::State::Open && h.service.channelSockets(name) == 1; });
  }

  api::testing::Harness h;
  FixedRandom random;
  api::Gateway gateway;
  ChannelFactory factory;
};

TEST_F(ChannelTest, AChannelAskingWhileTheApiSideProbesTakesItsAnswer) {
  h.signIn("alice");
  h.service.setHostState("api0", devservice::HostState::Slow);
  auto api = h.start(gateway.apiServers().choose());
  // The one pending wait is the API side's probe of the slow host.
  ASSERT_TRUE(h.runUntil([&] { return h.clock.pendingWaits() == 1; }));
  auto opened = h.start(factory.openChannel("messages"));
  h.runFor(50ms);
  EXPECT_FALSE(opened->done);
  // No probe of its own: only the API side's health check waits on the slow host.
  EXPECT_EQ(h.clock.pendingWaits(), 1u);
  // Advancing the clock lets the API side finish its choice. The channel then opens on that same
  // host with no health check of its own.
  h.clock.advance(3000ms);
  ASSERT_TRUE(h.runUntil([&] { return api->done && opened->done; }));
  ASSERT_FALSE(api->error);
  ASSERT_FALSE(opened->error);
  EXPECT_EQ(**api->value, h.settings.apiHosts[1]);
  EXPECT_EQ(factory.servers().cached(), h.settings.apiHosts[1]);
  auto channel = *opened->value;
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->url(), "wss://" + h.settings.apiHosts[1] + "/ws/messages/");
  EXPECT_EQ(h.requestsTo(api::testing::kHealthCheck).size(), 1u);
  channel->close();
}

TEST_F(ChannelTest, DelaysGrowWhileConnectionsDropEarlyAndResetAfterFiveSecondsUp) {
  h.signIn("alice");
  auto channel = h.run(factory.openChannel("messages"));
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->url(), "wss://" + h.settings.apiHosts[0] + "/ws/messages/");
  ASSERT_TRUE(openOn(channel, "messages"));

  auto expectReconnectAfter = [&](long delay) {
    SCOPED_TRACE(delay);
    auto before = upgrades("messages");
    h.service.dropChannel("messages");
    ASSERT_TRUE(h.runUntil([&] { return channel->state() == Channel::State::Waiting; }));
    // One millisecond short of the delay there must be no new upgrade; the last millisecond must
    // bring it.
    h.clock.advance(std::chrono::milliseconds(delay - 1));
    h.runFor(30ms);
    EXPECT_EQ(upgrades("messages"), before);
    h.clock.advance(1ms);
    ASSERT_TRUE(openOn(channel, "messages")) << "state " << static_cast<int>(channel->state()) << " waits "
                                             << h.clock.pendingWaits() << " sockets " << h.service.channelSockets("messages")
                                             << " upgrades " << upgrades("messages");
    EXPECT_EQ(upgrades("messages"), before + 1);
  };
  // The shortest delay is 2500 ms, and each early drop multiplies it by 1.3: 2500, 3250, 4225.
  expectReconnectAfter(2500);
  expectReconnectAfter(3250);
  expectReconnectAfter(4225);
  // Five seconds up lets the uptime timer reset attempt_ to 0, so the next drop waits 2500 ms
  // again.
  h.clock.advance(kEstablishedAfter);
  expectReconnectAfter(2500);
  expectReconnectAfter(3250);
  channel->close();
}

TEST_F(ChannelTest, AHandshakeThatNeverEndsIsAbandonedAfterFourSecondsAndTheServerIsChosenAgain) {
  h.signIn("alice");
  h.service.delayPath("/ws/messages/", 60s);
  auto channel = h.run(factory.openChannel("messages"));
  std::vector<std::string> events;
  channel->onClose([&](const CloseEvent& event) { events.push_back("close " + std::to_string(event.code) + " " + event.reason); });
  channel->onError([&](const std::string& event) { events.push_back("error " + event); });
  ASSERT_TRUE(h.runUntil([&] { return upgrades("messages") == 1; }));
  auto probesBefore = h.requestsTo(api::testing::kHealthCheck).size();

  // At 3999 ms the handshake is still pending and no handler has run; the next millisecond fires
  // the time-out.
  h.clock.advance(3999ms);
  h.runFor(30ms);
  EXPECT_EQ(channel->state(), Channel::State::Connecting);
  EXPECT_TRUE(events.empty());
  h.clock.advance(1ms);
  ASSERT_TRUE(h.runUntil([&] { return channel->state() == Channel::State::Waiting; }));
  EXPECT_EQ(events, (std::vector<std::string>{"close 1000 timeout", "error timeout"}));
  // The factory forgot its server and chose again, from the first host.
  ASSERT_TRUE(h.runUntil([&] { return !factory.servers().cached().empty(); }));
  EXPECT_EQ(factory.servers().cached(), h.settings.apiHosts[0]);
  EXPECT_EQ(h.requestsTo(api::testing::kHealthCheck).size(), probesBefore + 1);

  // The failed first attempt leaves attempt_ at 1, so the retry waits the 2500 ms shortest delay.
  h.clock.advance(2500ms);
  ASSERT_TRUE(h.runUntil([&] { return upgrades("messages") == 2; }));
  channel->close();
}

TEST_F(ChannelTest, NothingConnectsAfterClose) {
  h.signIn("alice");
  auto waiting = h.run(factory.openChannel("counters"));
  ASSERT_TRUE(openOn(waiting, "counters"));
  h.service.dropChannel("counters");
  ASSERT_TRUE(h.runUntil([&] { return waiting->state() == Channel::State::Waiting; }));
  // Closing during the wait cancels it, while the second channel below is closed while open.
  waiting->close();

  auto open = h.run(factory.openChannel("call-intent"));
  ASSERT_TRUE(openOn(open, "call-intent"));
  std::optional<CloseEvent> closed;
  open->onClose([&](const CloseEvent& event) { closed = event; });
  open->close();
  ASSERT_TRUE(h.runUntil([&] { return closed.has_value(); }));
  EXPECT_EQ(closed->code, 1000);

  // Sixty seconds outlasts any reconnect delay, yet no upgrade, socket or pending timer may
  // remain.
  h.clock.advance(60s);
  h.runFor(50ms);
  EXPECT_EQ(upgrades("counters"), 1u);
  EXPECT_EQ(upgrades("call-intent"), 1u);
  EXPECT_EQ(waiting->state(), Channel::State::Closed);
  EXPECT_EQ(open->state(), Channel::State::Closed);
  EXPECT_EQ(h.service.channelSockets("call-intent"), 0u);
  EXPECT_EQ(h.clock.pendingWaits(), 0u);
}

TEST_F(ChannelTest, FramesQueuedBeforeTheOpenGoOutBeforeTheAuthenticationFrame) {
  h.signIn("alice");
  auto channel = h.run(factory.openChannel("messages"));
  channel->send("first");
  channel->send("second");
  // Sent before the open, the two frames precede the authentication frame.
  ASSERT_TRUE(h.runUntil([&] { return framesSent("messages").size() == 3; }));
  EXPECT_EQ(framesSent("messages"),
            (std::vector<std::string>{"first", "second", R"({"token":")" + *h.tokens.accessToken() + R"("})"}));
  channel->close();
}

TEST_F(ChannelTest, AuthenticationFramesAndTheFirstServerText) {
  struct Case {
    const char* name;
    bool validToken;
    std::function<asio::awaitable<std::shared_ptr<Channel>>(ChannelFactory&)> open;
    const char* channelName;
    std::string extra;  // after the token, in the frame's JSON text
    std::optional<std::string> firstText;
  };
  const Case cases[] = {
      {"messages", true, [](ChannelFactory& f) { return f.openChannel("messages"); }, "messages", "",
       "Authentication successful."},
      {"bad token", false, [](ChannelFactory& f) { return f.openChannel("comments"); }, "comments", "",
       "Token is invalid or expired."},
      {"blog posts", true, [](ChannelFactory& f) { return f.openBlogPostsChannel("42"); }, "new-blog-posts",
       R"(,"blog_id":"42")", "Authentication successful."},
      {"timeline items", true,
       [](ChannelFactory& f) { return f.openTimelineItemsChannel({"news", "sport"}); }, "new-timeline-items",
       R"(,"tags_list":["news","sport"])", "Authentication successful."},
      {"qr login", false, [](ChannelFactory& f) { return f.openQrLoginChannel(); }, "qr-login", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.signIn("alice");
    // The stale token is still sent; the service answers with a text and keeps the socket.
    if (!c.validToken) h.tokens.setAccessToken("stale-access");
    auto channel = h.run(c.open(factory));
    ASSERT_TRUE(channel);
    std::vector<std::string> texts;
    channel->onMessage([&](const std::string& text) { texts.push_back(text); });
    ASSERT_TRUE(openOn(channel, c.channelName));
    if (c.firstText) {
      ASSERT_TRUE(h.runUntil([&] { return !texts.empty(); }));
      EXPECT_EQ(texts.front(), *c.firstText);
      EXPECT_EQ(framesSent(c.channelName),
                (std::vector<std::string>{R"({"token":")" + *h.tokens.accessToken() + "\"" + c.extra + "}"}));
    } else {
      // qr-login has no authentication frame, so nothing is written.
      h.runFor(50ms);
      EXPECT_TRUE(framesSent(c.channelName).empty());
    }
    // The channel stays open whatever the server said, and hands on what it pushes.
    h.service.push(c.channelName, R"([{"id":1}])");
    ASSERT_TRUE(h.runUntil([&] { return !texts.empty() && texts.back() == R"([{"id":1}])"; }));
    EXPECT_EQ(channel->state(), Channel::State::Open);
    channel->close();
  }
}

// The local service as the program runs it: each sign-in screen's socket gets a code to show at once.
struct QrLoginCodesTest : ChannelTest {
  QrLoginCodesTest() : ChannelTest(withQrLoginCodes()) {}
  static devservice::Options withQrLoginCodes() {
    devservice::Options options;
    options.qrLoginCodes = true;
    return options;
  }
};

// Each socket receives a code as soon as it opens, and two sockets receive different codes.
TEST_F(QrLoginCodesTest, EachSocketGetsAFreshCodeAsSoonAsItOpens) {
  std::vector<std::string> codes;
  for (int socket = 0; socket < 2; ++socket) {
    auto channel = h.run(factory.openQrLoginChannel());
    ASSERT_TRUE(channel);
    std::vector<std::string> texts;
    channel->onMessage([&](const std::string& text) { texts.push_back(text); });
    ASSERT_TRUE(h.runUntil([&] { return !texts.empty(); }));
    EXPECT_TRUE(texts.front().starts_with("tessary-qr-login-")) << texts.front();
    codes.push_back(texts.front());
    channel->close();
    ASSERT_TRUE(h.runUntil([&] { return h.service.channelSockets("qr-login") == 0; }));
  }
  EXPECT_NE(codes[0], codes[1]);
}

TEST_F(ChannelTest, WithoutAnAccessTokenNoChannelIsMade) {
  EXPECT_EQ(h.run(factory.openChannel("messages")), nullptr);
  // With no token, not a single request reached the service.
  EXPECT_TRUE(h.service.requestLog().empty());
}

}  // namespace
}  // namespace realtime
