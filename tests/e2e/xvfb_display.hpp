#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// A private X server for one test: Xvfb picks a free display itself and tells us which, so tests
// running side by side never fight over a display number.
class XvfbDisplay {
 public:
  XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;
  ~XvfbDisplay();

  // ":N", or empty when Xvfb could not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct ProcessResult {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// Runs `command` with DISPLAY set to `display`, waiting at most `timeoutSeconds`.
ProcessResult runWithDisplay(const std::vector<std::string>& command, const std::string& display, int timeoutSeconds);

// A program running on `display` while a test drives it, its output kept in `log`; ended (SIGTERM,
// then waited for) when the object goes.
class WindowProcess {
 public:
  WindowProcess(const std::vector<std::string>& command, const std::string& display, const std::filesystem::path& log);
  WindowProcess(const WindowProcess&) = delete;
  WindowProcess& operator=(const WindowProcess&) = delete;
  ~WindowProcess();

  bool running() const;

 private:
  pid_t pid_ = -1;
};

// Checks `condition` every `step` until it holds or `limit` has passed; answers whether it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30),
               std::chrono::milliseconds step = std::chrono::milliseconds(50));

}  // namespace e2e
