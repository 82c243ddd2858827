/*
 * Runs the double's HTTPS and WebSocket hosts on a single io_context thread. The constructor makes
 * a self-signed certificate, writes it to a CA file, builds the api hosts plus a storage and an
 * ipfs host with their ports, and registers the routes. start opens an acceptor per host and runs
 * the context; stop joins the thread and replaces the context, so start can run again. Each
 * connection runs as a coroutine that reads requests and applies the host's state, any delay and
 * any injected failure. It then either upgrades "/ws/{name}/" to a channel session or answers
 * through the route table. Public methods that touch the tables go through onService, which runs
 * them on the service thread while it runs.
 */
#include "devservice/service.hpp"

#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/json/parse.hpp>
#include <openssl/rand.h>

#include "devservice/certificate.hpp"
#include "devservice/core_routes.hpp"

namespace devservice {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;

namespace {

// as_tuple makes each awaited operation answer an (error, result) tuple instead of throwing, so
// each coroutine checks the error itself and ends.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
// The largest request body the parser accepts: 256 MiB.
constexpr std::uint64_t kBodyLimit = 256ull * 1024 * 1024;

enum class HostKind { Api, Storage, Ipfs };

// Each host serves its own API; paths outside the three APIs (channels, the error collector, the
// controls) are served by every host.
bool serves(HostKind kind, std::string_view path) {
  // A plain prefix test: "/api-sfs/x" sent to an api host answers false, and answer turns that
  // into 404.
  auto under = [&](std::string_view prefix) { return path.substr(0, prefix.size()) == prefix; };
  if (under("/api-general/")) return kind == HostKind::Api;
  if (under("/api-sfs/")) return kind == HostKind::Storage;
  if (under("/api-dfs/")) return kind == HostKind::Ipfs;
  return true;
}

// Only "/ws/{name}/" names a channel: it splits into "", "ws", name, "". So "/ws/chat" and "/ws//"
// answer nothing, and the name is percent-decoded.
std::optional<std::string> channelName(std::string_view path) {
  auto segments = splitPath(path);
  if (segments.size() != 4 || !segments[0].empty() || segments[1] != "ws" || segments[2].empty() || !segments[3].empty()) {
    return std::nullopt;
  }
  return percentDecode(segments[2]);
}

// An unknown status has no reason phrase; "Status" keeps the hand-written status line of writeCut
// well formed.
std::string reasonText(int status) {
  auto reason = http::obsolete_reason(static_cast<http::status>(status));
  return reason.empty() ? "Status" : std::string(reason);
}

}  // namespace

struct DevService::Impl {
  struct Host {
    std::string name;
    HostKind kind;
    std::uint16_t port = 0;
    std::unique_ptr<tcp::acceptor> acceptor;
    HostState state = HostState::Alive;
    // Raw pointers to this host's live sockets, keyed by connection id. Registration removes each
    // one when its coroutine ends, and setState closes them all when the host dies.
    std::map<std::uint64_t, tcp::socket*> sockets;
    bool portMayMove = false;  // a preferred port, given up for a free one when taken
  };

  struct ChannelSession {
    ChannelSession(beast::ssl_stream<beast::tcp_stream> stream, std::string name)
        : ws(std::move(stream)), name(std::move(name)) {}
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
    std::string name;
    std::string user;  // whose valid token the socket sent last
    // Frames wait here while writeLoop sends them one at a time. writing is true while a loop
    // runs, so a second loop is never started for the same session.
    std::deque<std::string> outbox;
    bool writing = false;
  };

  // The status an injected failure answers, and how many more requests it still applies to.
  struct Failure {
    int status = 0;
    int times = 0;
  };

  explicit Impl(Options options) : options(std::move(options)) {}

  Options options;
  // Replaced with a fresh context in stop, which is why it is held by pointer.
  std::unique_ptr<asio::io_context> context = std::make_unique<asio::io_context>(1);
  // Keeps run from returning while there is no work; stop resets it before stopping the context.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;
  bool running = false;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  std::filesystem::path caFile;
  bool ownsCaFile = false;
  std::vector<std::unique_ptr<Host>> hosts;
  Routes routes;
  Accounts accounts;
  std::vector<LoggedRequest> log;
  std::map<std::string, Failure> failures;
  std::map<std::string, std::chrono::milliseconds> delays;
  std::map<std::string, std::set<std::shared_ptr<ChannelSession>>> channels;
  std::uint64_t nextConnection = 0;
  // Called after each routed reply; not after injected failures or channel upgrades.
  std::function<void()> answered;

  // Runs `f` on the service's thread and answers its result.
  template <typename F>
  auto onService(F f) -> decltype(f()) {
    using Result = decltype(f());
    // When the service is not running, or the caller is already on its thread, f runs directly;
    // posting from the service thread and then waiting would deadlock. Otherwise the caller blocks
    // on the future, which lets the posted lambda capture by reference. An exception thrown by f
    // is rethrown in the caller.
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

  // Throws invalid_argument for an unknown name.
  Host& host(const std::string& name) {
    for (auto& host : hosts) {
      if (host->name == name) return *host;
    }
    throw std::invalid_argument("No host named " + name);
  }

  // Clients trust the certificate through the PEM written here. Without options.caFile, a
  // temporary name made of the process id and a counter keeps several doubles in one process
  // apart. ownsCaFile lets the destructor remove only a file it made.
  void makeCertificate() {
    auto certificate = makeSelfSignedCertificate();
    tls.use_certificate_chain(asio::buffer(certificate.certificatePem));
    tls.use_private_key(asio::buffer(certificate.privateKeyPem), asio::ssl::context::pem);
    caFile = options.caFile;
    if (caFile.empty()) {
      // Shared by every instance in the process, so each temporary CA file gets its own number.
      static int made = 0;
      caFile = std::filesystem::temp_directory_path() /
               ("tessary-devservice-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ".pem");
      ownsCaFile = true;
    }
    std::ofstream out(caFile, std::ios::binary | std::ios::trunc);
    out << certificate.certificatePem;
    if (!out) throw std::runtime_error("Cannot write the certificate to " + caFile.string());
  }

  void openAcceptor(Host& host) {
    host.acceptor = std::make_unique<tcp::acceptor>(*context);
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), host.port);
    host.acceptor->open(endpoint.protocol());
    host.acceptor->set_option(asio::socket_base::reuse_address(true));
    boost::system::error_code taken;
    host.acceptor->bind(endpoint, taken);
    if (taken && host.portMayMove) host.acceptor->bind(tcp::endpoint(endpoint.address(), 0));
    else if (taken) throw boost::system::system_error(taken, "bind");
    // Cleared after the first bind, so a reopen after the host dies must bind the same port again
    // or throw.
    host.portMayMove = false;
    host.acceptor->listen();
    host.port = host.acceptor->local_endpoint().port();
    asio::co_spawn(*context, acceptLoop(host, *host.acceptor), asio::detached);
  }

  // Only transitions into and out of Dead act. Entering Dead closes the acceptor, which ends
  // acceptLoop, and closes every registered socket. Leaving Dead reopens the acceptor. A change
  // between Slow and Alive only changes what later connections and requests see.
  void setState(Host& host, HostState state) {
    auto previous = host.state;
    host.state = state;
    if (state == HostState::Dead && previous != HostState::Dead) {
      boost::system::error_code ignored;
      host.acceptor->close(ignored);
      for (auto& [id, socket] : host.sockets) socket->close(ignored);
    }
    // Connections a slow host holds stay held; only new ones are answered once it is alive.
    if (state != HostState::Dead && previous == HostState::Dead) openAcceptor(host);
  }

  // Ends at the first accept error, which closing the acceptor causes.
  asio::awaitable<void> acceptLoop(Host& host, tcp::acceptor& acceptor) {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(kAwait);
      if (error) co_return;
      asio::co_spawn(*context, serve(host, std::move(socket)), asio::detached);
    }
  }

  // Removes the connection's socket pointer when serve ends, including when a suspended coroutine
  // is destroyed.
  struct Registration {
    std::map<std::uint64_t, tcp::socket*>& sockets;
    std::uint64_t id;
    ~Registration() { sockets.erase(id); }
  };

  // On a Slow host, a new connection is held for an hour with no handshake, then dropped.
  asio::awaitable<void> serve(Host& host, tcp::socket socket) {
    const auto id = ++nextConnection;
    if (host.state == HostState::Slow) {
      asio::steady_timer timer(*context, std::chrono::hours(1));
      co_await timer.async_wait(kAwait);
      co_return;
    }
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
    // Registered before the handshake, so a host that dies mid-handshake still closes this socket.
    host.sockets[id] = &beast::get_lowest_layer(stream).socket();
    Registration registration{host.sockets, id};
    // The 30-second limit covers only the handshake; requests then wait without limit.
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
    auto [handshakeError] = co_await stream.async_handshake(asio::ssl::stream_base::server, kAwait);
    if (handshakeError) co_return;
    beast::get_lowest_layer(stream).expires_never();

    beast::flat_buffer buffer;
    for (;;) {
      // A fresh parser for each request; buffer carries over any bytes already read past the
      // previous request.
      http::request_parser<http::string_body> parser;
      parser.body_limit(kBodyLimit);
      auto [readError, read] = co_await http::async_read(stream, buffer, parser, kAwait);
      if (readError) co_return;
      auto message = parser.release();
      auto request = toRequest(host, message);
      // Logged before the slow, delay and failure checks, so a test sees even requests that never
      // get an answer.
      log.push_back({id, host.name, request.method, request.target, request.headers, request.body});

      // A host made Slow while a connection was open holds this request unanswered.
      if (host.state == HostState::Slow) {
        asio::steady_timer timer(*context, std::chrono::hours(1));
        co_await timer.async_wait(kAwait);
        co_return;
      }
      // Delays are keyed by the exact path, without its query. If the host dies during the wait,
      // the request goes unanswered.
      if (auto delay = delays.find(request.path); delay != delays.end()) {
        asio::steady_timer timer(*context, delay->second);
        co_await timer.async_wait(kAwait);
        if (host.state == HostState::Dead) co_return;
      }
      // An injected failure is taken first and wins even over a channel upgrade, so a failing
      // "/ws/" path answers plain HTTP.
      auto injected = takeFailure(request.path);
      if (!injected && websocket::is_upgrade(message)) {
        if (auto name = channelName(request.path)) {
          co_await serveChannel(host, id, std::move(stream), std::move(message), *name);
          co_return;
        }
      }
      // Injected replies skip the route table entirely.
      auto reply = injected ? *injected : answer(host, request);
      if (!injected && answered) answered();
      // A cut reply goes out truncated and the connection is closed.
      if (reply.cutAfter) {
        co_await writeCut(stream, reply);
        co_return;
      }
      // 11 means HTTP/1.1.
      http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
      response.set(http::field::content_type, reply.contentType);
      for (const auto& [name, value] : reply.headers) response.set(name, value);
      response.body() = std::move(reply.body);
      // The connection stays open only when the request asked for keep-alive; otherwise it closes
      // after this reply.
      response.keep_alive(message.keep_alive());
      response.prepare_payload();
      auto [writeError, written] = co_await http::async_write(stream, response, kAwait);
      if (writeError || !message.keep_alive()) co_return;
    }
  }

  // The headers announce the full body length but only the first cutAfter bytes are sent before
  // the socket is shut, so the client sees the body end early. For a body of 100 bytes and
  // cutAfter 40, Content-Length says 100 and 40 bytes arrive.
  asio::awaitable<void> writeCut(beast::ssl_stream<beast::tcp_stream>& stream, const Reply& reply) {
    std::string raw = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonText(reply.status) + "\r\n";
    raw += "Content-Type: " + reply.contentType + "\r\n";
    raw += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
    raw += reply.body.substr(0, *reply.cutAfter);
    co_await asio::async_write(stream, asio::buffer(raw), kAwait);
    boost::system::error_code ignored;
    beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream).socket().close(ignored);
  }

  // The path is the target up to '?', and the rest is parsed as the query. Headers are copied in
  // order, with repeats kept.
  Request toRequest(const Host& host, const http::request<http::string_body>& message) {
    Request request;
    request.host = host.name;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.query = parseQuery(std::string_view(request.target).substr(question + 1));
    for (const auto& field : message) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request.body = message.body();
    return request;
  }

  // failPath("/x", 503, 2) makes the next two requests for "/x" answer 503; the second one erases
  // the entry, so the third is routed.
  std::optional<Reply> takeFailure(const std::string& path) {
    auto found = failures.find(path);
    if (found == failures.end() || found->second.times <= 0) return std::nullopt;
    const int status = found->second.status;
    if (--found->second.times == 0) failures.erase(found);
    return Reply::detail(status, "Injected failure");
  }

  // The host filter runs first (404); then the route table (405 when the path is known under
  // another method, else 404). A handler's exception becomes a 500 carrying its what() text.
  Reply answer(const Host& host, Request& request) {
    if (!serves(host.kind, request.path)) return Reply::detail(404, "Not found.");
    auto match = routes.find(request.method, request.path);
    if (!match.handler) return Reply::detail(match.pathKnown ? 405 : 404, match.pathKnown ? "Method not allowed." : "Not found.");
    request.params = std::move(match.params);
    try {
      return (*match.handler)(request);
    } catch (const std::exception& error) {
      return Reply::detail(500, error.what());
    }
  }

  asio::awaitable<void> serveChannel(Host& host, std::uint64_t id, beast::ssl_stream<beast::tcp_stream> stream,
                                     http::request<http::string_body> upgrade, std::string name) {
    // The socket now lives inside the session's stream, so its new address replaces the one
    // registered in serve. The session is shared between the channel's set and any running
    // writeLoop.
    auto session = std::make_shared<ChannelSession>(std::move(stream), name);
    host.sockets[id] = &beast::get_lowest_layer(session->ws).socket();
    auto [acceptError] = co_await session->ws.async_accept(upgrade, kAwait);
    if (acceptError) co_return;
    // A session joins its channel only after the upgrade succeeds.
    channels[name].insert(session);
    // Takes the session out of its channel when the coroutine ends or is destroyed; the lookup
    // copes with stop having already cleared the channels.
    struct Leave {
      std::map<std::string, std::set<std::shared_ptr<ChannelSession>>>& channels;
      std::shared_ptr<ChannelSession> session;
      ~Leave() {
        auto found = channels.find(session->name);
        if (found != channels.end()) found->second.erase(session);
      }
    } leave{channels, session};

    // Every channel except "qr-login" reads token frames. "qr-login" gets a code on connect when
    // options.qrLoginCodes is set, and answers every frame with kNothingToReport.
    const bool needsToken = name != "qr-login";
    if (!needsToken && options.qrLoginCodes) enqueue(session, qrLoginCode());
    const std::string path = "/ws/" + name + "/";
    beast::flat_buffer buffer;
    for (;;) {
      auto [readError, read] = co_await session->ws.async_read(buffer, kAwait);
      if (readError) co_return;
      auto text = beast::buffers_to_string(buffer.data());
      // The whole buffer is consumed, so the next read starts empty.
      buffer.consume(buffer.size());
      // Channel frames are logged with the method "WS" and no headers.
      log.push_back({id, host.name, "WS", path, {}, text});
      enqueue(session, needsToken ? authenticationReply(*session, text) : std::string(kNothingToReport));
    }
  }

  // A code another device would scan to sign this one in; it only has to be unique and readable.
  static std::string qrLoginCode() {
    // 16 random bytes from OpenSSL, written as 32 lowercase hex digits after the prefix; throws
    // when OpenSSL has none to give.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a sign-in code");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string code = "tessary-qr-login-";
    for (unsigned char byte : bytes) {
      code += kHex[byte >> 4];
      code += kHex[byte & 15];
    }
    return code;
  }

  // A frame that is not a JSON object with "token" answers kNothingToReport. A token that is not a
  // string or names no user answers kTokenInvalid and leaves session.user as it was. A valid token
  // sets session.user, which pushTo matches against.
  std::string authenticationReply(ChannelSession& session, const std::string& frame) {
    boost::system::error_code error;
    auto value = boost::json::parse(frame, error);
    const auto* fields = error ? nullptr : value.if_object();
    const auto* token = fields ? fields->if_contains("token") : nullptr;
    if (!token) return kNothingToReport;
    const auto* user = token->is_string() ? accounts.userForAccess(std::string(token->get_string())) : nullptr;
    if (!user) return kTokenInvalid;
    session.user = user->username;
    return kAuthenticated;
  }

  // A frame queued while a loop is running is sent by that loop; a new loop starts only when none
  // is.
  void enqueue(const std::shared_ptr<ChannelSession>& session, std::string text) {
    session->outbox.push_back(std::move(text));
    if (session->writing) return;
    session->writing = true;
    asio::co_spawn(*context, writeLoop(session), asio::detached);
  }

  // A write error drops every queued frame. writing is reset either way, so a later enqueue starts
  // a new loop.
  asio::awaitable<void> writeLoop(std::shared_ptr<ChannelSession> session) {
    while (!session->outbox.empty()) {
      auto text = std::move(session->outbox.front());
      session->outbox.pop_front();
      session->ws.text(true);
      auto [error, written] = co_await session->ws.async_write(asio::buffer(text), kAwait);
      if (error) {
        session->outbox.clear();
        break;
      }
    }
    session->writing = false;
  }
};

// Hosts are ordered api0 through apiN-1, then storage, then ipfs. With firstPort 8000 and two api
// hosts, the ports are 8000, 8001, 8002 and 8003. Without firstPort, preferredPorts apply by
// index; a non-zero one may move to a free port, and 0 takes any free port.
DevService::DevService(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->makeCertificate();
  for (std::size_t i = 0; i < impl_->options.apiHosts; ++i) {
    // The aggregate leaves portMayMove false; only the preferred-port branch below sets it.
    impl_->hosts.push_back(std::make_unique<Impl::Host>(Impl::Host{"api" + std::to_string(i), HostKind::Api, 0, nullptr, HostState::Alive, {}}));
  }
  impl_->hosts.push_back(std::make_unique<Impl::Host>(Impl::Host{"storage", HostKind::Storage, 0, nullptr, HostState::Alive, {}}));
  impl_->hosts.push_back(std::make_unique<Impl::Host>(Impl::Host{"ipfs", HostKind::Ipfs, 0, nullptr, HostState::Alive, {}}));
  if (impl_->options.firstPort != 0) {
    for (std::size_t i = 0; i < impl_->hosts.size(); ++i) {
      impl_->hosts[i]->port = static_cast<std::uint16_t>(impl_->options.firstPort + i);
    }
  } else {
    const auto& preferred = impl_->options.preferredPorts;
    for (std::size_t i = 0; i < std::min(impl_->hosts.size(), preferred.size()); ++i) {
      impl_->hosts[i]->port = preferred[i];
      impl_->hosts[i]->portMayMove = preferred[i] != 0;
    }
  }
  addCoreRoutes(*this);
  // Control routes are added only when options.httpControls is set.
  if (impl_->options.httpControls) addControlRoutes(*this);
}

// Removes the CA file only when the constructor made it.
DevService::~DevService() {
  stop();
  if (impl_->ownsCaFile) {
    std::error_code ignored;
    std::filesystem::remove(impl_->caFile, ignored);
  }
}

// Acceptors open before the thread starts, so a taken port throws here and every port is known
// when start returns.
void DevService::start() {
  if (impl_->running) return;
  for (auto& host : impl_->hosts) impl_->openAcceptor(*host);
  impl_->work.emplace(impl_->context->get_executor());
  impl_->running = true;
  impl_->thread = std::thread([this] { impl_->context->run(); });
}

void DevService::stop() {
  if (!impl_->running) return;
  impl_->running = false;
  impl_->work.reset();
  impl_->context->stop();
  impl_->thread.join();
  // Sockets must go before the io_context they belong to; the coroutines still suspended in it
  // are destroyed with it.
  for (auto& host : impl_->hosts) host->acceptor.reset();
  impl_->channels.clear();
  impl_->context.reset();
  // A fresh context lets start run again; openAcceptor builds new acceptors on it.
  impl_->context = std::make_unique<asio::io_context>(1);
}

// With port 0 requested, the real ports are known only after start.
std::vector<std::string> DevService::apiHosts() const {
  std::vector<std::string> out;
  for (const auto& host : impl_->hosts) {
    if (host->kind == HostKind::Api) out.push_back("127.0.0.1:" + std::to_string(host->port));
  }
  return out;
}

std::string DevService::storageHost() const { return "127.0.0.1:" + std::to_string(impl_->host("storage").port); }

std::string DevService::ipfsHost() const { return "127.0.0.1:" + std::to_string(impl_->host("ipfs").port); }

std::filesystem::path DevService::caFile() const { return impl_->caFile; }

// The compiled settings, with the hosts and the CA file replaced by this double's.
base::Settings DevService::clientSettings() const {
  auto settings = base::Settings::compiled();
  settings.apiHosts = apiHosts();
  settings.storageHost = storageHost();
  settings.ipfsHost = ipfsHost();
  settings.caFile = caFile().string();
  return settings;
}

Tokens DevService::seedUser(const std::string& username) {
  return impl_->onService([&] { return impl_->accounts.issue(username); });
}

Tokens DevService::issueTokens(const std::string& username, std::chrono::seconds accessLifetime,
                               std::chrono::seconds refreshLifetime) {
  return impl_->onService([&] { return impl_->accounts.issue(username, accessLifetime, refreshLifetime); });
}

// A times of zero or less clears the injected failure for the path.
void DevService::failPath(const std::string& path, int status, int times) {
  impl_->onService([&] {
    if (times <= 0) {
      impl_->failures.erase(path);
    } else {
      impl_->failures[path] = {status, times};
    }
  });
}

// A delay of zero or less clears the delay for the path.
void DevService::delayPath(const std::string& path, std::chrono::milliseconds delay) {
  impl_->onService([&] {
    if (delay.count() <= 0) {
      impl_->delays.erase(path);
    } else {
      impl_->delays[path] = delay;
    }
  });
}

void DevService::setHostState(const std::string& host, HostState state) {
  impl_->onService([&] { impl_->setState(impl_->host(host), state); });
}

// Sockets are only closed here; each session leaves its channel when its own read then fails.
void DevService::dropChannel(const std::string& name) {
  impl_->onService([&] {
    auto found = impl_->channels.find(name);
    if (found == impl_->channels.end()) return;
    for (const auto& session : found->second) {
      boost::system::error_code ignored;
      beast::get_lowest_layer(session->ws).socket().close(ignored);
    }
  });
}

// Answers how many sessions the text was queued for, not how many frames were written.
std::size_t DevService::push(const std::string& name, const std::string& text) {
  return impl_->onService([&]() -> std::size_t {
    auto found = impl_->channels.find(name);
    if (found == impl_->channels.end()) return 0;
    for (const auto& session : found->second) impl_->enqueue(session, text);
    return found->second.size();
  });
}

// Reaches only the sessions whose last valid token belonged to username.
std::size_t DevService::pushTo(const std::string& name, const std::string& username, const std::string& text) {
  return impl_->onService([&]() -> std::size_t {
    auto found = impl_->channels.find(name);
    if (found == impl_->channels.end()) return 0;
    std::size_t reached = 0;
    for (const auto& session : found->second) {
      if (session->user != username) continue;
      impl_->enqueue(session, text);
      ++reached;
    }
    return reached;
  });
}

std::size_t DevService::channelSockets(const std::string& name) const {
  return impl_->onService([&]() -> std::size_t {
    auto found = impl_->channels.find(name);
    return found == impl_->channels.end() ? 0 : found->second.size();
  });
}

// Answers a copy, taken on the service thread.
std::vector<LoggedRequest> DevService::requestLog() const {
  return impl_->onService([&] { return impl_->log; });
}

void DevService::clearRequestLog() {
  impl_->onService([&] { impl_->log.clear(); });
}

void DevService::addRoute(std::string method, std::string pattern, Handler handler) {
  impl_->onService([&] { impl_->routes.add(std::move(method), std::move(pattern), std::move(handler)); });
}

void DevService::onAnswered(std::function<void()> listener) {
  impl_->onService([&] { impl_->answered = std::move(listener); });
}

// Runs task on the service thread and waits for it.
void DevService::run(const std::function<void()>& task) { impl_->onService(task); }

// The timer keeps itself alive through the handler's copy of the shared pointer. The task runs on
// the service thread only when the wait ends without error.
void DevService::after(std::chrono::milliseconds delay, std::function<void()> task) {
  impl_->onService([&] {
    auto timer = std::make_shared<asio::steady_timer>(*impl_->context, delay);
    timer->async_wait([timer, task = std::move(task)](boost::system::error_code error) {
      if (!error) task();
    });
  });
}

// A direct reference; using it does not go through onService.
Accounts& DevService::accounts() { return impl_->accounts; }

// No bearer token answers null; otherwise the lookup runs directly on the accounts.
const Accounts::User* DevService::authorizedUser(const Request& request) const {
  auto token = request.bearer();
  if (!token) return nullptr;
  return impl_->accounts.userForAccess(*token);
}

}  // namespace devservice
