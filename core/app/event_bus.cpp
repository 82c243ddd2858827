#include "core/app/event_bus.hpp"

namespace app {

std::uint64_t EventBus::on(const std::string& event, Handler handler) {
  handlers_[event].emplace_back(++next_, std::move(handler));
  return next_;
}

void EventBus::emit(const std::string& event, const boost::json::value& value) {
  auto found = handlers_.find(event);
  if (found == handlers_.end()) return;
  // A copy: a handler may add or remove handlers of this event while it runs.
  auto current = found->second;
  for (auto& [id, handler] : current) handler(value);
}

void EventBus::off(const std::string& event) { handlers_.erase(event); }

void EventBus::off(const std::string& event, std::uint64_t id) {
  auto found = handlers_.find(event);
  if (found == handlers_.end()) return;
  std::erase_if(found->second, [id](const auto& entry) { return entry.first == id; });
}

std::size_t EventBus::handlers(const std::string& event) const {
  auto found = handlers_.find(event);
  return found == handlers_.end() ? 0 : found->second.size();
}

}  // namespace app
