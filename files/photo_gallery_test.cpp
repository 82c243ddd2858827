/*
 * Tests the gallery against a test harness whose service double plays the storage host and logs
 * every request, while the desktop's file chooser and save dialog are fakes that record what they
 * were asked. Chosen files are written to a temporary folder per process, and previews are checked
 * by asking the local registry for the bytes behind a link. The fixture's await helpers run a
 * coroutine on the harness's UI context until it ends and rethrow its failure; steps the gallery
 * starts through hooks.run are counted, so tests can wait for them to end and see how many failed.
 */
#include "files/photo_gallery.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/json.hpp>

#include <exception>
#include <filesystem>
#include <fstream>
#include <algorithm>

#include <unistd.h>

#include "core/app/testing/harness.hpp"
#include "devservice/multipart.hpp"

namespace files {
namespace {

namespace json = boost::json;

struct Received {
  std::string path;
  std::string fileName;
  std::string contentType;
  std::string bytes;
};

// The gallery of one screen against the double's storage host: the window's services are fakes
// that record what they were asked, and the storage answers are made here.
class PhotoGalleryTest : public ::testing::Test {
 protected:
  // The file chooser keeps its callback in pendingChoice for the test to answer later, and the
  // save dialog answers true at once, which takes the download's path where the answer is already
  // there.
  PhotoGalleryTest() {
    h.signIn("alice");
    storedAt = "https://" + h.service.storageHost() + "/files/";
    desktop.localFiles = &localFiles;
    desktop.chooseFiles = [this](app::FileChoice choice, app::Desktop::FilesChosen done) {
      choices.push_back(choice);
      pendingChoice = std::move(done);
    };
    desktop.saveDownload = [this](app::Download download, app::Desktop::Saved done) {
      downloads.push_back(download);
      done(true);
    };
    services = std::make_unique<app::Services>(app::Services{*h.store, *h.gateway, *h.channels, h.ui.clock(), h.random,
                                                             h.settings, {}, false, nullptr, &desktop});
    PhotoGallery::Hooks hooks;
    hooks.changed = [this] { ++redraws; };
    // Each step from the gallery is spawned on the UI context; stepsEnded and stepsFailed let a
    // test wait for it and see whether it threw.
    hooks.run = [this](asio::awaitable<void> step) {
      asio::co_spawn(h.ui.context(), std::move(step), [this](std::exception_ptr failure) {
        ++stepsEnded;
        if (failure) ++stepsFailed;
      });
    };
    gallery = std::make_unique<PhotoGallery>(*services, &desktop, signal, std::move(hooks));
    // The process id keeps parallel test runs from sharing a folder.
    folder = std::filesystem::temp_directory_path() / ("tessary-gallery-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  ~PhotoGalleryTest() override {
    // The gallery goes first, so its destructor removes its previews from the registry while the
    // registry still exists.
    gallery.reset();
    std::filesystem::remove_all(folder);
  }

  // The storage uploads the double received, in order, with the file part of each.
  std::vector<Received> receivedNow() {
    // Only these three upload paths are counted. The query is stripped before the path is
    // compared, and only the first multipart part is kept, which holds the file.
    static const std::vector<std::string> kUploads{"/api-sfs/v1/app-media/upload", "/api-sfs/v1/app-media/convert/upload",
                                                   "/api-sfs/v1/file/update"};
    std::vector<Received> out;
    for (const auto& entry : h.service.requestLog()) {
      auto path = entry.path.substr(0, entry.path.find('?'));
      if (std::find(kUploads.begin(), kUploads.end(), path) == kUploads.end()) continue;
      auto parts = devservice::parseMultipart(entry.header("Content-Type"), entry.body);
      if (!parts || parts->empty()) continue;
      const auto& part = parts->front();
      out.push_back({path, part.fileName, part.contentType, part.value});
    }
    return out;
  }

  // Runs the step to its end on the UI context, then rethrows its failure so EXPECT_THROW can see
  // it; the value is kept only when the step did not throw.
  template <class T>
  T await(asio::awaitable<T> step) {
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    asio::co_spawn(h.ui.context(), std::move(step), [&](std::exception_ptr failure, T value) {
      error = failure;
      if (!failure) out = std::move(value);
      done = true;
    });
    EXPECT_TRUE(h.waitFor([&] { return done; }));
    if (error) std::rethrow_exception(error);
    return std::move(*out);
  }

  void awaitVoid(asio::awaitable<void> step) {
    std::exception_ptr error;
    bool done = false;
    asio::co_spawn(h.ui.context(), std::move(step), [&](std::exception_ptr failure) {
      error = failure;
      done = true;
    });
    EXPECT_TRUE(h.waitFor([&] { return done; }));
    if (error) std::rethrow_exception(error);
  }

  // Writes the bytes to a real file in the folder, so the gallery reads them from disk when it
  // sends.
  app::ChosenFile chosen(const std::string& name, const std::string& type, const std::string& bytes) {
    auto path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return {path.string(), name, bytes.size(), type};
  }

  static std::vector<app::ChosenFile> one(app::ChosenFile file) { return {std::move(file)}; }

  // Strips the link's scheme and host and asks the registry for the rest; a status other than 200
  // shows as e.g. "<404>" so a test can compare it as text.
  std::string served(const std::string& link) {
    auto answer = localFiles.answer(link.substr(std::string("tessary://tessary.localhost").size()));
    return answer.status == 200 ? answer.body : "<" + std::to_string(answer.status) + ">";
  }

  app::testing::Harness h;
  std::string storedAt;
  LocalFiles localFiles{h.random};
  app::Desktop desktop;
  std::vector<app::Download> downloads;
  std::vector<app::FileChoice> choices;
  app::Desktop::FilesChosen pendingChoice;
  std::unique_ptr<app::Services> services;
  base::Signal signal;
  int redraws = 0;
  int stepsEnded = 0;
  int stepsFailed = 0;
  std::unique_ptr<PhotoGallery> gallery;
  std::filesystem::path folder;
};

TEST_F(PhotoGalleryTest, SaveMediaSendsTheNameWithTheSubtypeAndAnswersTheLink) {
  auto recording = PhotoGallery::fileOf(chosen("rec_x.wav", "audio/wav", "RIFFdata"));
  // The stored name is the chosen name plus the subtype: "rec_x.wav" of audio/wav is stored as
  // "rec_x.wav.wav".
  EXPECT_EQ(await(gallery->saveMedia(recording)), storedAt + "rec_x.wav.wav");
  // A local preview link goes up as "tessary" with its bytes' type.
  auto link = localFiles.addBytes("jpeg bytes", "image/jpeg");
  EXPECT_EQ(await(gallery->saveMedia(link)), storedAt + "tessary.jpeg");
  auto sent = receivedNow();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].path, "/api-sfs/v1/app-media/upload");
  EXPECT_EQ(sent[0].bytes, "RIFFdata");
  EXPECT_EQ(sent[0].contentType, "audio/wav");
  EXPECT_EQ(sent[1].bytes, "jpeg bytes");

  // The stored file is the one sent.
  EXPECT_EQ(h.files.storedBytes("rec_x.wav.wav"), "RIFFdata");

  // An answer without a link gives an empty link, not an error.
  h.service.failPath("/api-sfs/v1/app-media/upload", 200, 1);
  EXPECT_EQ(await(gallery->saveMedia(recording)), "");
}

// The file goes between choosing and sending, so bytesOf fails, readOrThrow throws and no upload
// is logged.
TEST_F(PhotoGalleryTest, AFileGoneSinceItWasChosenIsAnErrorNotAnEmptyUpload) {
  auto file = chosen("gone.png", "image/png", "png");
  std::filesystem::remove(file.path);
  EXPECT_THROW(await(gallery->saveMedia(PhotoGallery::fileOf(file))), std::runtime_error);
  EXPECT_TRUE(receivedNow().empty());
}

TEST_F(PhotoGalleryTest, SaveMediaArrayReplacesEachLinkInOrder) {
  auto first = localFiles.addBytes("one", "image/png");
  auto second = localFiles.addBytes("two", "image/jpeg");
  std::vector<GalleryItem> sent{{"a", first}, {"b", second}};
  // Ids stay as they were and each local link becomes its stored one, named "tessary" plus the
  // subtype.
  auto items = await(gallery->saveMediaArray(sent));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (GalleryItem{"a", storedAt + "tessary.png"}));
  EXPECT_EQ(items[1], (GalleryItem{"b", storedAt + "tessary.jpeg"}));
}

// One chosen file is listed, selected and opened in the editor, so overlay() has a node.
TEST_F(PhotoGalleryTest, UploadFilesSelectsOneAndOpensTheEditorButOnlyListsSeveral) {
  gallery->uploadFiles({chosen("a.png", "image/png", "A")});
  ASSERT_EQ(gallery->arrayFilesUrl().size(), 1u);
  EXPECT_TRUE(gallery->visible());
  ASSERT_TRUE(gallery->selectPhoto());
  EXPECT_EQ(*gallery->selectPhoto(), gallery->arrayFilesUrl()[0]);
  EXPECT_EQ(served(gallery->arrayFilesUrl()[0].url), "A");
  ASSERT_TRUE(gallery->overlay());

  gallery->handleClose();
  EXPECT_FALSE(gallery->visible());
  // Two files after a close are only listed; the editor stays hidden.
  gallery->uploadFiles({chosen("b.png", "image/png", "B"), chosen("c.png", "image/png", "C")});
  ASSERT_EQ(gallery->arrayFilesUrl().size(), 3u);
  EXPECT_FALSE(gallery->visible());
  EXPECT_EQ(served(gallery->arrayFilesUrl()[1].url), "B");
  EXPECT_EQ(served(gallery->arrayFilesUrl()[2].url), "C");
  // Ids are unique and increasing even within one millisecond.
  EXPECT_NE(gallery->arrayFilesUrl()[1].id, gallery->arrayFilesUrl()[2].id);

  auto removed = gallery->arrayFilesUrl()[1];
  // Deleting by id removes the middle entry, so "C" moves to index 1.
  gallery->deletePhoto(removed);
  ASSERT_EQ(gallery->arrayFilesUrl().size(), 2u);
  EXPECT_EQ(served(gallery->arrayFilesUrl()[1].url), "C");
}

// Covers both cases of handleProcess for images; no upload is expected, because edited images stay
// local previews.
TEST_F(PhotoGalleryTest, AnEditedImageReplacesTheSelectedPreview) {
  // With a list: the selected entry's link changes, the others stay.
  gallery->addPhoto({chosen("a.png", "image/png", "A"), chosen("b.png", "image/png", "B")});
  auto target = gallery->arrayFilesUrl()[1];
  gallery->editPhoto(target);
  ASSERT_TRUE(gallery->visible());
  auto editor = gallery->overlay();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->prop("src")->text(), target.url);
  const auto editorId = editor->prop("editorId")->text();
  // A blob for another editor is not taken.
  EXPECT_FALSE(gallery->onPageBlob({"editor", "999", "image/png", "stale"}));
  EXPECT_TRUE(gallery->onPageBlob({"editor", editorId, "image/png", "edited"}));
  // The matching blob starts handleProcess through hooks.run; the test waits for that step to end
  // without failing.
  ASSERT_TRUE(h.waitFor([&] { return stepsEnded == 1; }));
  EXPECT_EQ(stepsFailed, 0);
  EXPECT_FALSE(gallery->visible());
  EXPECT_EQ(served(gallery->arrayFilesUrl()[1].url), "edited");
  EXPECT_EQ(served(gallery->arrayFilesUrl()[0].url), "A");
  EXPECT_TRUE(receivedNow().empty());

  // Without a list: `photo` and the selection take the result.
  gallery->deletePhoto(gallery->arrayFilesUrl()[0]);
  gallery->deletePhoto(gallery->arrayFilesUrl()[0]);
  gallery->uploadPhoto({chosen("p.jpg", "image/jpeg", "P")});
  EXPECT_EQ(served(gallery->photo()), "P");
  GalleryFile edited{"tessary_edited", "image/jpeg", {}, std::make_shared<const std::string>("E")};
  // handleProcess is awaited directly here, with no blob.
  awaitVoid(gallery->handleProcess(edited));
  EXPECT_EQ(served(gallery->photo()), "E");
}

TEST_F(PhotoGalleryTest, VideosGoUpAsMp4OrConvertedAndTheEditorResultUpdatesTheFile) {
  // video/mp4 goes up as it is, under "clip.mp4.mp4"; the webm goes through the conversion upload.
  awaitVoid(gallery->uploadvideo(one(chosen("clip.mp4", "video/mp4", "MP4"))));
  EXPECT_EQ(gallery->video(), storedAt + "clip.mp4.mp4");
  EXPECT_TRUE(gallery->visible());
  awaitVoid(gallery->uploadvideo(one(chosen("clip.webm", "video/webm", "WEBM"))));
  // The double keeps converted bytes as they are, under an .mp4 name.
  EXPECT_EQ(gallery->video(), storedAt + "clip.mp4");
  EXPECT_EQ(h.files.storedBytes("clip.mp4"), "WEBM");
  // Not a video: nothing is sent.
  awaitVoid(gallery->uploadvideo(one(chosen("a.png", "image/png", "A"))));
  auto sent = receivedNow();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].path, "/api-sfs/v1/app-media/upload");
  EXPECT_EQ(sent[1].path, "/api-sfs/v1/app-media/convert/upload");
  EXPECT_EQ(sent[1].fileName, "clip.webm");

  // The editor passes the video through: Done sends the file itself as an update.
  auto editor = gallery->overlay();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->prop("video")->flag());
  // This blob carries the open editor's id and a video type, so it starts its own update step
  // through hooks.run; the ASSERT_GE below allows for that upload as well.
  gallery->onPageBlob({"editor", editor->prop("editorId")->text(), "video/webm", "ignored"});
  awaitVoid(gallery->handleProcess(PhotoGallery::fileOf(chosen("clip.webm", "video/webm", "WEBM"))));
  sent = receivedNow();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.back().path, "/api-sfs/v1/file/update");
  EXPECT_EQ(sent.back().bytes, "WEBM");
  EXPECT_FALSE(gallery->video().empty());
  EXPECT_EQ(h.files.storedBytes(gallery->video().substr(storedAt.size())), "WEBM");
  EXPECT_FALSE(gallery->visible());
  gallery->deleteVideo();
  EXPECT_EQ(gallery->video(), "");
}

// Only a still carrying the camera's own number is taken, and the callback gets the photo, or
// nothing on a cancel or a failure. Only the failing camera counts as a failed step.
TEST_F(PhotoGalleryTest, TakePhotoTakesOnlyItsOwnStillAndACancelIsSilent) {
  std::vector<std::optional<GalleryFile>> taken;
  gallery->takePhoto([&](std::optional<GalleryFile> file) { taken.push_back(std::move(file)); });
  ASSERT_TRUE(gallery->cameraOpen());
  auto camera = gallery->overlay();
  ASSERT_TRUE(camera);
  const auto request = camera->prop("still")->text();
  // Appending "0" gives a different number, so the still is refused.
  EXPECT_FALSE(gallery->onPageBlob({"photo", request + "0", "image/jpeg", "other"}));
  EXPECT_TRUE(gallery->onPageBlob({"photo", request, "image/jpeg", "still"}));
  ASSERT_EQ(taken.size(), 1u);
  ASSERT_TRUE(taken[0]);
  EXPECT_EQ(taken[0]->name, "tessary_photo");
  EXPECT_EQ(taken[0]->type, "image/jpeg");
  EXPECT_EQ(served(gallery->photo()), "still");
  // A single photo is selected under id "0" and not listed.
  EXPECT_EQ(*gallery->selectPhoto(), (GalleryItem{"0", gallery->photo()}));
  EXPECT_TRUE(gallery->visible());
  EXPECT_TRUE(gallery->arrayFilesUrl().empty());

  // Multi: a unique id, and the photo joins the list.
  gallery->takePhotoMulti([&](std::optional<GalleryFile> file) { taken.push_back(std::move(file)); });
  gallery->onPageBlob({"photo", gallery->overlay()->prop("still")->text(), "image/png", "second"});
  ASSERT_EQ(gallery->arrayFilesUrl().size(), 1u);
  EXPECT_NE(gallery->arrayFilesUrl()[0].id, "0");
  EXPECT_EQ(served(gallery->arrayFilesUrl()[0].url), "second");

  // Cancelled: nothing, and no error.
  gallery->takePhoto([&](std::optional<GalleryFile> file) { taken.push_back(std::move(file)); });
  // Sends a report through the camera node's own change handler, as the page would. A report with
  // no "name" reads as a cancel.
  gallery->overlay()->handlers()->change(ui::Value(std::string(R"({"event":"cancel"})")));
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_FALSE(taken[2]);
  EXPECT_FALSE(gallery->cameraOpen());
  // A camera that fails gives no photo either; its failure goes to the screen's reporting.
  gallery->takePhoto([&](std::optional<GalleryFile> file) { taken.push_back(std::move(file)); });
  // A named failure ends the camera without a photo and makes one step fail with the camera's name
  // and message.
  gallery->overlay()->handlers()->change(ui::Value(std::string(R"({"name":"NotFoundError","message":"none"})")));
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_FALSE(taken[3]);
  ASSERT_TRUE(h.waitFor([&] { return stepsEnded == 1; }));
  EXPECT_EQ(stepsFailed, 1);
  EXPECT_EQ(stepsEnded, 1) << "the cancel reported nothing";

  // The page's recordings are not the gallery's.
  EXPECT_FALSE(gallery->onPageBlob({"recording", "rec_1.wav", "audio/wav", "pcm"}));
}

TEST_F(PhotoGalleryTest, DownloadSavesTheFetchedBytesUnderTheGivenName) {
  auto link = localFiles.addBytes("local bytes", "image/png");
  // The local bytes are read from the registry, and the fake dialog answers true at once.
  EXPECT_TRUE(await(gallery->download(link, "picture.png")));
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].suggestedName, "picture.png");
  EXPECT_EQ(downloads[0].bytes, "local bytes");

  // A stored file is fetched from its link.
  auto recording = PhotoGallery::fileOf(chosen("rec_2.wav", "audio/wav", "RIFF stored"));
  // Storing the file first gives a real https link on the double, which download then fetches.
  auto stored = await(gallery->saveMedia(recording));
  ASSERT_FALSE(stored.empty());
  EXPECT_TRUE(await(gallery->download(stored, "rec.wav")));
  ASSERT_EQ(downloads.size(), 2u);
  EXPECT_EQ(downloads[1].bytes, "RIFF stored");
  // A link that names no file is an error, not an empty download.
  EXPECT_THROW(await(gallery->download(storedAt + "missing.wav", "m.wav")), std::runtime_error);
  EXPECT_EQ(downloads.size(), 2u);

  // Only the first file is recorded, with its type; nothing is sent.
  gallery->uploadAllTypeFiles({chosen("doc.pdf", "application/pdf", "%PDF")});
  ASSERT_TRUE(gallery->fileDownload());
  EXPECT_EQ(gallery->fileDownload()->type, "application/pdf");
}

TEST_F(PhotoGalleryTest, ChosenFilesReachTheGalleryOnlyWhileItLives) {
  // The fake chooser only records the choice; nothing reaches the gallery until the test answers
  // pendingChoice.
  gallery->chooseFiles({true, "image/*"}, [this](std::vector<app::ChosenFile> files) { gallery->uploadFiles(files); });
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_TRUE(choices[0].multiple);
  EXPECT_EQ(choices[0].mimeFilter, "image/*");
  pendingChoice({chosen("a.png", "image/png", "A"), chosen("b.png", "image/png", "B")});
  EXPECT_EQ(gallery->arrayFilesUrl().size(), 2u);

  bool called = false;
  gallery->chooseFiles({}, [&called](std::vector<app::ChosenFile>) { called = true; });
  auto answer = std::move(pendingChoice);
  // Destroying the gallery expires the weak pointer inside the chooser's callback, so the late
  // answer is dropped.
  gallery.reset();
  answer({chosen("c.png", "image/png", "C")});
  EXPECT_FALSE(called);
}

TEST_F(PhotoGalleryTest, TheGalleryForgetsItsPreviewsWhenItGoes) {
  gallery->uploadPhoto({chosen("p.png", "image/png", "P")});
  auto link = gallery->photo();
  EXPECT_EQ(served(link), "P");
  // The destructor removes the gallery's preview, so the registry answers 404.
  gallery.reset();
  EXPECT_EQ(served(link), "<404>");
}

TEST(PageFile, NamesAndTypesOfTheBlobKinds) {
  struct Case {
    app::PageBlob blob;
    std::string name;
    std::string type;
  };
  // A still is named "tessary_photo" and an editor result "tessary_edited", with the type cut at
  // ';'. A recording keeps a plain name from its path but falls back to "recording" for one with
  // encoded or plain slashes, and an empty type becomes application/octet-stream.
  for (const auto& c : std::vector<Case>{
           {{"photo", "3", "image/jpeg", "x"}, "tessary_photo", "image/jpeg"},
           {{"editor", "4", "image/png;charset=binary", "x"}, "tessary_edited", "image/png"},
           {{"recording", "rec_17.wav", "audio/wav", "x"}, "rec_17.wav", "audio/wav"},
           {{"recording", "..%2Fetc%2Fpasswd", "audio/wav", "x"}, "recording", "audio/wav"},
           {{"recording", "a/b.wav", "", "x"}, "recording", "application/octet-stream"},
       }) {
    auto file = app::pageFileOf(c.blob);
    EXPECT_EQ(file.name, c.name) << c.blob.path;
    EXPECT_EQ(file.mimeType, c.type) << c.blob.path;
    EXPECT_EQ(file.bytes, "x");
  }
}

}  // namespace
}  // namespace files
