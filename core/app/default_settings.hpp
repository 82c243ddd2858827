#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/store/local_store.hpp"

namespace app {

// The first of "de", "en", "es", "fr", "pt", "ru" that the system's language list holds exactly,
// else "auto".
std::string defaultLanguage(const std::vector<std::string>& systemLanguages);

// Writes the settings that are missing, in this order: "theme" ("dark" when the system prefers a
// dark scheme, else "light"), "language", then each switch that defaults to "true".
void writeDefaultSettings(store::LocalStore& store, std::string_view colorScheme,
                          const std::vector<std::string>& systemLanguages);

}  // namespace app
