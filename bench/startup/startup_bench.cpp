// Start-up of the whole window: from spawning the process to the page's first painted frame,
// tessary against the bare WebKitGTK program, alternating runs, each with a fresh profile.
// Needs a display (make bench runs it under Xvfb).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Declared so each spawned child runs with this process's environment.
extern char** environ;

namespace {

// Answers milliseconds from spawn to the "drawn" line, or a negative number on failure.
double timeToDrawn(std::vector<std::string> command) {
  // The child's standard output is redirected into the write end, and the parent reads the read
  // end until the child prints "drawn".
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  // The child keeps only the write end open, so the pipe closes once the child exits.
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<char*> argv;
  for (auto& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  // The clock starts before the spawn, so the figure includes creating the process.
  auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  // posix_spawn does no PATH search, so the first argument must be a path to the program.
  int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its own write end; otherwise read would never return 0 after a child that
  // exits without printing "drawn", and the loop would hang.
  close(pipeEnds[1]);
  if (rc != 0) {
    close(pipeEnds[0]);
    return -1;
  }
  std::string output;
  char buffer[256];
  double elapsed = -1;
  while (true) {
    ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
    // The whole accumulated output is searched because the line can arrive split across reads, for
    // example "dra" in one and "wn\n" in the next.
    if (output.find("drawn\n") != std::string::npos) {
      elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      break;
    }
  }
  close(pipeEnds[0]);
  int status = 0;
  // Waits for the child to exit, so runs never overlap.
  waitpid(child, &status, 0);
  return elapsed;
}

// With an even count this picks the upper middle value: four values give index 2. At least one
// value is required.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_bench TESSARY BARE_WEBKIT [RUNS]\n");
    return 2;
  }
  // Seven runs per program unless a third argument is given.
  int runs = argc > 3 ? std::atoi(argv[3]) : 7;
  // Each run gets its own subfolder under a per-process scratch folder, so every start sees an
  // empty profile.
  auto scratch = std::filesystem::temp_directory_path() / ("tessary-startup-" + std::to_string(getpid()));
  std::vector<double> ours, bare;
  for (int i = 0; i < runs; ++i) {
    auto profile = scratch / std::to_string(i);
    double t = timeToDrawn({argv[1], "--exit-when-drawn", "--profile-dir", (profile / "tessary").string()});
    double b = timeToDrawn({argv[2], (profile / "bare").string()});
    // One failed start ends the bench with exit code 1 before any median is taken.
    if (t < 0 || b < 0) {
      std::fprintf(stderr, "startup_bench: run %d drew nothing (tessary %.0f, bare %.0f)\n", i, t, b);
      return 1;
    }
    ours.push_back(t);
    bare.push_back(b);
  }
  std::filesystem::remove_all(scratch);
  double o = median(ours), b = median(bare);
  std::printf("bench startup_bare_webkit: %.1f ms\n", b);
  std::printf("bench startup_tessary_splash: %.1f ms\n", o);
  std::printf("ratio startup_splash: %.2f (target <= 1.3)\n", o / b);
  return 0;
}
