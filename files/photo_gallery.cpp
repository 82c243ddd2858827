/*
 * Keeps one screen's media state (a single photo, a list of photos with one selected, a video and
 * a file to download) and drives the page's camera and image editor. Chosen files and camera
 * stills become local preview links through previewOf, which records each link so the destructor
 * can remove it. Opening the camera or the editor takes a fresh number from the shared
 * nextRequest_ counter; overlay() hands that number to the page, and onPageBlob takes only blobs
 * that carry it back, so results from an earlier camera or editor are refused. Uploads and
 * downloads are coroutines that pass the screen's signal_ to each request, while editor results
 * run as steps through hooks_.run.
 */
#include "files/photo_gallery.hpp"

#include <fstream>
#include <sstream>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>

#include "core/api/http_transport.hpp"
#include "core/api/url.hpp"
#include "core/ui/builders.hpp"
#include "files/media_links.hpp"
#include "files/storage_api.hpp"

namespace files {

namespace json = boost::json;

namespace {

constexpr const char* kEditorClass = "tessary-image-editor";
constexpr const char* kCameraClass = "tessary-camera";

// Strips the type's top-level part and any parameters: "audio/wav" gives "wav" and
// "image/png;charset=binary" gives "png". Text without a slash is kept whole, still cut at ';'.
std::string subtypeOf(const std::string& mimeType) {
  auto slash = mimeType.find('/');
  auto subtype = slash == std::string::npos ? mimeType : mimeType.substr(slash + 1);
  return subtype.substr(0, subtype.find(';'));
}

// Coroutines take no braced lists (a g++ 12 fault frees them twice): the empty arguments by name.
json::object noArgs() { return {}; }

// A plain substring test, so any type naming "video" anywhere counts, not only the "video/" ones.
bool isVideo(const std::string& mimeType) { return mimeType.find("video") != std::string::npos; }

// An empty string stands for "no link": no answer, a body that is not an object, or a "link" that
// is missing or not text. Callers pass it on rather than throwing.
std::string linkOf(const std::optional<api::Answer>& answer) {
  if (!answer || !answer->json.is_object()) return {};
  auto* link = answer->json.get_object().if_contains("link");
  if (!link || !link->is_string()) return {};
  return std::string(link->get_string());
}

// The co_return makes this a coroutine, so the exception leaves only once the step runs inside
// hooks_.run, where the screen reports it as a failed step.
asio::awaitable<void> failedCamera(std::string text) {
  throw std::runtime_error(text);
  co_return;
}

// Missing or non-text fields read as empty, which callers treat as absent.
std::string textField(const json::object& object, std::string_view key) {
  auto* value = object.if_contains(key);
  if (!value || !value->is_string()) return {};
  return std::string(value->get_string());
}

// "https://host[:port]/path" split into the endpoint and the target; none for anything else.
std::optional<std::pair<api::Endpoint, std::string>> httpsParts(std::string_view link) {
  constexpr std::string_view kScheme = "https://";
  if (!link.starts_with(kScheme)) return std::nullopt;
  link.remove_prefix(kScheme.size());
  auto slash = link.find('/');
  auto host = link.substr(0, slash);
  if (host.empty()) return std::nullopt;
  std::string target = slash == std::string_view::npos ? "/" : std::string(link.substr(slash));
  return std::make_pair(api::parseEndpoint(host), std::move(target));
}

}  // namespace

// localFiles_ is never null after this: the window's registry when the desktop has one, else a
// registry the gallery owns through ownFiles_.
PhotoGallery::PhotoGallery(app::Services& services, app::Desktop* desktop, base::Signal& signal, Hooks hooks)
    : services_(services), desktop_(desktop), signal_(signal), hooks_(std::move(hooks)) {
  localFiles_ = desktop_ ? desktop_->localFiles : nullptr;
  if (!localFiles_) {
    ownFiles_ = std::make_unique<LocalFiles>(services_.random);
    localFiles_ = ownFiles_.get();
  }
}

// Only the links that previewOf recorded are removed, so previews that others added to a shared
// registry stay. ownFiles_ is a member, so it outlives this body and localFiles_ is still valid
// here.
PhotoGallery::~PhotoGallery() {
  // The page cannot show what the screen no longer holds.
  for (const auto& link : ownLinks_) localFiles_->remove(link);
}

// No bytes are kept: the file is read from its path only when it is sent.
GalleryFile PhotoGallery::fileOf(const app::ChosenFile& chosen) {
  return GalleryFile{chosen.name, chosen.mimeType, chosen.path, nullptr};
}

// Bytes held in memory win over the path. An unreadable path or a failed read gives none, while an
// empty file gives an empty string.
std::optional<std::string> PhotoGallery::bytesOf(const GalleryFile& file) {
  if (file.bytes) return *file.bytes;
  std::ifstream in(file.path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

// Every call registers a new link, even for the same file, and each one is kept in ownLinks_ for
// the destructor.
std::string PhotoGallery::previewOf(const GalleryFile& file) {
  auto link = file.bytes ? localFiles_->addBytes(*file.bytes, file.type) : localFiles_->addPath(file.path, file.type);
  ownLinks_.push_back(link);
  return link;
}

std::string PhotoGallery::uniqueId() const { return files::uniqueId(services_.clock); }

void PhotoGallery::redraw() const {
  if (hooks_.changed) hooks_.changed();
}

// A file that cannot be read (moved or deleted since it was chosen) is an error of the step, never
// an empty upload.
static std::string readOrThrow(const GalleryFile& file) {
  auto bytes = PhotoGallery::bytesOf(file);
  if (!bytes) throw std::runtime_error("The file " + file.name + " can no longer be read");
  return std::move(*bytes);
}

// The read happens before any request, so a vanished file throws and nothing is sent.
asio::awaitable<std::string> PhotoGallery::saveMedia(GalleryFile file) {
  auto bytes = readOrThrow(file);
  // The service stores the file under its name with the type's subtype appended:
  // rec_1.wav of type audio/wav goes up as rec_1.wav.wav.
  auto name = file.name + "." + subtypeOf(file.type);
  auto form = fileForm({std::move(name), file.type, std::move(bytes)});
  // signal_ is the screen's, so ending the screen's requests ends this upload too.
  auto answer = co_await uploadMedia.upload(noArgs(), std::move(form), &signal_);
  co_return linkOf(answer);
}

// The stored name becomes "tessary" plus the subtype, e.g. an image/jpeg entry goes up as
// "tessary.jpeg". An unknown link throws before anything is read.
asio::awaitable<std::string> PhotoGallery::saveMedia(std::string localLink) {
  auto entry = localFiles_->find(localLink);
  if (!entry) throw std::runtime_error("Unknown local file");
  GalleryFile file{"tessary", entry->mimeType, entry->path.string(), entry->bytes};
  co_return co_await saveMedia(std::move(file));
}

// Unlike saveMedia, the file's own name goes up unchanged, with no subtype appended.
asio::awaitable<std::string> PhotoGallery::convertToMP4(GalleryFile file) {
  auto bytes = readOrThrow(file);
  auto form = fileForm({file.name, file.type, std::move(bytes)});
  auto answer = co_await convertUpload.upload(noArgs(), std::move(form), &signal_);
  co_return linkOf(answer);
}

// Uploads run one after another in list order. The vector is taken by value, so if an upload
// throws, the caller's items keep their local links.
asio::awaitable<std::vector<GalleryItem>> PhotoGallery::saveMediaArray(std::vector<GalleryItem> items) {
  for (auto& item : items) {
    auto link = co_await saveMedia(item.url);
    item.url = std::move(link);
  }
  co_return items;
}

// Only the first chosen file is used. video/mp4 is stored as it is and any other video type goes
// through the conversion upload. The state changes only after the upload has returned, so a failed
// upload leaves the previous video in place.
asio::awaitable<void> PhotoGallery::uploadvideo(std::vector<app::ChosenFile> chosen) {
  if (chosen.empty() || !isVideo(chosen.front().mimeType)) co_return;
  auto file = fileOf(chosen.front());
  std::string link;
  if (file.type == "video/mp4") {
    link = co_await saveMedia(file);
  } else {
    link = co_await convertToMP4(file);
  }
  video_ = std::move(link);
  videoSource_ = std::move(file);
  openEditor();
  redraw();
}

void PhotoGallery::takePhoto(PhotoTaken done) { startCamera(false, std::move(done)); }

void PhotoGallery::takePhotoMulti(PhotoTaken done) { startCamera(true, std::move(done)); }

// Camera requests and editor ids share nextRequest_, so a still can never carry an editor's
// number.
void PhotoGallery::startCamera(bool multi, PhotoTaken done) {
  // A second request replaces the first, which ends as cancelled.
  if (cameraRequest_ != 0) photoArrived(std::nullopt);
  cameraRequest_ = nextRequest_++;
  cameraMulti_ = multi;
  photoTaken_ = std::move(done);
  redraw();
}

// cameraRequest_ is cleared first so the overlay stops showing the camera. The callback is moved
// out and reset before it runs, so a callback that starts another camera stores its own callback
// without it being overwritten. A moved-from std::function is left in an unspecified state, hence
// the explicit reset.
void PhotoGallery::photoArrived(std::optional<GalleryFile> file) {
  cameraRequest_ = 0;
  auto done = std::move(photoTaken_);
  photoTaken_ = nullptr;
  if (file) {
    auto link = previewOf(*file);
    photo_ = link;
    // A multi-photo gets a fresh id and joins the list; a single photo is selected under id "0"
    // and the list is left alone.
    if (cameraMulti_) {
      selectPhoto_ = GalleryItem{uniqueId(), link};
      arrayFilesUrl_.push_back(*selectPhoto_);
    } else {
      selectPhoto_ = GalleryItem{"0", link};
    }
    openEditor();
  }
  redraw();
  if (done) done(std::move(file));
}

// The weak pointer expires when alive_ goes with the gallery, so an answer that arrives after that
// is dropped instead of reaching a destroyed object.
void PhotoGallery::chooseFiles(app::FileChoice choice, Chosen then) {
  if (!desktop_ || !desktop_->chooseFiles) return;
  std::weak_ptr<bool> alive = alive_;
  desktop_->chooseFiles(std::move(choice), [alive, then = std::move(then)](std::vector<app::ChosenFile> files) {
    if (!alive.expired() && then) then(std::move(files));
  });
}

// Sets only the single photo from the first file; the list and the selection are not touched.
void PhotoGallery::uploadPhoto(const std::vector<app::ChosenFile>& chosen) {
  if (chosen.empty()) return;
  photo_ = previewOf(fileOf(chosen.front()));
  openEditor();
  redraw();
}

// Choosing pictures drops any current video. A single file is also selected and opened in the
// editor; with several, they are only listed and the selection stays as it was.
void PhotoGallery::uploadFiles(const std::vector<app::ChosenFile>& chosen) {
  if (chosen.empty()) return;
  video_.clear();
  videoSource_.reset();
  if (chosen.size() == 1) {
    selectPhoto_ = GalleryItem{uniqueId(), previewOf(fileOf(chosen.front()))};
    arrayFilesUrl_.push_back(*selectPhoto_);
    openEditor();
  } else {
    for (const auto& file : chosen) arrayFilesUrl_.push_back({uniqueId(), previewOf(fileOf(file))});
  }
  redraw();
}

// Unlike uploadFiles, this neither opens the editor nor clears the video; an empty list still
// redraws.
void PhotoGallery::addPhoto(const std::vector<app::ChosenFile>& chosen) {
  for (const auto& file : chosen) arrayFilesUrl_.push_back({uniqueId(), previewOf(fileOf(file))});
  redraw();
}

void PhotoGallery::editPhoto(const GalleryItem& item) {
  selectPhoto_ = item;
  openEditor();
  redraw();
}

// Matches by id, so every entry with that id goes. The selection and the preview link are left as
// they are; the link stays in the registry until the gallery is destroyed.
void PhotoGallery::deletePhoto(const GalleryItem& item) {
  std::erase_if(arrayFilesUrl_, [&](const GalleryItem& each) { return each.id == item.id; });
  redraw();
}

void PhotoGallery::deleteVideo() {
  video_.clear();
  videoSource_.reset();
  redraw();
}

// Only records the file; nothing is read or sent here.
void PhotoGallery::uploadAllTypeFiles(const std::vector<app::ChosenFile>& chosen) {
  if (chosen.empty()) return;
  fileDownload_ = fileOf(chosen.front());
  redraw();
}

// Each opening gets a new id, so a blob posted by an editor opened earlier no longer matches
// onPageBlob's check; loaded_ stays false until the editor reports "load".
void PhotoGallery::openEditor() {
  visible_ = true;
  loaded_ = false;
  editorId_ = nextRequest_++;
}

void PhotoGallery::handleLoad() { loaded_ = true; }

void PhotoGallery::handleShow() {
  visible_ = true;
  redraw();
}

void PhotoGallery::handleClose() {
  visible_ = false;
  redraw();
}

// A video result is uploaded as a file update and video_ takes the answer's link, which is empty
// when the answer has none. An image stays local: it gets a new preview, and `before` is read
// before anything is replaced.
asio::awaitable<void> PhotoGallery::handleProcess(GalleryFile result) {
  visible_ = false;
  if (isVideo(result.type)) {
    auto bytes = readOrThrow(result);
    auto form = fileForm({result.name, result.type, std::move(bytes)});
    auto answer = co_await updateFile.upload(noArgs(), std::move(form), &signal_);
    video_ = linkOf(answer);
    redraw();
    co_return;
  }
  auto link = previewOf(result);
  const auto before = selectPhoto_ ? selectPhoto_->url : photo_;
  const auto selectedId = selectPhoto_ ? selectPhoto_->id : std::string();
  // With a list, only entries whose id equals the selection's id change, and selectPhoto_ itself
  // keeps its old url. With no selection the id is empty, so only entries with an empty id would
  // change.
  if (!arrayFilesUrl_.empty()) {
    for (auto& item : arrayFilesUrl_)
      if (item.id == selectedId) item.url = link;
  } else {
    photo_ = link;
    if (selectPhoto_) selectPhoto_->url = link;
  }
  if (hooks_.edited) hooks_.edited(before, link, result);
  redraw();
}

// A local link is read from the registry; anything else must be an https link, fetched through the
// gateway's transport. The bytes are fetched before the save dialog is checked for.
asio::awaitable<bool> PhotoGallery::download(std::string link, std::string name) {
  std::string bytes;
  if (LocalFiles::isLocalLink(link)) {
    auto local = localFiles_->read(link);
    if (!local) throw std::runtime_error("The file can no longer be read");
    bytes = std::move(*local);
  } else {
    auto parts = httpsParts(link);
    if (!parts) throw std::runtime_error("Cannot download " + link);
    api::HttpRequest request;
    request.endpoint = std::move(parts->first);
    request.target = std::move(parts->second);
    auto answer = co_await services_.gateway.transport().send(std::move(request), &signal_);
    // No answer at all gives false rather than an error, while a status outside 200 to 299 throws.
    if (!answer) co_return false;
    if (answer->status < 200 || answer->status >= 300)
      throw std::runtime_error("Download failed with status " + std::to_string(answer->status));
    bytes = std::move(answer->body);
  }
  if (!desktop_ || !desktop_->saveDownload) co_return false;
  // Both are shared with the callback, so they outlive this frame if the dialog answers late. The
  // timer set to the far future is a wait that only cancel() ends.
  auto saved = std::make_shared<std::optional<bool>>();
  auto waiter = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor);
  waiter->expires_at(asio::steady_timer::time_point::max());
  desktop_->saveDownload(app::Download{std::move(name), std::move(bytes), {}}, [saved, waiter](bool ok) {
    *saved = ok;
    waiter->cancel();
  });
  // The dialog may have answered already (a fake does at once); else the answer cancels the wait.
  if (saved->has_value()) co_return **saved;
  boost::system::error_code ignored;
  // Cancelling the timer ends the wait with an error; redirect_error keeps it from being thrown.
  co_await waiter->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  co_return saved->value_or(false);
}

// A blob's path must equal the request number in decimal. While no camera is open (cameraRequest_
// is 0), every still is refused, and an editor result is taken only while the editor is visible.
bool PhotoGallery::onPageBlob(const app::PageBlob& blob) {
  if (blob.kind == app::kPhotoBlob) {
    if (cameraRequest_ == 0 || blob.path != std::to_string(cameraRequest_)) return false;
    auto file = app::pageFileOf(blob);
    GalleryFile photo{file.name, file.mimeType, {}, std::make_shared<const std::string>(std::move(file.bytes))};
    photoArrived(std::move(photo));
    return true;
  }
  if (blob.kind == app::kEditorBlob) {
    if (!visible_ || blob.path != std::to_string(editorId_)) return false;
    auto file = app::pageFileOf(blob);
    GalleryFile result{file.name, file.mimeType, {}, std::make_shared<const std::string>(std::move(file.bytes))};
    if (hooks_.run) hooks_.run(handleProcess(std::move(result)));
    return true;
  }
  return false;
}

// A report that does not parse, or that has no "name", is treated as a cancel; a named failure
// becomes a step error such as "[NotFoundError]: none".
void PhotoGallery::cameraReported(const std::string& report) {
  json::error_code error;
  auto value = json::parse(report, error);
  std::string name;
  std::string message;
  if (!error && value.is_object()) {
    name = textField(value.get_object(), "name");
    message = textField(value.get_object(), "message");
  }
  // Cancelled by the user: no photo and nothing said. A camera that failed also gives no photo,
  // and its failure goes to the screen's error reporting.
  photoArrived(std::nullopt);
  if (!name.empty() && hooks_.run) hooks_.run(failedCamera("[" + name + "]: " + message));
}

// Image results arrive as page blobs, so "done" acts only while a video and its source are held;
// unknown events and bad JSON are ignored.
void PhotoGallery::editorReported(const std::string& report) {
  json::error_code error;
  auto value = json::parse(report, error);
  if (error || !value.is_object()) return;
  auto event = textField(value.get_object(), "event");
  if (event == "load") return handleLoad();
  if (event == "show") return handleShow();
  if (event == "cancel") return handleClose();
  if (event == "done" && !video_.empty() && videoSource_) {
    // A video passes through unchanged: its result is the file it was made from.
    if (hooks_.run) hooks_.run(handleProcess(*videoSource_));
  }
}

// The change handlers call non-const members, hence the const_cast. Each handler checks the weak
// pointer first, so a report that comes after the gallery is gone does nothing. While a camera
// request is open it is shown instead of the editor.
std::optional<ui::Node> PhotoGallery::overlay() const {
  using namespace ui;
  auto* self = const_cast<PhotoGallery*>(this);
  std::weak_ptr<bool> alive = alive_;
  if (cameraRequest_ != 0) {
    Node camera = box()
                      .key("gallery-camera")
                      .cls(kCameraClass)
                      .prop("facingMode", "user")
                      .prop("still", std::to_string(cameraRequest_))
                      .onChange([self, alive](const Value& report) {
                        if (!alive.expired()) self->cameraReported(report.text());
                      });
    return camera;
  }
  if (!visible_) return std::nullopt;
  const bool forVideo = !video_.empty() && videoSource_.has_value();
  // The editor shows the video only when its source is kept too; otherwise the selection's link,
  // falling back to the single photo.
  std::string src = forVideo ? video_ : (selectPhoto_ ? selectPhoto_->url : photo_);
  Node editor = box()
                    .key("gallery-editor")
                    .cls(kEditorClass)
                    .prop("src", src)
                    .prop("editorId", std::to_string(editorId_))
                    .prop("video", forVideo)
                    .prop("maxWidth", props_.imageMaxWidth)
                    .onChange([self, alive](const Value& report) {
                      if (!alive.expired()) self->editorReported(report.text());
                    });
  return editor;
}

}  // namespace files
