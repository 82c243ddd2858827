#include "tests/e2e/x_window.hpp"

namespace e2e {

namespace {

// A request about a window that is already gone fails with BadWindow; that is expected while
// looking, so errors are ignored (the failed call's own answer says it failed).
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

ShownWindow findShownWindow(Display* display, int width, int height) {
  XSetErrorHandler(ignoreError);
  ShownWindow found;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count && !found.id; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (attributes.width != width || attributes.height != height) continue;
    Window ignored;
    if (!XTranslateCoordinates(display, children[i], root, 0, 0, &found.rootX, &found.rootY, &ignored)) continue;
    found.id = children[i];
  }
  if (children) XFree(children);
  return found;
}

}  // namespace e2e
