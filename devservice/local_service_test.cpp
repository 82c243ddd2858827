// The double's state kept in a state folder: what survives a restart, what happens to a file it
// cannot read, and a second double on the same folder.
#include "devservice/local_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/api/http_transport.hpp"
#include "core/api/url.hpp"
#include "core/api/tls.hpp"
#include "core/base/clock.hpp"

namespace devservice {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Passed as `longChatMessages`; the spoilt-file test checks that a fresh start fills the long chat
// with exactly this many messages.
constexpr int kLongChat = 30;  // the demo's long chat, short: the tests restart the double often

struct StateFolder {
  StateFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite name, test name and process id keep concurrent runs apart; '/' from parameterised
    // names is replaced because it would make a subfolder.
    std::string name = std::string(test->test_suite_name()) + "-" + test->name() + "-" + std::to_string(::getpid());
    std::replace(name.begin(), name.end(), '/', '_');
    path = fs::temp_directory_path() / ("tessary-devservice-" + name);
    // A folder left by an earlier crashed run is wiped, so each test starts from an empty folder.
    fs::remove_all(path);
  }
  ~StateFolder() {
    std::error_code ignored;
    // Errors are ignored so that a failed removal never throws out of a destructor.
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

LocalServiceOptions keptIn(const fs::path& folder, std::ostream* notices = nullptr) {
  LocalServiceOptions options;
  // A single API host; `withKeptPorts` uses this count when it reads the former ports.
  options.service.apiHosts = 1;
  options.stateDir = folder;
  options.notices = notices;
  options.longChatMessages = kLongChat;
  return options;
}

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
}

void runSql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // The SQL error text is printed on failure; the `ASSERT_EQ` above returns from this void helper
  // if the file cannot be opened.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Every file of the folder but the lock, by name.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != "lock") names.push_back(entry.path().filename().string());
  // Sorted so that the failure message listing the names is the same on every run.
  std::sort(names.begin(), names.end());
  return names;
}

// The saved form of the message with `id`, as Messaging writes it.
json::object savedMessage(Messaging& messaging, std::int64_t id) {
  const auto saved = messaging.saved();
  for (const auto& chat : saved.at("chats").as_array())
    for (const auto& message : chat.at("messages").as_array())
      if (message.at("id").as_int64() == id) return message.as_object();
  // An empty object when no message has `id`, so a caller's `.at` then throws rather than reading
  // a wrong message.
  return {};
}

std::size_t chatCount(Messaging& messaging) { return messaging.saved().at("chats").as_array().size(); }

// A first run starts fresh, adds a user, a file and a message, and stops. A second run on the same
// folder, with the old storage port taken, must restore all of it, keep the API port, move the
// storage host and rewrite the link.
TEST(LocalServiceState, WhatUsersChangedIsThereAfterARestartAndTheDemoIsSeededOnce) {
  StateFolder folder;
  std::int64_t posted = 0;
  std::size_t chats = 0;
  std::size_t generalMessages = 0;
  std::string fileLink;
  Tokens tokens;
  std::string oldApiHost;
  std::string oldStorageHost;
  {
    LocalService first(keptIn(folder.path));
    first.start();
    EXPECT_FALSE(first.restored());
    chats = chatCount(first.messaging());
    // The tokens are checked after the restart to show the session survived along with the
    // account.
    tokens = first.service().seedUser("alice");
    // The length 10 is given explicitly, so the bytes after the embedded NUL are kept and compared
    // too.
    fileLink = first.files().seedFile("alice", "notes.txt", std::string("bytes\0kept", 10));
    oldApiHost = first.service().apiHosts().front();
    oldStorageHost = first.service().storageHost();
    posted = first.messaging().postMessage(1, "bob", {{"text", "see " + fileLink}});
    generalMessages = first.messaging().messageCount(1);
    first.stop();
  }

  // Someone else took the storage host's port meanwhile.
  asio::io_context other;
  // Bound on the old storage port and held for the rest of the test, so the second double cannot
  // take that port back.
  asio::ip::tcp::acceptor squatter(other, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                                                 api::parseEndpoint(oldStorageHost).port));

  LocalService second(keptIn(folder.path));
  second.start();
  EXPECT_TRUE(second.restored());
  EXPECT_EQ(chatCount(second.messaging()), chats);
  EXPECT_EQ(second.messaging().messageCount(1), generalMessages);
  EXPECT_EQ(second.files().storedBytes("notes.txt"), std::string("bytes\0kept", 10));
  const Accounts::User* user = nullptr;
  second.service().run([&] { user = second.service().accounts().userForAccess(tokens.access); });
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->username, "alice");
  // The double takes its former ports again where it can; the link in the message follows the
  // storage host to its new port.
  EXPECT_EQ(second.service().apiHosts().front(), oldApiHost);
  // The storage host had to move because its former port is held by `squatter`.
  EXPECT_NE(second.service().storageHost(), oldStorageHost);
  auto text = std::string(savedMessage(second.messaging(), posted).at("content").at("text").as_string());
  EXPECT_EQ(text, "see https://" + second.service().storageHost() + "/files/notes.txt");
  // New ids go on after the kept ones.
  EXPECT_GT(second.messaging().postMessage(1, "alice", {{"text", "after"}}), posted);
}

// Sends one request to `host` of the double and answers its status.
int send(LocalService& running, const std::string& host, api::Method method, std::string target, std::string body = {},
         const std::string& bearer = {}) {
  // Each call has its own context and a manual clock; the TLS context trusts the double's CA file,
  // and `run` blocks until the single request is done.
  asio::io_context context;
  base::ManualClock clock{context};
  auto tls = api::makeClientTlsContext(running.service().caFile().string());
  api::HttpTransport transport{context.get_executor(), tls, clock};
  api::HttpRequest request;
  request.method = method;
  request.endpoint = api::parseEndpoint(host);
  request.target = std::move(target);
  request.body = std::move(body);
  if (!bearer.empty()) request.headers.emplace_back("Authorization", "Bearer " + bearer);
  std::optional<api::HttpResponse> response;
  asio::co_spawn(context, transport.send(std::move(request), nullptr),
                 [&](std::exception_ptr error, std::optional<api::HttpResponse> answer) {
                   // A transport error is rethrown out of `context.run`, so the test fails with it
                   // instead of seeing status 0.
                   if (error) std::rethrow_exception(error);
                   response = std::move(answer);
                 });
  context.run();
  // 0 when the request finished with no response.
  return response ? response->status : 0;
}

// An answered request is saved within a second without a stop, so a killed double keeps it.
TEST(LocalServiceState, ARequestIsSavedSoonWithoutAStop) {
  StateFolder folder;
  LocalServiceOptions options = keptIn(folder.path);
  // The `/dev/v1/users/` control only exists with HTTP controls on.
  options.service.httpControls = true;
  LocalService running(options);
  running.start();
  ASSERT_EQ(send(running, running.service().apiHosts().front(), api::Post, "/dev/v1/users/", R"({"username":"dora"})"), 200);

  // Read beside the running double, as the next one would after a kill.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  bool saved = false;
  // Polls every 100 ms for up to 3 seconds, opening the state file afresh each time with no
  // notices, until the "accounts" document names "dora".
  while (!saved && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    StateFile file(folder.path, nullptr);
    auto accounts = file.saved().documents.find("accounts");
    saved = accounts != file.saved().documents.end() && accounts->second.find("\"dora\"") != std::string::npos;
  }
  EXPECT_TRUE(saved);
}

// A stored name comes back once its file is destroyed: the bytes kept must be the new file's.
TEST(LocalServiceState, AFileUploadedAgainUnderADestroyedOnesNameKeepsItsOwnBytes) {
  StateFolder folder;
  {
    LocalService first(keptIn(folder.path));
    first.start();
    auto tokens = first.service().seedUser("alice");
    first.files().seedFile("alice", "a.txt", "old");
    // The old bytes are written under "a.txt" before the delete, so the state file holds them when
    // the name comes back.
    first.save();
    // The delete goes through the storage host with alice's bearer token, as a client would send
    // it.
    ASSERT_EQ(send(first, first.service().storageHost(), api::Delete, "/api-sfs/v1/file/delete?_id=1", {}, tokens.access), 200);
    // No explicit save here: the destructor's `stop` writes the new file.
    first.files().seedFile("alice", "a.txt", "new");
  }
  LocalService second(keptIn(folder.path));
  second.start();
  EXPECT_EQ(second.files().storedBytes("a.txt"), "new");
}

// Each case spoils the state file a different way before a start. The start must not restore, must
// reseed the demo, print one notice, and move the file aside under its suffix with its content
// untouched; the following start must restore quietly.
TEST(LocalServiceState, AFileItCannotReadIsMovedAsideAndTheDemoStartsAfresh) {
  const auto file = [](const fs::path& folder) { return folder / StateFile::kFileName; };
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> spoil;
    const char* suffix;
  };
  const std::vector<Case> cases = {
      {"not a database", [&](const fs::path& folder) { writeFile(file(folder), std::string(5000, 'x')); }, "damaged"},
      {"an older format",
       [&](const fs::path& folder) { runSql(file(folder), "CREATE TABLE chats(id INTEGER); PRAGMA user_version = 0;"); },
       "format-0"},
      {"a document that is not JSON",
       [&](const fs::path& folder) {
         { LocalService(keptIn(folder)).start(); }
         runSql(file(folder), "UPDATE documents SET body = '{\"chats\": [' WHERE name = 'messaging'");
       },
       "damaged"},
      {"a document of another shape",
       [&](const fs::path& folder) {
         { LocalService(keptIn(folder)).start(); }
         runSql(file(folder), "UPDATE documents SET body = '{\"users\": 3}' WHERE name = 'accounts'");
       },
       "damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StateFolder folder;
    fs::create_directories(folder.path);
    c.spoil(folder.path);
    const auto spoilt = readFile(file(folder.path));

    std::ostringstream notices;
    {
      LocalService service(keptIn(folder.path, &notices));
      service.start();
      EXPECT_FALSE(service.restored());
      EXPECT_EQ(service.messaging().messageCount(service.messaging().longChatId()), static_cast<std::size_t>(kLongChat));
    }
    EXPECT_THAT(notices.str(), testing::MatchesRegex("tessary-devservice: the state file .* cannot be read .*; it was "
                                                     "moved to .* and the demo starts afresh\n"));
    auto names = filesIn(folder.path);
    // The moved file's name is the state file name, the suffix and a UTC timestamp such as
    // 20240101T120000Z.
    const std::regex aside(std::string(R"(devservice\.sqlite3\.)") + c.suffix + R"(-\d{8}T\d{6}Z)");
    auto moved = std::find_if(names.begin(), names.end(), [&](const auto& name) { return std::regex_match(name, aside); });
    ASSERT_NE(moved, names.end()) << testing::PrintToString(names);
    // Whoever looks into what went wrong finds the file as it was.
    EXPECT_EQ(readFile(folder.path / *moved), spoilt);

    // The fresh state is kept like any other.
    std::ostringstream quiet;
    LocalService again(keptIn(folder.path, &quiet));
    again.start();
    EXPECT_TRUE(again.restored());
    // An empty notice stream shows that the fresh state is read without complaint.
    EXPECT_EQ(quiet.str(), "");
  }
}

// A second double opening the folder while the first runs must throw the exact in-use message;
// once the first is destroyed, a third one must find its state.
TEST(LocalServiceState, ASecondDoubleOnTheSameFolderIsRefused) {
  StateFolder folder;
  {
    LocalService first(keptIn(folder.path));
    first.start();
    try {
      LocalService second(keptIn(folder.path));
      FAIL() << "a second double opened the folder";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()),
                "the state folder " + folder.path.string() + " is in use by another tessary-devservice");
    }
  }
  // The first one kept its state unharmed, and its end freed the folder.
  LocalService next(keptIn(folder.path));
  next.start();
  EXPECT_TRUE(next.restored());
}

// The two ports trade places in one pass, so the second rule never undoes the first; a longer port
// (10000), a shorter one (100) and a host with no port stay as they were.
TEST(HostsMoved, OnlyWholeFormerPortsAreReplacedInOnePass) {
  const std::map<std::string, std::string> moved = {{"127.0.0.1:1000", "127.0.0.1:2000"},
                                                   {"127.0.0.1:2000", "127.0.0.1:1000"}};
  struct Case {
    const char* text;
    const char* expected;
  };
  for (const auto& c : std::vector<Case>{
           {"https://127.0.0.1:1000/files/a", "https://127.0.0.1:2000/files/a"},
           {"127.0.0.1:2000 and 127.0.0.1:1000", "127.0.0.1:1000 and 127.0.0.1:2000"},
           {"https://127.0.0.1:10000/x 127.0.0.1:100", "https://127.0.0.1:10000/x 127.0.0.1:100"},
           {"127.0.0.1:", "127.0.0.1:"},
           {"no hosts here", "no hosts here"},
       }) {
    EXPECT_EQ(withHostsMoved(c.text, moved), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace devservice
