#pragma once

#include <string>
#include <vector>

#include "core/api/operation.hpp"

// The storage service's operations (base path /api-sfs). Uploads go through Op::upload with a
// form made by fileForm / batchForm; arguments named below travel in the query.
namespace files {

// "filename", "chunk_num" (0-based), "total_chunks"; form: fileForm(chunk) -> link on the last chunk.
extern const api::Op uploadChunk;
// The same; the service converts the assembled video to MP4.
extern const api::Op uploadConvertChunk;
extern const api::Op uploadMedia;    // form: fileForm -> link
extern const api::Op convertUpload;  // form: fileForm (with the file's own name) -> link of the MP4
extern const api::Op updateFile;     // PUT, form: fileForm -> link
extern const api::Op getSfsFiles;    // array of stored file records
extern const api::Op uploadSfsBatch; // form: batchForm -> array of stored file records
extern const api::Op deleteSfsFile;  // "_id"

// The form field the service reads a single file from, and the one it reads a batch from.
inline constexpr const char* kUploadField = "uploadfile";
inline constexpr const char* kBatchField = "uploadfiles";

struct FilePart {
  std::string name;
  std::string type;  // MIME type
  std::string bytes;
};

api::Form fileForm(FilePart file);
api::Form batchForm(std::vector<FilePart> parts);

}  // namespace files
