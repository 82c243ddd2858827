#pragma once

#include <string>

namespace app {

// What screens may ask of the application root: moving between addresses, the side menu, and the
// few things only the window can do.
class Navigator {
 public:
  virtual ~Navigator() = default;

  // A new screen over the current one; going back returns to it.
  virtual void push(std::string address) = 0;
  // The current screen is replaced; the history keeps its earlier entries.
  virtual void replace(std::string address) = 0;
  // The address becomes the only screen: the history is replaced.
  virtual void setRoot(std::string address) = 0;
  // The back buttons' action: the previous screen, or the recorded previous address, or the
  // first segment of the current one, shown as the new root.
  virtual void handleGoBack() = 0;
  // Starts the interface over at `address` as a new page: every screen, channel and state of this
  // page is dropped.
  virtual void reloadPage(std::string address) = 0;
  // Opens a web address in the system browser.
  virtual void openExternal(std::string url) = 0;

  virtual void openSideMenu() = 0;
  virtual void closeSideMenu() = 0;

  // Whether this version has a screen for the address (after its redirects), rather than the page
  // saying the screen is not available.
  virtual bool hasScreen(const std::string& address) const = 0;

  // The full path (path, query and fragment) of the screen shown now.
  virtual const std::string& currentPath() const = 0;
};

}  // namespace app
