#include "shell/page_queries.hpp"

#include <gtest/gtest.h>

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/base/asio.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;

// A test's end of the socket: blocking lines.
class Client {
 public:
  explicit Client(const fs::path& socket) : socket_(context_) {
    socket_.connect(asio::local::stream_protocol::endpoint(socket.string()));
  }
  void send(const std::string& text) { asio::write(socket_, asio::buffer(text)); }
  std::string line() {
    const auto length = asio::read_until(socket_, asio::dynamic_buffer(buffer_), '\n');
    auto out = buffer_.substr(0, length - 1);
    buffer_.erase(0, length);
    return out;
  }

 private:
  asio::io_context context_;
  asio::local::stream_protocol::socket socket_;
  std::string buffer_;
};

// What the page was asked, and answers given from threads of its own, as the window's thread would.
class FakePage {
 public:
  // Answers {"asked": <the query>}: the first one after `firstDelay`, the others at once.
  PageQueries::Ask ask(std::chrono::milliseconds firstDelay = 0ms) {
    return [this, firstDelay](std::string query, PageQueries::Answer answer) {
      std::chrono::milliseconds delay = 0ms;
      {
        std::lock_guard lock(mutex_);
        if (asked_.empty()) delay = firstDelay;
        asked_.push_back(query);
      }
      std::thread([delay, query, answer] {
        std::this_thread::sleep_for(delay);
        answer(json::serialize(json::object{{"asked", json::parse(query)}}));
      }).detach();
    };
  }
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> asked_;
};

class PageQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tessary-page-queries-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path socket() const { return folder_ / "page.sock"; }

  fs::path folder_;
};

TEST_F(PageQueriesTest, EachQueryReachesThePageAndItsAnswerComesBackOnItsOwnConnectionInOrder) {
  FakePage page;
  // The first answer is the slowest: answers must still come back in the order asked.
  PageQueries queries(socket(), page.ask(100ms));
  Client first(socket());
  Client second(socket());
  // Three queries in one write, and another connection's meanwhile.
  first.send(R"({"key":"a"})" "\n" R"({"text":"Log in"})" "\n" R"({"key":"b/c"})" "\n");
  while (page.asked().empty()) std::this_thread::sleep_for(1ms);
  second.send(R"({"key":"other"})" "\n");
  EXPECT_EQ(json::parse(second.line()), json::parse(R"({"asked":{"key":"other"}})"));
  EXPECT_EQ(json::parse(first.line()), json::parse(R"({"asked":{"key":"a"}})"));
  EXPECT_EQ(json::parse(first.line()), json::parse(R"({"asked":{"text":"Log in"}})"));
  EXPECT_EQ(json::parse(first.line()), json::parse(R"({"asked":{"key":"b/c"}})"));
  EXPECT_EQ(page.asked().size(), 4u);
}

TEST_F(PageQueriesTest, ALineThatIsNotOneJsonObjectIsRefusedWithoutAskingThePage) {
  FakePage page;
  PageQueries queries(socket(), page.ask());
  Client client(socket());
  for (const char* line : {"key=a", "[1, 2]", "\"text\"", "", R"({"key":"a"} {"key":"b"})"}) {
    SCOPED_TRACE(line);
    client.send(std::string(line) + "\n");
    const auto answer = json::parse(client.line());
    EXPECT_EQ(answer.at("error"), "a query is one JSON object a line");
  }
  EXPECT_TRUE(page.asked().empty());
  // The connection still serves.
  client.send(R"({"key":"a"})" "\n");
  EXPECT_EQ(json::parse(client.line()), json::parse(R"({"asked":{"key":"a"}})"));
}

TEST_F(PageQueriesTest, APageWithoutItsQueryIsReportedAsNotAnswering) {
  // The page has not started yet: the script's value is null, which the host hands over as no text.
  PageQueries queries(socket(), [](std::string, PageQueries::Answer answer) { answer(""); });
  Client client(socket());
  client.send(R"({"key":"a"})" "\n");
  EXPECT_EQ(json::parse(client.line()).at("error"), "the page has no query (not started yet, or closing)");
}

TEST_F(PageQueriesTest, ItEndsPromptlyWhileThePageOwesAnAnswerAndTakesItsSocketFileAlong) {
  // An earlier run's file is in the way.
  std::ofstream(socket()) << "left over";
  std::atomic<bool> asked = false;
  std::vector<PageQueries::Answer> owed;
  auto queries = std::make_unique<PageQueries>(socket(), [&](std::string, PageQueries::Answer answer) {
    owed.push_back(std::move(answer));
    asked = true;
  });
  Client client(socket());
  client.send(R"({"key":"a"})" "\n");
  while (!asked) std::this_thread::sleep_for(1ms);
  const auto start = std::chrono::steady_clock::now();
  queries.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(fs::exists(socket()));
  // An answer arriving after the end goes nowhere.
  owed.front()("{}");
}

TEST(PageQueryScript, HandsTheQueryOverAsOneStringWhateverItHolds) {
  const std::string query = R"({"text":"\"quoted\" </script> \\ \u2028"})";
  const auto script = pageQueryScript(query);
  const auto open = script.find("window.tessaryPageQuery(");
  ASSERT_NE(open, std::string::npos) << script;
  const auto argument = script.substr(open + 24, script.rfind(')') - open - 24);
  // The argument is one string literal holding the query exactly.
  EXPECT_EQ(json::parse(argument).as_string(), query) << script;
}

}  // namespace
}  // namespace shell
