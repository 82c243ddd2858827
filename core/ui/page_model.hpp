#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace ui {

// The page's side of the tree, rebuilt from the operations the core sends, exactly as the renderer
// applies them. The test driver looks at screens through it, so a screen test also checks that
// the patches reproduce what the screen built.
class PageModel {
 public:
  struct Element {
    std::uint64_t id = 0;
    std::uint64_t parent = 0;
    std::string kind;
    std::string key;
    std::string text;
    boost::json::object props;
    std::string on;
    std::vector<std::uint64_t> children;
  };

  // Applies the operations of one render frame in order. Throws std::runtime_error naming the
  // operation when it does not fit the tree (an unknown id, a node inserted twice).
  void apply(const boost::json::array& patches);

  std::uint64_t root() const { return root_; }
  const Element* find(std::uint64_t id) const;
  std::size_t size() const { return elements_.size(); }
  // The subtree in the form encodeNode gives it.
  boost::json::object toJson(std::uint64_t id) const;

 private:
  void applyOne(const boost::json::object& op);
  std::uint64_t add(const boost::json::object& node, std::uint64_t parent);
  void drop(std::uint64_t id);
  Element& at(std::uint64_t id);
  void detach(Element& element);
  void place(Element& element, std::uint64_t parent, std::uint64_t before);

  std::unordered_map<std::uint64_t, Element> elements_;
  std::uint64_t root_ = 0;
};

}  // namespace ui
