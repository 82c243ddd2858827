// A 640x480 call between two engines on loopback, each in a process of its own, through the
// double's broker: pictures per second received, a picture's trip from one side's camera to the
// other side's decoder (the test camera writes the time into each picture), and the CPU time each
// process uses per second of call. Each side also shows its own picture mirrored and the received
// one as the page would, so the JPEG work of the pictures is counted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include "calls/media/engine.hpp"
#include "calls/media/frame_stamp.hpp"
#include "devservice/broker/broker.hpp"

// Passed to posix_spawn so the answering side inherits this process's environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long the call runs after the first received picture before measuring begins.
constexpr auto kWarmUp = 2s;
// These targets only appear in the printed lines; the exit status does not depend on them.
constexpr double kTargetFps = 25;
constexpr double kTargetLatencyMs = 150;
constexpr double kTargetCpu = 0.6;

// The latencies are in milliseconds. cpuPerSecond is process CPU seconds per wall second. viewFps
// is pictures per view per second. stamped counts the frames that carried a camera stamp.
struct Figures {
  double fps = 0;
  double medianMs = 0;
  double p95Ms = 0;
  double cpuPerSecond = 0;
  double viewFps = 0;
  std::size_t stamped = 0;
};

// User plus system time of the whole process, so the engine's threads are counted along with the
// main thread.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the context in 5 ms slices until done holds, and returns false if the limit passes first.
// With a predicate that is always false it simply runs the loop for the whole limit. restart
// clears the stopped state a run leaves once it runs out of work.
bool runUntil(asio::io_context& context, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    context.restart();
    context.run_one_for(5ms);
  }
  return true;
}

// Both sides use the same broker parameters and test sources, with no audio output and 640x480 at
// 25 fps, matching what main prints.
media::EngineSettings settingsFor(const std::string& host, const std::string& caFile, const std::string& key,
                                  const std::string& socket) {
  media::EngineSettings settings;
  settings.broker = {host, "/", key, socket, "bench"};
  settings.caFile = caFile;
  settings.testSources = true;
  settings.audioOutput = media::AudioOutput::None;
  settings.width = 640;
  settings.height = 480;
  settings.frameRate = 25;
  return settings;
}

// One side of the call once it runs: the pictures it shows, and what it measures.
class Side {
 public:
  Side(asio::io_context& context, media::Engine& engine) : context_(context), engine_(engine) {}

  // The own picture goes to a mirrored view at once. The received stream is only kept here,
  // because its video track may not exist yet; measure attaches it to the remote view later.
  void show(const std::shared_ptr<media::MediaStream>& own, const std::shared_ptr<media::MediaStream>& received) {
    ownView_ = engine_.createView(true);
    ownView_->show(own->videoTracks()[0]);
    remoteView_ = engine_.createView(false);
    // The views are published under the names the page uses, so their picture work falls inside
    // the measured CPU time.
    engine_.views().publish("own", ownView_);
    engine_.views().publish("remote", remoteView_);
    received_ = received;
  }

  // Waits for the first received picture, lets the call settle, then measures for `span`.
  std::optional<Figures> measure(std::chrono::seconds span) {
    // The video track and then the first frame are each given 20 seconds to appear; either timeout
    // yields no figures.
    if (!runUntil(context_, [&] { return received_ && !received_->videoTracks().empty(); }, 20s)) return std::nullopt;
    auto video = received_->videoTracks()[0];
    remoteView_->show(video);
    if (!runUntil(context_, [&] { return video->framesReceived() > 0; }, 20s)) return std::nullopt;
    runUntil(context_, [] { return false; }, kWarmUp);

    std::vector<double> latencies;
    std::size_t frames = 0;
    // Every frame in the span is counted. A stamped frame also adds its age in ms: for example, a
    // stamp of 1000000 µs read at 1045000 µs gives 45 ms.
    video->onFrame([&](const media::VideoFrameInfo& info) {
      ++frames;
      if (info.stampMicros) latencies.push_back(static_cast<double>(media::stampNow() - *info.stampMicros) / 1000.0);
    });
    // The view counts are taken as a difference, so frames shown during warm-up are left out.
    const auto viewFramesBefore = ownView_->frames() + remoteView_->frames();
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    runUntil(context_, [] { return false; }, span);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    // The handler is cleared before frames and latencies go out of scope, because it captures them
    // by reference.
    video->onFrame(nullptr);

    Figures figures;
    figures.fps = static_cast<double>(frames) / wall;
    figures.cpuPerSecond = cpu / wall;
    // The frames of both views are summed and halved to give the mean rate per view: for example,
    // 1000 frames in total over 20 s gives 25.
    figures.viewFps = static_cast<double>(ownView_->frames() + remoteView_->frames() - viewFramesBefore) / wall / 2;
    figures.stamped = latencies.size();
    if (!latencies.empty()) {
      std::sort(latencies.begin(), latencies.end());
      // These are indexes into the sorted list: with 500 stamps, the median is entry 250 and the
      // 95th percentile is entry 475.
      figures.medianMs = latencies[latencies.size() / 2];
      figures.p95Ms = latencies[latencies.size() * 95 / 100];
    }
    return figures;
  }

 private:
  asio::io_context& context_;
  media::Engine& engine_;
  std::shared_ptr<media::VideoView> ownView_;
  std::shared_ptr<media::VideoView> remoteView_;
  std::shared_ptr<media::MediaStream> received_;
};

// Waits up to 20 s for the peer to open. A timeout, or a peer destroyed before opening, gives
// null. The open handler is then cleared because it refers to the local flag opened.
std::shared_ptr<media::Peer> openPeer(asio::io_context& context, media::Engine& engine) {
  auto peer = engine.createPeer();
  bool opened = false;
  peer->onOpen([&opened](const std::string&) { opened = true; });
  peer->onError([](const media::PeerError& error) { std::fprintf(stderr, "peer error %s: %s\n", error.type.c_str(), error.message.c_str()); });
  if (!runUntil(context, [&] { return opened || peer->destroyed(); }, 20s) || !opened) return nullptr;
  peer->onOpen(nullptr);
  return peer;
}

// The answering side, in the child process: prints its peer id, answers the call, measures and
// prints its figures as one line.
int runCallee(const std::string& host, const std::string& caFile, const std::string& key, const std::string& socket,
              int seconds) {
  asio::io_context context;
  base::SteadyClock clock;
  media::Engine engine(context.get_executor(), clock, base::systemRandom(), settingsFor(host, caFile, key, socket));
  auto peer = openPeer(context, engine);
  if (!peer) return 1;
  Side side(context, engine);
  std::shared_ptr<media::MediaConnection> connection;
  std::shared_ptr<media::MediaStream> own;
  // The call is answered inside the handler, with own media obtained at that point. connection is
  // stored outside the handler so the call outlives it.
  peer->onCall([&](std::shared_ptr<media::MediaConnection> incoming) {
    connection = incoming;
    own = engine.devices().getUserMedia();
    connection->onStream([&](std::shared_ptr<media::MediaStream> received) { side.show(own, received); });
    connection->answer(own);
  });
  // The calling process waits for this id line; the flush pushes it through the pipe at once
  // rather than leaving it buffered.
  std::printf("id %s\n", peer->id().c_str());
  std::fflush(stdout);
  // measure runs the context, so the incoming call is also handled during its first wait.
  auto figures = side.measure(std::chrono::seconds(seconds));
  if (!figures) return 1;
  // The six fields are printed in the order main's sscanf reads them back.
  std::printf("result %f %f %f %f %f %zu\n", figures->fps, figures->medianMs, figures->p95Ms, figures->cpuPerSecond,
              figures->viewFps, figures->stamped);
  std::fflush(stdout);
  // Until the caller leaves, so that its last measured second still has a partner.
  runUntil(context, [&] { return connection->closed(); }, 10s);
  peer->destroy();
  // The loop runs for 100 ms after destroy before the engine is torn down at return.
  runUntil(context, [] { return false; }, 100ms);
  return 0;
}

// Reads one line from `fd`, waiting at most `limit`.
std::optional<std::string> readLine(int fd, std::string& pending, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  for (;;) {
    // pending keeps any bytes read past a line, so the next call can return the following line
    // without reading again.
    if (auto end = pending.find('\n'); end != std::string::npos) {
      auto line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd wait{fd, POLLIN, 0};
    // A poll that times out or is interrupted loops back, and the deadline check then ends the
    // wait.
    if (poll(&wait, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[512];
    auto got = read(fd, buffer, sizeof buffer);
    // End of file or a read error ends the wait, since nothing more will arrive.
    if (got <= 0) return std::nullopt;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
}

void print(const char* side, const Figures& figures) {
  std::printf("bench call_fps_%s: %.1f fps (target >= %.0f)\n", side, figures.fps, kTargetFps);
  std::printf("bench call_latency_median_%s: %.1f ms (target <= %.0f)\n", side, figures.medianMs, kTargetLatencyMs);
  std::printf("bench call_latency_p95_%s: %.1f ms\n", side, figures.p95Ms);
  std::printf("bench call_cpu_%s: %.3f CPU-s per s (target <= %.1f)\n", side, figures.cpuPerSecond, kTargetCpu);
  std::printf("bench call_page_pictures_%s: %.1f fps per picture\n", side, figures.viewFps);
  std::printf("bench call_stamped_frames_%s: %zu\n", side, figures.stamped);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 20;
  // With --callee and five more arguments this process is the answering side; main spawns itself
  // in exactly that form.
  if (argc == 7 && std::strcmp(argv[1], "--callee") == 0) {
    return runCallee(argv[2], argv[3], argv[4], argv[5], std::atoi(argv[6]));
  }
  // --seconds N sets the span, with a minimum of 1, so a non-number, which atoi reads as 0,
  // becomes 1.
  if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[2]));

  devservice::PeerBroker broker;
  broker.start();
  const auto host = broker.host();
  const auto caFile = broker.caFile().string();
  const auto key = broker.options().key;
  const auto socket = broker.options().socketName;

  // The child's stdout becomes the pipe's write end, and the child drops the read end. The parent
  // reads the id and result lines from the read end.
  int out[2];
  if (pipe(out) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const auto secondsText = std::to_string(seconds);
  std::vector<char*> childArgs{argv[0], const_cast<char*>("--callee"), const_cast<char*>(host.c_str()),
                               const_cast<char*>(caFile.c_str()), const_cast<char*>(key.c_str()),
                               const_cast<char*>(socket.c_str()), const_cast<char*>(secondsText.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, childArgs.data(), environ) != 0) return 1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its own write end so that a read sees end of file once the child's output
  // closes.
  close(out[1]);

  int status = 1;
  {
    std::string pending;
    // The child gets 30 s to print its id; any other first line counts as a failed start.
    auto idLine = readLine(out[0], pending, 30s);
    if (!idLine || idLine->rfind("id ", 0) != 0) {
      std::fprintf(stderr, "call_bench: the answering side did not start\n");
    } else {
      asio::io_context context;
      base::SteadyClock clock;
      media::Engine engine(context.get_executor(), clock, base::systemRandom(), settingsFor(host, caFile, key, socket));
      auto peer = openPeer(context, engine);
      Side side(context, engine);
      auto own = engine.devices().getUserMedia();
      std::optional<Figures> caller;
      if (peer) {
        // substr(3) drops the "id " prefix, leaving the peer id to call.
        auto connection = peer->call(idLine->substr(3), own);
        connection->onStream([&](std::shared_ptr<media::MediaStream> received) { side.show(own, received); });
        caller = side.measure(std::chrono::seconds(seconds));
      }
      // The answering side started measuring about when this side did; keep the call up for it.
      std::optional<std::string> resultLine;
      const auto giveUp = Clock::now() + 30s;
      // Between 100 ms loop runs this side keeps serving the call while it checks the pipe. The
      // check on pending catches a line the earlier readLine already buffered, which poll cannot
      // see. A child that exits without printing a result ends the wait early.
      while (!resultLine && Clock::now() < giveUp) {
        runUntil(context, [] { return false; }, 100ms);
        pollfd wait{out[0], POLLIN, 0};
        if (poll(&wait, 1, 0) > 0 || pending.find('\n') != std::string::npos) resultLine = readLine(out[0], pending, 1s);
        if (!resultLine && waitpid(child, nullptr, WNOHANG) == child) break;
      }
      // Destroyed only after the result line or the give-up, since the answering side stays in the
      // call until its connection closes.
      if (peer) peer->destroy();
      runUntil(context, [] { return false; }, 200ms);

      Figures callee;
      // Only a result line carrying all six fields counts as figures.
      const bool calleeOk = resultLine &&
                            std::sscanf(resultLine->c_str(), "result %lf %lf %lf %lf %lf %zu", &callee.fps, &callee.medianMs,
                                        &callee.p95Ms, &callee.cpuPerSecond, &callee.viewFps, &callee.stamped) == 6;
      std::printf("bench call_seconds: %d s of a %dx%d call at %d fps\n", seconds, 640, 480, 25);
      if (caller) print("caller", *caller);
      if (calleeOk) print("callee", callee);
      // Exit status 0 needs figures from both sides.
      if (caller && calleeOk) status = 0;
      if (!caller) std::fprintf(stderr, "call_bench: the calling side received no pictures\n");
      if (!calleeOk) std::fprintf(stderr, "call_bench: the answering side gave no figures\n");
    }
  }
  close(out[0]);
  int childStatus = 0;
  // Reaps the child, waiting for it to finish, whatever the outcome of the call.
  waitpid(child, &childStatus, 0);
  return status;
}
