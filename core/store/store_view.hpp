// A view of the store's one table: records are JSON values, and the view decides the text they are
// kept as: the cipher's stored text (the encrypted view) or the JSON text itself (the plain view).
// Both views see every row, so listing or clearing through either covers all records.
//
// Decoded records are cached in memory, shared by both views: the client is the only writer of the
// file, so what it wrote last is what the file holds. Writes go to the table at once and only then
// to the cache, so a failed write leaves neither changed.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/parser.hpp>
#include <boost/json/value.hpp>

#include "core/base/random.hpp"
#include "core/store/cipher.hpp"
#include "core/store/database.hpp"

namespace store {

struct CachedRecord {
  bool encrypted = false;  // which view decoded it; the other view must read the row itself
  boost::json::value value;
};
using RecordCache = std::map<std::string, CachedRecord, std::less<>>;

class StoreView {
 public:
  using DecryptFailureHandler = std::function<void(const DecryptError&)>;

  // The plain view.
  StoreView(Database& database, RecordCache& cache);
  // The encrypted view. `onDecryptFailure` hears of every stored text that cannot be decrypted,
  // before the read fails with that DecryptError.
  StoreView(Database& database, RecordCache& cache, const Cipher& cipher, base::Random& random,
            DecryptFailureHandler onDecryptFailure);

  // nullopt for an absent record. Throws DecryptError (encrypted view) or the JSON parse error.
  std::optional<boost::json::value> get(std::string_view key);
  // The cached record, or nullptr for an absent one; valid until the cache next changes (a write,
  // take, remove or clear through either view, or LocalStore::dropCache).
  const boost::json::value* find(std::string_view key);
  // The record for a read-modify-write: moved out of the cache (no copy) or read from the table.
  // The caller writes it back with set(); should that fail, the table still holds the old record.
  std::optional<boost::json::value> take(std::string_view key);
  // The record as the table holds it, decoded afresh, without looking at or filling the cache.
  std::optional<boost::json::value> load(std::string_view key);
  void set(std::string_view key, boost::json::value value);
  void remove(std::string_view key);
  std::vector<std::string> keys();
  void clear();

 private:
  bool encrypted() const { return cipher_ != nullptr; }
  // Gives back a text buffer that grew for a very large record.
  void releaseBuffers();
  // Fills stored_ with the table's text for `value`.
  void encode(const boost::json::value& value);
  // Decodes the table's text held in stored_.
  boost::json::value decode();
  boost::json::value parse(std::string_view text);

  Database& database_;
  RecordCache& cache_;
  const Cipher* cipher_ = nullptr;
  base::Random* random_ = nullptr;
  DecryptFailureHandler onDecryptFailure_;
  // Working buffers kept between calls, so large records do not churn the allocator.
  std::string stored_;
  std::string text_;
  boost::json::parser parser_;
};

}  // namespace store
