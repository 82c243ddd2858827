#pragma once

#include <cstdint>

#include <boost/json/array.hpp>

#include "core/ui/node.hpp"

namespace ui {

// Hands out the numbers by which the page knows nodes; never reused within one page.
class IdSource {
 public:
  std::uint64_t next() { return ++last_; }
  std::uint64_t last() const { return last_; }

 private:
  std::uint64_t last_ = 0;
};

// Numbers `node` and everything under it with fresh ids (preorder).
void numberTree(Node& node, IdSource& ids);

// Appends to `patches` the operations that turn the page's `previous` tree into `next`, and gives
// `next` the ids of the nodes it shares with `previous` (fresh ids for the rest). Children are
// paired by key; both trees must have their keys assigned (assignKeys). Operations, applied in
// order:
//   {"op":"text","id","text"}                  {"op":"props","id","set"?:{...},"unset"?:[...]}
//   {"op":"remove","id"}                       {"op":"insert","parent","before"?,"node"}
//   {"op":"move","id","before"?}               {"op":"replace","id","node"}
// "before" is the id of the sibling to place the node in front of; without it, the node goes last.
void diff(const Node& previous, Node& next, IdSource& ids, boost::json::array& patches);

}  // namespace ui
