/*
 * Starts and watches processes for end-to-end tests on a private X server. XvfbDisplay launches
 * Xvfb and reads back the display number it picked, runWithDisplay runs a command to completion
 * under a deadline while collecting its output, and WindowProcess keeps a program running in the
 * background with its output in a log file. Every forked child asks to be killed when its parent
 * dies, and both classes send SIGTERM and reap their child on destruction.
 */
#include "tests/e2e/xvfb_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace e2e {

namespace {

// A test that dies early (a failed assertion in a helper thread, a signal) must not leave its window
// or X server behind: they would keep ctest's output pipe open until its time limit.
void dieWithTheTest() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

// In the child, stdout and stderr both go to outputFd unless it is negative, in which case they
// are inherited; a failed exec exits with 127.
pid_t spawn(const std::vector<std::string>& command, int outputFd, const std::string& display) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  dieWithTheTest();
  if (outputFd >= 0) {
    dup2(outputFd, 1);
    dup2(outputFd, 2);
  }
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  std::vector<char*> argv;
  for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
  int fds[2];
  // Xvfb writes its display number and a newline to the descriptor passed to -displayfd.
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dieWithTheTest();
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  pollfd wait{fds[0], POLLIN, 0};
  std::string number;
  // Bytes are read one at a time until a newline, EOF or 10 s of silence, so "99\n" gives the name
  // ":99".
  while (poll(&wait, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

ProcessResult runWithDisplay(const std::vector<std::string>& command, const std::string& display, int timeoutSeconds) {
  ProcessResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t pid = spawn(command, fds[1], display);
  // The parent's write end must be closed, or read would never see EOF and the loop would only end
  // at the deadline.
  close(fds[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  char buffer[4096];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      result.output += "\n[killed after " + std::to_string(timeoutSeconds) + " s]";
      break;
    }
    pollfd wait{fds[0], POLLIN, 0};
    // A timed-out or interrupted poll loops back to recompute the time left.
    if (poll(&wait, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

WindowProcess::WindowProcess(const std::vector<std::string>& command, const std::string& display,
                             const std::filesystem::path& log) {
  // If open fails, out is -1 and the child keeps the test's own output.
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_ = spawn(command, out, display);
  if (out >= 0) close(out);
}

WindowProcess::~WindowProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

bool WindowProcess::running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit, std::chrono::milliseconds step) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // The condition is always tested at least once, even with a zero limit.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace e2e
