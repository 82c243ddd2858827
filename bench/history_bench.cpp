// Opening the 10,000-message chat of the demo: the history request through the message channel
// component to typed records ready to draw, against Boost.JSON's parse of the same body alone; and
// one live message frame applied to that list, with the patch the conversation's virtual list sends.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/api/answer.hpp"
#include "core/api/gateway.hpp"
#include "core/api/token_store.hpp"
#include "core/app/services.hpp"
#include "core/base/clock.hpp"
#include "core/base/random.hpp"
#include "core/socket/channel_factory.hpp"
#include "core/store/local_store.hpp"
#include "core/ui/builders.hpp"
#include "core/ui/root.hpp"
#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"
#include "messaging/message_feed.hpp"
#include "messaging/messages_api.hpp"

namespace json = boost::json;
using Millis = std::chrono::duration<double, std::milli>;

namespace {

// Seeds the development service's demo chats, signs a user in and times whole history requests
// through the message feed. Once the service is gone, it times turning the captured body into
// typed records, set against a bare Boost.JSON parse of the same bytes. It then draws the
// conversation as a virtual list in a UI root and times appended and edited message frames, noting
// each patch's size. All async work runs on one io_context that is only driven by hand, through
// runToEnd or the root's flushes. Request and parse figures are the best of kRounds rounds.
constexpr int kRounds = 15;
// An odd count gives median a single middle value: with 101 sorted values it returns index 50.
constexpr int kFrames = 101;

// Takes its argument by value, so sorting leaves the caller's vector untouched; with an even count
// it returns the upper middle value, e.g. 1,2,3,4 gives index 2, the value 3.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The least of interleaved rounds: on a shared machine, what the work costs when nothing else runs.
double best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// Wall time of one call of work on the steady clock, as fractional milliseconds; anything work
// runs on the context counts toward it.
template <class F>
double timeMs(F&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return Millis(std::chrono::steady_clock::now() - start).count();
}

// Runs the context one handler at a time until this coroutine's completion handler fires, so
// detached steps queued on the same context also progress, but the loop ends as soon as work does.
// restart is needed because an io_context that ran out of work returns at once from further runs.
// An exception from the coroutine is caught in the handler and rethrown here, in the caller.
void runToEnd(asio::io_context& context, asio::awaitable<void> work) {
  bool done = false;
  std::exception_ptr failure;
  asio::co_spawn(context, std::move(work), [&](std::exception_ptr error) {
    done = true;
    failure = error;
  });
  context.restart();
  while (!done) context.run_one();
  if (failure) std::rethrow_exception(failure);
}

// Calls the history endpoint directly, outside the feed, and re-serializes the answer's JSON into
// the byte string that the later parse rounds work on; no answer throws, and runToEnd carries the
// throw into main.
asio::awaitable<std::string> fetchBody(std::string chatId) {
  json::object args{{"chat_id", std::move(chatId)}};
  auto answer = co_await messaging::getChatMessages.call(std::move(args));
  if (!answer) throw std::runtime_error("no history answer");
  co_return json::serialize(answer->json);
}

// A conversation row as the conversation screen draws one: avatar, author, text, time.
ui::Node messageRow(const messaging::MessageRecord& message) {
  // Seconds since midnight, taking the creation time as seconds and ignoring time zones:
  // 1800000000 % 86400 is 28800, drawn below as 08:00.
  const auto clock = message.creation_datetime % 86400;
  char time[8];
  std::snprintf(time, sizeof time, "%02d:%02d", static_cast<int>(clock / 3600), static_cast<int>(clock / 60 % 60));
  // An empty author_avatar falls back to the default image and a missing text to an empty span;
  // the key is "m" and the message id, so rows of different messages get different keys.
  return ui::item(ui::startSlot(ui::avatar(message.author_avatar.empty() ? "/avatars/default-avatar-45.webp"
                                                                         : message.author_avatar)),
                  ui::label(message.author), ui::span(message.content.text.value_or("")), ui::endSlot(ui::note(time)))
      .key("m" + std::to_string(message.message_id));
}

// Depth-first search for the first VirtualList node, returning its id; 0 stands for none found,
// and main throws on it.
std::uint64_t virtualListId(const ui::Node& node) {
  if (node.kind() == ui::Kind::VirtualList) return node.id();
  for (const auto& child : node.children()) {
    if (auto id = virtualListId(child)) return id;
  }
  return 0;
}

}  // namespace

int main() {
  // The double runs in this process only as long as requests need it: the client-side figures are
  // taken after it has gone, so that its memory and thread do not weigh on them.
  auto service = std::make_unique<devservice::DevService>();
  // Identity and messaging are built on the service before it starts, and seedDemo fills the
  // chats, including the long one whose id is taken below.
  auto identity = std::make_unique<devservice::Identity>(*service);
  auto chats = std::make_unique<devservice::Messaging>(*service, identity.get());
  chats->seedDemo();
  service->start();
  auto tokens = service->seedUser("alice");
  const auto longChat = chats->longChatId();
  const auto chatId = std::to_string(longChat);

  asio::io_context context;
  base::SteadyClock clock;
  api::MemoryTokenStore tokenStore(tokens.access, tokens.refresh);
  auto settings = service->clientSettings();
  api::Gateway gateway(context.get_executor(), settings, tokenStore, clock, base::systemRandom());
  // Installs the gateway for the whole of main; it is uninstalled only at the end, after the inner
  // scope has destroyed everything built on it.
  api::install(&gateway);
  realtime::ChannelFactory channels(gateway);
  // Named after the pid so that runs at the same time get separate profile folders; the folder is
  // removed at the end.
  auto profile = std::filesystem::temp_directory_path() / ("tessary-history-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(profile);
  {
    // The inner scope destroys the store, feed and root before the profile folder is removed and
    // the gateway uninstalled.
    store::LocalStore store(context.get_executor(), profile, std::string(64, 'a'), base::systemRandom());
    app::Services services{store, gateway, channels, clock, base::systemRandom(), settings, {}, false};

    std::size_t frames = 0;
    std::size_t lastBytes = 0;
    // Each frame the root sends bumps the count and leaves only its size; the frame loop compares
    // counts before and after to know a patch went out.
    ui::Root root(context.get_executor(), clock, [&](std::string frame) {
      ++frames;
      lastBytes = frame.size();
    });
    messaging::MessageFeed::Hooks hooks;
    // Steps the feed starts are spawned detached on the same context, so they only move while
    // something runs that context.
    hooks.run = [&](asio::awaitable<void> step) { asio::co_spawn(context, std::move(step), asio::detached); };
    hooks.changed = [&] { root.invalidate(); };
    messaging::MessageFeed feed(services, chatId, hooks);

    // The body as the client receives it, and the same request through the component.
    std::string body;
    // The coroutine takes the id by value and the output by reference; body lives to the end of
    // the scope, past the coroutine's end.
    runToEnd(context, [](std::string id, std::string& out) -> asio::awaitable<void> {
      out = co_await fetchBody(std::move(id));
    }(chatId, body));
    runToEnd(context, feed.getMessages());  // warms the connection
    std::vector<double> request;
    // Each round is a full request through the feed: the service builds its answer in process,
    // then the client parses it into records.
    for (int round = 0; round < kRounds; ++round) {
      request.push_back(timeMs([&] { runToEnd(context, feed.getMessages()); }));
    }
    // Stopped and destroyed in reverse order of construction: chats and identity hold the service,
    // so they go first.
    service->stop();
    chats.reset();
    identity.reset();
    service.reset();

    std::vector<double> core, boostParse;
    // sink adds up sizes of every timed result so the results are used after timing; main returns
    // 1 if it stays 0.
    std::size_t sink = feed.all_chat_messages().size();
    // Results are freed outside the timed parts on both sides.
    json::value parsed;
    std::vector<messaging::MessageRecord> records;
    json::value parsedAlone;
    for (int round = 0; round < kRounds; ++round) {
      // Clearing and shrinking first frees the previous round's result before the timer starts, so
      // no round pays for releasing the one before.
      parsed = nullptr;
      records.clear();
      records.shrink_to_fit();
      core.push_back(timeMs([&] {
        parsed = api::parseAnswerBody(200, body);
        // The answer's data member is moved into messagesFrom rather than passed as a copy.
        records = messaging::messagesFrom(std::move(parsed.as_object()["data"]));
      }));
      sink += records.size();
      parsedAlone = nullptr;
      boostParse.push_back(timeMs([&] { parsedAlone = json::parse(body); }));
      sink += parsedAlone.as_object().size();
    }
    parsed = nullptr;
    records.clear();
    parsedAlone = nullptr;
    const double megabytes = static_cast<double>(body.size()) / (1024.0 * 1024.0);
    std::printf("history: %zu messages, %.2f MiB answer\n", feed.all_chat_messages().size(), megabytes);
    std::printf("bench history_request_to_model: %.1f ms (request, the double's answer, parse, typed records)\n",
                best(request));
    std::printf("bench history_body_to_model: %.1f ms (parse + typed records of the same body)\n", best(core));
    std::printf("bench history_boost_parse: %.1f ms (Boost.JSON parse of the body alone)\n", best(boostParse));
    // Ratio of best times; e.g. 30 ms against 15 ms prints 2.000, the stated target.
    std::printf("ratio history_body_to_model: %.3f (target <= 2)\n", best(core) / best(boostParse));
    std::printf("ratio history_request_to_model: %.3f (for scale: includes the double building its answer)\n",
                best(request) / best(boostParse));

    // The conversation's list at its end, as the page reports it.
    root.pageReady();
    // One virtual list over all messages, its rows built by index through messageRow.
    root.show([&] {
      const auto& messages = feed.all_chat_messages();
      return ui::page(ui::content(ui::virtualList("messages", messages.size(),
                                                  [&](std::size_t i) { return messageRow(messages[i]); })));
    });
    root.flush();
    const auto listId = virtualListId(root.tree());
    if (listId == 0) throw std::runtime_error("no virtual list drawn");
    const auto total = feed.all_chat_messages().size();
    // Reports, as the page would, that the last 20 rows are on screen; with 10,000 messages that
    // is first 9980, last 10000.
    root.onPageFrame(json::object{{"type", "range"}, {"id", listId}, {"first", total - 20}, {"last", total}});
    root.flush();

    // New ids continue after the last loaded message, so each appended frame carries an id the
    // list does not hold yet.
    auto nextId = feed.all_chat_messages().back().message_id;
    std::vector<double> appended, edited;
    std::size_t appendedBytes = 0, editedBytes = 0;
    for (int i = 0; i < kFrames; ++i) {
      const auto before = frames;
      // A whole record in the live frame's shape; the empty avatar makes the row take the default
      // image, and creation times step one second per frame.
      auto text = json::serialize(json::object{
          {"message_id", ++nextId}, {"chat", longChat}, {"author", "bob"}, {"author_avatar", ""},
          {"creation_datetime", 1800000000 + i}, {"content", {{"text", "A new message " + std::to_string(i)}}},
          {"is_edited", false}, {"is_deleted", false}, {"reactions", json::array()}, {"readed_by", json::array()}});
      // Timed part: the feed applies the frame and the flush sends the resulting patch.
      appended.push_back(timeMs([&] {
        feed.handleFrame(text);
        root.flush();
      }));
      if (frames == before) throw std::runtime_error("the frame sent no patch");
      appendedBytes = lastBytes;
      // The page follows the end, as it does at the bottom of a conversation.
      const auto now = feed.all_chat_messages().size();
      root.onPageFrame(json::object{{"type", "range"}, {"id", listId}, {"first", now - 20}, {"last", now}});
      root.flush();

      // nextId is now the message just appended, so nextId - 1 is the one before it: the last
      // history message on the first pass, then the message appended on the previous pass. The
      // edit frame carries only some fields, with is_edited set.
      auto edit = json::serialize(json::object{{"message_id", nextId - 1}, {"chat", longChat},
                                               {"author", "bob"}, {"creation_datetime", 1800000000 + i},
                                               {"content", {{"text", "Edited " + std::to_string(i)}}},
                                               {"is_edited", true}});
      edited.push_back(timeMs([&] {
        feed.handleFrame(edit);
        root.flush();
      }));
      editedBytes = lastBytes;
    }
    std::printf("bench history_frame_append: %.3f ms core, %zu bytes patch (targets <= 1 ms, <= 4096 bytes)\n",
                median(appended), appendedBytes);
    std::printf("bench history_frame_edit: %.3f ms core, %zu bytes patch (targets <= 1 ms, <= 4096 bytes)\n",
                median(edited), editedBytes);
    // Returns 1 only if every result the timed parts produced was empty.
    if (sink == 0) return 1;
  }
  // Removed only after the inner scope has closed the local store that wrote into it.
  std::filesystem::remove_all(profile);
  api::install(nullptr);
  return 0;
}
