/*
 * Implements LocalStore over one Database and one RecordCache shared by two StoreViews, the
 * encrypted and the plain. Each accessor picks a view and a record name, and keyOf, setKey and
 * removeKey treat the record as one JSON object, read whole and written back whole. A decryption
 * failure reported by the encrypted view is logged and a single clearing of that view is posted to
 * the executor; a weak pointer to alive_ lets the posted task see that the store is gone. Member
 * order matters: errors_ is built before database_, whose log sink calls it during construction,
 * and cipher_, database_ and cache_ before the views that use them.
 */
#include "core/store/local_store.hpp"

#include <boost/asio/post.hpp>

#include <iostream>

namespace store {
namespace {

namespace json = boost::json;

// Zero-like values of scalar kinds count as missing; arrays and objects, even empty ones, never
// do.
bool isMissing(const json::value& value) {
  switch (value.kind()) {
    case json::kind::null:
      return true;
    case json::kind::bool_:
      return !value.get_bool();
    case json::kind::int64:
      return value.get_int64() == 0;
    case json::kind::uint64:
      return value.get_uint64() == 0;
    case json::kind::double_:
      return value.get_double() == 0.0;
    case json::kind::string:
      return value.get_string().empty();
    default:
      return false;
  }
}

}  // namespace

// One message per line.
void LocalStore::writeToStderr(std::string message) { std::cerr << message << '\n'; }

LocalStore::LocalStore(asio::any_io_executor executor, const std::filesystem::path& profileDir,
                       std::string_view keyText, base::Random& random, ErrorSink errors)
    : executor_(std::move(executor)),
      errors_(errors ? std::move(errors) : ErrorSink(writeToStderr)),
      cipher_(keyText),
      database_(profileDir, [this](const std::string& message) { errors_(message); }),
      encrypted_(database_, cache_, cipher_, random, [this](const DecryptError& error) { onDecryptFailure(error); }),
      plain_(database_, cache_),
      alive_(std::make_shared<LocalStore*>(this)) {}

LocalStore::~LocalStore() = default;

// A missing record, a record that is not an object, an absent key or a missing value all give
// nullopt; for example a stored 0 reads back as nullopt.
LocalStore::Value LocalStore::keyOf(const json::value* record, std::string_view key) {
  if (!record || !record->is_object()) return std::nullopt;
  const json::value* value = record->get_object().if_contains(key);
  if (!value || isMissing(*value)) return std::nullopt;
  return *value;
}

void LocalStore::setKey(StoreView& view, std::string_view record, std::string_view key, json::value value) {
  // A missing record, or one that is not an object, becomes a new object holding only this key,
  // and the whole record is then written back.
  json::value updated = view.take(record).value_or(json::object());
  if (!updated.is_object()) updated = json::object();
  updated.get_object()[key] = std::move(value);
  view.set(record, std::move(updated));
}

void LocalStore::removeKey(StoreView& view, std::string_view record, std::string_view key) {
  const json::value* current = view.find(record);
  // Returns without a write when there is nothing to erase.
  if (!current || !current->is_object() || !current->get_object().contains(key)) return;
  json::value updated = *view.take(record);
  updated.get_object().erase(key);
  view.set(record, std::move(updated));
}

LocalStore::Value LocalStore::getLocalUserData(std::string_view key) {
  return keyOf(encrypted_.find(kLocalUserData), key);
}

void LocalStore::setLocalUserData(std::string_view key, json::value value) {
  setKey(encrypted_, kLocalUserData, key, std::move(value));
}

void LocalStore::removeLocalUserData(std::string_view key) { removeKey(encrypted_, kLocalUserData, key); }

LocalStore::Value LocalStore::getLocalSettingsData(std::string_view key) {
  return keyOf(encrypted_.find(kLocalSettingsData), key);
}

void LocalStore::setLocalSettingsData(std::string_view key, json::value value) {
  setKey(encrypted_, kLocalSettingsData, key, std::move(value));
}

// Removes the whole record, unlike removeLocalUserData, which removes one key.
void LocalStore::removeLocalSettingsData() { encrypted_.remove(kLocalSettingsData); }

LocalStore::Value LocalStore::getLocalContactList(std::string_view key) {
  return keyOf(encrypted_.find(kLocalContactList), key);
}

void LocalStore::setLocalContactList(std::string_view key, json::value value) {
  setKey(encrypted_, kLocalContactList, key, std::move(value));
}

void LocalStore::removeLocalContactListItem(std::string_view key) { removeKey(encrypted_, kLocalContactList, key); }

void LocalStore::removeLocalContactList() { encrypted_.remove(kLocalContactList); }

LocalStore::Value LocalStore::getLocalAppCache(std::string_view key) {
  return keyOf(encrypted_.find(kLocalAppCache), key);
}

void LocalStore::setLocalAppCache(std::string_view key, json::value value) {
  setKey(encrypted_, kLocalAppCache, key, std::move(value));
}

LocalStore::Value LocalStore::getLocalFilesAttachments(std::string_view key) {
  // The two attachment records go through the plain view, so they are not encrypted.
  return keyOf(plain_.find(kLocalFilesAttachments), key);
}

void LocalStore::setLocalFilesAttachments(std::string_view key, json::value value) {
  setKey(plain_, kLocalFilesAttachments, key, std::move(value));
}

LocalStore::Value LocalStore::getLocalAttachmentsFilesChunk(std::string_view key) {
  return keyOf(plain_.find(kLocalAttachmentsFilesChunk), key);
}

void LocalStore::setLocalAttachmentsFilesChunk(std::string_view key, json::value value) {
  setKey(plain_, kLocalAttachmentsFilesChunk, key, std::move(value));
}

void LocalStore::removeAllLocalData() {
  // Each key the encrypted view lists is removed with its own call.
  for (const std::string& key : encrypted_.keys()) encrypted_.remove(key);
}

std::vector<std::pair<std::string, json::object>> LocalStore::encryptedRecords() {
  std::vector<std::pair<std::string, json::object>> records;
  // The order of results is fixed by this list; a record that is absent or not an object is
  // skipped, and the object is copied into the result.
  for (const char* name : {kLocalUserData, kLocalSettingsData, kLocalContactList, kLocalAppCache}) {
    const json::value* record = encrypted_.find(name);
    if (record && record->is_object()) records.emplace_back(name, record->get_object());
  }
  return records;
}

std::string LocalStore::setting(std::string_view key, std::string_view fallback) {
  Value value = getLocalSettingsData(key);
  // A missing value (including "") and a value of another kind, such as a number, both give
  // `fallback`.
  if (!value || !value->is_string()) return std::string(fallback);
  return std::string(value->get_string());
}

void LocalStore::onDecryptFailure(const DecryptError& error) {
  errors_(std::string("Error decrypting value: ") + error.what());
  // Every failure is logged, but only one clearing is posted until that clearing runs and resets
  // the flag.
  if (clearingPosted_) return;
  clearingPosted_ = true;
  // The task captures only a weak pointer, so if the LocalStore is destroyed before the executor
  // runs it, lock fails and nothing is touched.
  asio::post(executor_, [alive = std::weak_ptr<LocalStore*>(alive_)] {
    if (auto self = alive.lock()) (*self)->clearAfterDecryptFailure();
  });
}

void LocalStore::clearAfterDecryptFailure() {
  // Reset before clearing, so a failure during or after the clearing can post a new one.
  clearingPosted_ = false;
  try {
    encrypted_.clear();
  } catch (const StoreError& error) {
    // Thrown out of the executor's loop it would stop the whole core; the next failing read posts again.
    errors_(std::string("Error clearing the local store: ") + error.what());
  }
}

}  // namespace store
