/*
 * Checks diff four ways: fixed tree pairs whose exact patch lists are spelled out, random trees
 * whose patches a PageModel applies and compares with the new tree's encoding, a large list where
 * one row changes, and repeated keys. Each test keeps the same order: assignKeys on both trees,
 * numberTree only on the old one with a fresh IdSource, then diff, which gives the new tree its
 * ids itself.
 */
#include "core/ui/diff.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include <boost/json.hpp>

#include "core/ui/builders.hpp"
#include "core/ui/encode.hpp"
#include "core/ui/page_model.hpp"

namespace ui {
namespace {

namespace json = boost::json;

// Each label's text equals its key, so an inserted node shows the key twice, as
// "key":"x","text":"x".
Node keyed(std::vector<std::string> keys) {
  Node list(Kind::List);
  list.key("l");
  for (const auto& key : keys) list.add(label(key).key(key));
  return list;
}

// The expected patches are JSON text, parsed before comparing, so their spacing does not matter.
struct DiffCase {
  const char* name;
  std::function<Node()> before;
  std::function<Node()> after;
  const char* patches;
};

// Ids are numbered in preorder from 1: the list is 1, its children 2, 3, 4...; new nodes get 5 on.
TEST(Diff, TreePairsGiveExactlyTheseOperations) {
  // Worked trace for "reversed": a,b,c hold ids 2,3,4; moving 3 before 2 gives b,a,c, then moving
  // 4 before 3 gives c,b,a. In "remove and insert at once" the last id used is 3, so the new node
  // c gets 4.
  const std::vector<DiffCase> cases = {
      {"nothing changed", [] { return keyed({"a", "b", "c"}); }, [] { return keyed({"a", "b", "c"}); }, "[]"},
      {"reorder: last to front", [] { return keyed({"a", "b", "c"}); }, [] { return keyed({"c", "a", "b"}); },
       R"([{"op":"move","id":4,"before":2}])"},
      {"reorder: first to back", [] { return keyed({"a", "b", "c"}); }, [] { return keyed({"b", "c", "a"}); },
       R"([{"op":"move","id":2}])"},
      {"reversed", [] { return keyed({"a", "b", "c"}); }, [] { return keyed({"c", "b", "a"}); },
       R"([{"op":"move","id":3,"before":2},{"op":"move","id":4,"before":3}])"},
      {"insert in the middle", [] { return keyed({"a", "b", "c"}); }, [] { return keyed({"a", "x", "b", "c"}); },
       R"([{"op":"insert","parent":1,"before":3,"node":{"id":5,"kind":"label","key":"x","text":"x"}}])"},
      {"append", [] { return keyed({"a"}); }, [] { return keyed({"a", "b"}); },
       R"([{"op":"insert","parent":1,"node":{"id":3,"kind":"label","key":"b","text":"b"}}])"},
      {"remove", [] { return keyed({"a", "b", "c"}); }, [] { return keyed({"a", "c"}); },
       R"([{"op":"remove","id":3}])"},
      {"remove and insert at once", [] { return keyed({"a", "b"}); }, [] { return keyed({"c", "a"}); },
       R"([{"op":"remove","id":3},{"op":"insert","parent":1,"before":2,"node":{"id":4,"kind":"label","key":"c","text":"c"}}])"},
      {"prop set and removed",
       [] { return keyed({"a"}).add(label("b").key("b").color("danger")); },
       [] { return keyed({"a"}).add(label("b").key("b").prop("slot", "end")); },
       R"([{"op":"props","id":3,"set":{"slot":"end"},"unset":["color"]}])"},
      {"handler added", [] { return keyed({"a"}); }, [] { return keyed({}).add(label("a").key("a").onTap([] {})); },
       R"([{"op":"props","id":2,"set":{"on":"tap"}}])"},
      {"text change", [] { return keyed({"a", "b"}); }, [] { return keyed({"a"}).add(label("B!").key("b")); },
       R"([{"op":"text","id":3,"text":"B!"}])"},
      {"kind change keeps the place", [] { return keyed({"a", "b", "c"}); },
       [] { return keyed({"a"}).add(badge("b").key("b")).add(label("c").key("c")); },
       R"([{"op":"replace","id":3,"node":{"id":5,"kind":"badge","key":"b","text":"b"}}])"},
      {"root kind change", [] { return keyed({"a"}); }, [] { return box(label("a").key("a")).key("l"); },
       R"([{"op":"replace","id":1,"node":{"id":3,"kind":"box","key":"l","children":[{"id":4,"kind":"label","key":"a","text":"a"}]}}])"},
      {"unkeyed children pair by kind and place", [] { return box(label("one"), note("n"), label("two")).key("l"); },
       [] { return box(label("one"), label("two!"), note("n")).key("l"); },
       R"([{"op":"text","id":4,"text":"two!"},{"op":"move","id":4,"before":3}])"},
  };
  // A new IdSource per case restarts numbering at 1, which the ids in the expected text rely on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IdSource ids;
    Node before = c.before();
    Node after = c.after();
    assignKeys(before);
    assignKeys(after);
    // Only the old tree is numbered here; diff reuses ids for shared nodes of the new tree and
    // numbers the rest.
    numberTree(before, ids);
    json::array patches;
    diff(before, after, ids, patches);
    EXPECT_EQ(json::value(patches), json::parse(c.patches)) << json::serialize(patches);
  }
}

// Random trees over a small pool of keys and kinds, so that pairs share, move, retype and drop nodes.
class TreeMaker {
 public:
  explicit TreeMaker(unsigned seed) : random_(seed) {}

  // Kinds come from four, texts are empty about one time in three or else one of four values, and
  // props and a tap handler are added at random, so paired trees often match partly.
  Node tree(int depth) {
    static const Kind kinds[] = {Kind::Box, Kind::List, Kind::Item, Kind::Label};
    Node node(kinds[pick(4)], pick(3) == 0 ? std::string() : "t" + std::to_string(pick(4)));
    if (pick(2)) node.prop("color", pick(2) ? "red" : "blue");
    if (pick(3) == 0) node.prop("n", static_cast<int>(pick(3)));
    if (pick(4) == 0) node.onTap([] {});
    if (depth > 0) {
      std::vector<int> keys = {0, 1, 2, 3, 4, 5, 6, 7};
      std::shuffle(keys.begin(), keys.end(), random_);
      // pick(6) gives at most 5 children, fewer than the 8 shuffled keys, so keys[i] stays in
      // range and keyed siblings never share a key.
      auto count = pick(6);
      for (std::size_t i = 0; i < count; ++i) {
        Node child = tree(depth - 1);
        // Some children go unkeyed, to cover keys made from kind and place.
        if (pick(4)) child.key("k" + std::to_string(keys[i]));
        node.add(std::move(child));
      }
    }
    return node;
  }

 private:
  // Draws uniformly from 0 to n-1; n must be at least 1.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  std::mt19937 random_;
};

// A fixed seed makes every run draw the same 400 rounds.
TEST(Diff, PatchesAppliedToTheOldTreeGiveTheNewOne) {
  TreeMaker maker(20240105);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    IdSource ids;
    Node before = maker.tree(3);
    before.key("root");
    assignKeys(before);
    numberTree(before, ids);
    PageModel page;
    // The page starts from one root operation carrying the whole encoded old tree.
    page.apply(json::array{json::object{{"op", "root"}, {"node", encodeNode(before)}}});

    // A chain of frames, as a screen that keeps changing sends them.
    for (int frame = 0; frame < 3; ++frame) {
      Node after = maker.tree(3);
      // In one round of seven the middle frame's root gets another key, covering roots whose keys
      // differ between frames.
      after.key(round % 7 == 0 && frame == 1 ? "other-root" : "root");
      assignKeys(after);
      json::array patches;
      diff(before, after, ids, patches);
      ASSERT_NO_THROW(page.apply(patches)) << json::serialize(patches);
      // The page is built only from patches, so matching the encoding, ids included, checks both
      // the operations and the ids diff gave the new tree.
      ASSERT_EQ(json::value(page.toJson(page.root())), json::value(encodeNode(after)))
          << "patches: " << json::serialize(patches);
      // The new tree, already numbered by diff, becomes the old tree of the next frame without
      // numberTree.
      before = std::move(after);
    }
  }
}

TEST(Diff, AnUnchangedRowAmongManyCostsNothingAndAChangedOneOneOperation) {
  auto rows = [](int changed) {
    Node list(Kind::List);
    list.key("l");
    for (int i = 0; i < 2000; ++i)
      list.add(item(label(i == changed ? "changed" : "row " + std::to_string(i))).key("r" + std::to_string(i)));
    return list;
  };
  IdSource ids;
  Node before = rows(-1);
  assignKeys(before);
  numberTree(before, ids);
  Node after = rows(1234);
  assignKeys(after);
  json::array patches;
  diff(before, after, ids, patches);
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0].at("op"), "text");
  // 2000 items each holding one label, plus the list, make 4001 ids; the last id staying 4001
  // shows diff took no fresh ones.
  EXPECT_EQ(ids.last(), before.children().size() * 2 + 1) << "no node was numbered anew";
}

TEST(Diff, RepeatedKeysAreMadeUniqueSoThePageCanTellThemApart) {
  Node list = keyed({"a", "a", "b", "a"});
  assignKeys(list);
  std::set<std::string> keys;
  for (const auto& child : list.children()) keys.insert(child.key());
  EXPECT_EQ(keys.size(), 4u);
  // The first of the repeated keys keeps its key as written.
  EXPECT_EQ(list.children()[0].key(), "a");
}

}  // namespace
}  // namespace ui
