/*
 * Checks that a placeholder takes exactly one non-empty segment, handed over decoded. It also
 * checks that the trailing slash and the segment count must agree, and that a path routed only
 * under another method reports pathKnown with no handler.
 */
#include "devservice/routes.hpp"

#include <gtest/gtest.h>

namespace devservice {
namespace {

TEST(Routes, PatternsMatchWholeSegmentsAndDecodeParameters) {
  Routes routes;
  int called = 0;
  routes.add("POST", "/api-general/chats/v1/chat/{chat_id}/join/", [&](const Request&) {
    ++called;
    return Reply{};
  });
  routes.add("GET", "/api-general/chats/v1/private/", [](const Request&) { return Reply{}; });

  struct Case {
    const char* method;
    const char* path;
    bool matches;
    bool pathKnown;
    const char* chatId;
  };
  // "4/2" splits into two segments and fails on count. "a%2Fb" stays one segment and decodes to
  // "a/b". A GET on the POST-only path finds no handler but sets pathKnown.
  const Case cases[] = {
      {"POST", "/api-general/chats/v1/chat/42/join/", true, false, "42"},
      {"POST", "/api-general/chats/v1/chat/a%2Fb/join/", true, false, "a/b"},
      {"POST", "/api-general/chats/v1/chat//join/", false, false, nullptr},
      {"POST", "/api-general/chats/v1/chat/42/join", false, false, nullptr},
      {"POST", "/api-general/chats/v1/chat/4/2/join/", false, false, nullptr},
      {"GET", "/api-general/chats/v1/chat/42/join/", false, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto match = routes.find(c.method, c.path);
    EXPECT_EQ(match.handler != nullptr, c.matches);
    EXPECT_EQ(match.pathKnown, c.pathKnown);
    if (c.chatId) {
      EXPECT_EQ(match.params.at("chat_id"), c.chatId);
    }
  }
}

}  // namespace
}  // namespace devservice
