/*
 * Answers the page's private origin by path: /blob uploads, /media picture streams and /local
 * preview links go to their own handlers, and any other GET or HEAD is served from the embedded
 * asset table. Upload checks (kind, method, size) and the 204 run on the caller's thread, while
 * the upload itself is posted to the core's executor. Media and local lookups are posted to the
 * core as well, so their reply is called from the core thread, not the caller's.
 */
#include "shell/page_origin.hpp"

#include <exception>

#include <boost/asio/post.hpp>

#include "calls/media/media_views.hpp"
#include "shell/assets/asset_table.hpp"

namespace shell {

namespace {

constexpr std::string_view kBlobPrefix = "/blob/";
constexpr std::string_view kMediaPrefix = "/media/";

PageResponse status(int code, const char* text) { return {code, "text/plain", text, nullptr}; }

PageResponse asset(std::string_view encodedPath) {
  try {
    auto answer = assets::AssetTable::embedded().respond(encodedPath);
    return {answer.status, std::move(answer.contentType), std::move(answer.body), nullptr};
  } catch (const std::exception& error) {
    // A damaged embedded file is a broken build: say so rather than serve wrong bytes.
    return {500, "text/plain", error.what(), nullptr};
  }
}

bool isRead(const std::string& method) { return method == "GET" || method == "HEAD"; }

}  // namespace

PageOrigin::PageOrigin(asio::any_io_executor core, app::Application& application, MediaAnswers* media,
                       files::LocalFiles* localFiles)
    : core_(std::move(core)), application_(application), media_(media), localFiles_(localFiles) {}

void PageOrigin::serve(PageRequest request, PageReply reply) const {
  std::string_view path = request.path;
  // A bare "/blob" also goes here so it gets 404 from the kind check instead of an asset lookup.
  if (path.starts_with(kBlobPrefix) || path == "/blob") return serveBlob(std::move(request), reply);
  if (path.starts_with(kMediaPrefix)) return serveMedia(request, std::move(reply));
  if (path.starts_with(files::kLocalPathPrefix)) return serveLocal(request, std::move(reply));
  if (!isRead(request.method)) return reply(status(405, "Method not allowed"));
  reply(asset(path));
}

void PageOrigin::serveBlob(PageRequest request, const PageReply& reply) const {
  std::string_view rest = request.path;
  // The min keeps "/blob" (5 bytes, shorter than the 6-byte prefix) from overrunning; rest becomes
  // empty and fails below.
  rest.remove_prefix(std::min(rest.size(), kBlobPrefix.size()));
  const auto slash = rest.find('/');
  const std::string_view kind = rest.substr(0, slash);
  // "/blob/photo" has a valid kind but no slash after it, so it is 404 like an unknown kind.
  if (!app::isPageBlobKind(kind) || slash == std::string_view::npos) return reply(status(404, "Not found"));
  if (request.method != "POST") return reply(status(405, "Method not allowed"));
  // Only recordings get the 64 MiB limit: a 9 MiB photo is 413, a 9 MiB recording passes.
  const auto limit = kind == app::kRecordingBlob ? kMaxRecordingBytes : kMaxBlobBytes;
  if (request.body.size() > limit) return reply(status(413, "Too large"));
  app::PageBlob blob{std::string(kind), std::string(rest.substr(slash + 1)), std::move(request.contentType),
                     std::move(request.body)};
  // The 204 below is sent before the core sees the blob, so it does not say whether any screen
  // took it.
  asio::post(core_, [&application = application_, blob = std::move(blob)] { application.onPageBlob(blob); });
  reply({204, "text/plain", {}, nullptr});
}

void PageOrigin::serveMedia(const PageRequest& request, PageReply reply) const {
  if (!isRead(request.method)) return reply(status(405, "Method not allowed"));
  if (!media_) return reply(status(404, "Not found"));
  // open() runs on the core thread, and the reply is made there, with a live body and no fixed
  // bytes.
  asio::post(core_, [answers = media_, path = request.path, reply = std::move(reply)] {
    auto body = answers->open(path);
    if (!body) return reply(status(404, "Not found"));
    reply({200, kMediaContentType, {}, std::move(body)});
  });
}

void PageOrigin::serveLocal(const PageRequest& request, PageReply reply) const {
  if (!isRead(request.method)) return reply(status(405, "Method not allowed"));
  if (!localFiles_) return reply(status(404, "Not found"));
  // The lookup and the reply both happen on the core thread; the status comes from the lookup,
  // including its 404s.
  asio::post(core_, [files = localFiles_, path = request.path, reply = std::move(reply)] {
    auto answer = files->answer(path);
    reply({answer.status, std::move(answer.contentType), std::move(answer.body), nullptr});
  });
}

}  // namespace shell
