#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devservice/files/file_store.hpp"
#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"
#include "tests/e2e/signed_in_window.hpp"
#include "tests/e2e/xvfb_display.hpp"

// Last in the includer's list, with what it includes: Xlib's macros (None, Bool, Status) break
// many headers.
#include "tests/e2e/test_window.hpp"

namespace e2e {

// What the window shows, one 0x00RRGGBB pixel a place, row after row.
using Pixels = std::vector<std::uint32_t>;

double luminanceOf(std::uint32_t pixel);

// A picture for the double's file store: `width` x `height` pixels painted by `paint` on a cairo
// context, as PNG bytes.
std::string pngPicture(int width, int height, const std::function<void(struct _cairo*)>& paint);
double meanLuminance(const Pixels& pixels);

// The two palettes a screen is drawn in.
struct Look {
  const char* name;
  bool dark;
};
constexpr Look kLooks[] = {{"light", false}, {"dark", true}};

struct WindowOptions {
  bool dark = false;
  std::vector<std::string> extra{};  // more of the command line (--exit-when-shown TEXT, --test-media)
};

// A window test on the service double: a private X server, the double with its users, chats and
// files, a scratch folder for the window's profile, log and query socket, the folder screenshots go
// to when TESSARY_SCREENSHOTS names one, and the window itself, driven through its page's layout
// query.
class ChatWindowTest : public ::testing::Test {
 protected:
  explicit ChatWindowTest(std::string name) : name_(std::move(name)) {}

  void SetUp() override;
  // The window goes before the double and its scratch folder.
  void TearDown() override;

  // The window's command line on the double, with the scratch profile, in the light or the dark
  // palette.
  std::vector<std::string> windowCommand(const std::string& route, const WindowOptions& options = {}) const;
  // Opens the test's window at `route` (closing the one open before) and waits until it has drawn.
  bool open(const std::string& route, const WindowOptions& options = {});
  TestWindow& window() { return *window_; }
  // For failure messages: what the page last answered and the window's output.
  std::string why() const { return window_ ? window_->why() : windowLog(); }
  std::string windowLog() const { return readText(scratch_ / "window.log"); }
  // Saves what the window shows as <name>.png when screenshots are asked for.
  void shot(const std::string& name) const;

  // What the window shows now, row after row; empty when it cannot be read.
  Pixels grabWindow();
  // Grabs the window until two grabs in a row are the same and `ready` holds for them: drawing has
  // settled (pixels_ holds it). Saves it as `shotName` when screenshots are asked for.
  bool settle(const std::function<bool(const Pixels&)>& ready, const std::string& shotName = {});
  std::uint32_t pixelAt(Point at) const { return pixels_.at(static_cast<std::size_t>(at.y) * kWindowWidth + at.x) & 0xffffff; }

  // Signs in through the open window's sign-in screen: types `email`, asks for the code, types the
  // code the double sent and logs in. Pictures on the way are named after `shotPrefix`.
  void signInThroughTheWindow(const std::string& email, const std::string& shotPrefix);

  // Requests to `path` (the query left out) that carried a token.
  std::size_t signedInRequestsTo(const std::string& method, const std::string& path) const;
  // Every request the double received, bodies cut short, for failure messages.
  std::string requestTrail() const;

  XvfbDisplay display_;
  devservice::DevService service_;
  devservice::Identity identity_{service_};
  devservice::Messaging messaging_{service_, &identity_};
  devservice::FileStore files_{service_};
  std::filesystem::path scratch_;
  std::filesystem::path shots_;
  std::optional<TestWindow> window_;
  Pixels pixels_;  // the last grab

 private:
  std::string name_;
};

}  // namespace e2e
