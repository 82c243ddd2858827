/*
 * Asks a running window's page, over a Unix stream socket, where a node or text is and how it
 * looks. ask sends one JSON object holding the key and/or text, ended by a newline, then reads up
 * to the next newline and turns that line into a Seen. The connection opens on first use and is
 * dropped on any send or receive failure, so the next ask reconnects. Bytes after the first
 * newline stay in buffer_ for the next ask. The wait methods call ask through askUntil until a
 * condition holds or the limit passes, and each ask records lastFind_ and lastSeen_ for last().
 */
#include "tests/e2e/page_query.hpp"

#include <boost/json.hpp>

#include <cstring>
#include <functional>
#include <thread>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace e2e {

namespace json = boost::json;
using namespace std::chrono_literals;

namespace {

// Pause between two asks in askUntil.
constexpr auto kPollStep = 100ms;
// Longer than the window's own limit for the page's answer, which then answers with an error.
constexpr int kAnswerSeconds = 15;

// Only error is set, so there, visible and focused stay false; waitHidden wants an empty error, so
// such a result never counts as hidden.
Seen failed(std::string why) {
  Seen seen;
  seen.error = std::move(why);
  return seen;
}

// A missing or non-number field reads as 0, and a fraction is cut toward zero: 12.7 becomes 12.
int integer(const json::object& answer, const char* name) {
  const auto* value = answer.if_contains(name);
  return value && value->is_number() ? static_cast<int>(value->to_number<double>()) : 0;
}

// Only a JSON true gives true; a missing field or any other type gives false.
bool flag(const json::object& answer, const char* name) {
  const auto* value = answer.if_contains(name);
  return value && value->is_bool() && value->get_bool();
}

// A line that is not a JSON object becomes an error carrying the raw line. Every field is
// optional, so a reply with only "error" still gives a Seen with error set and the rest at their
// defaults.
Seen seenFrom(const std::string& line) {
  boost::system::error_code error;
  const auto value = json::parse(line, error);
  if (error || !value.is_object()) return failed("not an answer: " + line);
  const auto& answer = value.get_object();
  Seen seen;
  if (const auto* why = answer.if_contains("error"); why && why->is_string()) seen.error = std::string(why->get_string());
  seen.there = flag(answer, "there");
  seen.visible = flag(answer, "visible");
  seen.focused = flag(answer, "focused");
  seen.box = {integer(answer, "x"), integer(answer, "y"), integer(answer, "width"), integer(answer, "height")};
  if (const auto* opacity = answer.if_contains("opacity"); opacity && opacity->is_number())
    seen.opacity = opacity->to_number<double>();
  if (const auto* text = answer.if_contains("text"); text && text->is_string()) seen.text = std::string(text->get_string());
  if (const auto* value = answer.if_contains("value"); value && value->is_string())
    seen.value = std::string(value->get_string());
  seen.matches = integer(answer, "matches");
  return seen;
}

// Text, focus and match count may change without breaking stillness; opacity is compared exactly.
bool sameLook(const Seen& a, const Seen& b) {
  return a.visible == b.visible && a.box == b.box && a.opacity == b.opacity;
}

// Asks until `done` holds for an answer or `limit` has passed.
bool askUntil(PageQuery& page, const Find& what, std::chrono::milliseconds limit,
              const std::function<bool(const Seen&)>& done) {
  // The deadline is fixed before the first ask, so done is tried at least once even with a zero
  // limit. One ask can block for up to kAnswerSeconds, so the wait can run past the limit.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done(page.ask(what))) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollStep);
  }
}

}  // namespace

// With key "menu" and text "Settings" this gives: node "menu" text "Settings". An empty Find gives
// an empty string.
std::string Find::describe() const {
  std::string out;
  if (!key.empty()) out += "node \"" + key + "\"";
  if (!text.empty()) out += (out.empty() ? "text \"" : " text \"") + text + "\"";
  return out;
}

// An error wins over every other field.
std::string Seen::describe() const {
  if (!error.empty()) return "no answer (" + error + ")";
  if (!there) return "not on the page";
  return std::string(visible ? "visible" : "not visible") + (focused ? ", focused" : "") + " at " + std::to_string(box.x) +
         "," + std::to_string(box.y) + " " + std::to_string(box.width) + "x" + std::to_string(box.height) + ", opacity " +
         std::to_string(opacity) + ", " + std::to_string(matches) + " match(es), text \"" + text + "\"" +
         (value.empty() ? "" : ", value \"" + value + "\"");
}

PageQuery::~PageQuery() { disconnect(); }

bool PageQuery::connect() {
  if (fd_ >= 0) return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto path = socket_.string();
  // sun_path needs room for the closing NUL, so a path as long as the array or longer is refused
  // rather than cut short.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // With these limits, recv returns -1 after 15 s of silence, which ask reports as "no answer in
  // time".
  timeval limit{kAnswerSeconds, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  // Closing here puts fd_ back to -1, so the next ask tries the whole connection again.
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    disconnect();
    return false;
  }
  return true;
}

void PageQuery::disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

Seen PageQuery::ask(const Find& what) {
  lastFind_ = what;
  json::object query;
  // Empty fields are left out, so an empty Find sends "{}".
  if (!what.key.empty()) query["key"] = what.key;
  if (!what.text.empty()) query["text"] = what.text;
  const auto line = json::serialize(query) + "\n";
  lastSeen_ = [&] {
    // The window makes its socket a moment after it starts, and a window gone takes it along.
    if (!connect()) return failed("cannot connect to " + socket_.string());
    // send may write only part of the line, so the loop runs until all of it is gone. MSG_NOSIGNAL
    // makes a closed peer return an error instead of raising SIGPIPE.
    for (std::size_t sent = 0; sent < line.size();) {
      const auto written = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (written <= 0) {
        disconnect();
        return failed("the window closed the connection");
      }
      sent += static_cast<std::size_t>(written);
    }
    for (;;) {
      // This check comes before reading because an earlier read may already hold a whole answer.
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        auto answer = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return seenFrom(answer);
      }
      char piece[4096];
      const auto read = ::recv(fd_, piece, sizeof(piece), 0);
      // 0 means the window closed the socket, and a negative value covers the timeout. disconnect
      // clears buffer_, so a partial answer cannot run into the next one.
      if (read <= 0) {
        disconnect();
        return failed(read == 0 ? "the window closed the connection" : "no answer in time");
      }
      buffer_.append(piece, static_cast<std::size_t>(read));
    }
  }();
  return lastSeen_;
}

// since starts not visible, so the first visible answer always differs and restarts the clock.
// Stillness therefore needs unchanged answers spanning kStillFor, about four asks at 100 ms. The
// result is lastSeen_, the answer that met the condition.
std::optional<Seen> PageQuery::waitStill(const Find& what, std::chrono::milliseconds limit) {
  Seen since;
  auto sinceAt = std::chrono::steady_clock::now();
  const bool still = askUntil(*this, what, limit, [&](const Seen& seen) {
    const auto now = std::chrono::steady_clock::now();
    if (!seen.visible || !sameLook(seen, since)) {
      since = seen;
      sinceAt = now;
      return false;
    }
    return now - sinceAt >= kStillFor;
  });
  if (!still) return std::nullopt;
  return lastSeen_;
}

bool PageQuery::waitHidden(const Find& what, std::chrono::milliseconds limit) {
  // An error reply does not count as hidden, so a window that does not answer cannot pass.
  return askUntil(*this, what, limit, [](const Seen& seen) { return seen.error.empty() && !seen.visible; });
}

bool PageQuery::waitFocused(const Find& what, std::chrono::milliseconds limit) {
  return askUntil(*this, what, limit, [](const Seen& seen) { return seen.focused; });
}

}  // namespace e2e
