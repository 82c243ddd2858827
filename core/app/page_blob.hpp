#pragma once

#include <string>

namespace app {

// Binary data the page posted to tessary://tessary.localhost/blob/<kind>/..., which never rides in
// bridge frames: camera pictures now, recordings later.
struct PageBlob {
  std::string kind;         // the first segment after /blob/: "camera"
  std::string path;         // the rest, still percent-encoded: "gray/640/480"
  std::string contentType;
  std::string body;
};

// A screen that takes some kinds of the page's blobs while it is shown.
class PageBlobReceiver {
 public:
  // Core thread. Answers whether the screen took the blob.
  virtual bool onPageBlob(const PageBlob& blob) = 0;

 protected:
  ~PageBlobReceiver() = default;
};

}  // namespace app
