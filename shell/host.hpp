#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "core/app/desktop.hpp"
#include "shell/live_body.hpp"

namespace shell {

// One request of the interface's private origin.
struct PageRequest {
  std::string method = "GET";
  std::string path;  // still percent-encoded, without the query
  std::string contentType;
  std::string body;
};

// One answer of the interface's private origin.
struct PageResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  // An answer that keeps coming (an MJPEG stream) instead of `body`.
  std::shared_ptr<LiveBody> live;
};

// Answers one request, exactly once, from any thread.
using PageReply = std::function<void(PageResponse)>;

struct HostConfig {
  std::filesystem::path profileDir;
  // The full address the window opens, under the private origin.
  std::string startUrl;
  // Answers every request of the private origin, at once or later. Runs on the window's thread
  // once the request's body has been read whole.
  std::function<void(PageRequest, PageReply)> serve;
  // Request bodies above this size are refused (413) without being read whole.
  std::size_t maxRequestBody = 8u << 20;
  // The window's icon at each size it comes in, as PNG bytes; none for no icon.
  std::vector<std::string_view> iconPngs;
  // Tests: the page's getUserMedia answers with the web view's made-up devices.
  bool mockCaptureDevices = false;
  // Tests: a script run at the start of every page, before the interface's own; it marks the page
  // for the test hooks the run asked for. Empty in a normal run.
  std::string startScript;
  // Development: the certificate(s) of a local service (--ca-file) the page may also load from,
  // such as pictures of its file store, and the host names they are accepted for. Only that exact
  // certificate on those hosts; the web view's usual checks hold everywhere else.
  std::filesystem::path trustedCertificateFile;
  std::vector<std::string> trustedCertificateHosts;
};

// The native window and its web view. The GTK host is the one built now; a host for another
// platform's web view implements the same few calls.
class Host {
 public:
  virtual ~Host() = default;
  // Runs on the window's thread for every text the page posts to the core.
  virtual void onPageMessage(std::function<void(std::string)> handler) = 0;
  // May be called from any thread: runs `script` in the page on the window's thread, in order.
  virtual void postScript(std::string script) = 0;
  // Writes a PNG of what the window shows, then calls `done` with an empty text or the failure.
  virtual void snapshot(std::filesystem::path png, std::function<void(std::string error)> done) = 0;
  // Runs the window's event loop until the window closes or quit() is called; answers the exit code.
  virtual int run() = 0;
  // Runs `task` on the window's thread after `seconds`.
  virtual void after(unsigned seconds, std::function<void()> task) = 0;
  // May be called from any thread: runs `script` in the page on the window's thread and calls `done`
  // there with its value as text (empty when it failed or the window is closed).
  virtual void evaluate(std::string script, std::function<void(std::string value)> done) = 0;
  virtual void quit(int exitCode) = 0;

  // The native dialogs and the clipboard, modal to the window. May be called from any thread; they
  // run on the window's thread and answer there, exactly once (an empty list, false, when the user
  // cancelled or the window is closed).
  virtual void chooseFiles(app::FileChoice choice, std::function<void(std::vector<app::ChosenFile>)> done) = 0;
  virtual void saveDownload(app::Download download, std::function<void(bool saved)> done) = 0;
  virtual void copyText(std::string text) = 0;
};

// Where this process stands once it has joined the desktop session.
enum class Presence {
  First,           // it is the application: it opens the window
  AlreadyRunning,  // another process is; that one was asked to raise and focus its window
  Failed,          // no display, or the session refused the id; `error` says which
};

// Joins the desktop session as the application `applicationId`, before any window and once per
// process. Without a session bus every process is First.
Presence joinDesktop(const std::string& applicationId, std::string& error);

// Opens the window of the application joined as First. Answers nullptr with `error` set when there
// is no web view.
std::unique_ptr<Host> createHost(const HostConfig& config, std::string& error);

}  // namespace shell
