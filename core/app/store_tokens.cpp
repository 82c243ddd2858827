#include "core/app/store_tokens.hpp"

#include <exception>

namespace app {

std::optional<std::string> StoreTokens::text(const char* key) const {
  try {
    auto value = store_.getLocalUserData(key);
    if (!value || !value->is_string()) return std::nullopt;
    return std::string(value->get_string());
  } catch (const std::exception&) {
    // A record that cannot be read holds no usable token; the store clears itself after this.
    return std::nullopt;
  }
}

}  // namespace app
