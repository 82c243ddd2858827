#pragma once

// Last in the includer's list: Xlib's macros (None, Bool, Status) break many headers.
#include <X11/Xlib.h>

namespace e2e {

// The program's top-level window on a private X server, found by its size.
struct ShownWindow {
  Window id = 0;
  int rootX = 0;  // where its top-left corner is on the screen
  int rootY = 0;
};

// Looks for a shown top-level window of `width` x `height`; id 0 when there is none yet. Windows
// come and go while the program starts (GTK's helper windows, the web view's), so one that vanishes
// between the listing and the question about it is skipped rather than ending the test: Xlib's own
// error handler would exit the process and leave the window running on ctest's output pipe.
ShownWindow findShownWindow(Display* display, int width, int height);

}  // namespace e2e
