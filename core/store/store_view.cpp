#include "core/store/store_view.hpp"

#include <boost/json/serializer.hpp>
#include <boost/system/system_error.hpp>

namespace store {
namespace {

namespace json = boost::json;

// JSON text into a buffer whose capacity is kept from earlier calls.
void serializeInto(const json::value& value, std::string& out) {
  json::serializer serializer;
  serializer.reset(&value);
  out.clear();
  // Appended piece by piece: resizing to the kept capacity first would fill all of it with zeros on
  // every write, so each small write would cost as much as the largest record ever written.
  char piece[16384];
  while (!serializer.done()) {
    auto part = serializer.read(piece, sizeof piece);
    out.append(part.data(), part.size());
  }
}

// The text buffers keep their capacity so that repeated writes of ordinary records allocate
// nothing; one that grew for a very large record (an attachment cache holding a file's chunks) is
// given back, or it would stay resident at that size for the rest of the run.
constexpr std::size_t kKeptBufferBytes = 1 << 20;

void releaseIfLarge(std::string& buffer) {
  if (buffer.capacity() > kKeptBufferBytes) std::string().swap(buffer);
}

}  // namespace

StoreView::StoreView(Database& database, RecordCache& cache) : database_(database), cache_(cache) {}

StoreView::StoreView(Database& database, RecordCache& cache, const Cipher& cipher, base::Random& random,
                     DecryptFailureHandler onDecryptFailure)
    : database_(database),
      cache_(cache),
      cipher_(&cipher),
      random_(&random),
      onDecryptFailure_(std::move(onDecryptFailure)) {}

std::optional<json::value> StoreView::get(std::string_view key) {
  const json::value* record = find(key);
  if (!record) return std::nullopt;
  return *record;
}

const json::value* StoreView::find(std::string_view key) {
  auto cached = cache_.find(key);
  if (cached != cache_.end() && cached->second.encrypted == encrypted()) return &cached->second.value;
  std::optional<json::value> loaded = load(key);
  if (!loaded) return nullptr;
  auto [entry, inserted] = cache_.insert_or_assign(std::string(key), CachedRecord{encrypted(), std::move(*loaded)});
  return &entry->second.value;
}

std::optional<json::value> StoreView::take(std::string_view key) {
  auto cached = cache_.find(key);
  if (cached == cache_.end() || cached->second.encrypted != encrypted()) return load(key);
  json::value record = std::move(cached->second.value);
  cache_.erase(cached);
  return record;
}

std::optional<json::value> StoreView::load(std::string_view key) {
  if (!database_.get(key, stored_)) return std::nullopt;
  json::value value = decode();
  releaseBuffers();
  return value;
}

void StoreView::set(std::string_view key, json::value value) {
  encode(value);
  database_.set(key, stored_);
  releaseBuffers();
  cache_.insert_or_assign(std::string(key), CachedRecord{encrypted(), std::move(value)});
}

void StoreView::remove(std::string_view key) {
  database_.remove(key);
  if (auto cached = cache_.find(key); cached != cache_.end()) cache_.erase(cached);
}

std::vector<std::string> StoreView::keys() { return database_.keys(); }

void StoreView::clear() {
  database_.clear();
  cache_.clear();
}

void StoreView::releaseBuffers() {
  releaseIfLarge(stored_);
  releaseIfLarge(text_);
}

void StoreView::encode(const json::value& value) {
  if (!encrypted()) {
    serializeInto(value, stored_);
    return;
  }
  serializeInto(value, text_);
  cipher_->encryptText(text_, *random_, stored_);
}

json::value StoreView::decode() {
  if (!encrypted()) return parse(stored_);
  try {
    cipher_->decryptText(stored_, text_);
  } catch (const DecryptError& error) {
    if (onDecryptFailure_) onDecryptFailure_(error);
    throw;
  }
  return parse(text_);
}

json::value StoreView::parse(std::string_view text) {
  parser_.reset();
  boost::system::error_code error;
  parser_.write(text, error);
  if (error) throw boost::system::system_error(error);
  return parser_.release();
}

}  // namespace store
