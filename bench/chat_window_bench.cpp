// The conversation screen as the whole program, under a private Xvfb, against the service double
// (in this process) with its seeded demo and alice signed in:
// - the open of the 10,000-message chat: a click through the X server on the chat's row in the
//   directory, to the painted frame in which the message list stands at the first unread message.
//   The page takes both ends on its own clock (the press as the web view received it, the frame
//   after its paint) and reports them; the time from sending the click to reading that report is
//   printed beside it. Median of a few runs, each with a fresh double, profile and window, so every
//   open finds the chat unread and nothing cached.
//   Where that time goes: the core's probe marks (route change, requests, answers, the frames that
//   carry the list) and the page's times, both in calendar milliseconds, one line per phase from
//   the tap.
// - the whole list scrolled from its top to its bottom in the last run's window, one screenful per
//   animation frame, with the page's frame intervals: frames over 50 ms, the 95th percentile and
//   the longest.
// With --directory: the chat directory with 1,000 chats instead, from the window's start to the
// list painted with its first rows, a segment switch there and back, the list scrolled through
// the same way, and the window's memory, against the directory's targets.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "core/base/random.hpp"
#include "core/base/settings.hpp"
#include "core/store/local_store.hpp"
#include "devservice/calls/call_intents.hpp"
#include "devservice/files/file_store.hpp"
#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"
#include "bench/process_tree.hpp"
#include "tests/build_paths.hpp"
#include "tests/e2e/xvfb_display.hpp"
// Last: Xlib's macros break other headers.
#include "tests/e2e/x_window.hpp"
#include <X11/extensions/XTest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;
constexpr double kOpenTargetMs = 300;

// The window program with its standard output and error on one pipe, read line by line.
class Window {
 public:
  Window(std::vector<std::string> command, const std::string& display) {
    int ends[2];
    if (pipe(ends) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
      if (std::string_view(*entry).substr(0, 8) != "DISPLAY=") environment.emplace_back(*entry);
    environment.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (rc != 0) {
      close(ends[0]);
      pid_ = -1;
      return;
    }
    output_ = ends[0];
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The JSON of the next "probe NAME: {...}" line, or nothing when the window ends or `limit`
  // passes first. Probe lines of other names read meanwhile are kept for their own asking.
  std::optional<json::object> probe(const std::string& name, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    for (;;) {
      if (auto found = takeKept(name)) return found;
      readLines();
      if (auto found = takeKept(name)) return found;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0 || !readMore(static_cast<int>(left))) return std::nullopt;
    }
  }

  // The core's probe marks printed so far ("probe mark: {name, detail, at}"), oldest first.
  std::vector<json::object> marks() {
    while (readMore(0)) {
    }
    readLines();
    std::vector<json::object> taken;
    while (auto mark = takeKept("mark")) taken.push_back(std::move(*mark));
    return taken;
  }

  bool exited() {
    int status = 0;
    if (pid_ <= 0) return true;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    ended_ = WIFSIGNALED(status) ? "(the window was ended by signal " + std::to_string(WTERMSIG(status)) + ")"
                                 : "(the window exited with " + std::to_string(WEXITSTATUS(status)) + ")";
    return true;
  }

  // The window's last lines and how it ended, for a report of what went wrong.
  std::string tail() {
    std::string text;
    for (const auto& line : lines_) text += "  " + line + "\n";
    if (!buffer_.empty()) text += "  " + buffer_ + "\n";
    if (exited()) text += "  " + ended_ + "\n";
    return text;
  }

 private:
  bool readMore(int timeoutMs) {
    pollfd wanted{output_, POLLIN, 0};
    if (poll(&wanted, 1, timeoutMs) <= 0) return false;
    char chunk[4096];
    const ssize_t got = read(output_, chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  void readLines() {
    for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (line.rfind("probe ", 0) != 0) {
        remember(line);
        continue;
      }
      const auto colon = line.find(": ");
      if (colon == std::string::npos) continue;
      json::error_code error;
      auto value = json::parse(line.substr(colon + 2), error);
      if (!error && value.is_object()) kept_.emplace_back(line.substr(6, colon - 6), std::move(value.get_object()));
      if (line.rfind("probe mark: ", 0) != 0) remember(line);
    }
  }

  std::optional<json::object> takeKept(const std::string& name) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->first != name) continue;
      auto found = std::move(it->second);
      kept_.erase(it);
      return found;
    }
    return std::nullopt;
  }

  void remember(const std::string& line) {
    lines_.push_back(line.substr(0, 300));
    if (lines_.size() > 20) lines_.erase(lines_.begin());
  }

  pid_t pid_ = -1;
  int output_ = -1;
  std::string buffer_;
  std::vector<std::string> lines_;
  std::string ended_;
  std::vector<std::pair<std::string, json::object>> kept_;
};

// The resident memory of the window and its web processes together, in MiB.
double windowMemoryMiB(pid_t window) {
  long kilobytes = 0;
  for (auto pid : bench::processTree(window)) {
    std::ifstream status(fs::path("/proc") / std::to_string(pid) / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) kilobytes += std::atol(line.c_str() + 6);
  }
  return kilobytes / 1024.0;
}

constexpr int kDirectoryChats = 1000;

// Alice's directory of kDirectoryChats personal chats with Bob, each with a message of Bob's, the
// newest first, every fourth unread and every tenth a favourite (the favourites segment the open
// switches to and back).
void seedDirectory(devservice::Messaging& messaging) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const std::vector<std::string> texts = {"See you tomorrow.", "Did you get the files I sent this morning?",
                                          "Thanks!", "The meeting moved to 3 pm; the room is the same as last week."};
  for (int i = 0; i < kDirectoryChats; ++i) {
    devservice::ChatSeed seed;
    seed.name = "Chat " + std::to_string(i + 1);
    seed.others = {"bob"};
    seed.favorite = i % 10 == 0;
    seed.messages = {{.author = "bob", .text = texts[i % texts.size()], .time = now - 60 - i * 97}};
    seed.read = i % 4 != 0;
    messaging.seedPersonalChat("alice", std::move(seed));
  }
}

// The whole double as the program runs it, seeded with the demo, or with the directory of
// kDirectoryChats chats.
struct Service {
  devservice::DevService service;
  devservice::Identity identity{service};
  devservice::Messaging messaging{service, &identity};
  devservice::CallIntents calls{service};
  devservice::FileStore files{service};

  explicit Service(bool directory) {
    if (directory) seedDirectory(messaging);
    else messaging.seedDemo();
    service.start();
  }
  ~Service() { service.stop(); }
};

// Leaves in `profile` what a finished sign-in of `user` leaves, under the build's own store key.
void signInProfile(Service& double_, const std::string& user, const fs::path& profile) {
  fs::create_directories(profile);
  boost::asio::io_context context;
  base::SystemRandom random;
  store::LocalStore store(context.get_executor(), profile, base::Settings::compiled().localStoreKey, random);
  auto tokens = double_.service.seedUser(user);
  store.setLocalUserData("refresh_token", json::string(tokens.refresh));
  store.setLocalUserData("access_token", json::string(tokens.access));
  for (const auto& field : double_.identity.user(user)->record()) store.setLocalUserData(field.key(), field.value());
}

double number(const json::object& report, std::string_view key) {
  auto* value = report.if_contains(key);
  return value && value->is_number() ? value->to_number<double>() : std::nan("");
}

std::string text(const json::object& report, std::string_view key) {
  auto* value = report.if_contains(key);
  if (!value) return "?";
  return value->is_string() ? std::string(value->get_string()) : json::serialize(*value);
}

double epochMsNow() {
  return Millis(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Presses and releases the first button at a point of the window, in CSS pixels of the page.
bool clickAt(const std::string& displayName, double x, double y, double scale) {
  Display* x11 = XOpenDisplay(displayName.c_str());
  if (!x11) return false;
  e2e::ShownWindow shown;
  const auto until = Clock::now() + 30s;
  while (!(shown = e2e::findShownWindow(x11, kWindowWidth, kWindowHeight)).id && Clock::now() < until)
    std::this_thread::sleep_for(50ms);
  if (shown.id) {
    XTestFakeMotionEvent(x11, -1, shown.rootX + static_cast<int>(std::lround(x * scale)),
                         shown.rootY + static_cast<int>(std::lround(y * scale)), 0);
    XTestFakeButtonEvent(x11, 1, True, 0);
    XTestFakeButtonEvent(x11, 1, False, 0);
    XFlush(x11);
  }
  XCloseDisplay(x11);
  return shown.id != 0;
}

// A moment of an open, and where it is taken from: a core mark (its name, and the start of its
// detail that picks the one meant), or a field of the page's report.
struct Phase {
  std::string name;         // printed as ..._phase_<name>
  std::string mark;         // the core's mark; empty: the page report's `field`
  std::string detailStart;  // the first such mark whose detail starts so
  std::string field;        // the page report's field, ms after the phases' zero
  std::string means;
};

// The open of a chat from the directory, from the page's tap.
const std::vector<Phase> kChatPhases = {
    {"route", "route", "/chats/chat/", "", "the core starts the change to the chat's screen"},
    {"chat_request", "chat-request", "", "", "the chat's record asked for"},
    {"chat_answer", "chat-answer", "", "", "the chat's record in"},
    {"history_request", "history-request", "", "", "the history asked for"},
    {"history_answer", "history-answer", "", "", "the history's answer in"},
    {"history_read", "history-read", "", "", "the history read into records"},
    {"list_frame", "list-frame", "", "", "the first frame with the message list sent"},
    {"position_frame", "position-frame", "", "", "the frame with the first position sent"},
    {"first_paint", "", "", "ms", "the list painted at that position (page)"},
    {"settled", "", "", "settledMs", "the row standing still in view, rows around it drawn (page)"},
};

// The directory's open, from the window's start.
const std::vector<Phase> kDirectoryPhases = {
    {"page_start", "", "", "originMs", "the page's navigation starts (page)"},
    {"route", "route", "/chats", "", "the core starts the directory's screen"},
    {"list_request", "list-request", "getPersonalChatsList", "", "the personal chats asked for"},
    {"list_answer", "list-answer", "getPersonalChatsList", "", "the personal chats in"},
    {"list_frame", "list-frame", "", "", "the first frame with the list sent"},
    {"first_paint", "", "", "paintedMs", "the list painted with its first rows drawn (page)"},
};

// Each phase's time after `zeroEpochMs` in one run (NaN: not seen). A mark counts from the
// first phase's mark on, so an earlier screen's marks of the same name are passed over.
std::vector<double> phaseTimes(const std::vector<Phase>& phases, const std::vector<json::object>& marks,
                               const json::object& report, double zeroEpochMs) {
  std::vector<double> times;
  double from = -1e300;
  for (const auto& phase : phases) {
    double at = std::nan("");
    if (phase.mark.empty()) {
      // The page says -1 for a moment that never came.
      at = number(report, phase.field);
      if (at < 0) at = std::nan("");
    } else {
      for (const auto& mark : marks) {
        if (text(mark, "name") != phase.mark || number(mark, "at") < from) continue;
        if (!phase.detailStart.empty() && text(mark, "detail").rfind(phase.detailStart, 0) != 0) continue;
        at = number(mark, "at") - zeroEpochMs;
        if (times.empty()) from = number(mark, "at");
        break;
      }
    }
    times.push_back(at);
  }
  return times;
}

struct OpenRun {
  double pageMs = 0;     // the press to the painted list, on the page's clock
  double outsideMs = 0;  // the click sent to the page's report read here
  std::string tap;
  std::string index;
  bool rowInView = false;
  std::string rowTopPx;   // where the unread row's top ended, from the top of the list's visible part
  double settledMs = -1;  // the press to the row standing still in view with its neighbours drawn
  double assumedRowPx = 0;  // the row height the list took when it scrolled there
  double drawnRowPx = 0;    // the drawn rows' average height at the end
  double openMiB = 0;    // the window's resident memory once the chat is open
  double scrollPeakMiB = 0;
  std::vector<double> phases;  // kChatPhases' times after the tap
  double reportLagMs = 0;      // the page's report read here after the page stamped it (the clocks' check)
};

// Waits for the scroll report `name` while watching the window's memory; a window that outgrows
// kMemoryLimitMiB is ended there (the machine is shared) and the run reported as failed.
std::optional<json::object> watchScroll(Window& window, const std::string& name, double& openMiB, double& peakMiB) {
  constexpr double kMemoryLimitMiB = 4096;
  const auto until = Clock::now() + 300s;
  openMiB = windowMemoryMiB(window.pid());
  peakMiB = 0;
  while (Clock::now() < until) {
    auto report = window.probe(name, 500ms);
    peakMiB = std::max(peakMiB, windowMemoryMiB(window.pid()));
    if (report) return report;
    if (peakMiB > kMemoryLimitMiB) {
      std::fprintf(stderr, "chat_window_bench: the window grew past %.0f MiB while scrolling; ended\n", kMemoryLimitMiB);
      return std::nullopt;
    }
    if (window.exited()) break;
  }
  std::fprintf(stderr, "chat_window_bench: no %s report\n%s", name.c_str(), window.tail().c_str());
  return std::nullopt;
}

double median(std::vector<double> values) {
  std::erase_if(values, [](double value) { return std::isnan(value); });
  if (values.empty()) return std::nan("");
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string listed(const std::vector<double>& values) {
  std::string out;
  char one[32];
  for (double value : values) {
    if (std::isnan(value)) std::snprintf(one, sizeof one, "%s-", out.empty() ? "" : " ");
    else std::snprintf(one, sizeof one, "%s%.0f", out.empty() ? "" : " ", value);
    out += one;
  }
  return out;
}

// One line per phase: the median over the runs, and each run's time.
void printPhases(const char* bench, const std::vector<Phase>& phases, const std::vector<std::vector<double>>& runs,
                 const char* zero) {
  for (std::size_t i = 0; i < phases.size(); ++i) {
    std::vector<double> times;
    for (const auto& run : runs) times.push_back(i < run.size() ? run[i] : std::nan(""));
    const auto seen = std::count_if(times.begin(), times.end(), [](double t) { return !std::isnan(t); });
    std::printf("bench %s_phase_%s: %.1f ms (from %s; median of %zu: %s; %s)\n", bench, phases[i].name.c_str(),
                median(times), zero, static_cast<std::size_t>(seen), listed(times).c_str(), phases[i].means.c_str());
  }
}

std::vector<std::string> windowCommand(Service& double_, const fs::path& profile, const std::string& route) {
  return {build_paths::kTessaryBinary, "--service", double_.service.apiHosts().front(), "--ca-file",
          double_.service.caFile().string(), "--profile-dir", profile.string(), "--route", route};
}

// One window: the open, and with `scroll` the scroll run after it. Nothing on failure (said why).
std::optional<OpenRun> runWindow(const std::string& display, const fs::path& scratch, int round, bool scroll,
                                 std::optional<json::object>& scrollReport) {
  Service double_(false);
  const auto profile = scratch / std::to_string(round);
  signInProfile(double_, "alice", profile);
  const auto chat = std::to_string(double_.messaging.longChatId());
  // The demo's long chat is a public one: the directory lists it under that segment.
  const std::string route = "/chats?probe=chat-open&segment=public&chat=" + chat + (scroll ? "&scroll=1" : "");
  Window window(windowCommand(double_, profile, route), display);
  if (!window.started()) {
    std::fprintf(stderr, "chat_window_bench: the window did not start\n");
    return std::nullopt;
  }
  auto row = window.probe("chat-row", 90s);
  if (!row || row->contains("error")) {
    std::fprintf(stderr, "chat_window_bench: run %d found no chat row\n%s", round, window.tail().c_str());
    return std::nullopt;
  }
  const double scale = std::isnan(number(*row, "scale")) ? 1.0 : number(*row, "scale");
  const auto clicked = Clock::now();
  if (!clickAt(display, number(*row, "x"), number(*row, "y"), scale))
    std::fprintf(stderr, "chat_window_bench: run %d found no window to click; the page clicks itself\n", round);
  auto open = window.probe("chat-open", 90s);
  const double outside = Millis(Clock::now() - clicked).count();
  const double readAt = epochMsNow();
  if (!open || open->contains("error")) {
    std::fprintf(stderr, "chat_window_bench: run %d saw no open\n%s", round, window.tail().c_str());
    return std::nullopt;
  }
  OpenRun run;
  run.pageMs = number(*open, "ms");
  run.outsideMs = outside;
  run.tap = text(*open, "tap");
  run.index = text(*open, "index");
  run.rowInView = text(*open, "rowInView") == "true";
  run.rowTopPx = text(*open, "rowTopPx");
  run.settledMs = number(*open, "settledMs");
  run.assumedRowPx = number(*open, "assumedRowPx");
  run.drawnRowPx = number(*open, "drawnRowPx");
  run.phases = phaseTimes(kChatPhases, window.marks(), *open, number(*open, "tapEpochMs"));
  run.reportLagMs = readAt - number(*open, "sentEpochMs");
  std::fprintf(stderr, "chat_window_bench: run %d (phases %s; report read %.1f ms after the page stamped it): %s\n",
               round, listed(run.phases).c_str(), run.reportLagMs, json::serialize(*open).c_str());
  if (scroll) scrollReport = watchScroll(window, "chat-scroll", run.openMiB, run.scrollPeakMiB);
  return run;
}

int chatOpen(const std::string& display, const fs::path& scratch, int runs, bool scrollRun) {
  std::vector<double> page, outside, settled;
  std::vector<std::vector<double>> phases;
  int unsettled = 0;
  std::optional<json::object> scroll;
  std::string taps, index;
  bool allInView = true;
  std::pair<double, double> memory;  // the scroll run's window: open, and its peak while scrolling
  int status = 0;
  for (int round = 0; round < runs; ++round) {
    auto run = runWindow(display, scratch, round, scrollRun && round + 1 == runs, scroll);
    if (!run) {
      status = 1;
      break;
    }
    page.push_back(run->pageMs);
    outside.push_back(run->outsideMs);
    phases.push_back(run->phases);
    if (std::isnan(run->settledMs) || run->settledMs < 0) ++unsettled;
    else settled.push_back(run->settledMs);
    if (taps.find(run->tap) == std::string::npos) taps += (taps.empty() ? "" : "+") + run->tap;
    index = run->index;
    allInView = allInView && run->rowInView;
    memory = {run->openMiB, run->scrollPeakMiB};
    if (!run->rowInView) {
      std::printf("chat_window_bench: run %d: the unread row ended %s px below the top of the visible list (rows "
                  "taken as %.0f px high when it scrolled there, %.0f px once drawn)\n",
                  round, run->rowTopPx.c_str(), run->assumedRowPx, run->drawnRowPx);
    }
  }
  if (!page.empty()) {
    std::printf("bench chat_window_open: %.1f ms (target <= %.0f; tap on the row to the list painted at row %s, "
                "page clock, median of %zu: %s; tap by %s; row in view: %s)\n",
                median(page), kOpenTargetMs, index.c_str(), page.size(), listed(page).c_str(), taps.c_str(),
                allInView ? "yes" : "NO");
    std::printf("bench chat_window_open_outside: %.1f ms (the X click sent to the page's report read by the "
                "bench, median: %s)\n",
                median(outside), listed(outside).c_str());
    std::printf("ratio chat_window_open: %.2f (target <= 1; the open against its %.0f ms budget)\n",
                median(page) / kOpenTargetMs, kOpenTargetMs);
    if (!settled.empty()) {
      std::printf("bench chat_window_open_settled: %.1f ms (the tap to the unread row standing still in view with "
                  "the rows around it drawn, median of %zu: %s; %d of %zu runs never settled within 10 s)\n",
                  median(settled), settled.size(), listed(settled).c_str(), unsettled, page.size());
    } else {
      std::printf("bench chat_window_open_settled: none (the unread row did not stand still in view with the rows "
                  "around it drawn within 10 s in any of %zu runs)\n", page.size());
    }
    printPhases("chat_window", kChatPhases, phases, "the tap");
  }
  if (scroll && !scroll->contains("error")) {
    std::printf("bench chat_scroll_frames_over_50ms: %s (target 0; %s frames over %s px, one screenful of %s px "
                "a frame, %.1f s, reached the end: %s)\n",
                text(*scroll, "framesOver50ms").c_str(), text(*scroll, "frames").c_str(),
                text(*scroll, "heightPx").c_str(), text(*scroll, "stepPx").c_str(), number(*scroll, "seconds"),
                text(*scroll, "reachedEnd").c_str());
    std::printf("bench chat_scroll_p95_frame: %.1f ms (95th percentile of the frame intervals)\n",
                number(*scroll, "p95Ms"));
    std::printf("bench chat_scroll_longest_frame: %.1f ms (median %.1f ms, 99th percentile %.1f ms; at most %s rows "
                "in the page at once, %s at the end, stopped at %s px)\n",
                number(*scroll, "longestMs"), number(*scroll, "medianMs"), number(*scroll, "p99Ms"),
                text(*scroll, "mostRows").c_str(), text(*scroll, "rowsNow").c_str(), text(*scroll, "scrollTopPx").c_str());
  }
  if (memory.second > 0) {
    std::printf("bench chat_scroll_window_memory: %.0f MiB (peak while scrolling; %.0f MiB with the chat open; "
                "window and web processes, resident sizes added up)\n",
                memory.second, memory.first);
  }
  if ((!scroll || scroll->contains("error")) && status == 0 && scrollRun) {
    std::fprintf(stderr, "chat_window_bench: the scroll run failed: %s\n",
                 scroll ? text(*scroll, "error").c_str() : "no report");
    status = 1;
  }
  return status;
}

// The directory's targets.
constexpr double kDirectoryOpenTargetMs = 300;
constexpr double kFrameTargetP95Ms = 20;
constexpr double kOpenMemoryTargetMiB = 300;
constexpr double kPeakMemoryTargetMiB = 400;

struct DirectoryRun {
  double openMs = 0;  // the window's start to the list painted with its first rows
  std::vector<double> phases;
  double toSegmentMs = std::nan("");
  double backMs = std::nan("");
  std::string segments;  // what was switched, for the report
  double openMiB = 0;
  double peakMiB = 0;
  double reportLagMs = 0;
};

// One window on the directory of kDirectoryChats chats: the open, the segment switch there and
// back, and with `scroll` the scroll run. Nothing on failure (said why).
std::optional<DirectoryRun> runDirectory(const std::string& display, const fs::path& scratch, int round, bool scroll,
                                         std::optional<json::object>& scrollReport) {
  Service double_(true);
  const auto profile = scratch / ("directory-" + std::to_string(round));
  signInProfile(double_, "alice", profile);
  const std::string route = std::string("/chats?probe=chat-directory&segment=favorites") + (scroll ? "&scroll=1" : "");
  const double startedAt = epochMsNow();
  Window window(windowCommand(double_, profile, route), display);
  if (!window.started()) {
    std::fprintf(stderr, "chat_window_bench: the window did not start\n");
    return std::nullopt;
  }
  auto open = window.probe("directory-open", 90s);
  const double readAt = epochMsNow();
  if (!open || open->contains("error")) {
    std::fprintf(stderr, "chat_window_bench: directory run %d saw no open\n%s", round, window.tail().c_str());
    return std::nullopt;
  }
  DirectoryRun run;
  run.openMiB = windowMemoryMiB(window.pid());
  run.openMs = number(*open, "paintedEpochMs") - startedAt;
  (*open)["paintedMs"] = run.openMs;
  (*open)["originMs"] = number(*open, "originEpochMs") - startedAt;
  run.phases = phaseTimes(kDirectoryPhases, window.marks(), *open, startedAt);
  run.reportLagMs = readAt - number(*open, "paintedEpochMs");
  auto segments = window.probe("directory-segments", 60s);
  if (segments && !segments->contains("error")) {
    run.toSegmentMs = number(*segments, "toMs");
    run.backMs = number(*segments, "backMs");
    run.segments = text(*segments, "segment") + " (" + text(*segments, "toRows") + " rows) and back to " +
                   text(*segments, "back") + " (" + text(*segments, "backRows") + " rows)";
  } else {
    std::fprintf(stderr, "chat_window_bench: directory run %d: no segment switch: %s\n", round,
                 segments ? text(*segments, "error").c_str() : "no report");
  }
  std::fprintf(stderr, "chat_window_bench: directory run %d (phases %s; report read %.1f ms after the paint): %s\n",
               round, listed(run.phases).c_str(), run.reportLagMs, json::serialize(*open).c_str());
  if (scroll) {
    double openMiB = 0;
    scrollReport = watchScroll(window, "directory-scroll", openMiB, run.peakMiB);
    run.peakMiB = std::max(run.peakMiB, run.openMiB);
  }
  return run;
}

int directory(const std::string& display, const fs::path& scratch, int runs, bool scrollRun) {
  std::vector<double> open, toSegment, back, openMiB;
  std::vector<std::vector<double>> phases;
  std::optional<json::object> scroll;
  std::string segments;
  double peakMiB = 0;
  int status = 0;
  for (int round = 0; round < runs; ++round) {
    auto run = runDirectory(display, scratch, round, scrollRun && round + 1 == runs, scroll);
    if (!run) {
      status = 1;
      break;
    }
    open.push_back(run->openMs);
    phases.push_back(run->phases);
    toSegment.push_back(run->toSegmentMs);
    back.push_back(run->backMs);
    openMiB.push_back(run->openMiB);
    peakMiB = std::max(peakMiB, run->peakMiB);
    if (!run->segments.empty()) segments = run->segments;
  }
  if (!open.empty()) {
    std::printf("bench chat_directory_open: %.1f ms (target <= %.0f; %d chats; the window started at /chats to the "
                "list painted with its first rows drawn, median of %zu: %s)\n",
                median(open), kDirectoryOpenTargetMs, kDirectoryChats, open.size(), listed(open).c_str());
    std::printf("ratio chat_directory_open: %.2f (target <= 1; the open against its %.0f ms budget)\n",
                median(open) / kDirectoryOpenTargetMs, kDirectoryOpenTargetMs);
    printPhases("chat_directory", kDirectoryPhases, phases, "the window's start");
    std::printf("bench chat_directory_segment_switch: %.1f ms (a click on %s: to the painted frame with the first rows "
                "drawn, median of %zu: %s; back: %.1f ms, median of: %s)\n",
                median(toSegment), segments.empty() ? "a segment" : segments.c_str(), toSegment.size(),
                listed(toSegment).c_str(), median(back), listed(back).c_str());
    std::printf("bench chat_directory_window_memory_open: %.0f MiB (target <= %.0f; the list open, median of %zu: %s; "
                "window and web processes, resident sizes added up)\n",
                median(openMiB), kOpenMemoryTargetMiB, openMiB.size(), listed(openMiB).c_str());
  }
  if (scroll && !scroll->contains("error")) {
    std::printf("bench chat_directory_scroll_frames_over_50ms: %s (target 0; %s frames over %s px, one screenful of "
                "%s px a frame, %.1f s, reached the end: %s, %s of %d rows seen drawn)\n",
                text(*scroll, "framesOver50ms").c_str(), text(*scroll, "frames").c_str(),
                text(*scroll, "heightPx").c_str(), text(*scroll, "stepPx").c_str(), number(*scroll, "seconds"),
                text(*scroll, "reachedEnd").c_str(), text(*scroll, "rowsSeen").c_str(), kDirectoryChats);
    std::printf("bench chat_directory_scroll_p95_frame: %.1f ms (target <= %.0f; median %.1f ms, 99th percentile "
                "%.1f ms)\n",
                number(*scroll, "p95Ms"), kFrameTargetP95Ms, number(*scroll, "medianMs"), number(*scroll, "p99Ms"));
    std::printf("bench chat_directory_scroll_longest_frame: %.1f ms (target <= 50; at most %s rows in the page at "
                "once, %s at the end, stopped at %s px)\n",
                number(*scroll, "longestMs"), text(*scroll, "mostRows").c_str(), text(*scroll, "rowsNow").c_str(),
                text(*scroll, "scrollTopPx").c_str());
    std::printf("bench chat_directory_window_memory_peak: %.0f MiB (target <= %.0f; the most from the open through the scroll)\n",
                peakMiB, kPeakMemoryTargetMiB);
  } else if (scrollRun && status == 0) {
    std::fprintf(stderr, "chat_window_bench: the directory's scroll run failed: %s\n",
                 scroll ? text(*scroll, "error").c_str() : "no report");
    status = 1;
  }
  return status;
}

}  // namespace

// chat_window_bench [RUNS] [--open-only] [--directory]
// Without --directory: the open of the demo's long chat (and its scroll run); with it: the open of
// a directory of kDirectoryChats chats (and its scroll run). --open-only leaves the scroll run out.
int main(int argc, char** argv) {
  int runs = 5;
  bool scrollRun = true;
  bool directoryMode = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--open-only") scrollRun = false;
    else if (argument == "--directory") directoryMode = true;
    else runs = std::max(1, std::atoi(argv[i]));
  }
  e2e::XvfbDisplay display;
  if (display.name().empty()) {
    std::puts("chat_window_bench: skipped, Xvfb did not start");
    return 0;
  }
  const auto scratch = fs::temp_directory_path() / ("tessary-chat-window-bench-" + std::to_string(getpid()));
  const int status = directoryMode ? directory(display.name(), scratch, runs, scrollRun)
                                   : chatOpen(display.name(), scratch, runs, scrollRun);
  fs::remove_all(scratch);
  return status;
}
