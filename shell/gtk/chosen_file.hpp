#pragma once

#include <filesystem>
#include <optional>

#include "core/app/desktop.hpp"

namespace shell {

// A file the user chose, as the core receives it: its MIME type is guessed from its first bytes
// and its name, the way the desktop does. None when the file cannot be read.
std::optional<app::ChosenFile> chosenFileOf(const std::filesystem::path& path);

}  // namespace shell
