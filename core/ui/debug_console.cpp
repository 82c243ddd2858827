/*
 * Keeps the logger's recent entries, each with a rising serial, and renders them as labels under a
 * toolbar that holds a title and a Share button.
 */
#include "core/ui/debug_console.hpp"

#include "core/ui/builders.hpp"

namespace ui {

namespace {
constexpr std::string_view kRule = "\n---\n";
}

void DebugConsole::append(std::string entry) {
  bool rule = entry.size() >= kRule.size() && entry.ends_with(kRule);
  // This drops "---\n" but keeps the leading newline: "a\n---\n" (6 bytes) is resized to 6 - 5 + 1
  // = 2 bytes, leaving "a\n" flagged as a rule.
  if (rule) entry.resize(entry.size() - kRule.size() + 1);
  entries_.push_back({++serial_, std::move(entry), rule});
  while (entries_.size() > kMaxEntries) entries_.pop_front();
}

Node DebugConsole::view() const {
  Node entries(Kind::Box);
  entries.key("entries").cls("tessary-console-entries");
  // Serial-based keys keep each label's identity while the oldest entries are dropped from the
  // front.
  for (const auto& entry : entries_)
    entries.add(Node(Kind::Label, entry.text).key("entry-" + std::to_string(entry.serial)).propIf(entry.rule, "rule", true));
  // Sharing the log is not offered: the button is there and does nothing.
  return node(Kind::Console,
              toolbar(title("Debug console"), buttons("end", button("Share").key("share").onTap([] {}))),
              std::move(entries))
      .key("console");
}

}  // namespace ui
