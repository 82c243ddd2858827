#pragma once

// Absolute paths of this build that tests and benchmarks need: the programs they start and the
// files they read or write. A target gets the ones it names through tessary_build_paths()
// (cmake/BuildPaths.cmake); naming one it was not given fails at link time.
namespace build_paths {

extern const char* const kTessaryBinary;      // the window
extern const char* const kBareWebkit;         // the bare web view program the start-up benches compare with
extern const char* const kDevserviceBinary;   // the service double
extern const char* const kUploadResumeProbe;  // the cut-down client the upload resumption test kills
extern const char* const kDevSignIn;          // signs a demo user of the double into a profile
extern const char* const kStoreVectors;       // the cipher's test vectors
extern const char* const kWrittenByClient;    // where the store test leaves a record for the page's reader

}  // namespace build_paths
