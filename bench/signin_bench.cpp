// The sign-in window as a whole process, under a private Xvfb:
// - start-up to the drawn "/login" screen with an empty profile, against the bare WebKitGTK program
//   (median of alternating runs, fresh profiles each);
// - the memory of the signed-in window at rest: the window process and the web view's processes
//   together (proportional set size, so pages they share count once), and their plain sum of
//   resident sizes.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "account/account_record.hpp"
#include "core/base/random.hpp"
#include "core/base/settings.hpp"
#include "core/store/local_store.hpp"
#include "devservice/identity.hpp"
#include "devservice/service.hpp"
#include "bench/process_tree.hpp"
#include "tests/build_paths.hpp"
#include "tests/e2e/xvfb_display.hpp"

// Starts a private Xvfb display and, run after run, launches the window program on its /login
// route and the bare WebKitGTK program, each in a fresh profile folder, timing both from spawn to
// a "drawn" line on standard output. It then starts the development service, writes a profile in
// which alice is signed in, and launches the window against the service. The service's request log
// is polled until an authorised tracking request shows the window has signed in; after a pause,
// the window's process tree is measured. Children get the parent's environment, read from environ,
// with DISPLAY replaced.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// pid stays -1 when the pipe or the spawn failed.
struct Spawned {
  pid_t pid = -1;
  int output = -1;  // read end of the child's standard output
};

// The child's standard output goes into a pipe; the parent closes the write end after spawning, so
// a read meets end of file once the child has closed its output, and the child gets the read end
// closed.
Spawned spawnWithDisplay(std::vector<std::string> command, const std::string& display) {
  Spawned child;
  int ends[2];
  if (pipe(ends) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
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
  // argv[0] must be a path: posix_spawn does not search PATH.
  int rc = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (rc != 0) {
    close(ends[0]);
    child.pid = -1;
    return child;
  }
  child.output = ends[0];
  return child;
}

// Milliseconds from spawn to the "drawn" line, or a negative number when nothing was drawn.
double timeToDrawn(std::vector<std::string> command, const std::string& display) {
  auto start = std::chrono::steady_clock::now();
  auto child = spawnWithDisplay(std::move(command), display);
  if (child.pid < 0) return -1;
  std::string output;
  char buffer[256];
  double elapsed = -1;
  while (true) {
    ssize_t got = read(child.output, buffer, sizeof buffer);
    // End of file or a read error before "drawn" leaves elapsed at -1.
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
    // Searches all output gathered so far, so a "drawn" line split across two reads is still
    // found.
    if (output.find("drawn\n") != std::string::npos) {
      elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      break;
    }
  }
  close(child.output);
  waitpid(child.pid, nullptr, 0);
  return elapsed;
}

// Sorts a copy; with an even count it returns the upper middle value.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A "Name: N kB" figure of a /proc file, in kB.
long kilobytes(const fs::path& file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  return 0;
}

// A profile in which alice has signed in: her tokens and profile, as a sign-in leaves them.
void signInProfile(devservice::DevService& service, devservice::Identity& identity, const fs::path& profile) {
  fs::create_directories(profile);
  boost::asio::io_context context;
  base::SystemRandom random;
  // Opened with the key compiled into the settings, and given the tokens plus each field of
  // alice's account record.
  store::LocalStore store(context.get_executor(), profile, base::Settings::compiled().localStoreKey, random);
  auto tokens = service.seedUser("alice");
  store.setLocalUserData("refresh_token", boost::json::string(tokens.refresh));
  store.setLocalUserData("access_token", boost::json::string(tokens.access));
  for (const auto& field : identity.user("alice")->record()) store.setLocalUserData(field.key(), field.value());
}

// Counts requests under the tracking path that carried an Authorization header, taken here as the
// sign of a signed-in window.
std::size_t signedInRequests(const devservice::DevService& service) {
  std::size_t count = 0;
  for (const auto& entry : service.requestLog())
    if (entry.path.rfind("/api-general/account/v1/track/", 0) == 0 && !entry.header("Authorization").empty()) ++count;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  // The default of 7 runs is odd, so each median is one middle run.
  int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  e2e::XvfbDisplay display;
  // An empty name means Xvfb did not start; exiting 0 marks the bench as skipped, not failed.
  if (display.name().empty()) {
    std::puts("signin_bench: skipped, Xvfb did not start");
    return 0;
  }
  auto scratch = fs::temp_directory_path() / ("tessary-signin-bench-" + std::to_string(getpid()));

  std::vector<double> ours, bare;
  for (int i = 0; i < runs; ++i) {
    auto profile = scratch / std::to_string(i);
    double t = timeToDrawn({build_paths::kTessaryBinary, "--exit-when-drawn", "--route", "/login", "--profile-dir",
                            (profile / "tessary").string()},
                           display.name());
    double b = timeToDrawn({build_paths::kBareWebkit, (profile / "bare").string()}, display.name());
    // A single run with nothing drawn fails the whole bench.
    if (t < 0 || b < 0) {
      std::fprintf(stderr, "signin_bench: run %d drew nothing (tessary %.0f, bare %.0f)\n", i, t, b);
      return 1;
    }
    ours.push_back(t);
    bare.push_back(b);
  }
  double o = median(ours), b = median(bare);
  std::printf("bench startup_bare_webkit: %.1f ms\n", b);
  std::printf("bench startup_tessary_login: %.1f ms\n", o);
  std::printf("ratio startup_login: %.2f (target <= 1.5)\n", o / b);
  // Puts the start-up figures out before the memory stage begins, which can take up to a minute.
  std::fflush(stdout);

  devservice::DevService service;
  devservice::Identity identity(service);
  service.start();
  auto profile = scratch / "signed-in";
  signInProfile(service, identity, profile);
  auto window = spawnWithDisplay({build_paths::kTessaryBinary, "--service", service.apiHosts().front(), "--ca-file",
                                  service.caFile().string(), "--profile-dir", profile.string()},
                                 display.name());
  // Polls every 100 ms for at most 60 s.
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (signedInRequests(service) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  int status = 0;
  if (signedInRequests(service) == 0) {
    std::fprintf(stderr, "signin_bench: the window never reached a signed-in screen\n");
    status = 1;
  } else {
    // At rest: the screen drawn, the store dump and the first reports done.
    std::this_thread::sleep_for(5s);
    long pss = 0, rss = 0;
    auto processes = bench::processTree(window.pid);
    for (auto pid : processes) {
      auto folder = fs::path("/proc") / std::to_string(pid);
      auto own = kilobytes(folder / "smaps_rollup", "Pss");
      pss += own;
      rss += kilobytes(folder / "status", "VmRSS");
      std::ifstream name(folder / "comm");
      std::string comm;
      std::getline(name, comm);
      // One line per process, named after its comm.
      std::printf("bench signed_in_window_memory_%s: %.1f MiB\n", comm.c_str(), own / 1024.0);
    }
    std::printf("bench signed_in_window_memory: %.1f MiB (target <= 150; %zu processes, proportional set size)\n",
                pss / 1024.0, processes.size());
    std::printf("bench signed_in_window_rss_sum: %.1f MiB (resident sizes added up, shared pages counted per process)\n",
                rss / 1024.0);
  }
  // Ends the window, closes its pipe and reaps it before the service stops and every profile under
  // scratch is removed.
  kill(window.pid, SIGTERM);
  close(window.output);
  waitpid(window.pid, nullptr, 0);
  service.stop();
  fs::remove_all(scratch);
  return status;
}
