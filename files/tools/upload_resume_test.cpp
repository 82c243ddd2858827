// Kill-and-resume as whole programs: the probe client is killed (SIGKILL) while a 5-chunk upload is
// under way, started again on the same profile, and finishes from the recorded chunk.
#include <csignal>
#include <fstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/serialize.hpp>

#include "core/base/clock.hpp"
#include "core/base/random.hpp"
#include "core/store/local_store.hpp"
#include "devservice/files/file_store.hpp"
#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"
#include "files/attachment_upload.hpp"
#include "tests/build_paths.hpp"

// Declared so the child probe inherits this process's environment through `posix_spawn`.
extern char** environ;

namespace files {
namespace {

namespace json = boost::json;

// The test and both probe runs must open the profile store with this same key.
const std::string kKey(64, 'k');

// Exactly one of `exitStatus` and `signal` is filled: `exitStatus` stays -1 when a signal ended
// the process, and `signal` stays 0 on a normal exit.
struct Run {
  int exitStatus = -1;  // when it exited
  int signal = 0;       // when a signal ended it
  std::string output;
};

// Starts the probe; `started` hears its process id.
Run runProbe(const std::vector<std::string>& args, const std::filesystem::path& output,
             const std::function<void(pid_t)>& started) {
  // The argv pointers refer to `program` and `copies`, which must stay alive until `posix_spawn`
  // has returned. The list ends with a null pointer.
  std::vector<char*> argv;
  std::string program = build_paths::kUploadResumeProbe;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output (descriptor 1) goes to a fresh, truncated file, so the probe's
  // "link" lines can be read back.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + program);
  // The callback hears the pid before the wait, so a kill can target the running child.
  started(pid);
  int status = 0;
  // Blocks until the child ends; the output file is read only afterwards.
  waitpid(pid, &status, 0);
  Run run;
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  std::ifstream in(output);
  run.output.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

std::string patterned(std::size_t size) {
  std::string out(size, '\0');
  // A fixed seed makes the content the same on every run. Each byte is the top 8 bits of the next
  // state, so the chunks differ and a misplaced chunk would show in the comparison.
  std::uint32_t state = 12345;
  for (auto& c : out) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

TEST(UploadResume, AKilledUploadResumesFromTheRecordedChunkAndEndsWithTheLink) {
  devservice::DevService service;
  devservice::Identity identity{service};
  devservice::Messaging messaging{service, &identity};
  devservice::FileStore files{service};
  service.start();
  auto folder = std::filesystem::temp_directory_path() / ("tessary-upload-resume-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Four full chunks plus 1000 bytes makes five chunks, as asserted below.
  const auto bytes = patterned(4 * kChunkSize + 1000);
  {
    std::ofstream(folder / "report.pdf", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The client's state when it sent the message: tokens, the entry and its chunk state 0.
  auto tokens = service.seedUser("alice");
  auto chat = messaging.seedPublicChat("alice", {.name = "Files"});
  std::int64_t messageId = 0;
  {
    asio::io_context context;
    base::SteadyClock clock;
    base::SystemRandom random;
    store::LocalStore store(context.get_executor(), folder / "profile", kKey, random);
    store.setLocalUserData("access_token", json::string(tokens.access));
    // The saved tokens let the probe call the service as alice without signing in.
    store.setLocalUserData("refresh_token", json::string(tokens.refresh));
    AttachmentUpload upload(store, clock);
    std::vector<ChosenFile> chosen{{folder / "report.pdf", "report.pdf", "application/pdf", ""}};
    std::optional<ChosenFiles> read;
    // Reading the chosen file splits it into the entry's chunk list. The error pointer is ignored,
    // and the assert below catches a failed read.
    asio::co_spawn(context, upload.uploadAllTypeFiles(chosen), [&](std::exception_ptr, ChosenFiles result) { read = result; });
    context.run();
    ASSERT_TRUE(read && read->entries.size() == 1);
    ASSERT_EQ(read->entries[0].chunks_list.size(), 5u);
    // The media item is marked "uploading", which is the status the probe resumes.
    json::object content{{"text", "the report"},
                         {"media", json::array{{{"id", read->entries[0].id}, {"type", "file"}, {"status", "uploading"}}}}};
    messageId = messaging.postMessage(chat, "alice", content);
    // The entry is recorded under the message id, which the probe looks up when it resumes.
    upload.caches().addMessage(json::value(messageId), read->entries);
    json::object record{{"message_id", messageId}, {"chat", chat}, {"author", "alice"}, {"content", content}};
    std::ofstream(folder / "message.json") << json::serialize(record);
  }

  std::string apiHosts;
  // The hosts are joined with ';', the separator the probe splits "--api" on.
  for (const auto& host : service.apiHosts()) apiHosts += (apiHosts.empty() ? "" : ";") + host;
  std::vector<std::string> args{"--profile", (folder / "profile").string(), "--key", kKey, "--api", apiHosts,
                                "--storage", service.storageHost(), "--ca", service.caFile().string(),
                                "--message", (folder / "message.json").string()};

  // First run: killed the moment chunk 2 reaches the service, before it is kept or answered.
  std::atomic<pid_t> probe{0};
  std::atomic<bool> killed{false};
  files.onChunk([&](const std::string&, std::int64_t chunkNum) {
    // `exchange` ensures only the first arrival of chunk 2 triggers the kill.
    if (chunkNum == 2 && !killed.exchange(true)) ::kill(probe.load(), SIGKILL);
  });
  auto first = runProbe(args, folder / "first.txt", [&](pid_t pid) { probe = pid; });
  EXPECT_EQ(first.signal, SIGKILL);
  EXPECT_TRUE(killed);
  // Removing the callback keeps the second run's chunk 2 from being killed.
  files.onChunk(nullptr);
  {
    asio::io_context context;
    base::SystemRandom random;
    store::LocalStore store(context.get_executor(), folder / "profile", kKey, random);
    AttachmentCaches caches(store);
    auto id = caches.attachments().at(0).at("media").at(0).at("id").as_string();
    // The recorded chunk is 1, so the resumed run starts by sending chunk 1 again.
    EXPECT_EQ(caches.chunkNum(std::to_string(messageId), id), 1);
  }

  // Second run: chunk 1 goes again, then the rest.
  auto second = runProbe(args, folder / "second.txt", [](pid_t) {});
  ASSERT_EQ(second.exitStatus, 0) << second.output;
  std::vector<std::string> chunks;
  for (const auto& request : service.requestLog()) {
    // `rfind` with position 0 tests whether the path starts with the chunk prefix.
    if (request.path.rfind("/api-sfs/v1/app-media/upload-chunks/", 0) != 0) continue;
    chunks.push_back(devservice::parseQuery(request.path.substr(request.path.find('?') + 1)).at("chunk_num"));
  }
  // The first run sent 0, 1 and 2, and was killed on 2. The second run resent 1 and 2, then sent 3
  // and 4.
  EXPECT_EQ(chunks, (std::vector<std::string>{"0", "1", "2", "1", "2", "3", "4"}));
  ASSERT_EQ(second.output.rfind("link https://", 0), 0u) << second.output;
  // Offset 5 skips "link ", and the link runs to the end of the first line.
  auto link = second.output.substr(5, second.output.find('\n') - 5);
  auto stored = files.storedBytes(link.substr(link.find("/files/") + 7));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(*stored == bytes) << "stored " << stored->size() << " bytes of " << bytes.size();

  // The message was updated with the stored item.
  std::string patched;
  for (const auto& request : service.requestLog()) {
    // The last PATCH in the log is the message update sent by the second run.
    if (request.method == "PATCH") patched = request.body;
  }
  EXPECT_NE(patched.find(R"("status":"upload")"), std::string::npos) << patched;
  EXPECT_NE(patched.find(link), std::string::npos) << patched;
  EXPECT_NE(patched.find(R"("text":"the report")"), std::string::npos) << patched;
  {
    asio::io_context context;
    base::SystemRandom random;
    store::LocalStore store(context.get_executor(), folder / "profile", kKey, random);
    AttachmentCaches caches(store);
    // A finished upload leaves nothing in the attachment or chunk caches.
    EXPECT_TRUE(caches.attachments().empty());
    EXPECT_TRUE(caches.chunks().empty());
  }
  service.stop();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace files
