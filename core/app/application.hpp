#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/json/object.hpp>

#include "core/app/app_root.hpp"
#include "core/app/desktop.hpp"
#include "core/app/page_blob.hpp"
#include "core/app/page_info.hpp"
#include "core/app/runtime.hpp"
#include "core/app/screen.hpp"
#include "core/base/asio.hpp"
#include "core/base/clock.hpp"
#include "core/base/settings.hpp"
#include "core/ui/root.hpp"

namespace app {

// The core's end of the bridge: page frames come in on the core thread, render and overlay frames
// go out through `sendToPage`. Every page that starts ("ready") gets a fresh application root at
// the address it was opened with.
class Application {
 public:
  using SendToPage = std::function<void(std::string)>;

  struct Options {
    // Developer items show outside production builds; default: the build's setting.
    std::optional<bool> production;
    // The deployment settings; default: the build's own.
    std::optional<base::Settings> settings;
    // Adds the subsystems' screens to the root's own.
    std::function<void(ScreenRegistry&)> addScreens;
    // The window loads the interface again at this address; the page then says it is ready. Without
    // it (no window) the root is started over at once.
    std::function<void(std::string address)> reloadPage;
    // The window opens a web address in the system browser.
    std::function<void(std::string url)> openExternal;
    // The window's native dialogs and clipboard (see Desktop). They are called on the core thread
    // and may answer on any thread: the application brings every answer back to the core thread.
    std::function<void(FileChoice, Desktop::FilesChosen)> chooseFiles;
    std::function<void(Download, Desktop::Saved)> saveDownload;
    std::function<void(std::string text)> copyText;
    // Where the page's local preview links are kept; none without a window.
    files::LocalFiles* localFiles = nullptr;
    // A page starts (again): what the old page was shown, its local links among them, goes. Runs on
    // the core thread once the old page's screens are gone.
    std::function<void()> pageStarting;
    // The call media engine the program made, for the call screens; none without calls (tests).
    media::Engine* callMedia = nullptr;
  };

  // `executor` is the core thread's. Without one the application keeps a loop of its own and runs
  // it after every page frame, so everything a frame starts still happens, only its timers wait
  // for the next frame.
  explicit Application(SendToPage sendToPage, asio::any_io_executor executor = {},
                       std::optional<bool> production = std::nullopt);
  Application(SendToPage sendToPage, asio::any_io_executor executor, Options options);
  ~Application();

  void onPageFrame(std::string_view text);
  // Binary data the page posted to /blob/...: handed to the screen shown now when it takes that
  // kind; answers whether one took it.
  bool onPageBlob(const PageBlob& blob);
  const PageInfo& page() const { return page_; }
  std::uint64_t lastDrawnFrame() const { return lastDrawn_; }
  ui::Root& root() { return *root_; }
  // The root of the current page; null before the page is ready or when start-up failed.
  AppRoot* appRoot() { return appRoot_.get(); }
  Runtime* runtime() { return runtime_.get(); }

 private:
  void onReady(const boost::json::object& frame);
  void onProbe(const boost::json::object& frame);
  // Turns the core's probe marks on for a page started for a measurement, off for any other.
  void watchForProbe();
  // Opens what lives for the whole process; answers false (logged) when it cannot.
  bool openRuntime();
  void startRoot(const std::string& address);
  void reload(const std::string& address);
  void runOwnLoop();
  void makeDesktop();

  SendToPage sendToPage_;
  Options options_;
  bool production_;
  std::unique_ptr<asio::io_context> ownLoop_;
  asio::any_io_executor executor_;
  base::SteadyClock clock_;
  std::unique_ptr<ui::Root> root_;
  ScreenRegistry registry_;
  std::unique_ptr<Runtime> runtime_;
  Desktop desktop_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<AppRoot> appRoot_;
  PageInfo page_;
  std::uint64_t lastDrawn_ = 0;
  bool probing_ = false;
};

}  // namespace app
