// The storage and file-store operations against the service double, read back as stored files.
#include "files/storage_api.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>

#include "core/api/request_error.hpp"
#include "core/app/testing/harness.hpp"
#include "devservice/files/file_store.hpp"
#include "files/ipfs_api.hpp"
#include "files/media_links.hpp"
#include "files/stored_file.hpp"

namespace files {
namespace {

namespace json = boost::json;

// A PNG header as far as its size: 800 wide, 600 high.
std::string pngHeader() {
  // The length is passed explicitly so the embedded zero bytes stay in the string instead of
  // ending it.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x03\x20\0\0\x02\x58\x08\x06\0\0\0", 29);
  return bytes + "rest of the picture";
}

// A JPEG with an APP0 segment before its frame: 300 wide, 200 high.
std::string jpegHeader() {
  // Passing 19 keeps the zero bytes inside the literal.
  std::string bytes("\xff\xd8\xff\xe0\0\x04JF\xff\xc0\0\x11\x08\0\xc8\x01\x2c\x03", 19);
  bytes.append("scan data");
  return bytes;
}

// A form holding one file.
api::Form oneFile(std::string name, std::string type, std::string bytes) {
  FilePart part;
  part.name = std::move(name);
  part.type = std::move(type);
  part.bytes = std::move(bytes);
  return fileForm(std::move(part));
}

// Every test runs signed in, so each call carries a user's tokens.
struct StorageApiTest : ::testing::Test {
  StorageApiTest() { h.signIn("alice"); }

  // Passing `&signal` lets a call be cancelled. No test here raises it.
  api::Answer call(const api::Op& op, json::object args = {}) { return wait(op.call(std::move(args), &signal)); }
  api::Answer upload(const api::Op& op, api::Form form, json::object args = {}) {
    return wait(op.upload(std::move(args), std::move(form), &signal));
  }
  // Runs the coroutine on the UI context and blocks until the completion handler has run, turning
  // the coroutine's outcome into a return value or an exception.
  api::Answer wait(asio::awaitable<std::optional<api::Answer>> work) {
    std::optional<api::Answer> answer;
    std::exception_ptr failure;
    bool done = false;
    // The handler records both the error and the value, since a coroutine may end with either.
    asio::co_spawn(h.ui.context(), std::move(work), [&](std::exception_ptr error, std::optional<api::Answer> value) {
      done = true;
      failure = error;
      answer = std::move(value);
    });
    // A false result from `waitFor` means the handler never ran within the harness's wait.
    if (!h.waitFor([&] { return done; })) throw std::runtime_error("no answer in time");
    if (failure) std::rethrow_exception(failure);
    // An empty optional with no exception is treated as a failure, not as an empty answer.
    if (!answer) throw std::runtime_error("no answer");
    return *answer;
  }
  std::string link(const api::Answer& answer) { return std::string(answer.json.at("link").as_string()); }
  std::string served(const std::string& link) {
    // Adding 7 skips the "/files/" prefix, leaving the key the file double stores the bytes under.
    // A key with nothing stored reads as "<missing>".
    return h.files.storedBytes(link.substr(link.find("/files/") + 7)).value_or("<missing>");
  }
  std::vector<std::string> names(const api::Op& list) {
    std::vector<std::string> out;
    // Records that are not objects are dropped by `storedFilesFrom`, so only readable entries
    // contribute names.
    for (const auto& file : storedFilesFrom(call(list).json)) out.push_back(file.filename);
    return out;
  }

  app::testing::Harness h;
  base::Signal signal;
};

TEST_F(StorageApiTest, SingleUploadsAreStoredUnderNamesThatCarryAnImagesSize) {
  auto png = link(upload(uploadMedia, oneFile("my.photo.png", "image/png", pngHeader())));
  EXPECT_TRUE(isStoredFile(png, h.settings.storageHost));
  // The expected name turns the dot inside the stem into an underscore and adds the header's two
  // sizes, 600 first, before the extension.
  EXPECT_NE(png.find("/files/my_photo.600.800.png"), std::string::npos) << png;
  // The size read from the link is half of each header dimension, 400 by 300 for the 800 by 600
  // picture.
  EXPECT_EQ(imageSize(png, h.settings.storageHost), (format::MediaSize{"400px", "300px"}));
  EXPECT_EQ(served(png), pngHeader());

  auto jpeg = link(upload(updateFile, oneFile("shot.jpg", "image/jpeg", jpegHeader())));
  EXPECT_EQ(imageSize(jpeg, h.settings.storageHost), (format::MediaSize{"300px", "200px"}));
  auto pdf = link(upload(uploadMedia, oneFile("notes.pdf", "application/pdf", "%PDF")));
  EXPECT_NE(pdf.find("/files/notes.pdf"), std::string::npos);
  auto again = link(upload(uploadMedia, oneFile("notes.pdf", "application/pdf", "%PDF v2")));
  // A second upload under the same name gets a new link rather than replacing the first file's
  // bytes.
  EXPECT_NE(again, pdf);  // the first stays as it was
  EXPECT_EQ(served(pdf), "%PDF");
  auto mp4 = link(upload(convertUpload, oneFile("clip.mov", "video/quicktime", "moov")));
  // The converted file keeps its stem but ends in ".mp4", so the last 9 characters are
  // "/clip.mp4".
  EXPECT_EQ(mp4.substr(mp4.size() - 9), "/clip.mp4");

  auto sent = h.requestsTo("/api-sfs/v1/app-media/upload").at(0);
  EXPECT_EQ(sent.host, "storage");
  // The multipart body carries the name as given, "my.photo.png". The underscore form is produced
  // by the service.
  EXPECT_NE(sent.body.find("name=\"uploadfile\"; filename=\"my.photo.png\""), std::string::npos);
}

TEST_F(StorageApiTest, StorageListBatchAndDelete) {
  auto records = storedFilesFrom(upload(uploadSfsBatch, batchForm({{"a.txt", "text/plain", "aa"}, {"b.txt", "text/plain", "b"}})).json);
  ASSERT_EQ(records.size(), 2u);
  // Size 2 is the byte count of "aa".
  EXPECT_EQ(records[0].size, 2);
  EXPECT_TRUE(records[0].neverExpires());
  EXPECT_GT(records[0].creation_date, 0);
  EXPECT_EQ(served(records[1].link), "b");
  EXPECT_EQ(names(getSfsFiles), (std::vector<std::string>{"a.txt", "b.txt"}));
  // Uploads to the storage service do not appear in the distributed store's list.
  EXPECT_TRUE(names(getDfsFiles).empty());

  call(deleteSfsFile, {{"_id", records[0].id}});
  EXPECT_EQ(names(getSfsFiles), (std::vector<std::string>{"b.txt"}));
  EXPECT_EQ(served(records[0].link), "<missing>");
  // The record's id travels in the query of the delete request.
  EXPECT_NE(h.requestsTo("/api-sfs/v1/file/delete").at(0).path.find("?_id=" + records[0].id), std::string::npos);
  try {
    call(deleteSfsFile, {{"_id", records[0].id}});
    ADD_FAILURE() << "a second delete should fail";
  } catch (const api::RequestError& error) {
    // Deleting an id that is already gone is an error with status 404, not a silent success.
    EXPECT_EQ(error.status(), 404);
  }
}

TEST_F(StorageApiTest, FileStoreDeletedListRecoverAndDestroy) {
  auto records = storedFilesFrom(
      upload(uploadDfsBatch, batchForm({{"a", "text/plain", "1"}, {"b", "text/plain", "2"}, {"c", "text/plain", "3"}})).json);
  ASSERT_EQ(records.size(), 3u);
  // The distributed store gives no expire date, so the field stays empty.
  EXPECT_EQ(records[0].expire_date, "");
  EXPECT_NE(records[0].link.find(h.settings.ipfsHost + "/files/"), std::string::npos);
  EXPECT_TRUE(names(getSfsFiles).empty());

  // Delete here only moves a file to the deleted list, and recover brings it back.
  call(deleteDfsFile, {{"_id", records[0].id}});
  EXPECT_EQ(names(getDfsFiles), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(names(getDeletedDfsFiles), (std::vector<std::string>{"a"}));
  call(recoverDfsFile, {{"_id", records[0].id}});
  EXPECT_EQ(names(getDfsFiles), (std::vector<std::string>{"a", "b", "c"}));

  call(deleteAllDfsFiles);
  EXPECT_TRUE(names(getDfsFiles).empty());
  // After `deleteAllDfsFiles` the deleted list holds a, b and c. Destroying b removes it for good,
  // leaving a and c to recover.
  call(destroyDfsFile, {{"_id", records[1].id}});
  EXPECT_EQ(names(getDeletedDfsFiles), (std::vector<std::string>{"a", "c"}));
  call(recoverAllDfsFiles);
  EXPECT_EQ(names(getDfsFiles), (std::vector<std::string>{"a", "c"}));
  // Trace: c is moved to the deleted list, then `destroyAllDfsFiles` empties that list. Only a
  // stays, and c's bytes are gone from the store.
  call(deleteDfsFile, {{"_id", records[2].id}});
  call(destroyAllDfsFiles);
  EXPECT_EQ(names(getDfsFiles), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(names(getDeletedDfsFiles).empty());
  EXPECT_EQ(served(records[2].link), "<missing>");
}

TEST_F(StorageApiTest, ChunksAssembleInOrderAndAFailedChunkIsAnErrorOnce) {
  auto chunk = [&](int number, const std::string& bytes) {
    // The form's file name is "big.bin", but the stored name comes from the "filename" query
    // value.
    return upload(uploadChunk, oneFile("big.bin", "application/octet-stream", bytes),
                  {{"filename", "big & odd?.bin"}, {"chunk_num", number}, {"total_chunks", 3}});
  };
  // Answers to chunks before the last one carry no "link".
  EXPECT_FALSE(chunk(0, "one-").json.as_object().contains("link"));
  // The double answers the next chunk 1 with 503, one time only.
  h.files.failChunkOnce(1, 503);
  try {
    chunk(1, "two-");
    ADD_FAILURE() << "the chunk should fail";
  } catch (const api::RequestError& error) {
    EXPECT_EQ(error.status(), 503);  // at once: the storage client does not try other servers
  }
  // Only two requests reached the chunk path, so the failed chunk was not retried.
  EXPECT_EQ(h.requestsTo("/api-sfs/v1/app-media/upload-chunks/").size(), 2u);
  chunk(1, "two-");
  auto last = link(chunk(2, "three"));
  // The stored file is the chunks joined in chunk-number order.
  EXPECT_EQ(served(last), "one-two-three");
  // The space, '&' and '?' characters each become an underscore: "big & odd?.bin" gives
  // "big___odd_.bin".
  EXPECT_NE(last.find("/files/big___odd_.bin"), std::string::npos) << last;
  // The file name travels as one query value whatever it holds.
  EXPECT_NE(h.requestsTo("/api-sfs/v1/app-media/upload-chunks/").at(0).path.find("filename=big%20%26%20odd%3F.bin&"),
            std::string::npos);
}

}  // namespace
}  // namespace files
