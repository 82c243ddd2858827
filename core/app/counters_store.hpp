#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>

namespace app {

// The shared counters the bottom menu and the lists show as badges. Every number starts at 0;
// "each_chat" maps a chat id to that chat's entry.
class CountersStore {
 public:
  CountersStore();

  const boost::json::object& value() const { return counters_; }
  // A counter as a whole number (0 when it is absent or not a number).
  std::int64_t count(std::string_view name) const;

  // Every given field replaces the stored one, except "each_chat", which is merged entry by entry:
  // entries of `update` replace those of the same chat id, the others stay.
  void updateCounters(const boost::json::object& update);
  // Every number back to 0 and no chat entries, as before the first fetch (nobody signed in).
  void reset();

  // Called after every update, in the order added, so whatever shows the counters follows them; the
  // answer identifies the listener for `removeListener` (a screen that goes before the store).
  std::uint64_t onChange(std::function<void()> listener);
  void removeListener(std::uint64_t id);

 private:
  void notify();

  boost::json::object counters_;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
  std::uint64_t nextListener_ = 0;
};

}  // namespace app
