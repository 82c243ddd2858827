#pragma once

#include <filesystem>
#include <string>

#include "tests/e2e/window_geometry.hpp"

// Last in the includer's list: Xlib's macros (None, Bool, Status) break many headers.
#include <X11/Xlib.h>

namespace e2e {

// The user's hands on a private X server: the server's test extension moves the pointer, clicks and
// types into the program's window, found by its size.
class Hands {
 public:
  Hands(const std::string& display, int windowWidth = kWindowWidth, int windowHeight = kWindowHeight);
  ~Hands();
  Hands(const Hands&) = delete;
  Hands& operator=(const Hands&) = delete;

  bool ready() const { return display_ != nullptr; }
  // Answers whether the window is shown, and remembers where.
  bool findWindow();

  void click(Point at);
  // Presses the first button at `from`, moves to `to` in `steps` even steps a frame apart, and
  // lets go there.
  void drag(Point from, Point to, int steps = 12);
  // Turns the mouse wheel at `at`: positive notches scroll down, negative up.
  void wheel(Point at, int notches);
  // Plain text as typed on a US keyboard (Shift where the character needs it), into whatever has
  // the keyboard: on a server with no window manager, click the field first.
  void type(const std::string& text);
  void pressReturn();
  void pressEscape();

  // What the window shows now (XDestroyImage it), or null.
  XImage* grab() const;
  // A PNG of what the window shows now.
  bool snapshot(const std::filesystem::path& png) const;
  // The colour (0xRRGGBB) of one place of the window now; 0 when the window cannot be read.
  unsigned long colourAt(Point at) const;

 private:
  void key(unsigned long symbol);

  Display* display_;
  int width_;
  int height_;
  Window window_ = 0;
  Point origin_{0, 0};
};

}  // namespace e2e
