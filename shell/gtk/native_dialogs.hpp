#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "core/app/desktop.hpp"

namespace shell {

// The native dialogs the core may ask for, modal to `parent`. Window thread only; `done` runs on the
// window thread exactly once.
void showFileChooser(GtkWindow* parent, const app::FileChoice& choice,
                     std::function<void(std::vector<app::ChosenFile>)> done);
void showSaveDialog(GtkWindow* parent, app::Download download, std::function<void(bool saved)> done);
void copyToClipboard(const std::string& text);

}  // namespace shell
