#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "core/ui/node.hpp"

namespace ui {

// The on-screen debug console: the logger's entries as plain text, in a panel over the bottom of
// the window, shown only while debug mode is on. Emptied at every screen change.
class DebugConsole {
 public:
  // Entries kept at most; the oldest go first, so a chatty session cannot grow the page forever.
  static constexpr std::size_t kMaxEntries = 300;

  // `entry` as the logger gives it; a last line "---" is drawn as a horizontal rule.
  void append(std::string entry);
  void clear() { entries_.clear(); }
  void setVisible(bool visible) { visible_ = visible; }
  bool visible() const { return visible_; }
  std::size_t size() const { return entries_.size(); }

  Node view() const;

 private:
  struct Entry {
    std::uint64_t serial;
    std::string text;
    bool rule;
  };
  std::deque<Entry> entries_;
  std::uint64_t serial_ = 0;
  bool visible_ = false;
};

}  // namespace ui
