#pragma once

#include <string>
#include <string_view>

namespace app {

// Binary data the page posted to tessary://tessary.localhost/blob/<kind>/..., which never rides in
// bridge frames: camera pictures for the scanner, and the kinds the core keeps as in-memory files.
struct PageBlob {
  std::string kind;         // the first segment after /blob/: "camera", "photo", ...
  std::string path;         // the rest, still percent-encoded: "gray/640/480"
  std::string contentType;
  std::string body;
};

// Grey or colour pictures of the scanner's camera: <gray|rgba>/<width>/<height>.
inline constexpr std::string_view kCameraBlob = "camera";
// A still of the camera widget for takePhoto: photo/<request id>.
inline constexpr std::string_view kPhotoBlob = "photo";
// A microphone recording: recording/<name>, the name of the file it becomes.
inline constexpr std::string_view kRecordingBlob = "recording";
// The image editor's result: editor/<editor id>.
inline constexpr std::string_view kEditorBlob = "editor";

inline bool isPageBlobKind(std::string_view kind) {
  return kind == kCameraBlob || kind == kPhotoBlob || kind == kRecordingBlob || kind == kEditorBlob;
}

// A blob the core keeps as a file: the name it is sent under and its MIME type.
struct PageFile {
  std::string name;
  std::string mimeType;
  std::string bytes;
};

// The file a photo, recording or editor blob stands for. A recording's name comes from the address
// and is kept only when it is a plain file name; anything else becomes "recording".
inline PageFile pageFileOf(const PageBlob& blob) {
  std::string name = "tessary_file";
  if (blob.kind == kPhotoBlob) name = "tessary_photo";
  if (blob.kind == kEditorBlob) name = "tessary_edited";
  if (blob.kind == kRecordingBlob) {
    bool plain = !blob.path.empty() && blob.path.size() <= 128 && blob.path.front() != '.';
    for (char c : blob.path)
      plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-');
    name = plain ? blob.path : "recording";
  }
  auto type = blob.contentType.substr(0, blob.contentType.find(';'));
  return {std::move(name), type.empty() ? "application/octet-stream" : std::move(type), blob.body};
}

// A screen that takes some kinds of the page's blobs while it is shown.
class PageBlobReceiver {
 public:
  // Core thread. Answers whether the screen took the blob.
  virtual bool onPageBlob(const PageBlob& blob) = 0;

 protected:
  ~PageBlobReceiver() = default;
};

}  // namespace app
