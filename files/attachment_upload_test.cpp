// Chat attachments against the service double over loopback: chunking, progress, the two request
// kinds, the caches, failures and resumption, and uploads running side by side.
#include "files/attachment_upload.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/json/parse.hpp>

#include "core/api/request_error.hpp"
#include "core/app/testing/harness.hpp"
#include "devservice/http_types.hpp"

namespace files {
namespace {

namespace json = boost::json;

// Request paths of the plain and the converting chunk upload, as the service double logs them;
// PDF, binary and MP4 items go to the first, a QuickTime video to the second.
constexpr const char* kPlainChunks = "/api-sfs/v1/app-media/upload-chunks/";
constexpr const char* kConvertChunks = "/api-sfs/v1/app-media/convert/upload-chunks/";

// Deterministic bytes that differ from position to position and from seed to seed, so a chunk sent
// twice, dropped or misplaced shows in a byte comparison. Seed 0 still starts from state 1, and
// each byte is the top eight bits of the next state.
std::string patterned(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& c : out) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

struct AttachmentUploadTest : ::testing::Test {
  AttachmentUploadTest() {
    // Signing in is needed because handleUploadinFile answers none when no user is signed in.
    h.signIn("alice");
    folder = h.profile / "chosen";
    std::filesystem::create_directories(folder);
    // One (buffer, value) pair per progress change, so a three-chunk upload leaves six pairs.
    upload.onProgress = [this] {
      progress.emplace_back(upload.bufferUploadedChunks(), upload.uploadedChunks());
    };
  }

  template <typename T>
  T run(asio::awaitable<T> work) {
    std::optional<T> value;
    std::exception_ptr failure;
    bool done = false;
    // The completion handler only records; value is set only when there was no error, so it is
    // read below only after any failure has been rethrown.
    asio::co_spawn(h.ui.context(), std::move(work), [&](std::exception_ptr error, T result) {
      done = true;
      failure = error;
      if (!error) value = std::move(result);
    });
    // Waits up to 30 seconds for the work, then throws, so a stuck coroutine fails the test
    // instead of hanging it.
    if (!h.waitFor([&] { return done; }, std::chrono::seconds(30))) throw std::runtime_error("the work did not end");
    if (failure) std::rethrow_exception(failure);
    return std::move(*value);
  }

  ChosenFile write(const std::string& name, const std::string& type, const std::string& bytes) {
    auto path = folder / name;
    // Binary mode keeps NUL and high bytes; the stream is a temporary closed at the end of the
    // statement, so the file is whole before it is chosen.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return {path, name, type, ""};
  }

  // A sent message holding `entries` as "uploading" items, recorded in the caches as the
  // conversation screen does when it sends.
  messaging::MessageRecord send(std::int64_t id, const std::vector<AttachmentEntry>& entries) {
    // Items carry only id, type and status; their bytes reach the upload through the caches under
    // the message id.
    json::array media;
    for (const auto& entry : entries) media.push_back({{"id", entry.id}, {"type", entry.type}, {"status", "uploading"}});
    upload.caches().addMessage(json::value(id), entries);
    return messaging::MessageRecord::fromJson(json::object{
        {"message_id", id}, {"content", {{"text", "look"}, {"format", "v2"}, {"media", std::move(media)}}}});
  }

  std::vector<AttachmentEntry> choose(std::vector<ChosenFile> chosen) {
    auto result = run(upload.uploadAllTypeFiles(std::move(chosen)));
    EXPECT_EQ(result.error, "");
    return result.entries;
  }

  UploadResult finish(const messaging::MessageRecord& message, std::size_t item = 0) {
    auto result = run(upload.handleUploadinFile(message, message.content.media.at(item)));
    // Turns none (cancelled, or no signed-in user) into a thrown error the test reports.
    if (!result) throw std::runtime_error("no result");
    return *result;
  }

  std::string storedBytesOf(const std::string& link) {
    // The stored name follows "/files/" (seven characters); marker strings in place of a throw
    // give a readable mismatch in the assertion.
    auto at = link.find("/files/");
    if (at == std::string::npos) return "<not a stored link: " + link + ">";
    return h.files.storedBytes(link.substr(at + 7)).value_or("<missing>");
  }

  // The chunk numbers sent to `path`, in order.
  std::vector<int> chunksSent(const char* path) {
    std::vector<int> out;
    for (const auto& request : h.requestsTo(path)) {
      // Each logged request's query string is parsed and its chunk_num read, in arrival order,
      // failed requests included.
      auto query = devservice::parseQuery(request.path.substr(request.path.find('?') + 1));
      out.push_back(std::stoi(query.at("chunk_num")));
    }
    return out;
  }

  app::testing::Harness h;
  std::filesystem::path folder;
  base::Signal signal;
  // Declared after h and signal so that, by member order, it is built once the store and clock
  // exist.
  AttachmentUpload upload{*h.store, h.ui.clock(), &signal};
  std::vector<std::pair<double, double>> progress;
};

TEST_F(AttachmentUploadTest, ChunkBoundsFollowTheFileSize) {
  // Ceiling division: 0 bytes give none, exactly kChunkSize gives one, one byte more gives two.
  EXPECT_EQ(chunkCount(0), 0u);
  EXPECT_EQ(chunkCount(1), 1u);
  EXPECT_EQ(chunkCount(kChunkSize), 1u);
  EXPECT_EQ(chunkCount(kChunkSize + 1), 2u);

  auto exact = patterned(kChunkSize, 1);
  auto longer = patterned(kChunkSize + 1, 2);
  // The second file is one byte past a chunk, so its second chunk holds a single byte; the MIME
  // types cover each media kind.
  auto entries = choose({write("exact.bin", "application/octet-stream", exact), write("photo.png", "image/png", longer),
                         write("clip.mov", "video/quicktime", "x"), write("voice.ogg", "audio/ogg", "y")});
  ASSERT_EQ(entries.size(), 4u);
  ASSERT_EQ(entries[0].chunks_list.size(), 1u);
  EXPECT_EQ(fromDataUrl(entries[0].chunks_list[0])->second, exact);
  ASSERT_EQ(entries[1].chunks_list.size(), 2u);
  // rfind at position 0 checks the prefix only.
  EXPECT_EQ(entries[1].chunks_list[0].rfind("data:image/png;base64,", 0), 0u);
  EXPECT_EQ(fromDataUrl(entries[1].chunks_list[0])->second, longer.substr(0, kChunkSize));
  EXPECT_EQ(fromDataUrl(entries[1].chunks_list[1])->second, longer.substr(kChunkSize));
  std::vector<std::string> types;
  for (const auto& entry : entries) types.push_back(entry.type);
  // application/octet-stream names no kind, hence file.
  EXPECT_EQ(types, (std::vector<std::string>{"file", "image", "video", "audio"}));
  EXPECT_EQ(entries[1].file.name, "photo.png");
  EXPECT_EQ(entries[1].file.type, "image/png");
  // Ids grow even when the clock stands still, as the test's manual clock does.
  for (std::size_t i = 1; i < entries.size(); ++i) {
    // Ids are base-36 numbers, so a longer id is a larger one, and ids of equal length compare as
    // text, digits sorting before letters.
    EXPECT_TRUE(entries[i].id.size() > entries[i - 1].id.size() ||
                (entries[i].id.size() == entries[i - 1].id.size() && entries[i].id > entries[i - 1].id));
  }

  // Bytes held in memory split the same way as a file read from disk.
  auto held = dataUrlChunks("image/png", longer);
  EXPECT_EQ(held, entries[1].chunks_list);
  // No bytes, no chunks, as chunkCount(0) is 0.
  EXPECT_TRUE(dataUrlChunks("image/png", "").empty());
}

TEST_F(AttachmentUploadTest, AnEmptyFileIsMarkedStoredWithoutARequest) {
  auto entries = choose({write("empty.txt", "text/plain", "")});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].chunks_list.empty());
  auto message = send(7, entries);
  // With no chunks, finishing marks the item uploaded without a link and sends nothing.
  auto result = finish(message);
  auto item = messaging::MediaItem::fromJson(result.new_content.at("media").at(0).as_object());
  EXPECT_EQ(item.status, "upload");
  EXPECT_EQ(item.url, "");
  EXPECT_TRUE(h.requestsTo(kPlainChunks).empty());
  EXPECT_TRUE(upload.caches().attachments().empty());
  EXPECT_TRUE(upload.caches().chunks().empty());
}

TEST_F(AttachmentUploadTest, ThreeChunksShowTheProgressStepsAndEndWithTheLinkAndEmptyCaches) {
  // Two full chunks plus 100 bytes make three chunks.
  auto bytes = patterned(2 * kChunkSize + 100, 3);
  auto message = send(41, choose({write("talk.mp4", "video/mp4", bytes)}));
  EXPECT_EQ(upload.caches().chunkNum("41", message.content.media[0].id), 0);

  auto result = finish(message);
  // For each chunk the buffer moves first and the value follows, in thirds written to two
  // decimals: 0.33, then 0.67, then 1.
  std::vector<std::pair<double, double>> expected{{0.33, 0}, {0.33, 0.33}, {0.67, 0.33}, {0.67, 0.67}, {1, 0.67}, {1, 1}};
  EXPECT_EQ(progress, expected);
  EXPECT_EQ(chunksSent(kPlainChunks), (std::vector<int>{0, 1, 2}));  // MP4 is not converted
  EXPECT_TRUE(h.requestsTo(kConvertChunks).empty());
  auto sent = h.requestsTo(kPlainChunks).at(2).path;
  // Chunk numbers count from 0 while total_chunks counts them, so the last of three is number 2.
  EXPECT_NE(sent.find("filename=talk.mp4&chunk_num=2&total_chunks=3"), std::string::npos) << sent;

  EXPECT_EQ(result.message_id, 41);
  EXPECT_EQ(result.new_content.at("text"), "look");
  EXPECT_EQ(result.new_content.at("format"), "v2");
  auto item = messaging::MediaItem::fromJson(result.new_content.at("media").at(0).as_object());
  EXPECT_EQ(item.status, "upload");
  EXPECT_EQ(storedBytesOf(item.url), bytes);
  EXPECT_TRUE(upload.caches().attachments().empty());
  EXPECT_TRUE(upload.caches().chunks().empty());
}

TEST_F(AttachmentUploadTest, VideosOtherThanMp4UseTheConvertingUpload) {
  // A QuickTime video goes through the converting upload, whose stored link ends in .mp4.
  auto message = send(5, choose({write("clip.mov", "video/quicktime", patterned(10, 4))}));
  auto result = finish(message);
  EXPECT_EQ(chunksSent(kConvertChunks), (std::vector<int>{0}));
  EXPECT_TRUE(h.requestsTo(kPlainChunks).empty());
  auto url = std::string(result.new_content.at("media").at(0).at("url").as_string());
  EXPECT_EQ(url.substr(url.size() - 4), ".mp4");
}

TEST_F(AttachmentUploadTest, AFailedChunkKeepsTheCachesAndTheNextCallResendsTheRecordedChunk) {
  auto bytes = patterned(2 * kChunkSize + 5, 5);
  auto message = send(9, choose({write("notes.pdf", "application/pdf", bytes)}));
  const auto id = message.content.media[0].id;
  // Chunk 1 answers 500 once; the next request for it succeeds.
  h.files.failChunkOnce(1);
  try {
    finish(message);
    ADD_FAILURE() << "expected the failed chunk to end the upload";
  } catch (const api::RequestError& error) {
    EXPECT_EQ(error.status(), 500);
  }
  // After the failure the recorded number is still 0, and all three chunks stay cached.
  EXPECT_EQ(upload.caches().chunkNum("9", id), 0);
  ASSERT_TRUE(upload.caches().attachment("9", id));
  EXPECT_EQ(upload.caches().attachment("9", id)->chunks_list.size(), 3u);

  // The screen opened again: a fresh instance reads the caches.
  AttachmentUpload again{*h.store, h.ui.clock(), &signal};
  auto result = run(again.handleUploadinFile(message, message.content.media[0]));
  ASSERT_TRUE(result);
  // The log holds both calls: 0 and the failed 1, then 0, 1 and 2 from the recorded number.
  EXPECT_EQ(chunksSent(kPlainChunks), (std::vector<int>{0, 1, 0, 1, 2}));
  auto item = messaging::MediaItem::fromJson(result->new_content.at("media").at(0).as_object());
  EXPECT_EQ(item.status, "upload");
  EXPECT_EQ(storedBytesOf(item.url), bytes);
  EXPECT_TRUE(again.caches().attachments().empty());
}

TEST_F(AttachmentUploadTest, AChunkStatePastTheEndStartsOver) {
  auto bytes = patterned(kChunkSize + 10, 9);
  auto message = send(13, choose({write("odd.bin", "application/octet-stream", bytes)}));
  // Five is past the last chunk (number 1 of two), so the upload starts again from 0.
  upload.caches().setChunkNum("13", message.content.media[0].id, 5);
  auto result = finish(message);
  EXPECT_EQ(chunksSent(kPlainChunks), (std::vector<int>{0, 1}));
  EXPECT_EQ(storedBytesOf(std::string(result.new_content.at("media").at(0).at("url").as_string())), bytes);
}

TEST_F(AttachmentUploadTest, ItemsUploadSideBySideAndLeaveNothingBehind) {
  // The sizes give three, three (an exact multiple) and one chunk: seven requests in all.
  auto first = patterned(2 * kChunkSize + 1, 6);
  auto second = patterned(3 * kChunkSize, 7);
  auto third = patterned(kChunkSize / 2, 8);
  auto both = send(11, choose({write("a.bin", "application/octet-stream", first),
                               write("b.bin", "application/octet-stream", second)}));
  auto other = send(12, choose({write("c.bin", "application/octet-stream", third)}));
  std::vector<std::optional<UploadResult>> results(3);
  bool failed = false;
  auto start = [&](const messaging::MessageRecord& message, std::size_t item, std::size_t slot) {
    asio::co_spawn(h.ui.context(), upload.handleUploadinFile(message, message.content.media[item]),
                   [&, slot](std::exception_ptr error, std::optional<UploadResult> result) {
                     failed = failed || error;
                     results[slot] = std::move(result);
                   });
  };
  start(both, 0, 0);
  start(both, 1, 1);
  start(other, 0, 2);
  // Waits for all three results, or stops early on the first failure.
  ASSERT_TRUE(h.waitFor([&] { return failed || (results[0] && results[1] && results[2]); }, std::chrono::seconds(30)));
  ASSERT_FALSE(failed);
  // The chains ran side by side: the second file's first chunk arrived before the first file's last.
  auto log = h.requestsTo(kPlainChunks);
  ASSERT_EQ(log.size(), 7u);
  auto position = [&](const std::string& name, const std::string& chunk) {
    for (std::size_t i = 0; i < log.size(); ++i) {
      // "filename=" before and "&" after make the match exact, so chunk 1 never matches 10; a
      // request not found sorts after every found one.
      if (log[i].path.find("filename=" + name + "&chunk_num=" + chunk + "&") != std::string::npos) return i;
    }
    return log.size();
  };
  EXPECT_LT(position("b.bin", "0"), position("a.bin", "2"));
  EXPECT_EQ(storedBytesOf(std::string(results[0]->new_content.at("media").at(0).at("url").as_string())), first);
  EXPECT_EQ(storedBytesOf(std::string(results[1]->new_content.at("media").at(1).at("url").as_string())), second);
  EXPECT_EQ(storedBytesOf(std::string(results[2]->new_content.at("media").at(0).at("url").as_string())), third);
  EXPECT_TRUE(upload.caches().attachments().empty());
  EXPECT_TRUE(upload.caches().chunks().empty());
  // The shared progress value stands at 1 once all three chains have ended.
  EXPECT_EQ(upload.uploadedChunks(), 1);
}

TEST_F(AttachmentUploadTest, AFileGoneFromTheDiskIsAClearErrorAndNoEntries) {
  auto kept = write("kept.txt", "text/plain", "still here");
  auto gone = write("gone.txt", "text/plain", "soon gone");
  // The file is removed after it was chosen; the readable one gets no entry either.
  std::filesystem::remove(gone.path);
  auto result = run(upload.uploadAllTypeFiles({kept, gone}));
  EXPECT_TRUE(result.entries.empty());
  // The error names the unreadable file in quotes.
  EXPECT_NE(result.error.find("\"gone.txt\" could not be read"), std::string::npos) << result.error;
}

TEST_F(AttachmentUploadTest, AnItemWithoutACacheEntryComesBackUnchanged) {
  // Media id zz was never cached, so nothing is uploaded.
  auto message = messaging::MessageRecord::fromJson(json::parse(
      R"({"message_id": 3, "content": {"text": "hi", "media": [{"id": "zz", "type": "image", "status": "uploading"}]}})"));
  auto result = finish(message);
  // Unchanged means the same JSON as the message's own content.
  EXPECT_EQ(result.new_content, message.content.toJson());
  EXPECT_TRUE(h.requestsTo(kPlainChunks).empty());
}

TEST_F(AttachmentUploadTest, ADeletedMessageLeavesBothCachesAndTheOthersStay) {
  auto entries = choose({write("a.txt", "text/plain", "first"), write("b.txt", "text/plain", "second")});
  send(7, {entries.at(0)});
  send(8, {entries.at(1)});
  upload.caches().setChunkNum("8", entries.at(1).id, 3);

  // Forgetting a message drops both its attachment entry and its chunk number.
  upload.caches().forgetMessage("7");
  EXPECT_FALSE(upload.caches().attachment("7", entries.at(0).id));
  EXPECT_FALSE(upload.caches().chunkNum("7", entries.at(0).id));
  EXPECT_TRUE(upload.caches().attachment("8", entries.at(1).id));
  EXPECT_EQ(upload.caches().chunkNum("8", entries.at(1).id), 3) << "another message's progress is kept";
  upload.caches().forgetMessage("8");
  EXPECT_TRUE(upload.caches().attachments().empty());
  EXPECT_TRUE(upload.caches().chunks().empty());
}

}  // namespace
}  // namespace files
