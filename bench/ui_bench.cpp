// The UI kit's costs: rebuilding and diffing a 10,000-row screen after one row changed, against
// Boost.JSON serialising the whole tree once; the bytes those changes cost on the bridge; and, in
// the real window under Xvfb, the time from a tap in the page to the core's patch applied there.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "core/base/clock.hpp"
#include "core/ui/builders.hpp"
#include "core/ui/diff.hpp"
#include "core/ui/encode.hpp"
#include "core/ui/root.hpp"

#ifdef TESSARY_BENCH_WINDOW
#include "tests/build_paths.hpp"
#include "tests/e2e/xvfb_display.hpp"
#endif

namespace {

namespace json = boost::json;

constexpr std::size_t kRows = 10000;

// A chat list as screens draw it: avatar, name, time, unread badge, tappable.
struct ChatList {
  std::vector<std::string> names;
  std::size_t changes = 0;

  ChatList() {
    for (std::size_t i = 0; i < kRows; ++i) names.push_back("Chat " + std::to_string(i));
  }

  ui::Node row(std::size_t i) const {
    return ui::item(ui::startSlot(ui::avatar("/avatars/" + std::to_string(i % 50) + ".png")), ui::label(names[i]),
                    ui::endSlot(ui::note("12:" + std::to_string(10 + i % 50))), ui::badge(i % 7))
        .key("chat-" + std::to_string(i))
        .onTap([] {});
  }

  ui::Node view() const {
    std::vector<ui::Node> rows;
    rows.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) rows.push_back(row(i));
    return ui::page(ui::header(ui::toolbar(ui::title("Chats"))), ui::content(ui::list(std::move(rows)).key("chats")));
  }

  void changeOne() {
    ++changes;
    names[(changes * 7919) % names.size()] = "Changed " + std::to_string(changes);
  }
};

// A root wired to nothing but a byte counter, on a loop of its own.
struct Wire {
  asio::io_context context;
  base::ManualClock clock{context};
  std::size_t lastBytes = 0;
  ui::Root root{context.get_executor(), clock, [this](std::string frame) { lastBytes = frame.size(); }};

  Wire() { root.pageReady(); }
  void turn() {
    root.invalidate();
    root.flush();
  }
};

void rebuildAndDiff(benchmark::State& state) {
  ChatList chats;
  Wire wire;
  wire.root.show([&] { return chats.view(); });
  wire.turn();
  for (auto _ : state) {
    chats.changeOne();
    wire.turn();
  }
  state.counters["bytes_sent"] = static_cast<double>(wire.lastBytes);
}
BENCHMARK(rebuildAndDiff)->Unit(benchmark::kMillisecond);

void serialiseWholeTree(benchmark::State& state) {
  ChatList chats;
  ui::Node tree = chats.view();
  ui::assignKeys(tree);
  ui::IdSource ids;
  ui::numberTree(tree, ids);
  json::value encoded = ui::encodeNode(tree);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = json::serialize(encoded);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(serialiseWholeTree)->Unit(benchmark::kMillisecond);

template <class F>
double medianMs(int runs, F&& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void summary() {
  ChatList chats;
  Wire wire;
  wire.root.show([&] { return chats.view(); });
  wire.turn();
  double rebuild = medianMs(31, [&] {
    chats.changeOne();
    wire.turn();
  });
  std::size_t changedBytes = wire.lastBytes;

  ui::Node tree = chats.view();
  ui::assignKeys(tree);
  ui::IdSource ids;
  ui::numberTree(tree, ids);
  json::value encoded = ui::encodeNode(tree);
  std::size_t treeBytes = 0;
  double serialise = medianMs(31, [&] { treeBytes = json::serialize(encoded).size(); });

  // 10,000 keyed rows, one changed: the rebuild and diff against Boost.JSON serialising the whole tree.
  std::printf("bench ui_rebuild_diff_10000_rows: %.2f ms\n", rebuild);
  std::printf("bench ui_serialise_whole_tree: %.2f ms (%zu bytes)\n", serialise, treeBytes);
  std::printf("ratio ui_rebuild_diff: %.2f (target <= 1)\n", rebuild / serialise);
  std::printf("ratio ui_one_changed_row_bytes: %zu (target <= 2048)\n", changedBytes);

  // A virtual list shown at its end; a new row arrives.
  std::size_t total = kRows;
  Wire list;
  list.root.show([&] {
    return ui::page(ui::content(ui::virtualList("messages", total, [&](std::size_t i) { return chats.row(i % kRows).key("m" + std::to_string(i)); })));
  });
  list.turn();
  std::uint64_t listId = 0;
  for (const auto& child : list.root.tree().children()[0].children()[0].children())
    if (child.kind() == ui::Kind::VirtualList) listId = child.id();
  list.root.onPageFrame(json::object{{"type", "range"}, {"id", listId}, {"first", kRows - 20}, {"last", kRows}});
  list.turn();
  total = kRows + 1;
  list.turn();
  std::printf("ratio ui_virtual_list_appended_row_bytes: %zu (target <= 2048)\n", list.lastBytes);
}

#ifdef TESSARY_BENCH_WINDOW
void tapRoundTrip() {
  e2e::XvfbDisplay display;
  if (display.name().empty()) {
    std::puts("bench ui_tap_round_trip: skipped, Xvfb did not start");
    return;
  }
  auto profile = std::filesystem::temp_directory_path() / "tessary-ui-bench-profile";
  std::filesystem::remove_all(profile);
  auto run = e2e::runWithDisplay({build_paths::kTessaryBinary, "--profile-dir", profile.string(), "--exit-when-drawn", "--route",
                                  "/test?probe=tap&count=200"},
                                 display.name(), 120);
  std::filesystem::remove_all(profile);
  auto at = run.output.find("probe tap: ");
  if (at == std::string::npos) {
    std::printf("bench ui_tap_round_trip: no report (exit %d)\n%s\n", run.exitCode, run.output.c_str());
    return;
  }
  auto report = json::parse(run.output.substr(at + 11, run.output.find('\n', at) - at - 11)).as_object();
  // Tap -> core -> patch applied in the real window, 200 taps; the page's clock counts whole milliseconds.
  std::printf("bench ui_tap_round_trip_median: %.1f ms\n", report.at("medianMs").to_number<double>());
  std::printf("ratio ui_tap_round_trip_p90_ms: %.1f (target <= 4)\n", report.at("p90Ms").to_number<double>());
}
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  summary();
#ifdef TESSARY_BENCH_WINDOW
  tapRoundTrip();
#endif
  return 0;
}
