#include <gtest/gtest.h>

#include "calls/media/engine.hpp"
#include "calls/media/frame_stamp.hpp"
#include "devservice/broker/broker.hpp"

namespace media {
namespace {

using namespace std::chrono_literals;

// Two engines with test sources in one process, calling each other through the double's broker
// over TLS on loopback. The pictures are small to spare the machine; sound is decoded and dropped.
struct CallTest : ::testing::Test {
  CallTest() {
    broker.start();
    settings.broker = {broker.host(), "/", broker.options().key, broker.options().socketName, "1.0.0"};
    settings.caFile = broker.caFile().string();
    settings.testSources = true;
    settings.audioOutput = AudioOutput::None;
    settings.width = 320;
    settings.height = 240;
    caller = std::make_unique<Engine>(context.get_executor(), clock, random, settings);
    callee = std::make_unique<Engine>(context.get_executor(), clock, random, settings);
  }

  ~CallTest() override {
    for (auto& peer : peers) peer->destroy();
    runFor(100ms);
  }

  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      context.restart();
      context.run_one_for(5ms);
    }
    return true;
  }
  void runFor(std::chrono::milliseconds span) { runUntil([] { return false; }, span); }

  std::shared_ptr<Peer> openPeer(Engine& engine) {
    auto peer = peers.emplace_back(engine.createPeer());
    bool opened = false;
    peer->onOpen([&opened](const std::string&) { opened = true; });
    EXPECT_TRUE(runUntil([&] { return opened; }));
    peer->onOpen(nullptr);
    return peer;
  }

  static std::shared_ptr<MediaTrack> videoOf(const std::shared_ptr<MediaStream>& stream) {
    if (!stream || stream->videoTracks().empty()) return nullptr;
    return stream->videoTracks()[0];
  }

  // The caller dials, the callee answers with its own camera and microphone, and both see the
  // other's pictures arriving.
  void connect() {
    callerPeer = openPeer(*caller);
    calleePeer = openPeer(*callee);
    calleePeer->onCall([this](std::shared_ptr<MediaConnection> connection) {
      incoming = connection;
      incoming->onStream([this](std::shared_ptr<MediaStream> stream) { calleeGot = stream; });
      calleeOwn = callee->devices().getUserMedia();
      incoming->answer(calleeOwn);
    });
    callerOwn = caller->devices().getUserMedia();
    outgoing = callerPeer->call(calleePeer->id(), callerOwn);
    outgoing->onStream([this](std::shared_ptr<MediaStream> stream) { callerGot = stream; });
    ASSERT_TRUE(runUntil([&] {
      auto atCaller = videoOf(callerGot);
      auto atCallee = videoOf(calleeGot);
      return atCaller && atCallee && atCaller->framesReceived() >= 25 && atCallee->framesReceived() >= 25;
    })) << "caller got " << (videoOf(callerGot) ? videoOf(callerGot)->framesReceived() : 0) << ", callee got "
        << (videoOf(calleeGot) ? videoOf(calleeGot)->framesReceived() : 0);
  }

  devservice::PeerBroker broker;
  asio::io_context context;
  base::SteadyClock clock;
  base::SeededRandom random{3};
  EngineSettings settings;
  std::unique_ptr<Engine> caller;
  std::unique_ptr<Engine> callee;
  std::vector<std::shared_ptr<Peer>> peers;
  std::shared_ptr<Peer> callerPeer;
  std::shared_ptr<Peer> calleePeer;
  std::shared_ptr<MediaConnection> outgoing;
  std::shared_ptr<MediaConnection> incoming;
  std::shared_ptr<MediaStream> callerOwn;
  std::shared_ptr<MediaStream> calleeOwn;
  std::shared_ptr<MediaStream> callerGot;
  std::shared_ptr<MediaStream> calleeGot;
};

TEST_F(CallTest, PicturesAndSoundFlowBothWaysAndEachPictureIsTheOneTheOtherSideTook) {
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_TRUE(runUntil([&] { return callerGot->tracks().size() == 2 && calleeGot->tracks().size() == 2; }));
  EXPECT_EQ(callerGot->audioTracks().size(), 1u);
  EXPECT_EQ(calleeGot->audioTracks().size(), 1u);

  std::optional<VideoFrameInfo> last;
  videoOf(callerGot)->onFrame([&](const VideoFrameInfo& info) { last = info; });
  ASSERT_TRUE(runUntil([&] { return last.has_value(); }));
  EXPECT_EQ(last->width, 320);
  EXPECT_EQ(last->height, 240);
  // The test camera's stamp made it through the encoder and the decoder, and it is recent.
  ASSERT_TRUE(last->stampMicros);
  const auto age = stampNow() - *last->stampMicros;
  EXPECT_GE(age, 0);
  EXPECT_LT(age, 2'000'000);
}

TEST_F(CallTest, DisablingTheOwnVideoTrackStopsPicturesAtTheFarSideUntilItIsEnabledAgain) {
  ASSERT_NO_FATAL_FAILURE(connect());
  auto atCallee = videoOf(calleeGot);
  callerOwn->videoTracks()[0]->setEnabled(false);
  EXPECT_FALSE(callerOwn->videoTracks()[0]->enabled());
  runFor(500ms);  // what was already on its way
  const auto stopped = atCallee->framesReceived();
  const auto callerStillGets = videoOf(callerGot)->framesReceived();
  runFor(1500ms);
  EXPECT_EQ(atCallee->framesReceived(), stopped);
  EXPECT_GT(videoOf(callerGot)->framesReceived(), callerStillGets + 10);

  callerOwn->videoTracks()[0]->setEnabled(true);
  EXPECT_TRUE(runUntil([&] { return atCallee->framesReceived() > stopped + 10; }, 5s));
}

TEST_F(CallTest, MutedRemoteSoundReachesTheOutputAsSilenceUntilItIsUnmutedAndOnlyOnThatSide) {
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_TRUE(runUntil([&] { return callerGot->audioTracks().size() == 1 && calleeGot->audioTracks().size() == 1; }));
  auto atCaller = callerGot->audioTracks()[0];
  auto atCallee = calleeGot->audioTracks()[0];
  ASSERT_TRUE(runUntil([&] { return atCaller->audibleSoundReceived() >= 10; }, 5s)) << "the test tone is heard";

  callerGot->setSoundMuted(true);
  EXPECT_TRUE(callerGot->soundMuted());
  runFor(300ms);  // what had already passed the volume
  const auto audible = atCaller->audibleSoundReceived();
  const auto played = atCaller->soundReceived();
  const auto heardByCallee = atCallee->audibleSoundReceived();
  runFor(1000ms);
  EXPECT_EQ(atCaller->audibleSoundReceived(), audible);
  EXPECT_GT(atCaller->soundReceived(), played + 10) << "the sound keeps flowing, silent";
  EXPECT_GT(atCallee->audibleSoundReceived(), heardByCallee + 10) << "the far side still hears the caller";

  callerGot->setSoundMuted(false);
  EXPECT_TRUE(runUntil([&] { return atCaller->audibleSoundReceived() > audible + 10; }, 5s));
}

TEST_F(CallTest, DestroyingOnePeerClosesTheOtherSidesConnectionAndStopsEveryTrack) {
  ASSERT_NO_FATAL_FAILURE(connect());
  int calleeClosed = 0;
  incoming->onClose([&] { ++calleeClosed; });
  callerPeer->destroy();
  for (const auto& track : callerOwn->tracks()) EXPECT_TRUE(track->ended());
  for (const auto& track : callerGot->tracks()) EXPECT_TRUE(track->ended());
  ASSERT_TRUE(runUntil([&] { return calleeClosed == 1; }, 5s));
  for (const auto& track : calleeGot->tracks()) EXPECT_TRUE(track->ended());
  const auto frozen = videoOf(calleeGot)->framesReceived();
  runFor(300ms);
  EXPECT_EQ(videoOf(calleeGot)->framesReceived(), frozen);
  EXPECT_FALSE(calleePeer->destroyed());
}

}  // namespace
}  // namespace media
