#pragma once

#include <functional>
#include <string_view>

// Moments of the core's work that a benchmark lines up with the page's own times ("where the time
// of an open goes"). Off unless the window was started for a measurement; then every mark goes to
// the sink with the calendar time, in milliseconds since the epoch, which is the clock the page's
// `performance.timeOrigin + performance.now()` reads on the same machine. Core thread only.
//   base::probe::mark("history-answer");
//   base::probe::markNextFrame("list-frame");  // when the change made now reaches the page
namespace base::probe {

using Sink = std::function<void(std::string_view name, std::string_view detail, double epochMs)>;

// An empty sink turns the marks off.
void setSink(Sink sink);

namespace detail {
extern bool on;
void emit(std::string_view name, std::string_view detail);
void emitAtNextFrame(std::string_view name);
}  // namespace detail

inline bool on() { return detail::on; }

inline void mark(std::string_view name, std::string_view detail = {}) {
  if (detail::on) detail::emit(name, detail);
}

// Marked when the UI root next sends the page a frame: the frame that carries what changed now.
inline void markNextFrame(std::string_view name) {
  if (detail::on) detail::emitAtNextFrame(name);
}

// The UI root sent a frame; `detail` is its sequence number.
void frameSent(std::string_view detail);

}  // namespace base::probe
