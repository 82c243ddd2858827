/*
 * Builds a notice node from an icon, an optional heading, one line and an optional action, each
 * with its own class and key.
 */
#include "core/app/notice.hpp"

#include "core/ui/builders.hpp"

namespace app {

ui::Node notice(std::string icon, std::string heading, std::string line, std::optional<ui::Node> action) {
  using namespace ui;
  // An empty heading leaves this unset, so the heading is left out.
  std::optional<Node> headingNode;
  if (!heading.empty()) headingNode = label(std::move(heading)).cls("tessary-notice-heading").key("notice-heading");
  return box(ui::icon(std::move(icon)).cls("tessary-notice-icon").key("notice-icon"), std::move(headingNode),
             text(span(std::move(line))).cls("tessary-notice-line").key("notice-line"), std::move(action))
      .cls("tessary-notice")
      .key("notice");
}

}  // namespace app
