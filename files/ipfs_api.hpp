#pragma once

#include "core/api/operation.hpp"

// The distributed file store's operations (base path /api-dfs). Deleting moves a file to the
// deleted list; recovering brings it back; destroying removes it for good.
namespace files {

extern const api::Op getDfsFiles;         // array of stored file records
extern const api::Op uploadDfsBatch;      // form: batchForm -> array of stored file records
extern const api::Op deleteDfsFile;       // "_id"
extern const api::Op deleteAllDfsFiles;
extern const api::Op getDeletedDfsFiles;  // array of stored file records in the deleted list
extern const api::Op recoverDfsFile;      // "_id"
extern const api::Op recoverAllDfsFiles;
extern const api::Op destroyDfsFile;      // "_id"
extern const api::Op destroyAllDfsFiles;  // the whole deleted list

}  // namespace files
