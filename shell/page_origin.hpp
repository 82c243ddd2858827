#pragma once

#include <cstddef>
#include <string>

#include "core/app/application.hpp"
#include "core/base/asio.hpp"
#include "files/local_files.hpp"
#include "shell/host.hpp"
#include "shell/media_answers.hpp"

namespace shell {

// The largest upload the page may post: a camera picture or an edited image is well under 8 MiB.
inline constexpr std::size_t kMaxBlobBytes = 8u << 20;
// Recordings are longer: about twelve minutes of 44.1 kHz 16-bit mono WAV. The window reads
// request bodies up to this size; every other kind is held to kMaxBlobBytes.
inline constexpr std::size_t kMaxRecordingBytes = 64u << 20;

// Everything the private origin tessary://tessary.localhost/ answers: the embedded interface
// files; the page's uploads (POST /blob/<kind>/...), handed to the core and answered 204; the
// core's pictures (GET /media/<name>) as MJPEG streams; and the page's local preview links
// (GET /local/<token>): the bytes of a file the user chose or the core holds.
class PageOrigin {
 public:
  // `application` and `media` are used on the core thread only, through `core`. Without `media`
  // every /media address is unknown.
  // `localFiles` likewise; without it every /local address is unknown.
  PageOrigin(asio::any_io_executor core, app::Application& application, MediaAnswers* media,
             files::LocalFiles* localFiles = nullptr);

  // Window thread: answers at once, or later from the core thread.
  void serve(PageRequest request, PageReply reply) const;

 private:
  void serveBlob(PageRequest request, const PageReply& reply) const;
  void serveMedia(const PageRequest& request, PageReply reply) const;
  void serveLocal(const PageRequest& request, PageReply reply) const;

  asio::any_io_executor core_;
  app::Application& application_;
  MediaAnswers* media_;
  files::LocalFiles* localFiles_;
};

}  // namespace shell
