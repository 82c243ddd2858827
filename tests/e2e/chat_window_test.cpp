/*
 * Shared pieces of the window tests. They include PNG pictures for the double's store, luminance
 * of pixels and the ChatWindowTest fixture. SetUp checks the X server, makes a fresh scratch
 * folder and starts the double, and TearDown undoes these in reverse. open replaces any earlier
 * window. settle keeps grabbing the window until two grabs match and a condition holds, with
 * pixels_ carrying the last grab between calls.
 */
#include "tests/e2e/chat_window_test.hpp"

#include <cstdlib>
#include <utility>

#include <cairo.h>

#include <unistd.h>

#include <X11/Xutil.h>

namespace e2e {

std::string pngPicture(int width, int height, const std::function<void(cairo_t*)>& paint) {
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  auto* cr = cairo_create(surface);
  paint(cr);
  cairo_destroy(cr);
  std::string bytes;
  // cairo calls the writer for each chunk of PNG data, and the writer appends it to `bytes`
  // through the closure pointer.
  cairo_surface_write_to_png_stream(
      surface,
      [](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

using namespace std::chrono_literals;

double luminanceOf(std::uint32_t pixel) {
  // Uses the BT.709 weights on the 0x00RRGGBB channels. White 0xffffff gives 255 and pure red
  // 0xff0000 gives about 54.
  return 0.2126 * ((pixel >> 16) & 0xff) + 0.7152 * ((pixel >> 8) & 0xff) + 0.0722 * (pixel & 0xff);
}

double meanLuminance(const Pixels& pixels) {
  double sum = 0;
  for (auto pixel : pixels) sum += luminanceOf(pixel);
  // An empty grab yields 0 rather than dividing by zero.
  return pixels.empty() ? 0 : sum / static_cast<double>(pixels.size());
}

void ChatWindowTest::SetUp() {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  scratch_ = std::filesystem::temp_directory_path() / ("tessary-" + name_ + "-" + std::to_string(::getpid()));
  // Clears anything an earlier run with the same name and process id left behind.
  std::filesystem::remove_all(scratch_);
  std::filesystem::create_directories(scratch_);
  // With the variable unset, shots_ stays an empty path.
  if (const char* folder = std::getenv("TESSARY_SCREENSHOTS")) shots_ = folder;
  service_.start();
}

void ChatWindowTest::TearDown() {
  window_.reset();
  service_.stop();
  std::filesystem::remove_all(scratch_);
}

std::vector<std::string> ChatWindowTest::windowCommand(const std::string& route, const WindowOptions& options) const {
  // env sets GTK_THEME for the window's process only, which picks its palette.
  std::vector<std::string> command{"env", options.dark ? "GTK_THEME=Adwaita:dark" : "GTK_THEME=Adwaita"};
  for (auto& part : e2e::windowCommand(service_, scratch_ / "profile", route)) command.push_back(std::move(part));
  command.insert(command.end(), options.extra.begin(), options.extra.end());
  return command;
}

bool ChatWindowTest::open(const std::string& route, const WindowOptions& options) {
  // Hands find the window by its size: the one before must be gone first.
  window_.reset();
  window_.emplace(windowCommand(route, options), display_.name(), scratch_);
  return window_->shown();
}

void ChatWindowTest::shot(const std::string& name) const {
  if (window_) window_->shot(shots_, name);
}

Pixels ChatWindowTest::grabWindow() {
  Pixels pixels;
  XImage* image = window_ ? window_->hands().grab() : nullptr;
  if (!image) return pixels;
  // Copies exactly kWindowWidth × kWindowHeight words, so the grab must be one 32-bit word per
  // pixel with no row padding.
  pixels.assign(reinterpret_cast<std::uint32_t*>(image->data),
                reinterpret_cast<std::uint32_t*>(image->data) + kWindowWidth * kWindowHeight);
  XDestroyImage(image);
  return pixels;
}

bool ChatWindowTest::settle(const std::function<bool(const Pixels&)>& ready, const std::string& shotName) {
  if (!window_) return false;
  Pixels previous;
  const auto grab = [&] {
    auto pixels = grabWindow();
    if (pixels.empty()) return false;
    // The previous grab moves into `previous`. pixels_ may still hold a grab from an earlier
    // settle, so a window that has not changed can settle on its first grab here.
    previous = std::exchange(pixels_, std::move(pixels));
    const bool settled = previous == pixels_ && ready(pixels_);
    if (settled && !shotName.empty()) shot(shotName);
    return settled;
  };
  return waitUntil(grab, 30s, 400ms);
}

void ChatWindowTest::signInThroughTheWindow(const std::string& email, const std::string& shotPrefix) {
  auto& window = this->window();
  ASSERT_TRUE(window.typeInto(byKey("contact"), email)) << why();
  shot(shotPrefix + "-typed");
  ASSERT_TRUE(window.click(byKey("send-code"))) << why();
  // Reading the code below relies on this wait: the double must have issued a code for `email`
  // first.
  ASSERT_TRUE(waitUntil([&] { return identity_.lastCodeFor(email).has_value(); })) << why();
  ASSERT_TRUE(window.waitStill(byKey("code"))) << "the code step did not come\n" << why();
  shot(shotPrefix + "-code");
  ASSERT_TRUE(window.typeInto(byKey("code"), *identity_.lastCodeFor(email))) << why();
  shot(shotPrefix + "-code-typed");
  ASSERT_TRUE(window.click(byKey("log-in"))) << why();
}

std::size_t ChatWindowTest::signedInRequestsTo(const std::string& method, const std::string& path) const {
  std::size_t count = 0;
  for (const auto& entry : requestsTo(service_, method, path))
    if (!entry.header("Authorization").empty()) ++count;
  return count;
}

std::string ChatWindowTest::requestTrail() const {
  std::string out;
  // substr keeps shorter bodies whole and cuts longer ones at 200 characters.
  for (const auto& entry : service_.requestLog()) out += "\n" + entry.method + " " + entry.path + " " + entry.body.substr(0, 200);
  return out;
}

}  // namespace e2e
