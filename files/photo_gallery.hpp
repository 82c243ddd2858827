#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/desktop.hpp"
#include "core/app/page_blob.hpp"
#include "core/app/services.hpp"
#include "core/base/asio.hpp"
#include "core/base/signal.hpp"
#include "core/ui/node.hpp"
#include "files/local_files.hpp"

namespace files {

// A file the gallery works on: one the user chose (read from disk when sent) or bytes the core
// holds (a camera picture, the editor's result).
struct GalleryFile {
  std::string name;
  std::string type;  // MIME type
  std::string path;  // empty for bytes
  std::shared_ptr<const std::string> bytes;
};

// An entry of `array_files_url` and the selected one, `select_photo`.
struct GalleryItem {
  std::string id;
  std::string url;
  bool operator==(const GalleryItem&) const = default;
};

// What the image editor is opened with.
struct EditorProps {
  int imageMaxWidth = 400;
  // Videos pass through the editor unchanged: it has no trimming.
  bool videoTrim = false;
};

// `usePhotoGallery`: the media state and helpers of one screen, which owns it and runs its steps.
// Preview links are the page's local links; the gallery forgets its own when it goes.
class PhotoGallery {
 public:
  struct Hooks {
    // Asks the screen to draw again.
    std::function<void()> changed;
    // Runs a step the way the screen runs its own (failures reported, drawn again at the end).
    std::function<void(asio::awaitable<void>)> run;
    // The editor's image result, after the gallery took it: `before` is the preview the editor
    // was opened on, `after` the edited picture's new preview.
    std::function<void(const std::string& before, const std::string& after, const GalleryFile& result)> edited;
  };
  // `desktop` may be null (no window); `signal` is the screen's, which ends its requests.
  PhotoGallery(app::Services& services, app::Desktop* desktop, base::Signal& signal, Hooks hooks);
  ~PhotoGallery();
  PhotoGallery(const PhotoGallery&) = delete;
  PhotoGallery& operator=(const PhotoGallery&) = delete;

  // State.
  const std::string& photo() const { return photo_; }
  const std::string& video() const { return video_; }
  const std::optional<GalleryItem>& selectPhoto() const { return selectPhoto_; }
  const std::vector<GalleryItem>& arrayFilesUrl() const { return arrayFilesUrl_; }
  const std::optional<GalleryFile>& fileDownload() const { return fileDownload_; }
  bool visible() const { return visible_; }
  const EditorProps& props() const { return props_; }
  bool cameraOpen() const { return cameraRequest_ != 0; }

  // Uploads; request errors propagate to the screen's step.
  asio::awaitable<std::string> saveMedia(GalleryFile file);
  asio::awaitable<std::string> saveMedia(std::string localLink);
  asio::awaitable<std::string> convertToMP4(GalleryFile file);
  asio::awaitable<std::vector<GalleryItem>> saveMediaArray(std::vector<GalleryItem> items);
  asio::awaitable<void> uploadvideo(std::vector<app::ChosenFile> chosen);

  // The camera: opens the page's camera for one still; `done` gets the photo, or nothing when the
  // user cancelled (which is not an error).
  using PhotoTaken = std::function<void(std::optional<GalleryFile>)>;
  void takePhoto(PhotoTaken done = {});
  void takePhotoMulti(PhotoTaken done = {});

  // Opens the window's file chooser and hands the chosen files to `then` (an empty list when
  // cancelled), unless the gallery has gone by then; nothing happens without a window.
  using Chosen = std::function<void(std::vector<app::ChosenFile>)>;
  void chooseFiles(app::FileChoice choice, Chosen then);

  void uploadPhoto(const std::vector<app::ChosenFile>& chosen);
  void uploadFiles(const std::vector<app::ChosenFile>& chosen);
  void addPhoto(const std::vector<app::ChosenFile>& chosen);
  void editPhoto(const GalleryItem& item);
  void deletePhoto(const GalleryItem& item);
  void deleteVideo();
  void uploadAllTypeFiles(const std::vector<app::ChosenFile>& chosen);

  // Editor events.
  void handleLoad();
  void handleShow();
  void handleClose();
  // The editor's result: an image (the page's edited picture) or the video passed through.
  asio::awaitable<void> handleProcess(GalleryFile result);

  // Fetches a link (a stored file or a local preview) and saves it through the save dialog;
  // answers whether it was saved.
  asio::awaitable<bool> download(std::string link, std::string name);

  // The page's camera stills and editor results; answers whether the gallery took the blob.
  bool onPageBlob(const app::PageBlob& blob);
  // The camera (while taking a photo) and the editor (while visible), for the screen's view.
  std::optional<ui::Node> overlay() const;

  // A local preview link for a file, forgotten with the gallery.
  std::string previewOf(const GalleryFile& file);

  // A chosen file as the gallery keeps it, and the bytes of any gallery file.
  static GalleryFile fileOf(const app::ChosenFile& chosen);
  static std::optional<std::string> bytesOf(const GalleryFile& file);

 private:
  void startCamera(bool multi, PhotoTaken done);
  void photoArrived(std::optional<GalleryFile> file);
  std::string uniqueId() const;
  void openEditor();
  void editorReported(const std::string& report);
  void cameraReported(const std::string& report);
  void redraw() const;

  app::Services& services_;
  app::Desktop* desktop_;
  base::Signal& signal_;
  Hooks hooks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Where previews go: the window's registry, or the gallery's own without a window.
  std::unique_ptr<LocalFiles> ownFiles_;
  LocalFiles* localFiles_;
  std::vector<std::string> ownLinks_;

  std::string photo_;
  std::string video_;
  std::optional<GalleryFile> videoSource_;
  std::optional<GalleryItem> selectPhoto_;
  std::vector<GalleryItem> arrayFilesUrl_;
  std::optional<GalleryFile> fileDownload_;
  bool visible_ = false;
  bool loaded_ = false;
  EditorProps props_;

  std::uint64_t cameraRequest_ = 0;
  std::uint64_t nextRequest_ = 1;
  bool cameraMulti_ = false;
  PhotoTaken photoTaken_;
  std::uint64_t editorId_ = 0;
};

}  // namespace files
