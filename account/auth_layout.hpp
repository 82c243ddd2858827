#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/ui/node.hpp"

namespace account {

// The look the sign-in screens share: the logo, a card with the heading and the form, and the
// way to the other screen below it; the progress bar runs along the top while a request is out.
ui::Node authPage(std::string heading, ui::Node form, ui::Node footer, std::optional<double> progress);

// An action button that shows a spinner in place of its label while its request runs.
ui::Node actionButton(std::string key, std::string label, bool waiting);

// A field of the forms, with a floating label.
ui::Node field(std::string key, std::string label, std::string placeholder, std::string value,
               std::function<void(std::string)> onInput);

}  // namespace account
