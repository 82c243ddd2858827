#pragma once

#include <cstddef>
#include <string>

#include "core/app/application.hpp"
#include "core/base/asio.hpp"
#include "shell/host.hpp"
#include "shell/media_answers.hpp"

namespace shell {

// The largest upload the page may post: a camera picture is well under 1 MiB.
inline constexpr std::size_t kMaxBlobBytes = 8u << 20;

// Everything the private origin tessary://tessary.localhost/ answers: the embedded interface
// files; the page's uploads (POST /blob/<kind>/...), handed to the core and answered 204; and the
// core's pictures (GET /media/<name>) as MJPEG streams.
class PageOrigin {
 public:
  // `application` and `media` are used on the core thread only, through `core`. Without `media`
  // every /media address is unknown.
  PageOrigin(asio::any_io_executor core, app::Application& application, MediaAnswers* media);

  // Window thread: answers at once, or later from the core thread.
  void serve(PageRequest request, PageReply reply) const;

 private:
  void serveBlob(PageRequest request, const PageReply& reply) const;
  void serveMedia(const PageRequest& request, PageReply reply) const;

  asio::any_io_executor core_;
  app::Application& application_;
  MediaAnswers* media_;
};

// PNG bytes of the window icon, from the embedded favicon set.
std::string windowIcon();

}  // namespace shell
