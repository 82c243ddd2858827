// The double's file store: image names from PNG and JPEG headers, the program's fail-chunk control
// over HTTP, and the public files the page reads from another origin.
#include "devservice/files/file_store.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/api/form.hpp"
#include "core/api/http_transport.hpp"
#include "core/api/tls.hpp"
#include "core/base/random.hpp"
#include "devservice/messaging/link_previews.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"

namespace devservice {
namespace {

// Builds 16 fixed header bytes, then width and height as four big-endian bytes each: png(800, 600)
// appends 00 00 03 20 and then 00 00 02 58.
std::string png(std::uint32_t width, std::uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (auto value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((value >> shift) & 0xff));
  }
  return bytes;
}

// Each case traces storedNameFor. The size goes height first, so png(800, 600) gives
// cat.600.800.png. In "my.cat.png" the stem's dot becomes '_'. A header with a zero size, or bytes
// that are no image, keep the name as sent. Path separators are replaced. ".." alone becomes
// "file". asMp4 swaps the extension whatever the bytes.
TEST(FileStoreNames, ImagesCarryTheirSizeOtherFilesKeepTheirName) {
  std::string jpeg("\xff\xd8\xff\xe1\0\x04xx\xff\xc2\0\x11\x08\x01\x00\x02\x00\x03", 19);
  struct Case {
    const char* name;
    std::string bytes;
    bool asMp4;
    const char* stored;
  };
  const Case cases[] = {
      {"cat.png", png(800, 600), false, "cat.600.800.png"},
      {"my.cat.png", png(10, 20), false, "my_cat.20.10.png"},
      {"progressive.jpg", jpeg, false, "progressive.256.512.jpg"},
      {"noextension", png(1, 2), false, "noextension.2.1.img"},
      {"notes.pdf", "%PDF-1.7", false, "notes.pdf"},
      {"fake.png", "not a picture", false, "fake.png"},
      {"zero.png", png(0, 5), false, "zero.png"},
      {"../../etc/passwd", "x", false, ".._.._etc_passwd"},
      {"..", "x", false, "file"},
      {"clip.mov", "moov", true, "clip.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(storedNameFor(c.name, c.bytes, c.asMp4), c.stored) << c.name;
  // Three bytes are too few to hold a JPEG size, so no dimensions come back rather than a read
  // past the end.
  EXPECT_FALSE(imageDimensions(std::string("\xff\xd8\xff", 3)));  // cut short
}

// The program's control over HTTP, driven by a plain client that trusts the double's certificate.
struct FileStoreControlTest : ::testing::Test {
  // One API host is enough for the control route. httpControls makes the double serve
  // /dev/v1/files/ routes as well.
  static Options withControls() {
    Options options;
    options.apiHosts = 1;
    options.httpControls = true;
    return options;
  }

  // The body runs after every member below is built, so the file store and messaging routes exist
  // before start(). Every call is then made with the seeded user's access token.
  FileStoreControlTest() : service(withControls()) {
    service.start();
    token = service.seedUser("alice").access;
  }

  // Sends one authorized POST through the project's transport and blocks until it answers. A
  // transport error is rethrown out of run() instead of being swallowed.
  std::pair<int, boost::json::value> call(std::string host, std::string target, std::string body,
                                          std::string contentType) {
    api::HttpRequest request;
    request.method = api::Post;
    request.endpoint = api::parseEndpoint(host);
    request.target = std::move(target);
    request.body = std::move(body);
    request.headers.emplace_back("Content-Type", std::move(contentType));
    request.headers.emplace_back("Authorization", "Bearer " + token);
    std::optional<api::HttpResponse> response;
    asio::co_spawn(context, transport.send(std::move(request), nullptr),
                   [&](std::exception_ptr error, std::optional<api::HttpResponse> answer) {
                     if (error) std::rethrow_exception(error);
                     response = std::move(answer);
                   });
    // run() returns once it runs out of work, and the context stays stopped after that; restart()
    // lets this call run it again.
    context.restart();
    context.run();
    return {response->status, boost::json::parse(response->body)};
  }

  // Uploads one chunk of "f.bin" as a multipart form. The form is encoded with the seeded random
  // so each run builds the same request. Only the HTTP status is kept.
  int chunk(int number, int total, const std::string& bytes) {
    api::Form form;
    form.addFile("uploadfile", "f.bin", "application/octet-stream", bytes);
    auto encoded = form.encode(random);
    auto target = "/api-sfs/v1/app-media/upload-chunks/?filename=f.bin&chunk_num=" + std::to_string(number) +
                  "&total_chunks=" + std::to_string(total);
    return call(service.storageHost(), target, encoded.body, encoded.contentType).first;
  }

  // A plain GET with its whole answer, headers included, as the page's loader sees it.
  boost::beast::http::response<boost::beast::http::string_body> get(const std::string& host, const std::string& target) {
    namespace http = boost::beast::http;
    // A blocking TLS client on the same context, outside the transport. It sends no token, which
    // shows that stored files and preview pictures are public.
    auto endpoint = api::parseEndpoint(host);
    boost::beast::ssl_stream<boost::beast::tcp_stream> stream(context, tls);
    boost::asio::ip::tcp::resolver resolver(context);
    boost::beast::get_lowest_layer(stream).connect(resolver.resolve(endpoint.host, std::to_string(endpoint.port)));
    stream.handshake(boost::asio::ssl::stream_base::client);
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, host);
    http::write(stream, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return response;
  }

  // Members are built in this order, so service exists before files, messaging and the TLS context
  // that reads its CA file.
  DevService service;
  FileStore files{service, true};
  Messaging messaging{service};
  std::string token;
  base::SeededRandom random{3};
  asio::io_context context;
  base::ManualClock clock{context};
  boost::asio::ssl::context tls = api::makeClientTlsContext(service.caFile().string());
  api::HttpTransport transport{context.get_executor(), tls, clock};
};

// The control rejects a missing chunk_num and a status of 200. Chunk 1 then fails once with 502
// and is accepted when resent. The two chunks join as "abcd" under the plain name f.bin. All three
// arrivals are counted, the failed one included.
TEST_F(FileStoreControlTest, AChunkFailsOnceWhenAskedAndTheFileStillAssembles) {
  auto control = [&](const std::string& body) {
    return call(service.apiHosts()[0], "/dev/v1/files/fail-chunk/", body, "application/json").first;
  };
  EXPECT_EQ(control(R"({"chunk_num": 1, "status": 502})"), 200);
  EXPECT_EQ(control(R"({"status": 502})"), 400);
  EXPECT_EQ(control(R"({"chunk_num": 1, "status": 200})"), 400);
  EXPECT_EQ(chunk(0, 2, "ab"), 200);
  EXPECT_EQ(chunk(1, 2, "cd"), 502);
  EXPECT_EQ(chunk(1, 2, "cd"), 200);
  EXPECT_EQ(files.storedBytes("f.bin"), "abcd");
  EXPECT_EQ(files.chunksReceived(), 3u);
}

// A one-chunk upload completes at once. The stored file is served on the storage host with a
// wildcard CORS header, so a page on another origin can read it.
TEST_F(FileStoreControlTest, ThePageMayReadStoredFilesAndLinkPreviewPicturesFromItsOwnOrigin) {
  ASSERT_EQ(chunk(0, 1, "RIFF-and-more"), 200);
  auto file = get(service.storageHost(), "/files/f.bin");
  EXPECT_EQ(file.result_int(), 200);
  EXPECT_EQ(file.body(), "RIFF-and-more");
  EXPECT_EQ(file["Access-Control-Allow-Origin"], "*");

  // A known page's picture is the double's own; a page without one, or a double not listening yet, has none.
  const auto base = "https://" + service.apiHosts()[0] + std::string(chats::kLinkPreviewImagesPath);
  auto previews = chats::linkPreviews("see https://tessary.example/notes/weekly and https://example.com/", base);
  ASSERT_EQ(previews.size(), 2u);
  EXPECT_EQ(previews[0].at("image").as_string(), base + "notes.svg");
  EXPECT_EQ(previews[1].at("image").as_string(), "");
  // With no base given there is no address to build, so even the known page gets an empty image.
  EXPECT_EQ(chats::linkPreviews("https://tessary.example/notes/weekly")[0].at("image").as_string(), "");

  auto picture = get(service.apiHosts()[0], std::string(chats::kLinkPreviewImagesPath) + "notes.svg");
  EXPECT_EQ(picture.result_int(), 200);
  EXPECT_EQ(picture[boost::beast::http::field::content_type], "image/svg+xml");
  EXPECT_TRUE(picture.body().starts_with("<svg")) << picture.body();
  EXPECT_NE(picture.body().find("Weekly notes"), std::string::npos);
  EXPECT_EQ(picture["Access-Control-Allow-Origin"], "*");
  // A picture name with no known page answers 404.
  EXPECT_EQ(get(service.apiHosts()[0], std::string(chats::kLinkPreviewImagesPath) + "nothing.svg").result_int(), 404);
}

}  // namespace
}  // namespace devservice
