// Chat attachment upload: a 64 MiB file through handleUploadinFile to the service double (its own
// process, on loopback) against curl sending the same 2 MiB chunks as multipart POSTs over one
// kept-alive connection, in the same run; and the peak resident memory the client's upload added
// (choosing the file, the caches holding its chunks as data URLs, and the upload).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/value.hpp>

#include "core/api/gateway.hpp"
#include "core/app/store_tokens.hpp"
#include "core/base/clock.hpp"
#include "core/base/random.hpp"
#include "core/store/local_store.hpp"
#include "files/attachment_upload.hpp"
#include "tests/build_paths.hpp"

// Passed to posix_spawnp so the service double and curl inherit this environment.
extern char** environ;

namespace {

using Seconds = std::chrono::duration<double>;
// 64 MiB, which is 67,108,864 bytes; it is the divisor for both throughputs and the memory ratio.
constexpr std::size_t kFileSize = 64u * 1024 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;

// What startDouble reads from the double's log: the process to stop at the end, the hosts and CA
// file to connect with, and the bench user's access and refresh tokens.
struct Double {
  pid_t pid = 0;
  std::string apiHost;
  std::string storageHost;
  std::string caFile;
  std::string access;
  std::string refresh;
};

// The arguments are copied because argv needs mutable char pointers. Standard output is truncated
// into the given file. posix_spawnp searches PATH, so a bare "curl" works. A failed start throws.
pid_t spawn(const std::vector<std::string>& args, const char* output) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

std::string valueAfter(const std::string& text, const std::string& label) {
  auto at = text.find(label);
  if (at == std::string::npos) return "";
  at += label.size();
  auto end = text.find_first_of(" \n", at);
  return text.substr(at, end - at);
}

// Polls the log every 50 ms, up to 600 times (about 30 seconds). Parsing waits for a newline after
// "user benchuser:", so the token line is complete before it is read.
Double startDouble(const std::filesystem::path& folder) {
  auto log = (folder / "double.txt").string();
  Double service;
  service.pid = spawn({build_paths::kDevserviceBinary, "--user", "benchuser"}, log.c_str());
  for (int i = 0; i < 600; ++i) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.find("user benchuser:") != std::string::npos && text.find('\n', text.find("user benchuser:")) != std::string::npos) {
      service.apiHost = valueAfter(text, "api hosts: ");
      // Only the first of the ';'-separated API hosts is kept.
      service.apiHost = service.apiHost.substr(0, service.apiHost.find(';'));
      service.storageHost = valueAfter(text, "storage host: ");
      service.caFile = valueAfter(text, "ca file: ");
      service.access = valueAfter(text, "user benchuser: access ");
      service.refresh = valueAfter(text, " refresh ");
      return service;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("the double did not start");
}

// Parses a line such as "VmRSS:   12345 kB" into 12345: it skips the field name and one character,
// and stol ignores the remaining spaces and stops at " kB". It returns 0 if the field is missing.
long statusKilobytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size() + 1));
  }
  return 0;
}

// The resident peak starts again from the current size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A linear congruential generator with a fixed seed, taking the top byte of each state, so every
// run uploads the same bytes.
std::string patterned(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t state = 99;
  for (auto& c : out) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

// Runs one coroutine to completion on the context. The completion handler stops the context and
// records the value or the failure. restart is needed because an earlier run left the context
// stopped.
template <typename T>
T runToEnd(asio::io_context& context, asio::awaitable<T> work) {
  std::optional<T> result;
  std::exception_ptr failure;
  asio::co_spawn(context, std::move(work), [&](std::exception_ptr error, T value) {
    failure = error;
    result = std::move(value);
    context.stop();
  });
  context.restart();
  context.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// Memory figures are kilobytes above the resident size taken just before the upload objects are
// built.
struct ClientRun {
  double seconds = 0;
  long peakAddedKb = 0;
  // Peaks over the resident size before, per step: reading the file into data URLs, writing them
  // to the attachment cache, uploading; and what stayed resident once the cache was written.
  long readKb = 0;
  long cachedKb = 0;
  long uploadKb = 0;
  long heldKb = 0;
  std::string link;
};

ClientRun uploadThroughClient(const Double& service, const std::filesystem::path& folder, const std::filesystem::path& file) {
  asio::io_context context;
  base::SteadyClock clock;
  base::SystemRandom random;
  base::Settings settings;
  settings.apiHosts = {service.apiHost};
  settings.storageHost = service.storageHost;
  settings.ipfsHost = service.storageHost;
  settings.caFile = service.caFile;
  settings.profileDir = folder / "profile";
  settings.localStoreKey = std::string(64, 'b');
  store::LocalStore store(context.get_executor(), settings.profileDir, settings.localStoreKey, random);
  app::StoreTokens tokens(store);
  tokens.setAccessToken(service.access);
  tokens.setRefreshToken(service.refresh);
  api::Gateway gateway(context.get_executor(), settings, tokens, clock, random);
  // The gateway is installed for code that reaches it globally. It is removed at the end, before
  // the gateway goes out of scope.
  api::install(&gateway);

  ClientRun run;
  // Baseline first, then the peak is reset, so each VmHWM reading below covers only what happened
  // after this point.
  long before = statusKilobytes("VmRSS:");
  resetPeak();
  files::AttachmentUpload upload(store, clock);
  {
    std::vector<files::ChosenFile> chosen{{file, "big.bin", "application/octet-stream", ""}};
    auto read = runToEnd(context, upload.uploadAllTypeFiles(chosen));
    if (read.entries.size() != 1) throw std::runtime_error(read.error);
    run.readKb = statusKilobytes("VmHWM:") - before;
    // As the conversation does when it sends: the entry goes to the caches, the composer lets go.
    boost::json::object content{
        {"media", boost::json::array{{{"id", read.entries[0].id}, {"type", "file"}, {"status", "uploading"}}}}};
    upload.caches().addMessage(boost::json::value(1), std::move(read.entries));
    read.entries.clear();
    run.cachedKb = statusKilobytes("VmHWM:") - before;
    // The current resident size, read after the composer's entries were cleared, is what the
    // caches still hold.
    run.heldKb = statusKilobytes("VmRSS:") - before;
    // The peak is reset again so that uploadKb reflects the upload step alone, not the read step.
    resetPeak();
    auto message = messaging::MessageRecord::fromJson(boost::json::object{{"message_id", 1}, {"content", content}});
    // Only handleUploadinFile is timed; reading and caching are excluded, matching curl's timing,
    // which also excludes writing the chunk files.
    auto start = std::chrono::steady_clock::now();
    auto result = runToEnd(context, upload.handleUploadinFile(message, message.content.media.at(0)));
    run.seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    if (!result) throw std::runtime_error("the upload ended without a result");
    run.link = std::string(result->new_content.at("media").at(0).at("url").as_string());
  }
  // Read after the block closes. VmHWM still holds the peak reached since the last reset.
  run.uploadKb = statusKilobytes("VmHWM:") - before;
  run.peakAddedKb = std::max({run.readKb, run.cachedKb, run.uploadKb});
  api::install(nullptr);
  return run;
}

// Each chunk is written to its own file. All chunks go into a single curl command, separated by
// --next, so one process sends every POST and can reuse the connection.
double uploadThroughCurl(const Double& service, const std::filesystem::path& folder, const std::string& bytes) {
  auto count = files::chunkCount(bytes.size());
  std::vector<std::string> args{"curl", "--silent", "--show-error", "--fail"};
  for (std::size_t i = 0; i < count; ++i) {
    auto chunk = folder / ("chunk" + std::to_string(i));
    // substr clamps at the end, so when the size is not a multiple of kChunkSize the last chunk is
    // whatever remains.
    auto part = std::string_view(bytes).substr(i * files::kChunkSize, files::kChunkSize);
    std::ofstream(chunk, std::ios::binary).write(part.data(), static_cast<std::streamsize>(part.size()));
    if (i > 0) args.push_back("--next");
    // The empty "Expect:" header stops curl from waiting for a 100-continue reply before each
    // body.
    std::vector<std::string> one{"--silent", "--show-error", "--fail", "--output", "/dev/null", "--cacert", service.caFile,
                                 "--header", "Authorization: Bearer " + service.access, "--header", "Expect:",
                                 "--form", "uploadfile=@" + chunk.string() + ";filename=curl.bin;type=application/octet-stream",
                                 "https://" + service.storageHost + "/api-sfs/v1/app-media/upload-chunks/?filename=curl.bin&chunk_num=" +
                                     std::to_string(i) + "&total_chunks=" + std::to_string(count)};
    args.insert(args.end(), one.begin(), one.end());
  }
  auto start = std::chrono::steady_clock::now();
  auto pid = spawn(args, "/dev/null");
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  // --fail turns HTTP error responses into a non-zero exit, so a rejected chunk also throws here.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
  return seconds;
}

}  // namespace

int main() {
  auto folder = std::filesystem::temp_directory_path() / ("tessary-upload-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  Double service;
  int exitCode = 0;
  try {
    service = startDouble(folder);
    auto bytes = patterned(kFileSize);
    auto file = folder / "big.bin";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto curlSeconds = uploadThroughCurl(service, folder, bytes);
    // The 64 MiB copy is released before the client run so it is not resident while the client's
    // memory is measured.
    bytes.clear();
    bytes.shrink_to_fit();
    auto client = uploadThroughClient(service, folder, file);
    // Throughput in MiB/s: for example, 64 MiB in 2.0 s is 32.0 MiB/s.
    double ours = kFileSize / kMiB / client.seconds;
    double theirs = kFileSize / kMiB / curlSeconds;
    std::printf("bench upload_64mib_client: %.2f s, %.1f MiB/s (%zu chunks of 2 MiB)\n", client.seconds, ours,
                files::chunkCount(kFileSize));
    std::printf("bench upload_64mib_curl: %.2f s, %.1f MiB/s (one connection, multipart POSTs)\n", curlSeconds, theirs);
    std::printf("bench upload_time_ratio_client_over_curl: %.2f (target <= 1.5)\n", client.seconds / curlSeconds);
    // Kilobytes converted to bytes over the file size: for example, 131072 kB is 128 MiB, which is
    // 2.00 times the file.
    std::printf("bench upload_peak_rss_added: %.1f MiB = %.2f x file size (target <= 4)\n", client.peakAddedKb / 1024.0,
                client.peakAddedKb * 1024.0 / kFileSize);
    std::printf("bench upload_peak_rss_by_step: read %.1f MiB, cache write %.1f MiB (then %.1f MiB held), upload %.1f MiB\n",
                client.readKb / 1024.0, client.cachedKb / 1024.0, client.heldKb / 1024.0, client.uploadKb / 1024.0);
    // The link is checked after the figures are printed; a missing "/files/" still makes the exit
    // code 1.
    if (client.link.find("/files/") == std::string::npos) throw std::runtime_error("no link: " + client.link);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "upload_bench: %s\n", error.what());
    exitCode = 1;
  }
  // Reached on both success and failure, so a started double is always stopped and reaped before
  // the folder is removed.
  if (service.pid > 0) {
    ::kill(service.pid, SIGTERM);
    waitpid(service.pid, nullptr, 0);
  }
  std::filesystem::remove_all(folder);
  return exitCode;
}
