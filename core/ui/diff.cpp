/*
 * Turns two renders of a node tree into JSON patches for the page. diff replaces the root when its
 * kind or key differ; otherwise Differ walks both trees. Each matched node inherits its
 * predecessor's id, and changes to text, props or events become text and props patches. Children
 * are matched by key: unmatched old ones are removed, new ones are numbered and inserted, and
 * moves are limited to the children off a longest run of old positions that is already in order.
 */
#include "core/ui/diff.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/ui/encode.hpp"

namespace ui {

namespace json = boost::json;

void numberTree(Node& node, IdSource& ids) {
  // Ids are assigned in preorder, each node before its children.
  node.setId(ids.next());
  for (auto& child : node.children()) numberTree(child, ids);
}

namespace {

class Differ {
 public:
  Differ(IdSource& ids, json::array& patches) : ids_(ids), patches_(patches) {}

  void node(const Node& previous, Node& next) {
    // Carrying the old id over lets the patches and the next diff address the same page element.
    next.setId(previous.id());
    if (previous.text() != next.text())
      patches_.push_back(json::object{{"op", "text"}, {"id", next.id()}, {"text", next.text()}});
    props(previous, next);
    children(previous, next);
  }

  void replace(const Node& previous, Node& next) {
    numberTree(next, ids_);
    patches_.push_back(json::object{{"op", "replace"}, {"id", previous.id()}, {"node", encodeNode(next)}});
  }

 private:
  void props(const Node& previous, const Node& next) {
    json::object set;
    json::array unset;
    for (const auto& prop : next.props()) {
      const Value* old = previous.prop(prop.name);
      // A prop goes into set when it is new or its value changed; a prop present only in previous
      // goes into unset.
      if (!old || !(*old == prop.value)) set.emplace(prop.name, encodeValue(prop.value));
    }
    for (const auto& prop : previous.props())
      if (!next.prop(prop.name)) unset.emplace_back(json::string(prop.name));
    // Events are compared as a whole; any change resends the full list under "on", and losing all
    // events unsets it.
    if (previous.events() != next.events()) {
      if (next.events()) set.emplace("on", eventList(next.events()));
      else unset.emplace_back("on");
    }
    if (set.empty() && unset.empty()) return;
    json::object op{{"op", "props"}, {"id", next.id()}};
    if (!set.empty()) op.emplace("set", std::move(set));
    if (!unset.empty()) op.emplace("unset", std::move(unset));
    patches_.push_back(std::move(op));
  }

  static bool pairwise(const std::vector<Node>& olds, const std::vector<Node>& news) {
    if (olds.size() != news.size()) return false;
    for (std::size_t i = 0; i < olds.size(); ++i)
      if (olds[i].key() != news[i].key() || olds[i].kind() != news[i].kind()) return false;
    return true;
  }

  void children(const Node& previous, Node& next) {
    const auto& olds = previous.children();
    auto& news = next.children();
    if (pairwise(olds, news)) {
      for (std::size_t i = 0; i < olds.size(); ++i) node(olds[i], news[i]);
      return;
    }
    std::unordered_map<std::string_view, std::size_t> oldIndex;
    oldIndex.reserve(olds.size());
    // emplace keeps the first index for a duplicate key, so later old children with that key are
    // never matched and are removed.
    for (std::size_t i = 0; i < olds.size(); ++i) oldIndex.emplace(olds[i].key(), i);
    std::vector<std::ptrdiff_t> source(news.size(), -1);
    std::vector<bool> kept(olds.size(), false);
    for (std::size_t j = 0; j < news.size(); ++j) {
      auto found = oldIndex.find(news[j].key());
      if (found == oldIndex.end()) continue;
      source[j] = static_cast<std::ptrdiff_t>(found->second);
      kept[found->second] = true;
    }
    for (std::size_t i = 0; i < olds.size(); ++i)
      if (!kept[i]) patches_.push_back(json::object{{"op", "remove"}, {"id", olds[i].id()}});

    // Children on the longest run already in order stay; the others move in front of their new
    // successor. Walking backwards, every successor is already where it belongs.
    auto staying = longestIncreasing(source);
    // Zero stands for no successor, so the patch for the last child carries no "before".
    std::uint64_t before = 0;
    for (std::size_t j = news.size(); j-- > 0;) {
      auto& child = news[j];
      if (source[j] < 0) {
        numberTree(child, ids_);
        json::object op{{"op", "insert"}, {"parent", next.id()}};
        if (before) op.emplace("before", before);
        op.emplace("node", encodeNode(child));
        patches_.push_back(std::move(op));
      } else {
        const Node& old = olds[static_cast<std::size_t>(source[j])];
        // A kept key whose kind changed is replaced wholesale, and the new subtree gets fresh ids.
        if (old.kind() == child.kind()) node(old, child);
        else replace(old, child);
        if (!staying[j]) {
          json::object op{{"op", "move"}, {"id", child.id()}};
          if (before) op.emplace("before", before);
          patches_.push_back(std::move(op));
        }
      }
      // Whether inserted, diffed or replaced, this child's id becomes the anchor for the child
      // before it.
      before = child.id();
    }
  }

  // Marks the entries (source >= 0) on one longest strictly increasing run of `source`.
  static std::vector<bool> longestIncreasing(const std::vector<std::ptrdiff_t>& source) {
    std::vector<std::size_t> tails;  // index into source of the smallest tail of each run length
    std::vector<std::ptrdiff_t> parent(source.size(), -1);
    for (std::size_t j = 0; j < source.size(); ++j) {
      if (source[j] < 0) continue;
      // Example: source [2, 0, 1]. Position 0 is pushed, then replaced by position 1 (value 0),
      // then position 2 (value 1) is appended with parent 1. The run at positions 1 and 2 stays,
      // and the child taken from old index 2 moves.
      auto at = std::lower_bound(tails.begin(), tails.end(), source[j],
                                 [&](std::size_t tail, std::ptrdiff_t value) { return source[tail] < value; });
      if (at != tails.begin()) parent[j] = static_cast<std::ptrdiff_t>(*(at - 1));
      if (at == tails.end()) tails.push_back(j);
      else *at = j;
    }
    std::vector<bool> marked(source.size(), false);
    if (tails.empty()) return marked;
    // Following the parent links back from the last tail recovers one longest run.
    for (auto j = static_cast<std::ptrdiff_t>(tails.back()); j >= 0; j = parent[static_cast<std::size_t>(j)])
      marked[static_cast<std::size_t>(j)] = true;
    return marked;
  }

  IdSource& ids_;
  json::array& patches_;
};

}  // namespace

void diff(const Node& previous, Node& next, IdSource& ids, json::array& patches) {
  Differ differ(ids, patches);
  // A root whose kind or key differs discards the whole old tree.
  if (previous.kind() != next.kind() || previous.key() != next.key()) return differ.replace(previous, next);
  differ.node(previous, next);
}

}  // namespace ui
