/*
 * Hands drives a window on an X server through the XTest extension, as a user's mouse and keyboard
 * would. findWindow locates the window by its size and stores its id and its origin on the root
 * window, and every pointer call adds that origin to its window-relative points, so findWindow
 * should succeed before click, drag or wheel. Key presses go to whatever has the keyboard. grab
 * reads the window's pixels, and snapshot and colourAt build on it.
 */
#include "tests/e2e/hands.hpp"

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/e2e/x_window.hpp"

namespace e2e {

using namespace std::chrono_literals;

// A failed XOpenDisplay leaves display_ null, which ready() reports; the other methods use it
// without checking, so check ready() first.
Hands::Hands(const std::string& display, int windowWidth, int windowHeight)
    : display_(XOpenDisplay(display.c_str())), width_(windowWidth), height_(windowHeight) {}

Hands::~Hands() {
  if (display_) XCloseDisplay(display_);
}

bool Hands::findWindow() {
  auto shown = findShownWindow(display_, width_, height_);
  window_ = shown.id;
  origin_ = {shown.rootX, shown.rootY};
  return window_ != 0;
}

void Hands::click(Point at) {
  XTestFakeMotionEvent(display_, -1, origin_.x + at.x, origin_.y + at.y, 0);
  XTestFakeButtonEvent(display_, 1, True, 0);
  XTestFakeButtonEvent(display_, 1, False, 0);
  XFlush(display_);
}

void Hands::drag(Point from, Point to, int steps) {
  XTestFakeMotionEvent(display_, -1, origin_.x + from.x, origin_.y + from.y, 0);
  XTestFakeButtonEvent(display_, 1, True, 0);
  XFlush(display_);
  for (int i = 1; i <= steps; ++i) {
    std::this_thread::sleep_for(16ms);
    // Multiplying before dividing keeps each point within a pixel of the line: from 0 to 100 in 12
    // steps gives 8, 16, … and exactly 100 at i = 12. With steps of zero or less, the button is
    // released at `from`.
    const int x = from.x + (to.x - from.x) * i / steps;
    const int y = from.y + (to.y - from.y) * i / steps;
    XTestFakeMotionEvent(display_, -1, origin_.x + x, origin_.y + y, 0);
    XFlush(display_);
  }
  std::this_thread::sleep_for(16ms);
  XTestFakeButtonEvent(display_, 1, False, 0);
  XFlush(display_);
}

void Hands::wheel(Point at, int notches) {
  XTestFakeMotionEvent(display_, -1, origin_.x + at.x, origin_.y + at.y, 0);
  // Buttons 4 and 5 are the wheel's up and down.
  const unsigned button = notches < 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    XTestFakeButtonEvent(display_, button, True, 0);
    XTestFakeButtonEvent(display_, button, False, 0);
    XFlush(display_);
    std::this_thread::sleep_for(30ms);
  }
}

void Hands::key(unsigned long symbol) {
  KeyCode code = XKeysymToKeycode(display_, symbol);
  // If the keycode's unshifted level holds another symbol (as 'a' does for 'A'), Shift is held
  // around the press.
  const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != symbol;
  KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(display_, shift, True, 0);
  XTestFakeKeyEvent(display_, code, True, 0);
  XTestFakeKeyEvent(display_, code, False, 0);
  if (shifted) XTestFakeKeyEvent(display_, shift, False, 0);
  XFlush(display_);
  std::this_thread::sleep_for(10ms);
}

void Hands::type(const std::string& text) {
  // Latin-1 key symbols are the characters' own codes.
  for (char c : text) key(static_cast<unsigned char>(c));
}

void Hands::pressReturn() { key(XK_Return); }
void Hands::pressEscape() { key(XK_Escape); }

XImage* Hands::grab() const {
  if (!window_) return nullptr;
  return XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), AllPlanes, ZPixmap);
}

bool Hands::snapshot(const std::filesystem::path& png) const {
  XImage* image = grab();
  if (!image) return false;
  // Cairo reads the XImage's buffer in place as RGB24 rows of bytes_per_line, so the surface is
  // destroyed before the image that owns the data.
  auto* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image->data), CAIRO_FORMAT_RGB24,
                                                      width_, height_, image->bytes_per_line);
  const bool written = cairo_surface_write_to_png(surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  XDestroyImage(image);
  return written;
}

unsigned long Hands::colourAt(Point at) const {
  XImage* image = grab();
  if (!image) return 0;
  // The mask drops the top byte and keeps 0xRRGGBB.
  const unsigned long pixel = XGetPixel(image, at.x, at.y) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

}  // namespace e2e
