#include "core/app/counters_store.hpp"

#include <cmath>

namespace app {

namespace {

boost::json::object zeroCounters() {
  boost::json::object counters;
  for (const char* name : {"notifications", "timeline", "chats", "chats_personal", "chats_public", "chats_events",
                           "chats_favorite", "events", "events_personal", "events_public", "blogs", "blogs_feed",
                           "blogs_moments", "calls"})
    counters[name] = 0;
  counters["each_chat"] = boost::json::object();
  return counters;
}

}  // namespace

CountersStore::CountersStore() : counters_(zeroCounters()) {}

std::int64_t CountersStore::count(std::string_view name) const {
  const auto* value = counters_.if_contains(name);
  if (!value) return 0;
  if (value->is_int64()) return value->get_int64();
  if (value->is_uint64()) return static_cast<std::int64_t>(value->get_uint64());
  if (value->is_double() && std::isfinite(value->get_double())) return static_cast<std::int64_t>(value->get_double());
  return 0;
}

void CountersStore::updateCounters(const boost::json::object& update) {
  for (const auto& field : update) {
    if (field.key() != "each_chat") {
      counters_[field.key()] = field.value();
      continue;
    }
    if (!field.value().is_object()) continue;
    auto& mine = counters_["each_chat"];
    if (!mine.is_object()) mine = boost::json::object();
    for (const auto& entry : field.value().get_object()) mine.get_object()[entry.key()] = entry.value();
  }
  notify();
}

void CountersStore::reset() {
  counters_ = zeroCounters();
  notify();
}

void CountersStore::notify() {
  // A copy: a listener may add or remove listeners while it runs.
  auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) listener();
}

std::uint64_t CountersStore::onChange(std::function<void()> listener) {
  listeners_.emplace_back(++nextListener_, std::move(listener));
  return nextListener_;
}

void CountersStore::removeListener(std::uint64_t id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace app
