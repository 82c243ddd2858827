/*
 * Drives clients and operations against a local double of the service through Harness, which signs
 * in, runs coroutines to completion and records every request the double receives. The tests check
 * what goes on the wire (declared fields only, an escaped query, path arguments held in one
 * segment, multipart forms for storage) and how failures surface as RequestErrors: bodies that are
 * not JSON, cut or oversized replies, refused connections, unverified certificates, nesting past
 * the depth bound, and a storage 5xx without a repeat. Two more count connections: one kept alive
 * per host, and TLS sessions resumed only for the same server.
 */
#include "core/api/client.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <boost/json/parse.hpp>

#include "core/api/answer.hpp"
#include "core/api/http_transport.hpp"
#include "core/api/operation.hpp"
#include "core/api/request_error.hpp"
#include "core/api/testing/harness.hpp"
#include "core/api/tls.hpp"
#include "devservice/certificate.hpp"
#include "devservice/multipart.hpp"

namespace api {
namespace {

using testing::Harness;

// Full paths as the double sees them, with the service prefix that Op paths leave out.
constexpr const char* kCreate = "/api-general/chats/v1/chat/create/";
constexpr const char* kSearch = "/api-general/chats/v1/search/";
constexpr const char* kUpload = "/api-sfs/test/v1/upload/";

// Two lowercase digits per byte, high half first: byte 0x89 gives "89".
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// The parts the double received, values in hexadecimal so that binary content survives JSON.
boost::json::value partsAsJson(const devservice::Request& request) {
  // Null when the body does not parse as multipart, so a wrongly encoded request fails the
  // comparison.
  auto parts = devservice::parseMultipart(request.header("Content-Type"), request.body);
  if (!parts) return nullptr;
  boost::json::array out;
  for (const auto& part : *parts) {
    out.push_back({{"name", part.name}, {"file", part.fileName}, {"type", part.contentType}, {"value", hex(part.value)}});
  }
  return out;
}

TEST(Operation, SendsOnlyTheGivenDeclaredFields) {
  Harness h;
  h.signIn("alice");
  h.service.addRoute("POST", kCreate, [](const devservice::Request&) { return devservice::Reply::json(201, {{"id", 7}}); });
  h.service.addRoute("GET", kSearch, [](const devservice::Request&) { return devservice::Reply::json(200, boost::json::array{}); });
  const Op createChat{Post, "/chats/v1/chat/create/", Fields{"chat_name", "chat_description", "participants", "is_public"}};
  const Op searchChats{Get, "/chats/v1/search/", Fields{"search_term", "page"}};

  // The undeclared field is not sent, nor is chat_description, whose value is null; is_public,
  // declared but not given, is absent too.
  auto created = h.run(createChat.call(
      {{"chat_name", "news"}, {"chat_description", nullptr}, {"participants", {1, 2}}, {"undeclared", "x"}}));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status, 201);
  EXPECT_EQ(created->json, boost::json::parse(R"({"id":7})"));
  auto create = h.requestsTo(kCreate).at(0);
  EXPECT_EQ(boost::json::parse(create.body), boost::json::parse(R"({"chat_name":"news","participants":[1,2]})"));
  EXPECT_EQ(create.header("Content-type"), "application/json");
  EXPECT_EQ(create.header("Authorization"), "Bearer " + *h.tokens.accessToken());

  // The null page is dropped, and the space and ampersand are percent-encoded so that the value
  // stays one parameter.
  ASSERT_TRUE(h.run(searchChats.call({{"search_term", "a b&c"}, {"page", nullptr}})));
  EXPECT_EQ(h.requestsTo(kSearch).at(0).path, "/api-general/chats/v1/search/?search_term=a%20b%26c");
}

TEST(Operation, PathArgumentsCannotLeaveTheirSegment) {
  Harness h;
  h.signIn("alice");
  h.service.addRoute("POST", "/api-general/chats/v1/chat/{chat_id}/join/", [](const devservice::Request& request) {
    return devservice::Reply::json(200, {{"chat_id", request.params.at("chat_id")}});
  });
  const Op joinChat{Post, "/chats/v1/chat/{chat_id}/join/"};
  // A slashed, dotted argument reaches the route as one segment and comes back unchanged instead
  // of reaching another endpoint; a bare ".." throws.
  auto answer = h.run(joinChat.call({{"chat_id", "../../account/v1/delete?x=1"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json.at("chat_id"), "../../account/v1/delete?x=1");
  EXPECT_THROW(h.run(joinChat.call({{"chat_id", ".."}})), RequestError);
}

TEST(Client, FailuresWithoutAUsableAnswerBecomeRequestErrors) {
  Harness h;
  h.signIn("alice");
  h.service.addRoute("GET", "/api-general/test/v1/html/", [](const devservice::Request&) {
    devservice::Reply reply;
    reply.body = "<html>gateway</html>";
    reply.contentType = "text/html";
    return reply;
  });
  h.service.addRoute("GET", "/api-general/test/v1/cut/", [](const devservice::Request&) {
    devservice::Reply reply;
    reply.body = std::string(100000, 'x');
    // The reply ends after 1000 of its 100000 bytes.
    reply.cutAfter = 1000;
    return reply;
  });
  h.service.addRoute("GET", "/api-general/test/v1/huge/", [](const devservice::Request&) {
    devservice::Reply reply;
    // One byte over kMaxAnswerBytes.
    reply.body = std::string(kMaxAnswerBytes + 1, ' ');
    return reply;
  });
  h.service.addRoute("GET", "/api-sfs/test/v1/list/", [](const devservice::Request&) {
    return devservice::Reply::json(200, boost::json::array{});
  });

  struct Case {
    const char* name;
    Op op;
    int status;
    const char* message;
  };
  // Status 0 marks failures without a complete answer; only the HTML reply has a real status, 200.
  const Case cases[] = {
      {"not JSON", Op{Get, "/test/v1/html/"}, 200, "is not JSON"},
      {"cut short", Op{Get, "/test/v1/cut/"}, 0, "was cut short"},
      {"too large", Op{Get, "/test/v1/huge/"}, 0, "larger than 64 MiB"},
      {"refused", Op{Get, "/test/v1/list/", {}, Service::Storage}, 0, "Cannot connect to"},
  };
  // Only the storage host is dead, so only the storage case cannot connect.
  h.service.setHostState("storage", devservice::HostState::Dead);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      h.run(c.op.call({}));
      ADD_FAILURE() << "expected a RequestError";
    } catch (const RequestError& error) {
      EXPECT_EQ(error.status(), c.status);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

// An array nested `depth` levels deep around one number.
std::string nestedArrays(std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

TEST(Answer, DeepAnswersParseUpToTheDepthBoundAndNoFurther) {
  // A message quoting a quote a hundred times over is about two hundred levels.
  auto deep = parseAnswerBody(200, nestedArrays(200));
  const boost::json::value* inner = &deep;
  // Walks 199 wrappers down to the innermost array, which holds the 1.
  for (int level = 0; level < 199; ++level) inner = &inner->as_array().at(0);
  EXPECT_EQ(inner->as_array().at(0), 1);
  // Exactly kMaxAnswerDepth parses; one level more throws through notJson.
  EXPECT_NO_THROW(parseAnswerBody(200, nestedArrays(kMaxAnswerDepth)));
  EXPECT_THROW(parseAnswerBody(200, nestedArrays(kMaxAnswerDepth + 1)), RequestError);
}

TEST(Client, ACertificateThatDoesNotVerifyFailsTheRequest) {
  Harness h;
  h.signIn("alice");
  auto otherAnchor = std::filesystem::temp_directory_path() / "tessary-api-test-other-anchor.pem";
  std::ofstream(otherAnchor) << devservice::makeSelfSignedCertificate().certificatePem;

  // Both an empty CA file and a file holding an unrelated self-signed certificate must fail
  // verification.
  for (const std::string& caFile : {std::string(), otherAnchor.string()}) {
    SCOPED_TRACE("trust anchor: " + caFile);
    auto settings = h.settings;
    settings.caFile = caFile;
    // Built with the changed settings but the harness's tokens, clock and random.
    Gateway untrusting(h.context.get_executor(), settings, h.tokens, h.clock, h.random);
    auto client = h.run(untrusting.storageAPI());
    ASSERT_TRUE(client);
    try {
      h.run(client->get("/anything/"));
      ADD_FAILURE() << "expected a RequestError";
    } catch (const RequestError& error) {
      EXPECT_NE(std::string(error.what()).find("certificate not accepted"), std::string::npos) << error.what();
    }
  }
  std::filesystem::remove(otherAnchor);
  // No request reached the double: each handshake failed before anything was sent.
  EXPECT_TRUE(h.service.requestLog().empty());
}

TEST(Client, KeepsOneConnectionAlivePerHost) {
  Harness h;
  h.signIn("alice");
  h.service.addRoute("GET", "/api-general/test/v1/thing/", [](const devservice::Request&) {
    return devservice::Reply::json(200, {{"thing", 1}});
  });
  const Op getThing{Get, "/test/v1/thing/"};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(h.run(getThing.call({})));
  auto log = h.service.requestLog();
  ASSERT_EQ(log.size(), 6u);  // the health check and five requests
  // Every logged request came over the first connection, and the transport opened only one.
  for (const auto& entry : log) EXPECT_EQ(entry.connection, log.front().connection);
  EXPECT_EQ(h.gateway->transport().connectionsOpened(), 1u);
}

TEST(Client, NewConnectionsResumeTheTlsSessionOfTheirOwnServerOnly) {
  Harness h;
  auto healthCheck = [&](HttpTransport& transport, const std::string& host) {
    HttpRequest request;
    request.endpoint = parseEndpoint(host);
    request.target = testing::kHealthCheck;
    auto answer = h.run(transport.send(std::move(request), nullptr));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
  };
  // Each transport opens a connection of its own; all share the gateway's TLS context.
  HttpTransport first(h.context.get_executor(), h.gateway->tls(), h.clock);
  healthCheck(first, h.settings.apiHosts[0]);
  EXPECT_EQ(first.connectionsResumed(), 0u);
  HttpTransport second(h.context.get_executor(), h.gateway->tls(), h.clock);
  healthCheck(second, h.settings.apiHosts[0]);
  // second resumes the session that first left in the shared TLS context.
  EXPECT_EQ(second.connectionsResumed(), 1u);
  // Another server (the same certificate, another port) gets no session of the first's.
  HttpTransport other(h.context.get_executor(), h.gateway->tls(), h.clock);
  healthCheck(other, h.settings.apiHosts[1]);
  EXPECT_EQ(other.connectionsResumed(), 0u);
  // A context of its own knows no session at all.
  auto ownTls = makeClientTlsContext(h.settings.caFile);
  HttpTransport fresh(h.context.get_executor(), ownTls, h.clock);
  healthCheck(fresh, h.settings.apiHosts[0]);
  EXPECT_EQ(fresh.connectionsResumed(), 0u);
  // Each of the four transports opened exactly one connection.
  EXPECT_EQ(first.connectionsOpened() + second.connectionsOpened() + other.connectionsOpened() + fresh.connectionsOpened(), 4u);
}

TEST(Client, StorageSendsFormsAndFailsAtOnceOnServerErrors) {
  Harness h;
  h.signIn("alice");
  h.service.addRoute("POST", kUpload, [](const devservice::Request& request) {
    return devservice::Reply::json(200, partsAsJson(request));
  });
  const Op uploadChunk{Post, "/test/v1/upload/", Fields{"chunk_number", "upload_id"}, Service::Storage};
  // Holds a NUL and a 0xff byte; the explicit length keeps all ten bytes past the NUL.
  std::string bytes("\x89PNG\r\n--\0\xff", 10);
  Form files;
  files.addFile("file", "photo.png", "image/png", bytes);

  // The null upload_id is dropped, the number 3 travels as the text "3", and the file follows as
  // its own part.
  auto answer = h.run(uploadChunk.upload({{"chunk_number", 3}, {"upload_id", nullptr}}, files));
  ASSERT_TRUE(answer);
  boost::json::array expected{{{"name", "chunk_number"}, {"file", ""}, {"type", ""}, {"value", hex("3")}},
                              {{"name", "file"}, {"file", "photo.png"}, {"type", "image/png"}, {"value", hex(bytes)}}};
  EXPECT_EQ(answer->json, expected);
  auto sent = h.requestsTo(kUpload).at(0);
  EXPECT_EQ(sent.host, "storage");
  // The boundary is generated, so only the prefix is checked.
  EXPECT_EQ(sent.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);

  // One 502 is enough: storage clients choose no server, so the error is thrown without a repeat
  // and the path sees two requests in all.
  h.service.failPath(kUpload, 502, 1);
  try {
    h.run(uploadChunk.upload({{"chunk_number", 4}}, files));
    ADD_FAILURE() << "expected a RequestError";
  } catch (const RequestError& error) {
    EXPECT_EQ(error.status(), 502);
  }
  EXPECT_EQ(h.requestsTo(kUpload).size(), 2u);
}

}  // namespace
}  // namespace api
