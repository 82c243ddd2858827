/*
 * Implements `PeerBroker` through a private `Impl` that owns one io_context, run on the thread
 * that `start` creates. `listen` spawns `acceptLoop`, which spawns `serve` for each connection.
 * `serve` does the TLS handshake and then answers plain HTTP requests through `answer` until one
 * upgrades at the socket path, where `serveSocket` takes over. `serveSocket` checks the key, id
 * and token, registers the session, flushes held frames, and passes each read frame to `relay`;
 * when the socket ends, `leave` tells its contacts. Public controls reach broker state through
 * `onBroker`, which runs them on the io thread while it is running.
 */
#include "devservice/broker/broker.hpp"

#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/json.hpp>

#include "devservice/certificate.hpp"
#include "devservice/http_types.hpp"
#include "devservice/routes.hpp"

namespace devservice {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace json = boost::json;
using asio::ip::tcp;

namespace {

// `as_tuple` makes each awaited operation answer (error, result) instead of throwing, so every
// coroutine tests the error and returns.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kIdLength = 16;

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// `fields` is copied and `type` is set last, so a `type` in `fields` is overwritten.
std::string frameText(std::string_view type, const json::object& fields) {
  json::object frame = fields;
  frame["type"] = type;
  return json::serialize(frame);
}

// `messageFrame("ERROR", "x")` gives an object with `type` "ERROR" and `payload` {"msg": "x"}.
std::string messageFrame(std::string_view type, std::string_view message) {
  return frameText(type, {{"payload", {{"msg", message}}}});
}

Reply textReply(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.contentType = "text/plain";
  return reply;
}

// Each of the 16 characters is one of the 16 symbols, picked by `device() % 16`. Ids are not
// checked against earlier ones here.
std::string randomId() {
  static constexpr char kAlphabet[] = "abcdef0123456789";
  std::string id;
  std::random_device device;
  for (std::size_t i = 0; i < kIdLength; ++i) id.push_back(kAlphabet[device() % 16]);
  return id;
}

}  // namespace

struct PeerBroker::Impl {
  // `outbox` and `writing` keep a single `async_write` in flight on `ws`, in queue order.
  struct Session {
    explicit Session(TlsStream stream) : ws(std::move(stream)) {}
    websocket::stream<TlsStream> ws;
    std::string id;
    std::string token;
    std::deque<std::string> outbox;
    bool writing = false;
    // Peers this socket exchanged frames with: they hear LEAVE when it goes.
    std::set<std::string> contacts;
  };

  // The text already carries the sender as `src`. `src` is kept apart so that contacts can be set
  // both ways when the frame is finally delivered.
  struct Held {
    std::string src;
    std::string text;
  };

  // `times` counts down by one for each id request it fails.
  struct Failure {
    int status = 0;
    int times = 0;
  };

  explicit Impl(BrokerOptions options) : options(std::move(options)) {}

  BrokerOptions options;
  // The hint of 1 matches the single thread that runs it. It sits behind a pointer so that `stop`
  // can replace it.
  std::unique_ptr<asio::io_context> context = std::make_unique<asio::io_context>(1);
  // The guard keeps `run` from returning while there is nothing to do.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;
  bool running = false;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  std::filesystem::path caFile;
  bool ownsCaFile = false;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::uint16_t port = 0;

  std::map<std::string, std::shared_ptr<Session>> sessions;
  std::set<std::string> issued;  // ids given out whose socket has not connected yet
  std::map<std::string, std::deque<Held>> held;
  std::set<std::shared_ptr<Session>> all;  // every socket, registered or not, so stop can close them
  Failure idFailure;
  std::optional<std::string> nextId;
  std::vector<std::string> idLog;
  std::vector<std::string> targetLog;
  std::map<std::string, std::vector<std::string>> frameLog;

  // When the broker is not running, or the caller is already on its thread, `f` runs directly.
  // Otherwise it is posted and the caller blocks in `future.get`, which keeps the by-reference
  // captures alive and rethrows any exception thrown by `f`.
  template <typename F>
  auto onBroker(F f) -> decltype(f()) {
    using Result = decltype(f());
    if (!running || context->get_executor().running_in_this_thread()) return f();
    std::promise<Result> promise;
    auto future = promise.get_future();
    asio::post(*context, [&] {
      try {
        if constexpr (std::is_void_v<Result>) {
          f();
          promise.set_value();
        } else {
          promise.set_value(f());
        }
      } catch (...) {
        promise.set_exception(std::current_exception());
      }
    });
    return future.get();
  }

  // The certificate PEM goes to `caFile` so that clients can trust the broker. A temporary name
  // uses the pid and a static counter, so brokers in one process get distinct files. `ownsCaFile`
  // makes the destructor remove only such files.
  void makeCertificate() {
    auto certificate = makeSelfSignedCertificate();
    tls.use_certificate_chain(asio::buffer(certificate.certificatePem));
    tls.use_private_key(asio::buffer(certificate.privateKeyPem), asio::ssl::context::pem);
    caFile = options.caFile;
    if (caFile.empty()) {
      static int made = 0;
      caFile = std::filesystem::temp_directory_path() /
               ("tessary-broker-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ".pem");
      ownsCaFile = true;
    }
    std::ofstream out(caFile, std::ios::binary | std::ios::trunc);
    out << certificate.certificatePem;
    if (!out) throw std::runtime_error("Cannot write the certificate to " + caFile.string());
  }

  void listen() {
    acceptor = std::make_unique<tcp::acceptor>(*context);
    // The first `start` binds port 0 and the OS picks one. `port` is read back, so a restart after
    // `stop` binds the same port again, with `reuse_address` set.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    acceptor->open(endpoint.protocol());
    acceptor->set_option(asio::socket_base::reuse_address(true));
    acceptor->bind(endpoint);
    acceptor->listen();
    port = acceptor->local_endpoint().port();
    asio::co_spawn(*context, acceptLoop(), asio::detached);
  }

  asio::awaitable<void> acceptLoop() {
    for (;;) {
      auto [error, socket] = co_await acceptor->async_accept(kAwait);
      // An accept error ends the loop, and no more connections are taken.
      if (error) co_return;
      asio::co_spawn(*context, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    TlsStream stream(std::move(socket), tls);
    // The 30 s deadline covers only the handshake. `expires_never` then leaves the later HTTP and
    // socket reads with no deadline.
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
    auto [handshakeError] = co_await stream.async_handshake(asio::ssl::stream_base::server, kAwait);
    if (handshakeError) co_return;
    beast::get_lowest_layer(stream).expires_never();

    beast::flat_buffer buffer;
    for (;;) {
      // Each request gets a new parser. `buffer` outlives the loop because it may already hold
      // bytes of the next request.
      http::request_parser<http::string_body> parser;
      auto [readError, read] = co_await http::async_read(stream, buffer, parser, kAwait);
      if (readError) co_return;
      auto message = parser.release();
      std::string target(message.target());
      auto question = target.find('?');
      std::string path = target.substr(0, question);
      auto query = question == std::string::npos ? std::map<std::string, std::string>{}
                                                 : parseQuery(std::string_view(target).substr(question + 1));
      // Only an upgrade at "/" + socketName becomes a socket. Any other request, upgrade or not,
      // is answered as plain HTTP.
      if (websocket::is_upgrade(message) && path == "/" + options.socketName) {
        targetLog.push_back(target);
        // The stream moves into the socket coroutine, so `serve` must return once it finishes.
        co_await serveSocket(std::move(stream), std::move(message), std::move(query));
        co_return;
      }
      auto reply = answer(message.method(), path, target);
      // 11 stands for HTTP/1.1.
      http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
      response.set(http::field::content_type, reply.contentType);
      // The id is fetched by pages of other origins in the browser form of this exchange.
      response.set(http::field::access_control_allow_origin, "*");
      response.body() = std::move(reply.body);
      response.keep_alive(message.keep_alive());
      response.prepare_payload();
      auto [writeError, written] = co_await http::async_write(stream, response, kAwait);
      if (writeError || !message.keep_alive()) co_return;
    }
  }

  // Only a GET with three path segments, the first empty and the last "id", gets an id. The middle
  // segment is not compared with the key.
  Reply answer(http::verb method, const std::string& path, const std::string& target) {
    auto segments = splitPath(path);
    const bool isIdPath = segments.size() == 3 && segments[0].empty() && !segments[1].empty() && segments[2] == "id";
    if (method != http::verb::get || !isIdPath) return textReply(404, "Not found.");
    idLog.push_back(target);
    // An injected failure uses up one count and gives no id, and the request is still logged.
    if (idFailure.times > 0) {
      --idFailure.times;
      return textReply(idFailure.status, "Injected failure");
    }
    // `nextId` serves a single request. An id that is already connected is not marked as issued,
    // and `relay` delivers to it directly anyway.
    std::string id = nextId ? *nextId : randomId();
    nextId.reset();
    if (!sessions.contains(id)) issued.insert(id);
    return textReply(200, id);
  }

  asio::awaitable<void> serveSocket(TlsStream stream, http::request<http::string_body> upgrade,
                                    std::map<std::string, std::string> query) {
    auto session = std::make_shared<Session>(std::move(stream));
    // `all` lets `stop` reach the socket. `Forget` removes it again however the coroutine ends,
    // early `co_return` included.
    all.insert(session);
    struct Forget {
      std::set<std::shared_ptr<Session>>& all;
      std::shared_ptr<Session> session;
      ~Forget() { all.erase(session); }
    } forget{all, session};

    auto [acceptError] = co_await session->ws.async_accept(upgrade, kAwait);
    if (acceptError) co_return;
    // A missing query parameter reads as empty through `operator[]`, so the check below covers
    // absence as well.
    const auto key = query["key"];
    session->id = query["id"];
    session->token = query["token"];
    if (key.empty() || session->id.empty() || session->token.empty()) {
      co_await refuse(*session, messageFrame("ERROR", "No id, token, or key supplied to websocket server"));
      co_return;
    }
    if (key != options.key) {
      co_await refuse(*session, messageFrame("INVALID-KEY", "Invalid key provided"));
      co_return;
    }
    // Same id and same token means a replacement. Closing the old socket ends its read loop, and
    // its `leave` then finds the new session under the id and does nothing, so contacts hear no
    // LEAVE.
    if (auto found = sessions.find(session->id); found != sessions.end()) {
      if (found->second->token != session->token) {
        co_await refuse(*session, messageFrame("ID-TAKEN", "ID is taken"));
        co_return;
      }
      // The same peer again (its earlier socket is lost): this one replaces it.
      boost::system::error_code ignored;
      beast::get_lowest_layer(found->second->ws).socket().close(ignored);
    }
    // The session is registered before OPEN is queued. Dropping the id from `issued` sends later
    // frames for it straight here instead of holding them.
    sessions[session->id] = session;
    issued.erase(session->id);
    enqueue(session, frameText("OPEN", {}));
    // Held frames follow OPEN in arrival order. Contacts are set on both sides only when the
    // sender is still connected.
    if (auto waiting = held.find(session->id); waiting != held.end()) {
      for (auto& frame : waiting->second) {
        session->contacts.insert(frame.src);
        if (auto sender = sessions.find(frame.src); sender != sessions.end()) sender->second->contacts.insert(session->id);
        enqueue(session, std::move(frame.text));
      }
      held.erase(waiting);
    }

    beast::flat_buffer buffer;
    for (;;) {
      auto [readError, read] = co_await session->ws.async_read(buffer, kAwait);
      if (readError) break;
      auto text = beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
      // Every frame is logged, including those that `relay` drops.
      frameLog[session->id].push_back(text);
      relay(session, text);
    }
    leave(session);
  }

  // A refused socket was never registered, so `leave` is not needed after the close.
  asio::awaitable<void> refuse(Session& session, std::string frame) {
    session.ws.text(true);
    auto [writeError, written] = co_await session.ws.async_write(asio::buffer(frame), kAwait);
    if (writeError) co_return;
    co_await session.ws.async_close(websocket::close_reason(websocket::close_code::normal), kAwait);
  }

  // A non-object frame, a frame without string `type` and `dst`, or a kind outside the four is
  // dropped. The forwarded frame keeps only `type` and `payload` and sets `src` to the sender's
  // id. For example, {"type":"OFFER","dst":"b","payload":P} from "a" reaches "b" as
  // {"type":"OFFER","src":"a","payload":P}.
  void relay(const std::shared_ptr<Session>& from, const std::string& text) {
    boost::system::error_code error;
    auto value = json::parse(text, error);
    const auto* frame = error ? nullptr : value.if_object();
    if (!frame) return;
    const auto* type = frame->if_contains("type");
    const auto* dst = frame->if_contains("dst");
    if (!type || !type->is_string() || !dst || !dst->is_string()) return;
    const std::string kind(type->get_string());
    if (kind != "OFFER" && kind != "ANSWER" && kind != "CANDIDATE" && kind != "LEAVE") return;
    const std::string to(dst->get_string());

    json::object out{{"type", kind}, {"src", from->id}};
    if (const auto* payload = frame->if_contains("payload")) out["payload"] = *payload;
    auto forwarded = json::serialize(out);
    if (auto target = sessions.find(to); target != sessions.end()) {
      from->contacts.insert(to);
      target->second->contacts.insert(from->id);
      enqueue(target->second, std::move(forwarded));
      return;
    }
    if (issued.contains(to)) {
      // Only the sender's contacts change now; the receiver's side is set when its held frames are
      // delivered.
      from->contacts.insert(to);
      held[to].push_back({from->id, std::move(forwarded)});
      return;
    }
    // An id that is neither connected nor issued answers EXPIRE to the sender, except for LEAVE.
    if (kind != "LEAVE") enqueue(from, frameText("EXPIRE", {{"src", to}}));
  }

  void leave(const std::shared_ptr<Session>& session) {
    auto found = sessions.find(session->id);
    // The id must still map to this very session, otherwise a socket that was replaced would
    // unregister its successor.
    if (found == sessions.end() || found->second != session) return;
    sessions.erase(found);
    for (const auto& contact : session->contacts) {
      auto other = sessions.find(contact);
      // Contacts that have already gone get no LEAVE.
      if (other == sessions.end()) continue;
      other->second->contacts.erase(session->id);
      enqueue(other->second, frameText("LEAVE", {{"src", session->id}}));
    }
  }

  void enqueue(const std::shared_ptr<Session>& session, std::string text) {
    session->outbox.push_back(std::move(text));
    // When a write loop is already running, it picks this text up from the outbox, which keeps the
    // order and leaves one write in flight.
    if (session->writing) return;
    session->writing = true;
    asio::co_spawn(*context, writeLoop(session), asio::detached);
  }

  asio::awaitable<void> writeLoop(std::shared_ptr<Session> session) {
    while (!session->outbox.empty()) {
      auto text = std::move(session->outbox.front());
      session->outbox.pop_front();
      session->ws.text(true);
      auto [error, written] = co_await session->ws.async_write(asio::buffer(text), kAwait);
      // After a write error the rest of the queue is dropped. `writing` is reset, so a later
      // `enqueue` starts a new loop.
      if (error) {
        session->outbox.clear();
        break;
      }
    }
    session->writing = false;
  }
};

PeerBroker::PeerBroker(BrokerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  // The certificate is made in the constructor, so `caFile` is known before `start`.
  impl_->makeCertificate();
}

PeerBroker::~PeerBroker() {
  stop();
  // Only a temporary file made by the broker itself is removed.
  if (impl_->ownsCaFile) {
    std::error_code ignored;
    std::filesystem::remove(impl_->caFile, ignored);
  }
}

void PeerBroker::start() {
  if (impl_->running) return;
  // `listen` runs before the thread starts, so the port is bound and `host` is right once `start`
  // returns.
  impl_->listen();
  impl_->work.emplace(impl_->context->get_executor());
  impl_->running = true;
  impl_->thread = std::thread([this] { impl_->context->run(); });
}

// After the join no handler runs, so the sockets and the acceptor can be destroyed here on the
// caller's thread. A fresh io_context lets a later `start` run again.
void PeerBroker::stop() {
  if (!impl_->running) return;
  impl_->running = false;
  impl_->work.reset();
  impl_->context->stop();
  impl_->thread.join();
  // Sockets must go before the io_context they belong to.
  impl_->acceptor.reset();
  impl_->sessions.clear();
  impl_->all.clear();
  impl_->context.reset();
  impl_->context = std::make_unique<asio::io_context>(1);
}

// The port is 0 until the first `start`.
std::string PeerBroker::host() const { return "127.0.0.1:" + std::to_string(impl_->port); }

std::filesystem::path PeerBroker::caFile() const { return impl_->caFile; }

const BrokerOptions& PeerBroker::options() const { return impl_->options; }

void PeerBroker::failIdRequests(int status, int times) {
  impl_->onBroker([&] { impl_->idFailure = {status, times}; });
}

void PeerBroker::setNextId(std::string id) {
  impl_->onBroker([&] { impl_->nextId = std::move(id); });
}

std::vector<std::string> PeerBroker::idRequests() const {
  return impl_->onBroker([&] { return impl_->idLog; });
}

std::vector<std::string> PeerBroker::framesFrom(const std::string& id) const {
  return impl_->onBroker([&] {
    auto found = impl_->frameLog.find(id);
    return found == impl_->frameLog.end() ? std::vector<std::string>{} : found->second;
  });
}

std::vector<std::string> PeerBroker::socketTargets() const {
  return impl_->onBroker([&] { return impl_->targetLog; });
}

bool PeerBroker::connected(const std::string& id) const {
  return impl_->onBroker([&] { return impl_->sessions.contains(id); });
}

// The text goes out as it stands, with no `src` added.
bool PeerBroker::deliver(const std::string& id, const std::string& text) {
  return impl_->onBroker([&] {
    auto found = impl_->sessions.find(id);
    if (found == impl_->sessions.end()) return false;
    impl_->enqueue(found->second, text);
    return true;
  });
}

void PeerBroker::dropSocket(const std::string& id) {
  impl_->onBroker([&] {
    auto found = impl_->sessions.find(id);
    if (found == impl_->sessions.end()) return;
    boost::system::error_code ignored;
    // Closing the TCP socket fails the read in `serveSocket`, so `leave` runs and the contacts
    // hear LEAVE.
    beast::get_lowest_layer(found->second->ws).socket().close(ignored);
  });
}

}  // namespace devservice
