#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

namespace app {

// The application-wide event bus: screens announce changes that other screens follow (the settings
// screen's switches, followed by the bottom menu).
class EventBus {
 public:
  using Handler = std::function<void(const boost::json::value&)>;

  // Adds a handler for `event`; the answer identifies it for `off(event, id)`.
  std::uint64_t on(const std::string& event, Handler handler);
  // Calls every handler of `event` in the order they were added.
  void emit(const std::string& event, const boost::json::value& value);
  // Removes every handler of `event`.
  void off(const std::string& event);
  // Removes one handler, leaving those other listeners added.
  void off(const std::string& event, std::uint64_t id);

  std::size_t handlers(const std::string& event) const;

 private:
  std::map<std::string, std::vector<std::pair<std::uint64_t, Handler>>> handlers_;
  std::uint64_t next_ = 0;
};

inline constexpr const char* kMomentsWithBlogsEvent = "updatereplaceMomentsWithBlogsValue";
inline constexpr const char* kCallsWithContactsEvent = "updatereplaceCallsWithContactsValue";

}  // namespace app
