#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace files {
class LocalFiles;
}

namespace app {

// One file the user chose in the window's file chooser.
struct ChosenFile {
  std::string path;  // absolute
  std::string name;  // the last part of the path
  std::uint64_t size = 0;
  std::string mimeType;  // guessed from the content ("application/octet-stream" when unknown)
};

// What the file chooser offers.
struct FileChoice {
  bool multiple = false;
  // "image/*", "video/*" or a full type; empty for any file.
  std::string mimeFilter;
};

// What is saved as a download: the bytes themselves, or a file on disk copied as it is.
struct Download {
  std::string suggestedName;
  std::string bytes;
  std::string path;  // used instead of `bytes` when not empty
};

// The desktop services the core may ask of the window. Every answer comes back on the core
// thread, possibly after the screen that asked has gone: callers hold a life token.
struct Desktop {
  using FilesChosen = std::function<void(std::vector<ChosenFile>)>;
  using Saved = std::function<void(bool saved)>;

  // A native, modal file chooser; an empty list when the user cancelled.
  std::function<void(FileChoice, FilesChosen)> chooseFiles;
  // A native save dialog under the suggested name; false when cancelled or not written.
  std::function<void(Download, Saved)> saveDownload;
  std::function<void(std::string text)> copyText;
  // The page's local preview links (tessary://tessary.localhost/local/<token>); null without a window.
  files::LocalFiles* localFiles = nullptr;
};

}  // namespace app
