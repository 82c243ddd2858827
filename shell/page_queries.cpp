#include "shell/page_queries.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "core/base/asio.hpp"

namespace shell {

namespace json = boost::json;
using Socket = asio::local::stream_protocol::socket;

namespace {

// A page busy drawing answers in milliseconds; one that has not answered in this long never will
// (the window is closing), and the test hears so instead of waiting for good.
constexpr std::chrono::seconds kPageAnswerLimit{10};
// A query is a key and a text: a longer line is not one.
constexpr std::size_t kMaxQueryBytes = 64 * 1024;

std::string errorAnswer(const std::string& why) { return json::serialize(json::object{{"error", why}}); }

}  // namespace

const char* const kPageQueriesStartScript = "window.tessaryPageQueries = true;";

std::string pageQueryScript(const std::string& query) {
  // A JSON string literal is a valid script string literal.
  const auto text = json::serialize(json::string(query));
  return "window.tessaryPageQuery ? window.tessaryPageQuery(" + text + ") : null";
}

struct PageQueries::State : std::enable_shared_from_this<PageQueries::State> {
  // One query in flight on a connection: the page's answer arrives from another thread.
  struct Waiting {
    explicit Waiting(asio::io_context& context) : timer(context) {}
    asio::steady_timer timer;
    std::optional<std::string> answer;
  };

  State(std::filesystem::path path, Ask askPage)
      : socketPath(std::move(path)), ask(std::move(askPage)), acceptor(context), work(asio::make_work_guard(context)) {}

  void listen() {
    std::error_code ignored;
    std::filesystem::remove(socketPath, ignored);
    asio::local::stream_protocol::endpoint endpoint(socketPath.string());
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    acceptor.listen();
    asio::co_spawn(context, accept(), asio::detached);
    thread = std::thread([this] { context.run(); });
  }

  void stop() {
    asio::post(context, [this] {
      boost::system::error_code ignored;
      acceptor.close(ignored);
      for (auto* socket : open) socket->close(ignored);
      context.stop();
    });
    if (thread.joinable()) thread.join();
    std::error_code ignored;
    std::filesystem::remove(socketPath, ignored);
  }

  asio::awaitable<void> accept() {
    for (;;) {
      boost::system::error_code failure;
      Socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, failure));
      if (failure) co_return;
      asio::co_spawn(context, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(Socket socket) {
    open.insert(&socket);
    std::string buffer;
    for (;;) {
      boost::system::error_code failure;
      const std::size_t length = co_await asio::async_read_until(
          socket, asio::dynamic_buffer(buffer, kMaxQueryBytes), '\n', asio::redirect_error(asio::use_awaitable, failure));
      if (failure) break;
      const std::string line = buffer.substr(0, length - 1);
      buffer.erase(0, length);
      const std::string answer = co_await answerTo(line) + "\n";
      co_await asio::async_write(socket, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, failure));
      if (failure) break;
    }
    open.erase(&socket);
  }

  asio::awaitable<std::string> answerTo(const std::string& line) {
    boost::system::error_code failure;
    const auto query = json::parse(line, failure);
    if (failure || !query.is_object()) co_return errorAnswer("a query is one JSON object a line");
    auto waiting = std::make_shared<Waiting>(context);
    waiting->timer.expires_after(kPageAnswerLimit);
    ask(json::serialize(query), [self = shared_from_this(), weak = std::weak_ptr<Waiting>(waiting)](std::string answer) {
      asio::post(self->context, [weak, answer = std::move(answer)]() mutable {
        auto waiting = weak.lock();
        if (!waiting) return;
        waiting->answer = std::move(answer);
        waiting->timer.cancel();
      });
    });
    co_await waiting->timer.async_wait(asio::redirect_error(asio::use_awaitable, failure));
    if (!waiting->answer) co_return errorAnswer("the page did not answer in time");
    if (waiting->answer->empty()) co_return errorAnswer("the page has no query (not started yet, or closing)");
    co_return *waiting->answer;
  }

  std::filesystem::path socketPath;
  Ask ask;
  // Before the acceptor and the thread, so it goes after them: what is still queued on it when the
  // listener stops (a connection's coroutine) holds sockets and timers of it.
  asio::io_context context;
  asio::local::stream_protocol::acceptor acceptor;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::set<Socket*> open;
  std::thread thread;
};

PageQueries::PageQueries(std::filesystem::path socket, Ask ask)
    : state_(std::make_shared<State>(std::move(socket), std::move(ask))) {
  state_->listen();
}

PageQueries::~PageQueries() { state_->stop(); }

}  // namespace shell
