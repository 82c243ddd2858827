/*
 * Defines the distributed file store's operations as constants, each pairing an HTTP method and a
 * path with Service::Ipfs. The operations on one file name it through an {_id} placeholder in the
 * query string, and those on every file carry no placeholder.
 */
#include "files/ipfs_api.hpp"

namespace files {

using api::Delete;
using api::Get;
using api::Post;
using api::Service;

const api::Op getDfsFiles{Get, "/v1/files/uploaded", {}, Service::Ipfs};
const api::Op uploadDfsBatch{Post, "/v1/file/upload/batch", {}, Service::Ipfs};
const api::Op deleteDfsFile{Delete, "/v1/file/delete?_id={_id}", {}, Service::Ipfs};
const api::Op deleteAllDfsFiles{Delete, "/v1/file/delete-all", {}, Service::Ipfs};
const api::Op getDeletedDfsFiles{Get, "/v1/files/deleted", {}, Service::Ipfs};
const api::Op recoverDfsFile{Post, "/v1/file/recover?_id={_id}", {}, Service::Ipfs};
const api::Op recoverAllDfsFiles{Post, "/v1/file/recover-all", {}, Service::Ipfs};
const api::Op destroyDfsFile{Delete, "/v1/file/destroy?_id={_id}", {}, Service::Ipfs};
const api::Op destroyAllDfsFiles{Delete, "/v1/files/destroy", {}, Service::Ipfs};

}  // namespace files
