/*
 * Tests Peer against the development broker that the fixture starts, with fake media sessions, so
 * that only what crosses the broker is checked. Each Side holds a peer, the events its handlers
 * recorded and its fake sessions. The fixture drives its own io_context in short slices until a
 * condition holds, and advances a manual clock to fire heartbeats. The broker records id requests,
 * socket targets and frames per sender, which the tests parse. Teardown destroys every peer and
 * keeps running briefly, so sockets close while the io_context still exists.
 */
#include "calls/media/peer.hpp"

#include <regex>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "core/api/tls.hpp"
#include "devservice/broker/broker.hpp"

namespace media {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

// Stands in for the media side, so that these tests see only what the broker carries: it answers
// at once with fixed descriptions and one candidate each, and shows a received stream as soon as
// the other side's description is known.
struct FakeSessions {
  // Each call is appended to the owner's log, so tests can check the order in which the media side
  // was driven. Handlers fire synchronously inside offer and answer, so the description and
  // candidate reach the Peer before the call returns.
  struct Session final : RtcSession {
    Session(FakeSessions& owner, Handlers handlers) : owner(owner), handlers(std::move(handlers)) {}

    void offer(std::shared_ptr<MediaStream>) override {
      owner.log.push_back("offer");
      handlers.localDescription({"offer", "fake offer sdp"});
      handlers.localCandidate({"candidate:1 1 UDP 1 10.0.0.1 5000 typ host", 0, "video0"});
    }
    // The log keeps the offer's sdp, so a test sees which offer reached this side; the remote
    // stream shows at once because the offer is already known.
    void answer(std::shared_ptr<MediaStream>, const SessionDescription& offer) override {
      owner.log.push_back("answer " + offer.sdp);
      handlers.localDescription({"answer", "fake answer sdp"});
      handlers.localCandidate({"candidate:2 1 UDP 1 10.0.0.2 5002 typ host", 0, "video0"});
      showRemote();
    }
    // The dialler learns the other description only here. That is why a finished call leaves three
    // caller log entries: offer, accept and the callee's candidate.
    void acceptAnswer(const SessionDescription& answer) override {
      owner.log.push_back("accept " + answer.sdp);
      showRemote();
    }
    void addRemoteCandidate(const IceCandidate& candidate) override {
      owner.log.push_back("candidate " + candidate.candidate + " " + std::to_string(candidate.sdpMLineIndex) + " " +
                          candidate.sdpMid);
    }
    // Only the first close is logged, so repeated closes cannot push extra entries after "close".
    void close() override {
      if (!closed) owner.log.push_back("close");
      closed = true;
    }
    void showRemote() {
      auto stream = std::make_shared<MediaStream>();
      stream->addTrack(std::make_shared<MediaTrack>(TrackKind::Video, "remote video", nullptr));
      handlers.remoteStream(stream);
    }

    FakeSessions& owner;
    Handlers handlers;
    bool closed = false;
  };

  // The factory captures this, so the FakeSessions must outlive every session it makes; Side keeps
  // them next to the peer, and the fixture destroys peers before freeing sides.
  RtcSessionFactory factory() {
    return [this](RtcSession::Handlers handlers) { return std::make_unique<Session>(*this, std::move(handlers)); };
  }

  // Shared by all sessions of one side, in call order.
  std::vector<std::string> log;
};

// What one peer object reported.
struct Events {
  // Ids from each open event, in order; a healthy peer has exactly one.
  std::vector<std::string> opened;
  std::vector<PeerError> errors;
  std::vector<std::shared_ptr<MediaConnection>> calls;
  int closed = 0;
  int disconnected = 0;
};

// Two tracks, so allEnded can show that every sent track was stopped, not just one.
std::shared_ptr<MediaStream> localStream() {
  auto stream = std::make_shared<MediaStream>();
  stream->addTrack(std::make_shared<MediaTrack>(TrackKind::Audio, "microphone", nullptr));
  stream->addTrack(std::make_shared<MediaTrack>(TrackKind::Video, "camera", nullptr));
  return stream;
}

// An empty stream gives false, so a test cannot pass on a stream that never got a track.
bool allEnded(const std::shared_ptr<MediaStream>& stream) {
  for (const auto& track : stream->tracks()) {
    if (!track->ended()) return false;
  }
  return !stream->tracks().empty();
}

struct PeerTest : ::testing::Test {
  // The broker starts first because its host, key and socket name are read from it; the fixed
  // version lets tests match it in the request targets.
  PeerTest() {
    broker.start();
    settings.host = broker.host();
    settings.key = broker.options().key;
    settings.socketName = broker.options().socketName;
    settings.version = "9.8.7";
  }

  struct Side {
    std::shared_ptr<Peer> peer;
    Events events;
    FakeSessions sessions;
  };

  // Peers live until the fixture ends: it destroys them and lets their sockets close before the
  // io_context goes.
  ~PeerTest() override {
    // Destroy comes before runFor so the closing frames and socket shutdowns are handled; clearing
    // sides last frees the fake sessions only after the peers are gone.
    for (auto& side : sides) side->peer->destroy();
    runFor(100ms);
    sides.clear();
  }

  // Sides are held by unique_ptr, so the events pointer captured by the handlers stays valid when
  // the vector grows. Handlers are set right after create, which is enough because the id request
  // goes out only later.
  Side* makePeer(BrokerSettings broker) {
    auto* side = sides.emplace_back(std::make_unique<Side>()).get();
    side->peer = Peer::create({context.get_executor(), clock, random, tls, std::move(broker), side->sessions.factory()});
    auto* events = &side->events;
    side->peer->onOpen([events](const std::string& id) { events->opened.push_back(id); });
    side->peer->onError([events](const PeerError& error) { events->errors.push_back(error); });
    side->peer->onCall([events](std::shared_ptr<MediaConnection> connection) { events->calls.push_back(connection); });
    side->peer->onClose([events] { ++events->closed; });
    side->peer->onDisconnected([events] { ++events->disconnected; });
    return side;
  }
  Side* makePeer() { return makePeer(settings); }

  Side* openPeer() {
    auto side = makePeer();
    // Stopping on destroyed too ends the wait quickly when opening fails, so the size check
    // reports it instead of a ten-second timeout.
    EXPECT_TRUE(runUntil([&] { return !side->events.opened.empty() || side->peer->destroyed(); }));
    EXPECT_EQ(side->events.opened.size(), 1u);
    return side;
  }

  // The deadline uses real steady time, independent of the manual clock. restart is needed because
  // run_one_for leaves the context stopped once it runs out of work; each slice runs at most one
  // handler or waits 5 ms. Returns false on timeout.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      context.restart();
      context.run_one_for(5ms);
    }
    return true;
  }
  // The condition is never true, so this always runs the whole span.
  void runFor(std::chrono::milliseconds span) { runUntil([] { return false; }, span); }

  // The frames `id` sent of `type`, as JSON objects.
  std::vector<json::object> sent(const std::string& id, std::string_view type) {
    // Frames are parsed one by one; a frame without a type field makes at throw.
    std::vector<json::object> out;
    for (const auto& text : broker.framesFrom(id)) {
      auto value = json::parse(text);
      if (value.at("type").as_string() == type) out.push_back(value.as_object());
    }
    return out;
  }

  // Declared before tls, whose initializer reads the broker's CA file.
  devservice::PeerBroker broker;
  asio::io_context context;
  std::vector<std::unique_ptr<Side>> sides;
  // A wall time well after 2001, so that the id request's time stamp has its thirteen digits.
  base::ManualClock clock{context, base::Clock::WallTime{std::chrono::milliseconds(1712345678901)}};
  // Seeded, so tokens repeat from run to run while two peers still draw different ones.
  base::SeededRandom random{11};
  boost::asio::ssl::context tls = api::makeClientTlsContext(broker.caFile().string());
  BrokerSettings settings;
};

// The id request's ts must be the clock's wall time 1712345678901 directly followed by a fraction
// starting "0."; the socket target carries the key, the id, a 16-character lowercase token and the
// version.
TEST_F(PeerTest, AskingForAnIdAndOpeningTheSocketCarryTheSettingsAndARandomToken) {
  auto side = openPeer();
  const auto& id = side->peer->id();
  EXPECT_EQ(side->events.opened, std::vector<std::string>{id});
  EXPECT_TRUE(broker.connected(id));

  auto requests = broker.idRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(std::regex_match(requests[0], std::regex(R"(/tessary-dev/id\?ts=17123456789010\.\d+&version=9\.8\.7)")))
      << requests[0];
  auto targets = broker.socketTargets();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_TRUE(std::regex_match(targets[0], std::regex("/broker\\?key=tessary-dev&id=" + id + "&token=[a-z0-9]{16}&version=9\\.8\\.7")))
      << targets[0];

  auto other = openPeer();
  EXPECT_NE(other->peer->id(), id);
  // The second peer's token part must differ from the first's.
  EXPECT_NE(broker.socketTargets()[1].substr(targets[0].find("token=")), targets[0].substr(targets[0].find("token=")));
}

TEST_F(PeerTest, ADialRaisesCallAtTheOtherPeerAndBothGetTheStreamThroughOffersAnswersAndCandidates) {
  auto caller = openPeer();
  auto callee = openPeer();
  auto own = localStream();
  // The metadata must come out unchanged at the callee; a new connection id starts with "mc_".
  auto outgoing = caller->peer->call(callee->peer->id(), own, json::object{{"note", "hello"}});
  ASSERT_TRUE(outgoing);
  EXPECT_TRUE(outgoing->connectionId().starts_with("mc_"));
  std::shared_ptr<MediaStream> callerGot;
  outgoing->onStream([&](std::shared_ptr<MediaStream> stream) { callerGot = stream; });

  ASSERT_TRUE(runUntil([&] { return !callee->events.calls.empty(); }));
  auto incoming = callee->events.calls[0];
  EXPECT_EQ(incoming->peer(), caller->peer->id());
  EXPECT_EQ(incoming->connectionId(), outgoing->connectionId());
  EXPECT_EQ(incoming->metadata(), (json::object{{"note", "hello"}}));
  std::shared_ptr<MediaStream> calleeGot;
  incoming->onStream([&](std::shared_ptr<MediaStream> stream) { calleeGot = stream; });
  incoming->answer(localStream());
  // The log sizes of three and two mean every description and candidate was delivered, not just
  // the streams.
  ASSERT_TRUE(runUntil([&] { return callerGot && calleeGot && caller->sessions.log.size() == 3 && callee->sessions.log.size() == 2; }));

  auto offers = sent(caller->peer->id(), "OFFER");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(json::value_to<std::string>(offers[0].at("dst")), callee->peer->id());
  // The offer payload carries sdp, type "media", connection id and metadata; the answer payload
  // below has no metadata.
  EXPECT_EQ(offers[0].at("payload"), (json::object{{"sdp", {{"type", "offer"}, {"sdp", "fake offer sdp"}}},
                                                   {"type", "media"},
                                                   {"connectionId", outgoing->connectionId()},
                                                   {"metadata", {{"note", "hello"}}}}));
  auto answers = sent(callee->peer->id(), "ANSWER");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(json::value_to<std::string>(answers[0].at("dst")), caller->peer->id());
  EXPECT_EQ(answers[0].at("payload"), (json::object{{"sdp", {{"type", "answer"}, {"sdp", "fake answer sdp"}}},
                                                    {"type", "media"},
                                                    {"connectionId", outgoing->connectionId()}}));
  auto candidates = sent(callee->peer->id(), "CANDIDATE");
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].at("payload"),
            (json::object{{"candidate", {{"candidate", "candidate:2 1 UDP 1 10.0.0.2 5002 typ host"}, {"sdpMLineIndex", 0}, {"sdpMid", "video0"}}},
                          {"type", "media"},
                          {"connectionId", outgoing->connectionId()}}));

  // Each side's media got the other's description, then its candidate.
  EXPECT_EQ(caller->sessions.log, (std::vector<std::string>{"offer", "accept fake answer sdp",
                                                           "candidate candidate:2 1 UDP 1 10.0.0.2 5002 typ host 0 video0"}));
  EXPECT_EQ(callee->sessions.log, (std::vector<std::string>{"answer fake offer sdp",
                                                           "candidate candidate:1 1 UDP 1 10.0.0.1 5000 typ host 0 video0"}));
}

TEST_F(PeerTest, HeartbeatsGoOutEveryFiveSecondsWhileTheSocketIsOpen) {
  auto side = openPeer();
  const auto id = side->peer->id();
  auto heartbeats = [&] { return sent(id, "HEARTBEAT").size(); };

  // At 4999 ms nothing is sent; one more millisecond reaches the 5000 ms interval.
  clock.advance(4999ms);
  runFor(50ms);
  EXPECT_EQ(heartbeats(), 0u);
  clock.advance(1ms);
  ASSERT_TRUE(runUntil([&] { return heartbeats() == 1; }));
  // The heartbeat frame carries only its type.
  EXPECT_EQ(broker.framesFrom(id).back(), R"({"type":"HEARTBEAT"})");
  // A single 10000 ms jump must still yield two more heartbeats, three in all.
  clock.advance(10000ms);
  ASSERT_TRUE(runUntil([&] { return heartbeats() == 3; }));

  side->peer->destroy();
  runFor(20ms);
  // After destroy no clock wait remains, so the heartbeat loop has ended.
  EXPECT_EQ(clock.pendingWaits(), 0u);
}

// socketReached says whether the broker saw a socket connection before the failure: a refused id
// never gets there, while a bad key or taken id is refused only at the socket.
TEST_F(PeerTest, ARefusedIdOrKeyOrATakenIdAbortsWithoutOpen) {
  struct Case {
    const char* name;
    std::function<void(devservice::PeerBroker&, BrokerSettings&)> arrange;
    const char* errorType;
    bool socketReached;
  };
  // Filled after the holder opens; the taken-id case reads it by reference when it runs.
  std::string takenId;
  const Case cases[] = {
      {"id refused with 500", [](auto& b, auto&) { b.failIdRequests(500, 1); }, "server-error", false},
      {"id refused with 403", [](auto& b, auto&) { b.failIdRequests(403, 1); }, "server-error", false},
      {"invalid key", [](auto&, auto& s) { s.key = "not-the-key"; }, "invalid-key", true},
      {"id taken", [&](auto& b, auto&) { b.setNextId(takenId); }, "unavailable-id", true},
      {"no broker socket there", [](auto&, auto& s) { s.socketName = "elsewhere"; }, "socket-error", false},
  };
  auto holder = openPeer();
  takenId = holder->peer->id();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes a copy, so an altered key or socket name does not leak into the next case.
    auto settingsOfCase = settings;
    c.arrange(broker, settingsOfCase);
    const auto socketsBefore = broker.socketTargets().size();
    auto side = makePeer(settingsOfCase);
    ASSERT_TRUE(runUntil([&] { return side->peer->destroyed(); }));
    // Extra running lets any late duplicate error or close show up in the counts below.
    runFor(50ms);
    EXPECT_TRUE(side->events.opened.empty());
    ASSERT_EQ(side->events.errors.size(), 1u);
    EXPECT_EQ(side->events.errors[0].type, c.errorType);
    EXPECT_EQ(side->events.closed, 1);
    EXPECT_EQ(broker.socketTargets().size() > socketsBefore, c.socketReached);
  }
  // The holder of the id was not disturbed.
  EXPECT_TRUE(broker.connected(takenId));
  EXPECT_TRUE(holder->events.errors.empty());
}

// The payload's msg becomes the error message, and the peer then leaves the broker.
TEST_F(PeerTest, AnErrorFrameAbortsAnOpenPeerWithItsMessage) {
  auto side = openPeer();
  ASSERT_TRUE(broker.deliver(side->peer->id(), R"({"type":"ERROR","payload":{"msg":"Server is overloaded"}})"));
  ASSERT_TRUE(runUntil([&] { return side->peer->destroyed(); }));
  ASSERT_EQ(side->events.errors.size(), 1u);
  EXPECT_EQ(side->events.errors[0].type, "server-error");
  EXPECT_EQ(side->events.errors[0].message, "Server is overloaded");
  EXPECT_TRUE(runUntil([&] { return !broker.connected(side->peer->id()); }));
}

TEST_F(PeerTest, FramesForAConnectionThatDoesNotExistYetAreHeldAndReplayedWhenItIsMade) {
  auto caller = openPeer();
  auto callee = openPeer();
  const auto from = caller->peer->id();
  const auto to = callee->peer->id();
  // A candidate overtakes its offer.
  ASSERT_TRUE(broker.deliver(to, json::serialize(json::object{
      {"type", "CANDIDATE"}, {"src", from},
      {"payload", {{"candidate", {{"candidate", "candidate:9 early"}, {"sdpMLineIndex", 1}, {"sdpMid", "audio1"}}},
                   {"type", "media"}, {"connectionId", "mc_early"}}}})));
  runFor(100ms);
  // A lone candidate raises no call.
  EXPECT_TRUE(callee->events.calls.empty());
  ASSERT_TRUE(broker.deliver(to, json::serialize(json::object{
      {"type", "OFFER"}, {"src", from},
      {"payload", {{"sdp", {{"type", "offer"}, {"sdp", "late offer"}}}, {"type", "media"}, {"connectionId", "mc_early"}, {"metadata", nullptr}}}})));
  ASSERT_TRUE(runUntil([&] { return !callee->events.calls.empty(); }));
  // The held candidate is not given to the media side until the connection answers.
  EXPECT_TRUE(callee->sessions.log.empty());

  callee->events.calls[0]->answer(localStream());
  // Checked without running the context: answering and replaying the held candidate happen
  // synchronously, in that order.
  EXPECT_EQ(callee->sessions.log, (std::vector<std::string>{"answer late offer", "candidate candidate:9 early 1 audio1"}));
}

TEST_F(PeerTest, FramesSentBeforeTheSocketOpensGoOutOnceItDoes) {
  auto callee = openPeer();
  auto caller = makePeer();
  // Dialled before the caller even has an id.
  auto outgoing = caller->peer->call(callee->peer->id(), localStream());
  ASSERT_TRUE(outgoing);
  EXPECT_TRUE(caller->peer->id().empty());
  ASSERT_TRUE(runUntil([&] { return !callee->events.calls.empty(); }));
  // The callee sees the id the caller was given later.
  EXPECT_EQ(callee->events.calls[0]->peer(), caller->peer->id());
  EXPECT_EQ(sent(caller->peer->id(), "OFFER").size(), 1u);
  EXPECT_EQ(sent(caller->peer->id(), "CANDIDATE").size(), 1u);
}

TEST_F(PeerTest, WhenOneSideGoesTheOtherSideClosesItsConnection) {
  struct Case {
    const char* name;
    bool destroy;  // else the socket is lost and the broker tells
  };
  for (const auto& c : {Case{"destroyed", true}, Case{"socket lost", false}}) {
    SCOPED_TRACE(c.name);
    auto caller = openPeer();
    auto callee = openPeer();
    auto own = localStream();
    auto outgoing = caller->peer->call(callee->peer->id(), own);
    ASSERT_TRUE(runUntil([&] { return !callee->events.calls.empty(); }));
    auto incoming = callee->events.calls[0];
    int calleeClosed = 0;
    incoming->onClose([&] { ++calleeClosed; });
    incoming->answer(localStream());
    ASSERT_TRUE(runUntil([&] { return outgoing->remoteStream() && incoming->remoteStream(); }));

    // On destroy everything happens synchronously: the close event, the closed connection, both
    // streams' tracks ended and the session closed last.
    if (c.destroy) {
      caller->peer->destroy();
      EXPECT_EQ(caller->events.closed, 1);
      EXPECT_TRUE(outgoing->closed());
      EXPECT_TRUE(allEnded(own));
      EXPECT_TRUE(allEnded(outgoing->remoteStream()));
      EXPECT_EQ(caller->sessions.log.back(), "close");
    } else {
      // A lost socket reports a network error and disconnected, but the peer and its connection
      // stay up.
      broker.dropSocket(caller->peer->id());
      ASSERT_TRUE(runUntil([&] { return caller->events.disconnected == 1; }));
      EXPECT_EQ(caller->events.errors.at(0).type, "network");
      EXPECT_FALSE(caller->peer->destroyed());
      EXPECT_FALSE(outgoing->closed());
    }
    // Either way the callee closes its connection, ends the received tracks and forgets the
    // connection, while its own peer stays alive.
    ASSERT_TRUE(runUntil([&] { return calleeClosed == 1; }));
    EXPECT_TRUE(incoming->closed());
    EXPECT_TRUE(allEnded(incoming->remoteStream()));
    EXPECT_TRUE(callee->peer->connections().empty());
    EXPECT_FALSE(callee->peer->destroyed());
    if (c.destroy) {
      // Only destroy sends LEAVE, addressed to the one peer it had a connection with.
      auto leaves = sent(caller->peer->id(), "LEAVE");
      ASSERT_EQ(leaves.size(), 1u);
      EXPECT_EQ(json::value_to<std::string>(leaves[0].at("dst")), callee->peer->id());
    }
  }
}

TEST_F(PeerTest, DiallingAnUnknownPeerReportsItUnreachableAndClosesTheConnection) {
  auto side = openPeer();
  // The broker knows no such peer, so the connection closes and a peer-unavailable error names it,
  // while the peer itself stays open.
  auto outgoing = side->peer->call("nobody-here", localStream());
  int closed = 0;
  outgoing->onClose([&] { ++closed; });
  ASSERT_TRUE(runUntil([&] { return closed == 1; }));
  ASSERT_EQ(side->events.errors.size(), 1u);
  EXPECT_EQ(side->events.errors[0].type, "peer-unavailable");
  EXPECT_EQ(side->events.errors[0].message, "Could not connect to peer nobody-here");
  EXPECT_FALSE(side->peer->destroyed());
}

}  // namespace
}  // namespace media
