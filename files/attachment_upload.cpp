/*
 * Turns chosen files into attachment entries whose chunks are base64 data URLs, and uploads a
 * cached entry chunk by chunk. uploadAllTypeFiles reads each file with readChunks, yielding to the
 * executor between chunks, and answers either every entry or an error with none.
 * handleUploadinFile takes the entry from AttachmentCaches and resumes at the recorded chunk
 * state. It sends each chunk through an upload operation, reports progress to onProgress through
 * setBuffer and setValue, and records the state of each chunk but the last. After the last answer
 * it puts the returned link into the message's matching media and calls finish.
 */
#include "files/attachment_upload.hpp"

#include <cmath>
#include <fstream>
#include <span>

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/lenient/json.hpp"
#include "core/store/encoding.hpp"
#include "files/media_links.hpp"
#include "files/storage_api.hpp"

namespace files {

namespace json = boost::json;

namespace {

constexpr std::string_view kBase64Marker = ";base64,";

std::string unreadable(const ChosenFile& file) {
  return "The file \"" + file.name + "\" could not be read; it may have been moved or deleted.";
}

// All of a file's chunks as data URLs; none when it cannot be read whole.
asio::awaitable<std::optional<std::vector<std::string>>> readChunks(const ChosenFile& file) {
  std::error_code error;
  // The size is taken once, so a read that returns fewer bytes than planned, as when the file
  // shrank, gives no chunks at all.
  auto size = std::filesystem::file_size(file.path, error);
  if (error) co_return std::nullopt;
  std::ifstream in(file.path, std::ios::binary);
  if (!in) co_return std::nullopt;
  std::vector<std::string> chunks;
  std::string buffer;
  auto count = chunkCount(size);
  for (std::size_t i = 0; i < count; ++i) {
    // Every chunk is kChunkSize long except the last, which holds the remainder.
    auto length = std::min<std::uintmax_t>(kChunkSize, size - i * kChunkSize);
    buffer.resize(length);
    in.read(buffer.data(), static_cast<std::streamsize>(length));
    if (in.gcount() != static_cast<std::streamsize>(length)) co_return std::nullopt;
    chunks.push_back(toDataUrl(file.type, buffer));
    // The core has one thread: let it draw and answer between chunks of a large file.
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  }
  co_return chunks;
}

double roundedShare(std::size_t done, std::size_t count) {
  // Rounded to two decimals: 1 of 3 gives 0.33, and 2 of 3 gives 0.67.
  return std::round(static_cast<double>(done) / static_cast<double>(count) * 100) / 100;
}

}  // namespace

// Ceiling division: a size of two and a half chunks gives 3, and 0 gives 0.
std::size_t chunkCount(std::uintmax_t size) { return static_cast<std::size_t>((size + kChunkSize - 1) / kChunkSize); }

std::vector<std::string> dataUrlChunks(std::string_view mimeType, std::string_view bytes) {
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < bytes.size(); at += kChunkSize) chunks.push_back(toDataUrl(mimeType, bytes.substr(at, kChunkSize)));
  return chunks;
}

std::string toDataUrl(std::string_view mimeType, std::string_view bytes) {
  std::string out = "data:";
  out += mimeType.empty() ? "application/octet-stream" : mimeType;
  out += kBase64Marker;
  // Base64 needs 4 characters for every 3 bytes, rounded up, so 10 bytes reserve 16.
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  store::encoding::appendBase64(
      out, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return out;
}

std::optional<std::pair<std::string, std::string>> fromDataUrl(std::string_view url) {
  if (url.substr(0, 5) != "data:") return std::nullopt;
  auto marker = url.find(kBase64Marker);
  if (marker == std::string_view::npos) return std::nullopt;
  std::pair<std::string, std::string> out;
  // The MIME type is the text between "data:" and ";base64,". A URL without that marker, or with
  // base64 that does not decode, gives none.
  out.first = std::string(url.substr(5, marker - 5));
  if (!store::encoding::decodeBase64(url.substr(marker + kBase64Marker.size()), out.second)) return std::nullopt;
  return out;
}

AttachmentUpload::AttachmentUpload(store::LocalStore& store, const base::Clock& clock, base::Signal* signal)
    : caches_(store), clock_(clock), signal_(signal) {}

void AttachmentUpload::setBuffer(double value) {
  bufferUploadedChunks_ = value;
  if (onProgress) onProgress();
}

void AttachmentUpload::setValue(double value) {
  uploadedChunks_ = value;
  if (onProgress) onProgress();
}

asio::awaitable<ChosenFiles> AttachmentUpload::uploadAllTypeFiles(std::vector<ChosenFile> chosen) {
  ChosenFiles out;
  for (const auto& file : chosen) {
    auto chunks = co_await readChunks(file);
    if (!chunks) {
      // One unreadable file drops the entries already read, so the caller gets all of the files or
      // none of them.
      out.entries.clear();
      out.error = unreadable(file);
      co_return out;
    }
    AttachmentEntry entry;
    entry.id = uniqueId(clock_);
    entry.type = mediaTypeOf(file.type);
    entry.url = file.previewUrl;
    entry.chunks_list = std::move(*chunks);
    entry.file = {file.name, file.type};
    out.entries.push_back(std::move(entry));
  }
  co_return out;
}

asio::awaitable<std::optional<UploadResult>> AttachmentUpload::handleUploadinFile(const messaging::MessageRecord& message,
                                                                                 const messaging::MediaItem& item) {
  auto messageId = std::to_string(message.message_id);
  UploadResult result{json::value(message.message_id), message.content.toJson()};
  auto entry = caches_.attachmentJson(messageId, item.id);
  // Without a cached entry, the message's content is returned unchanged.
  if (!entry) co_return result;
  // The chunks stay in the parsed entry: a large file is held once, not copied out of it.
  const auto type = lenient::text(*entry, "type");
  const auto* file = lenient::objectField(*entry, "file");
  const auto fileName = file ? lenient::text(*file, "name") : std::string();
  const auto fileType = file ? lenient::text(*file, "type") : std::string();
  const auto* chunksField = lenient::field(*entry, "chunks_list");
  const json::array noChunks;
  const auto& chunks = chunksField && chunksField->is_array() ? chunksField->get_array() : noChunks;

  // A video that is not video/mp4 goes through the converting upload operation.
  const bool convert = type == "video" && fileType != "video/mp4";
  const api::Op& op = convert ? uploadConvertChunk : uploadChunk;
  const auto count = chunks.size();
  // Sending resumes at the stored chunk index, and a negative one counts as 0.
  auto first = static_cast<std::size_t>(std::max<std::int64_t>(0, caches_.chunkNum(messageId, item.id).value_or(0)));
  // A chunk state past the end cannot come from this client; starting over beats marking a file
  // stored that never was.
  if (first >= count) first = 0;
  std::string link;
  for (auto g = first; g < count; ++g) {
    // The buffer share rises before a chunk is sent and the value share after its answer. For
    // example, chunk 0 of 4 shows 0.25 buffered, then 0.25 sent.
    setBuffer(roundedShare(g + 1, count));
    auto chunk = fromDataUrl(lenient::text(&chunks[g]));
    if (!chunk) throw std::runtime_error("Chunk " + std::to_string(g) + " of \"" + fileName + "\" is damaged");
    json::object query{{"filename", fileName},
                       {"chunk_num", static_cast<std::int64_t>(g)},
                       {"total_chunks", static_cast<std::int64_t>(count)}};
    auto form = fileForm({fileName, std::move(chunk->first), std::move(chunk->second)});
    auto answer = co_await op.upload(std::move(query), std::move(form), signal_);
    // No answer stops the upload with none, and the chunk state keeps the last index recorded, so
    // a later call resumes from it.
    if (!answer) co_return std::nullopt;
    if (g + 1 == count) {
      setValue(1);
      const auto* object = answer->json.if_object();
      const auto* found = object ? object->if_contains("link") : nullptr;
      // A missing or non-string link leaves the media's url empty.
      if (found && found->is_string()) link = std::string(found->get_string());
    } else {
      setValue(roundedShare(g + 1, count));
      // Recorded only for chunks before the last; the last one's state is removed by finish.
      caches_.setChunkNum(messageId, item.id, static_cast<std::int64_t>(g));
    }
  }
  // The parsed entry, with every chunk, is released before the message content is copied.
  entry.reset();

  auto content = message.content;
  for (auto& media : content.media) {
    if (media.id != item.id) continue;
    media.url = link;
    media.status = "upload";
  }
  // finish runs only after the last chunk's answer. It drops the entry and, when this was the
  // message's last attachment, the message itself from both caches.
  caches_.finish(messageId, item.id);
  result.new_content = content.toJson();
  co_return result;
}

}  // namespace files
