#pragma once

namespace e2e {

// The program's window: the shell makes it this size and not resizable.
constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;

// A place in the program's window, from its top-left corner.
struct Point {
  int x;
  int y;
  bool operator==(const Point&) const = default;
};

// A rectangle of the window, as the page query answers where something is.
struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  Point centre() const { return {x + width / 2, y + height / 2}; }
  bool contains(Point at) const { return at.x >= x && at.x < right() && at.y >= y && at.y < bottom(); }
  bool operator==(const Box&) const = default;
};

}  // namespace e2e
