/*
 * Sends each encrypted record through debugLog, labelled with its name and the caller's place.
 */
#include "core/log/show_local_data.hpp"

#include "core/log/debug_log.hpp"
#include "core/store/local_store.hpp"

namespace logging {

void showAllLocalData(store::LocalStore& localStore, std::source_location where) {
  for (const auto& [name, record] : localStore.encryptedRecords()) {
    debugLog(record, "👀 " + name + " contains:", where);
  }
}

}  // namespace logging
