/*
 * Declares the storage service's operations as fixed method, path and service triples, and builds
 * the multipart forms their uploads carry. `fileForm` puts one file under `kUploadField`, while
 * `batchForm` puts every part under `kBatchField` in the order given. Placeholders in braces are
 * filled from the call's arguments.
 */
#include "files/storage_api.hpp"

namespace files {

using api::Delete;
using api::Get;
using api::Post;
using api::Put;
using api::Service;

// The query parameters are written into the path: each value is percent-encoded as one component,
// so a file name cannot add or change parameters.
const api::Op uploadChunk{
    Post, "/v1/app-media/upload-chunks/?filename={filename}&chunk_num={chunk_num}&total_chunks={total_chunks}",
    {}, Service::Storage};
// Same query as `uploadChunk`, under the convert prefix of the path.
const api::Op uploadConvertChunk{
    Post,
    "/v1/app-media/convert/upload-chunks/?filename={filename}&chunk_num={chunk_num}&total_chunks={total_chunks}",
    {}, Service::Storage};
const api::Op uploadMedia{Post, "/v1/app-media/upload", {}, Service::Storage};
const api::Op convertUpload{Post, "/v1/app-media/convert/upload", {}, Service::Storage};
const api::Op updateFile{Put, "/v1/file/update", {}, Service::Storage};
const api::Op getSfsFiles{Get, "/v1/files/uploaded", {}, Service::Storage};
const api::Op uploadSfsBatch{Post, "/v1/file/upload/batch", {}, Service::Storage};
// The record to remove is named only by the `_id` query value; the body is empty.
const api::Op deleteSfsFile{Delete, "/v1/file/delete?_id={_id}", {}, Service::Storage};

api::Form fileForm(FilePart file) {
  api::Form form;
  // The part's strings are moved into the form, so the by-value argument is left empty.
  form.addFile(kUploadField, std::move(file.name), std::move(file.type), std::move(file.bytes));
  return form;
}

api::Form batchForm(std::vector<FilePart> parts) {
  api::Form form;
  // Every part uses the same field name, so an empty vector gives a form with no files.
  for (auto& file : parts) form.addFile(kBatchField, std::move(file.name), std::move(file.type), std::move(file.bytes));
  return form;
}

}  // namespace files
