#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace shell {

// Tests only (--page-queries SOCKET): a window test asks the page where a node or a text is and
// whether it is shown, so it finds what to click instead of using fixed places of one layout.
// Queries and answers are one JSON object a line over a Unix socket, answered in the order asked on
// each connection. The listener has its own thread: a test's questions never wait on, or hold up,
// the core's loop.
class PageQueries {
 public:
  using Answer = std::function<void(std::string answer)>;
  // Hands one query (a JSON object's text) to the page; `answer` may be called from any thread, with
  // the page's answer or with empty text when the page could not answer.
  using Ask = std::function<void(std::string query, Answer answer)>;

  // Listens at `socket`, replacing a file an earlier run left there. Throws when it cannot listen.
  PageQueries(std::filesystem::path socket, Ask ask);
  // Stops listening, ends the connections and removes the socket file.
  ~PageQueries();
  PageQueries(const PageQueries&) = delete;
  PageQueries& operator=(const PageQueries&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The script that puts one query to the page's query (web/src/ui/page_query.ts); its value is the
// answer's JSON text, or null when the page has no query (not started yet).
std::string pageQueryScript(const std::string& query);

// What the page's start script sets so that the page installs its query.
extern const char* const kPageQueriesStartScript;

}  // namespace shell
