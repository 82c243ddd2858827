// One window per profile folder: starting the program again while it runs brings the running window
// to the front with the focus, and the second process ends at once with success. Each test has its
// own X server and its own session bus, as a desktop session would give it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/build_paths.hpp"
#include "tests/e2e/xvfb_display.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/x_window.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;
constexpr const char* kAlreadyRunning = "already running";

// A private session bus, ended with the test (and killed with it if the test dies).
class SessionBus {
 public:
  SessionBus() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      std::string printAddress = "--print-address=" + fd;
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", printAddress.c_str(), nullptr);
      _exit(127);
    }
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address_.push_back(c);
    close(fds[0]);
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  ~SessionBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

std::string readAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    scratch_ = fs::temp_directory_path() / ("tessary-single-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    // The default profile folder lies in the test's own data folder, never in the user's.
    setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) runtimeDir_ = runtime;
    x_ = XOpenDisplay(display_.name().c_str());
    ASSERT_NE(x_, nullptr);
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    unsetenv("XDG_DATA_HOME");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("NO_AT_BRIDGE");
    if (runtimeDir_) setenv("XDG_RUNTIME_DIR", runtimeDir_->c_str(), 1);
    fs::remove_all(scratch_);
  }

  void useBus(const SessionBus& bus) {
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // The accessibility bus would be started on this bus and outlive the test.
    setenv("NO_AT_BRIDGE", "1", 1);
  }

  std::unique_ptr<e2e::WindowProcess> startWindow(std::vector<std::string> arguments, const std::string& logName) {
    arguments.insert(arguments.begin(), build_paths::kTessaryBinary);
    return std::make_unique<e2e::WindowProcess>(arguments, display_.name(), scratch_ / logName);
  }

  e2e::ProcessResult startAgain(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), build_paths::kTessaryBinary);
    return e2e::runWithDisplay(arguments, display_.name(), 60);
  }

  Window waitForWindow() {
    Window found = 0;
    e2e::waitUntil([&] {
      found = e2e::findShownWindow(x_, kWindowWidth, kWindowHeight).id;
      return found != 0;
    }, 60s);
    return found;
  }

  int shownWindows() {
    Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
    unsigned int count = 0, shown = 0;
    if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return -1;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(x_, children[i], &attributes) && attributes.map_state == IsViewable &&
          attributes.width == kWindowWidth && attributes.height == kWindowHeight)
        ++shown;
    }
    if (children) XFree(children);
    return static_cast<int>(shown);
  }

  // The top-level window holding the focus (the focus may sit on one of its children).
  Window focusedTopLevel() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x_, &focus, &revert);
    Window root = DefaultRootWindow(x_);
    while (focus != 0 && focus != PointerRoot && focus != root) {
      Window parent = 0, *children = nullptr, ignored = 0;
      unsigned int count = 0;
      if (!XQueryTree(x_, focus, &ignored, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root) return focus;
      focus = parent;
    }
    return 0;
  }

  // Whether `upper` is stacked above `lower` among the screen's top-level windows.
  bool stackedAbove(Window upper, Window lower) {
    Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return false;
    int upperAt = -1, lowerAt = -1;
    for (unsigned int i = 0; i < count; ++i) {  // bottom to top
      if (children[i] == upper) upperAt = static_cast<int>(i);
      if (children[i] == lower) lowerAt = static_cast<int>(i);
    }
    if (children) XFree(children);
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
  }

  // Another program's window over the whole screen, holding the focus.
  Window coverWithAnotherWindow() {
    Window other = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1280, 1024, 0, 0, 0);
    XMapRaised(x_, other);
    XSync(x_, False);
    e2e::waitUntil([&] {
      XWindowAttributes attributes;
      return XGetWindowAttributes(x_, other, &attributes) && attributes.map_state == IsViewable;
    }, 5s);
    XSetInputFocus(x_, other, RevertToParent, CurrentTime);
    XSync(x_, False);
    return other;
  }

  e2e::XvfbDisplay display_;
  fs::path scratch_;
  Display* x_ = nullptr;
  std::optional<std::string> runtimeDir_;
};

TEST_F(SingleInstance, ASecondStartRaisesAndFocusesTheRunningWindowAndEndsWithSuccess) {
  SessionBus bus;
  useBus(bus);
  auto first = startWindow({}, "first.log");
  const Window window = waitForWindow();
  ASSERT_NE(window, 0u) << readAll(scratch_ / "first.log");
  // The window takes the focus as it opens; once it has, nothing of its start raises it again.
  ASSERT_TRUE(e2e::waitUntil([&] { return focusedTopLevel() == window; }, 30s));
  std::this_thread::sleep_for(1s);
  const Window other = coverWithAnotherWindow();
  ASSERT_EQ(focusedTopLevel(), other);
  ASSERT_TRUE(stackedAbove(other, window));

  auto second = startAgain({});
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find(kAlreadyRunning), std::string::npos) << second.output;

  EXPECT_TRUE(e2e::waitUntil([&] { return focusedTopLevel() == window; }, 20s)) << "the running window has the focus";
  EXPECT_TRUE(stackedAbove(window, other)) << "the running window is in front";
  EXPECT_TRUE(first->running()) << readAll(scratch_ / "first.log");
  EXPECT_EQ(shownWindows(), 1);
}

TEST_F(SingleInstance, OneProfileFolderRunsOnceWhileOtherFoldersOpenTheirOwnWindows) {
  SessionBus bus;
  useBus(bus);
  const auto profile = scratch_ / "alice";
  auto first = startWindow({"--profile-dir", profile.string()}, "first.log");
  ASSERT_NE(waitForWindow(), 0u) << readAll(scratch_ / "first.log");

  // The same folder spelled another way is the same profile.
  auto again = startAgain({"--profile-dir", (scratch_ / "." / "alice").string() + "/"});
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_NE(again.output.find(kAlreadyRunning), std::string::npos) << again.output;

  auto other = startAgain({"--profile-dir", (scratch_ / "bob").string(), "--exit-when-drawn"});
  EXPECT_EQ(other.exitCode, 0) << other.output;
  EXPECT_NE(other.output.find("drawn"), std::string::npos) << "another folder draws its own window: " << other.output;
  EXPECT_TRUE(first->running());
}

TEST_F(SingleInstance, WithoutASessionBusASecondProcessOnTheSameFolderRefusesIt) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // Nor may GLib find a bus of the user's under the runtime folder.
  setenv("XDG_RUNTIME_DIR", (scratch_ / "runtime").c_str(), 1);
  const auto profile = scratch_ / "alice";
  auto first = startWindow({"--profile-dir", profile.string()}, "first.log");
  ASSERT_NE(waitForWindow(), 0u) << readAll(scratch_ / "first.log");

  auto second = startAgain({"--profile-dir", profile.string()});
  EXPECT_NE(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("in use by another tessary process"), std::string::npos) << second.output;
  EXPECT_TRUE(first->running());
  EXPECT_EQ(shownWindows(), 1);
}

}  // namespace
