#pragma once

#include <source_location>

namespace store {
class LocalStore;
}

namespace logging {

// Logs the content of every encrypted record that exists, each with the label
// "👀 <record> contains:", for looking into the store from the debug console. Tokens are left out
// as in every entry.
void showAllLocalData(store::LocalStore& localStore, std::source_location where = std::source_location::current());

}  // namespace logging
