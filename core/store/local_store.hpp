// Everything the client keeps between runs: six records in one table, four of them encrypted
// ("localUserData", "localSettingsData", "localContactList", "LocalAppCache") and two plain
// ("localFilesAttachments", "localAttachmentsFilesChunk"). Other parts of the client use only the
// accessors below, each of which reads or writes one key of one record.
//
// The accessors are synchronous. The core runs on one thread and every call here is a short SQLite
// statement on a local file (plus, for a record not yet cached, one decryption), so making them
// awaitable would only add suspension points at which another step could slip in between the read
// and the write-back of a record. A synchronous call completes before the caller's next one, which
// also gives the order callers rely on ("refresh_token" stored before "access_token").
//
// "Missing" for a getter: the record or the key does not exist, or its value is false, 0, "" or null.
// Every getter answers nullopt for a missing value, so a stored false or 0 reads back as nullopt.
//
// A stored text that cannot be decrypted (the key text changed, or the file was damaged) means the
// records can no longer be trusted: the read fails with DecryptError, "Error decrypting value" and
// the cause go to the error sink, and clearing of the whole table is posted to the executor, so it
// runs after the failing step has unwound. Until then, records already cached may still be read.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "core/base/asio.hpp"
#include "core/base/random.hpp"
#include "core/store/cipher.hpp"
#include "core/store/database.hpp"
#include "core/store/store_view.hpp"

namespace store {

inline constexpr const char* kLocalUserData = "localUserData";
inline constexpr const char* kLocalSettingsData = "localSettingsData";
inline constexpr const char* kLocalContactList = "localContactList";
inline constexpr const char* kLocalAppCache = "LocalAppCache";
inline constexpr const char* kLocalFilesAttachments = "localFilesAttachments";
inline constexpr const char* kLocalAttachmentsFilesChunk = "localAttachmentsFilesChunk";

class LocalStore {
 public:
  using ErrorSink = std::function<void(std::string)>;
  using Value = std::optional<boost::json::value>;

  static void writeToStderr(std::string message);

  // Opens the table in `profileDir`. `keyText` is the setting localStoreKey (its UTF-8 bytes are the
  // key: 16, 24, 32 or 64 of them). Throws std::invalid_argument for a key of another length and
  // StoreError when no table can be opened; a damaged file is moved aside and reported to `errors`.
  LocalStore(asio::any_io_executor executor, const std::filesystem::path& profileDir, std::string_view keyText,
             base::Random& random, ErrorSink errors = writeToStderr);
  ~LocalStore();
  LocalStore(const LocalStore&) = delete;
  LocalStore& operator=(const LocalStore&) = delete;

  StoreView& encryptedStore() { return encrypted_; }
  StoreView& plainStore() { return plain_; }

  Value getLocalUserData(std::string_view key);
  void setLocalUserData(std::string_view key, boost::json::value value);
  void removeLocalUserData(std::string_view key);

  Value getLocalSettingsData(std::string_view key);
  void setLocalSettingsData(std::string_view key, boost::json::value value);
  void removeLocalSettingsData();

  Value getLocalContactList(std::string_view key);
  void setLocalContactList(std::string_view key, boost::json::value value);
  void removeLocalContactListItem(std::string_view key);
  void removeLocalContactList();

  Value getLocalAppCache(std::string_view key);
  void setLocalAppCache(std::string_view key, boost::json::value value);

  Value getLocalFilesAttachments(std::string_view key);
  void setLocalFilesAttachments(std::string_view key, boost::json::value value);

  Value getLocalAttachmentsFilesChunk(std::string_view key);
  void setLocalAttachmentsFilesChunk(std::string_view key, boost::json::value value);

  // Every record of both views, deleted one by one (sign-out, "Reset all application data").
  void removeAllLocalData();

  // The encrypted records that exist, in the order "localUserData", "localSettingsData",
  // "localContactList", "LocalAppCache".
  std::vector<std::pair<std::string, boost::json::object>> encryptedRecords();

  // A "localSettingsData" value as text; `fallback` when it is missing or not a text.
  std::string setting(std::string_view key, std::string_view fallback);

  // Forgets the decoded records, so the next reads decode the table again.
  void dropCache() { cache_.clear(); }

 private:
  static Value keyOf(const boost::json::value* record, std::string_view key);
  static void setKey(StoreView& view, std::string_view record, std::string_view key, boost::json::value value);
  static void removeKey(StoreView& view, std::string_view record, std::string_view key);

  void onDecryptFailure(const DecryptError& error);
  void clearAfterDecryptFailure();

  asio::any_io_executor executor_;
  ErrorSink errors_;
  Cipher cipher_;
  Database database_;
  RecordCache cache_;
  StoreView encrypted_;
  StoreView plain_;
  bool clearingPosted_ = false;
  // Lets a posted clearing find out that the store it was meant for is gone.
  std::shared_ptr<LocalStore*> alive_;
};

}  // namespace store
