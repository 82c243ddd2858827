/*
 * Holds uploaded files in memory and serves them back over HTTP for two hosts, the storage host
 * (/api-sfs/v1/) and the file store (/api-dfs/v1/). Uploads pass through keep, which picks a
 * stored name, records the file by a numeric id in files_ and puts its bytes in bytes_ under the
 * stored name; /files/{name} serves those bytes without sign-in. Chunked uploads collect in
 * assemblies_ per user and filename until the last chunk. Every route except /files/ and the
 * fail-chunk control requires a signed-in user; route handlers and public members take mutex_,
 * while keep, linkOf, recordOf and find expect it held.
 */
#include "devservice/files/file_store.hpp"

#include <chrono>
#include <stdexcept>

#include <boost/json/value_to.hpp>

#include "devservice/multipart.hpp"
#include "devservice/service.hpp"

namespace devservice {

namespace json = boost::json;

namespace {

constexpr const char* kNotSignedIn = "Authentication credentials were not provided.";
// The expire date every storage record reports.
constexpr const char* kNeverExpires = "9999-12-31T23:59:59.999999";
// Host labels stored in each file: they select the list a file belongs to and, in linkOf, which
// host its link names.
constexpr const char* kStorage = "storage";
constexpr const char* kFileStore = "ipfs";

// Reads `width` bytes starting at `at` as an unsigned big-endian number; bytes 0x01 0x02 give 258.
// The caller keeps at + width within the bytes.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A PNG starts with its 8-byte signature and then the IHDR chunk, whose data holds the width at
// offset 16 and the height at 20, four bytes each; the pair is (width, height).
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngDimensions(std::string_view bytes) {
  constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  return std::pair{bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4)};
}

// Start-of-frame markers lie in C0 to CF, but C4, C8 and CC in that range are other segment types
// and carry no frame size.
bool isFrameMarker(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks JPEG segments from after the start marker to the first frame header, whose height sits
// five bytes past the marker and width seven; the pair is again (width, height). Bytes that break
// the marker layout give no size.
std::optional<std::pair<std::uint32_t, std::uint32_t>> jpegDimensions(std::string_view bytes) {
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8) {
    return std::nullopt;
  }
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return std::nullopt;
    auto marker = static_cast<unsigned char>(bytes[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers have no length field: 0x01 and D0 to D9 take just their two bytes.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
      at += 2;
      continue;
    }
    if (isFrameMarker(marker)) {
      if (at + 9 > bytes.size()) return std::nullopt;
      return std::pair{bigEndian(bytes, at + 7, 2), bigEndian(bytes, at + 5, 2)};
    }
    // Other segments are skipped by their length, which counts its own two bytes: a segment at 2
    // with length 16 moves on to 20.
    at += 2 + bigEndian(bytes, at + 2, 2);
  }
  return std::nullopt;
}

// Characters that keep a name one plain path segment.
std::string safeName(std::string_view name) {
  std::string out;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                 c == '_';
    out += plain ? c : '_';
  }
  if (out.find_first_not_of('.') == std::string::npos) return "file";
  return out;
}

// Splits at the last dot: "a.tar.gz" gives ("a.tar", "gz"); a name with no dot, or only a leading
// one such as ".env", has no extension.
std::pair<std::string, std::string> splitExtension(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string joinExtension(const std::string& stem, const std::string& extension) {
  return extension.empty() ? stem : stem + "." + extension;
}

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Absent, non-numeric, out-of-range and trailing-text values such as "12x" all give nullopt, so
// callers treat them alike as missing.
std::optional<std::int64_t> queryNumber(const Request& request, const char* name) {
  auto found = request.query.find(name);
  if (found == request.query.end()) return std::nullopt;
  try {
    std::size_t used = 0;
    auto value = std::stoll(found->second, &used);
    if (used != found->second.size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string queryText(const Request& request, const char* name) {
  auto found = request.query.find(name);
  return found == request.query.end() ? "" : found->second;
}

// Only a part that carries a file name counts; a plain form field of the same name is passed over.
const FormPart* partNamed(const std::vector<FormPart>& parts, std::string_view name) {
  for (const auto& part : parts) {
    if (part.name == name && !part.fileName.empty()) return &part;
  }
  return nullptr;
}

// Decided by the extension after the last dot, compared case-sensitively, so "cat.600.800.png" is
// image/png and "X.PNG" falls back to application/octet-stream.
std::string contentTypeOf(const std::string& name) {
  auto extension = splitExtension(name).second;
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  if (extension == "mp4") return "video/mp4";
  if (extension == "wav") return "audio/wav";
  if (extension == "pdf") return "application/pdf";
  return "application/octet-stream";
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> imageDimensions(std::string_view bytes) {
  if (auto png = pngDimensions(bytes)) return png;
  return jpegDimensions(bytes);
}

// Example: "my.cat.png" holding an 800×600 image becomes "my_cat.600.800.png"; the stem's dots
// become '_' so the name splits into exactly name, height, width and extension. An image with no
// extension gets "img"; bytes that are not a readable PNG or JPEG, or report a zero side, keep the
// sanitized name; asMp4 forces the mp4 extension whatever the bytes.
std::string storedNameFor(const std::string& filename, std::string_view bytes, bool asMp4) {
  auto [stem, extension] = splitExtension(safeName(filename));
  if (asMp4) return joinExtension(stem, "mp4");
  auto size = imageDimensions(bytes);
  if (!size || size->first == 0 || size->second == 0) return joinExtension(stem, extension);
  for (auto& c : stem) {
    if (c == '.') c = '_';
  }
  // name.height.width.extension
  return stem + "." + std::to_string(size->second) + "." + std::to_string(size->first) + "." +
         (extension.empty() ? "img" : extension);
}

// serve is registered whatever the flag, so stored links work without the controls.
FileStore::FileStore(DevService& service, bool httpControls) : service_(service) {
  addStorageRoutes();
  addFileStoreRoutes();
  if (httpControls) addControlRoutes();
  service_.addRoute("GET", "/files/{name}", [this](const Request& request) { return serve(request); });
}

// Wraps a handler so it runs only for a signed-in user and receives that user's name; otherwise
// the reply is 401 with the not-signed-in detail.
Handler FileStore::authorized(std::function<Reply(const std::string& user, const Request& request)> handler) {
  return [this, handler = std::move(handler)](const Request& request) {
    const auto* user = service_.authorizedUser(request);
    if (!user) return Reply::detail(401, kNotSignedIn);
    return handler(user->username, request);
  };
}

void FileStore::addStorageRoutes() {
  const std::string base = "/api-sfs/v1/";
  // Binds a member handler and its extra arguments, here the convert flag, behind the sign-in
  // check.
  auto user = [this](auto member, auto... extra) {
    return authorized([this, member, extra...](const std::string& who, const Request& request) {
      return (this->*member)(who, request, extra...);
    });
  };
  service_.addRoute("POST", base + "app-media/upload-chunks/", user(&FileStore::chunk, false));
  service_.addRoute("POST", base + "app-media/convert/upload-chunks/", user(&FileStore::chunk, true));
  service_.addRoute("POST", base + "app-media/upload", user(&FileStore::single, false));
  service_.addRoute("POST", base + "app-media/convert/upload", user(&FileStore::single, true));
  // An update stores the upload as a new file with its own id, like a plain upload.
  service_.addRoute("PUT", base + "file/update", user(&FileStore::single, false));
  service_.addRoute("GET", base + "files/uploaded",
                    authorized([this](const std::string& who, const Request&) { return list(who, kStorage, false); }));
  service_.addRoute("POST", base + "file/upload/batch",
                    authorized([this](const std::string& who, const Request& r) { return batch(who, r, kStorage); }));
  // On the storage host delete destroys at once: the record and its bytes are erased, with no
  // deleted list.
  service_.addRoute("DELETE", base + "file/delete", authorized([this](const std::string& who, const Request& r) {
                      return remove(who, r, kStorage, true);
                    }));
}

void FileStore::addFileStoreRoutes() {
  const std::string base = "/api-dfs/v1/";
  service_.addRoute("GET", base + "files/uploaded",
                    authorized([this](const std::string& who, const Request&) { return list(who, kFileStore, false); }));
  service_.addRoute("POST", base + "file/upload/batch",
                    authorized([this](const std::string& who, const Request& r) { return batch(who, r, kFileStore); }));
  // On the file store delete only moves a file to the deleted list; destroy then removes it for
  // good.
  service_.addRoute("DELETE", base + "file/delete", authorized([this](const std::string& who, const Request& r) {
                      return remove(who, r, kFileStore, false);
                    }));
  service_.addRoute("DELETE", base + "file/delete-all",
                    authorized([this](const std::string& who, const Request&) { return removeAll(who, false); }));
  service_.addRoute("GET", base + "files/deleted",
                    authorized([this](const std::string& who, const Request&) { return list(who, kFileStore, true); }));
  service_.addRoute("POST", base + "file/recover",
                    authorized([this](const std::string& who, const Request& r) { return recover(who, r); }));
  service_.addRoute("POST", base + "file/recover-all",
                    authorized([this](const std::string& who, const Request&) { return recoverAll(who); }));
  service_.addRoute("DELETE", base + "file/destroy", authorized([this](const std::string& who, const Request& r) {
                      return remove(who, r, kFileStore, true);
                    }));
  service_.addRoute("DELETE", base + "files/destroy",
                    authorized([this](const std::string& who, const Request&) { return removeAll(who, true); }));
}

void FileStore::addControlRoutes() {
  service_.addRoute("POST", "/dev/v1/files/fail-chunk/", [this](const Request& request) {
    auto body = request.json();
    const auto* fields = body.if_object();
    const auto* chunk = fields ? fields->if_contains("chunk_num") : nullptr;
    // chunk_num must be an integer; status defaults to 500 and must lie in 400 to 599.
    if (!chunk || !chunk->is_int64()) return Reply::detail(400, "Field chunk_num is required");
    const auto* status = fields->if_contains("status");
    int code = status && status->is_int64() ? static_cast<int>(status->get_int64()) : 500;
    if (code < 400 || code > 599) return Reply::detail(400, "status must be an error status");
    failChunkOnce(chunk->get_int64(), code);
    return Reply::json(200, json::object{{"chunk_num", chunk->get_int64()}, {"status", code}});
  });
}

// Keyed by chunk number only, so the failure hits the next chunk with that number from any user or
// file; a second call for the same number replaces the status.
void FileStore::failChunkOnce(std::int64_t chunkNum, int status) {
  std::lock_guard lock(mutex_);
  failChunks_[chunkNum] = status;
}

// One listener at a time; a new one replaces the old.
void FileStore::onChunk(std::function<void(const std::string&, std::int64_t)> listener) {
  std::lock_guard lock(mutex_);
  chunkListener_ = std::move(listener);
}

// Seeds a file for `owner` on the storage host as if uploaded without conversion, and returns its
// link.
std::string FileStore::seedFile(const std::string& owner, const std::string& filename, std::string bytes) {
  std::lock_guard lock(mutex_);
  return linkOf(keep(owner, kStorage, filename, std::move(bytes), false));
}

std::optional<std::string> FileStore::storedBytes(const std::string& storedName) const {
  std::lock_guard lock(mutex_);
  auto found = bytes_.find(storedName);
  if (found == bytes_.end()) return std::nullopt;
  return found->second;
}

std::size_t FileStore::chunksReceived() const {
  std::lock_guard lock(mutex_);
  return chunksReceived_;
}

Reply FileStore::chunk(const std::string& user, const Request& request, bool convert) {
  auto filename = queryText(request, "filename");
  auto chunkNum = queryNumber(request, "chunk_num");
  auto total = queryNumber(request, "total_chunks");
  // chunk_num must lie in [0, total_chunks): with total_chunks 3, indexes 0 to 2 are accepted and
  // 3 is refused.
  if (filename.empty() || !chunkNum || !total || *total < 1 || *chunkNum < 0 || *chunkNum >= *total) {
    return Reply::detail(400, "filename, chunk_num and total_chunks are required");
  }
  auto parts = parseMultipart(request.header("Content-Type"), request.body);
  const auto* file = parts ? partNamed(*parts, "uploadfile") : nullptr;
  if (!file) return Reply::detail(400, "uploadfile is required");

  std::function<void(const std::string&, std::int64_t)> listener;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock so onChunk may replace the listener while this copy runs.
    listener = chunkListener_;
  }
  // Outside the lock: a test may kill the sender or call the controls from here.
  if (listener) listener(filename, *chunkNum);

  std::lock_guard lock(mutex_);
  // Counted before the failure check, so a chunk failed on purpose still counts as received.
  ++chunksReceived_;
  if (auto failing = failChunks_.find(*chunkNum); failing != failChunks_.end()) {
    auto status = failing->second;
    // The injected failure is spent here, so a retry of the same chunk goes through.
    failChunks_.erase(failing);
    return Reply::detail(status, "The chunk could not be stored.");
  }
  auto& assembly = assemblies_[{user, filename}];
  // A different total_chunks for the same user and filename starts the assembly over, dropping
  // earlier chunks.
  if (assembly.total != *total) assembly = Assembly{*total, {}};
  assembly.chunks[*chunkNum] = file->value;
  // Example with total 3: chunks 0 and 1 answer with their own number; chunk 2 leads to assembly.
  if (*chunkNum + 1 < *total) return Reply::json(200, json::object{{"chunk_num", *chunkNum}});

  // Indexes are below total and a repeated index overwrites, so a size equal to total means every
  // index is present. If the last index came early, this 400 leaves the assembly in place, and
  // sending it again after the rest completes the file.
  if (static_cast<std::int64_t>(assembly.chunks.size()) != *total) {
    return Reply::detail(400, "Chunks are missing.");
  }
  std::string bytes;
  for (auto& [index, data] : assembly.chunks) bytes += data;
  // Erased before keep, so the next upload under the same filename starts empty.
  assemblies_.erase({user, filename});
  const auto& stored = keep(user, kStorage, filename, std::move(bytes), convert);
  return Reply::json(200, json::object{{"link", linkOf(stored)}});
}

Reply FileStore::single(const std::string& user, const Request& request, bool convert) {
  auto parts = parseMultipart(request.header("Content-Type"), request.body);
  const auto* file = parts ? partNamed(*parts, "uploadfile") : nullptr;
  if (!file) return Reply::detail(400, "uploadfile is required");
  std::lock_guard lock(mutex_);
  const auto& stored = keep(user, kStorage, file->fileName, file->value, convert);
  return Reply::json(200, json::object{{"link", linkOf(stored)}});
}

Reply FileStore::list(const std::string& user, const std::string& host, bool deleted) const {
  std::lock_guard lock(mutex_);
  json::array out;
  for (const auto& [id, file] : files_) {
    if (file.owner == user && file.host == host && file.deleted == deleted) out.push_back(recordOf(file));
  }
  return Reply::json(200, out);
}

Reply FileStore::batch(const std::string& user, const Request& request, const std::string& host) {
  auto parts = parseMultipart(request.header("Content-Type"), request.body);
  if (!parts) return Reply::detail(400, "A form body is required");
  std::lock_guard lock(mutex_);
  json::array out;
  for (const auto& part : *parts) {
    // Only parts named uploadfiles with a file name are kept, each as its own file with its own
    // id.
    if (part.name != "uploadfiles" || part.fileName.empty()) continue;
    out.push_back(recordOf(keep(user, host, part.fileName, part.value, false)));
  }
  if (out.empty()) return Reply::detail(400, "uploadfiles is required");
  return Reply::json(200, out);
}

Reply FileStore::remove(const std::string& user, const Request& request, const std::string& host, bool forGood) {
  std::lock_guard lock(mutex_);
  // find refuses another user's id and another host's file alike, so both end in 404.
  auto* file = find(user, queryText(request, "_id"), host);
  // The file store destroys only what is in its deleted list.
  bool wrongList = host == kFileStore && file && file->deleted != forGood;
  // On the file store, delete needs a live file and destroy a deleted one: destroying a live file
  // or deleting a deleted one answers 404.
  if (!file || wrongList) return Reply::detail(404, "Not found.");
  if (!forGood) {
    file->deleted = true;
    return Reply::json(200, json::object{{"detail", "deleted"}});
  }
  bytes_.erase(file->storedName);
  files_.erase(file->id);
  return Reply::json(200, json::object{{"detail", "destroyed"}});
}

Reply FileStore::removeAll(const std::string& user, bool forGood) {
  std::lock_guard lock(mutex_);
  // erase returns the next position, so the loop keeps a valid iterator while destroying.
  for (auto at = files_.begin(); at != files_.end();) {
    auto& file = at->second;
    bool mine = file.owner == user && file.host == kFileStore;
    // Destroy-all removes only files already in the deleted list; delete-all marks every file
    // store file of the user as deleted.
    if (mine && forGood && file.deleted) {
      bytes_.erase(file.storedName);
      at = files_.erase(at);
      continue;
    }
    if (mine && !forGood) file.deleted = true;
    ++at;
  }
  return Reply::json(200, json::object{{"detail", forGood ? "destroyed" : "deleted"}});
}

Reply FileStore::recover(const std::string& user, const Request& request) {
  std::lock_guard lock(mutex_);
  auto* file = find(user, queryText(request, "_id"), kFileStore);
  // Only a deleted file can be recovered; a live one answers 404.
  if (!file || !file->deleted) return Reply::detail(404, "Not found.");
  file->deleted = false;
  return Reply::json(200, json::object{{"detail", "recovered"}});
}

Reply FileStore::recoverAll(const std::string& user) {
  std::lock_guard lock(mutex_);
  for (auto& [id, file] : files_) {
    // Clears the flag on all of the user's file store files; live ones stay as they are.
    if (file.owner == user && file.host == kFileStore) file.deleted = false;
  }
  return Reply::json(200, json::object{{"detail", "recovered"}});
}

Reply FileStore::serve(const Request& request) const {
  std::lock_guard lock(mutex_);
  // The route pattern always binds name; the lookup is by stored name, not by id, and needs no
  // sign-in.
  auto name = request.params.at("name");
  auto found = bytes_.find(name);
  if (found == bytes_.end()) return Reply::detail(404, "Not found.");
  Reply reply;
  reply.body = found->second;
  reply.contentType = contentTypeOf(name);
  // Stored files are public links: the page may read them (an audio's waveform is decoded from its bytes).
  reply.headers.emplace_back("Access-Control-Allow-Origin", "*");
  return reply;
}

// The caller must hold mutex_; the returned reference points into files_ and is read while that
// lock is still held.
const FileStore::StoredFile& FileStore::keep(const std::string& user, const std::string& host,
                                             const std::string& filename, std::string bytes, bool asMp4) {
  // Ids come from a counter, so each kept file gets a new one.
  auto id = std::to_string(nextId_++);
  auto name = storedNameFor(filename, bytes, asMp4);
  // Example: a second "cat.600.800.png" kept with id 7 is stored as "7_cat.600.800.png".
  if (bytes_.count(name)) {
    // Same name again: the id keeps both, in front so that an image's size stays at its place.
    name = id + "_" + name;
  }
  StoredFile file{id, user, filename, name, host, static_cast<std::int64_t>(bytes.size()), nowSeconds(), false};
  bytes_[name] = std::move(bytes);
  return files_[id] = std::move(file);
}

std::string FileStore::linkOf(const StoredFile& file) const {
  auto host = file.host == kStorage ? service_.storageHost() : service_.ipfsHost();
  return "https://" + host + "/files/" + file.storedName;
}

// Only storage records carry expire_date, always the never-expiring value.
json::object FileStore::recordOf(const StoredFile& file) const {
  json::object record{{"id", file.id},      {"filename", file.filename}, {"link", linkOf(file)},
                      {"size", file.size},  {"creation_date", file.created}};
  if (file.host == kStorage) record["expire_date"] = kNeverExpires;
  return record;
}

// Returns null when the id is unknown, owned by another user or kept on another host; the caller
// must hold mutex_.
FileStore::StoredFile* FileStore::find(const std::string& user, const std::string& id, const std::string& host) {
  auto found = files_.find(id);
  if (found == files_.end() || found->second.owner != user || found->second.host != host) return nullptr;
  return &found->second;
}

// A JSON snapshot of the file records and the id counter, without bytes; fileIds and bytesOfFile
// supply the bytes that readSaved needs beside it.
json::value FileStore::saved() const {
  std::lock_guard lock(mutex_);
  json::array files;
  for (const auto& [id, file] : files_) {
    files.push_back(json::object{{"id", file.id},          {"owner", file.owner}, {"filename", file.filename},
                                 {"stored_name", file.storedName}, {"host", file.host}, {"size", file.size},
                                 {"created", file.created}, {"deleted", file.deleted}});
  }
  return json::object{{"files", std::move(files)}, {"next_id", nextId_}};
}

std::vector<std::string> FileStore::fileIds() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto& [id, file] : files_) ids.push_back(id);
  return ids;
}

std::optional<std::string> FileStore::bytesOfFile(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto file = files_.find(id);
  if (file == files_.end()) return std::nullopt;
  auto found = bytes_.find(file->second.storedName);
  if (found == bytes_.end()) return std::nullopt;
  return found->second;
}

// Reads a snapshot from saved plus the bytes keyed by file id. Everything is parsed and checked
// first, throwing on a missing field or missing bytes, and nothing in the store changes until the
// returned function runs; it then replaces all files, bytes and the counter under the lock. The
// store must outlive that function. Assemblies and injected failures are left as they are.
std::function<void()> FileStore::readSaved(const json::value& saved, std::map<std::string, std::string> bytesById) {
  const auto& fields = saved.as_object();
  auto text = [](const json::value& entry, const char* name) { return json::value_to<std::string>(entry.at(name)); };
  std::map<std::string, StoredFile> files;
  std::map<std::string, std::string> bytes;
  for (const auto& entry : fields.at("files").as_array()) {
    StoredFile file{text(entry, "id"),   text(entry, "owner"), text(entry, "filename"),
                    text(entry, "stored_name"), text(entry, "host"), entry.at("size").to_number<std::int64_t>(),
                    entry.at("created").to_number<std::int64_t>(), entry.at("deleted").as_bool()};
    auto kept = bytesById.find(file.id);
    if (kept == bytesById.end()) throw std::runtime_error("the bytes of " + file.storedName + " are missing");
    bytes[file.storedName] = std::move(kept->second);
    auto id = file.id;
    files[id] = std::move(file);
  }
  // Restoring the counter keeps new ids from reusing saved ones.
  auto nextId = fields.at("next_id").to_number<std::int64_t>();
  return [this, files = std::move(files), bytes = std::move(bytes), nextId]() mutable {
    std::lock_guard lock(mutex_);
    files_ = std::move(files);
    bytes_ = std::move(bytes);
    nextId_ = nextId;
  };
}

}  // namespace devservice
