/*
 * Keeps the core's copy of the page tree. It rebuilds the tree from the current screen and open
 * modals, diffs it against the last tree sent, and sends the patches as numbered render frames.
 * Page frames (events, list ranges, overlay results) are routed back to the mounted nodes'
 * handlers. Rebuilds are batched: invalidate marks the tree dirty and posts a single flush to the
 * executor, and nothing is sent before pageReady. Overlays are kept by a rising id. Each one's
 * handler is answered at most once, always by a post to the loop, whether the page answers it, the
 * core closes it, the page reloads or the Root is destroyed.
 */
#include "core/ui/root.hpp"

#include <algorithm>
#include <sstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/json/serialize.hpp>

#include "core/base/probe.hpp"
#include "core/ui/encode.hpp"

namespace ui {

namespace json = boost::json;

namespace {

// A number that cannot convert exactly to uint64_t, such as a negative one, reads as 0, the same
// as a missing field.
std::uint64_t numberField(const json::object& object, std::string_view name) {
  auto* value = object.if_contains(name);
  if (!value || !value->is_number()) return 0;
  json::error_code error;
  auto number = value->to_number<std::uint64_t>(error);
  return error ? 0 : number;
}

std::string textField(const json::object& object, std::string_view name) {
  auto* value = object.if_contains(name);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

// Joins the breakpoints with spaces using Value's text form, e.g. {0, 0.75, 1} gives "0 0.75 1";
// an empty list gives an empty string.
std::string joined(const std::vector<double>& numbers) {
  std::string text;
  for (double number : numbers) {
    if (!text.empty()) text += ' ';
    text += Value(number).text();
  }
  return text;
}

// An empty handler becomes null so that answer() can skip it; any other handler is shared so the
// posted lambda can own it.
std::shared_ptr<OverlayHandler> held(OverlayHandler handler) {
  if (!handler) return nullptr;
  return std::make_shared<OverlayHandler>(std::move(handler));
}

// Holds only a weak reference, so if the Root is destroyed during the sleep, lock() fails and root
// is never touched.
asio::awaitable<void> closeAfter(std::weak_ptr<bool> alive, Root* root, std::uint64_t id, int durationMs) {
  co_await root->clock().sleep(base::Millis(durationMs));
  if (alive.lock()) root->closeOverlay(id);
}

}  // namespace

Root::Root(asio::any_io_executor executor, base::Clock& clock, SendToPage send)
    : executor_(std::move(executor)), clock_(clock), send_(std::move(send)) {}

// alive_ is reset first so that pending flushes and toast timers stop. Every overlay still open is
// then answered with nullopt.
Root::~Root() {
  alive_.reset();
  for (auto& [id, overlay] : overlays_) answer(std::move(overlay), std::nullopt);
}

// A newly loaded page has none of the old tree. With mountedValid_ false, the next flush sends a
// full root operation instead of a diff, and the list windows start over.
void Root::pageReady() {
  ready_ = true;
  mountedValid_ = false;
  indexValid_ = false;
  windows_.clear();
  // Overlays the old page showed are gone with it.
  auto open = std::move(overlays_);
  overlays_.clear();
  for (auto& [id, overlay] : open) answer(std::move(overlay), std::nullopt);
  invalidate();
}

// The new serial changes the screen's key in build(), so the diff replaces the old screen whole;
// windows and console are reset along with it.
void Root::show(View view) {
  view_ = std::move(view);
  ++screenSerial_;
  windows_.clear();
  console_.clear();
  invalidate();
}

void Root::setTheme(std::string theme) {
  theme_ = std::move(theme);
  invalidate();
}

// At most one flush is posted at a time. Before the page is ready only dirty_ is set, and
// pageReady's own invalidate schedules the flush.
void Root::invalidate() {
  dirty_ = true;
  if (scheduled_ || !ready_) return;
  scheduled_ = true;
  asio::post(executor_, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) flush();
  });
}

void Root::flush() {
  scheduled_ = false;
  // With nothing changed and no event to acknowledge, the flush sends nothing.
  if (!ready_ || (!dirty_ && !ackPending_)) return;
  json::array patches;
  if (dirty_) {
    dirty_ = false;
    Node next = build();
    // The first tree after pageReady is numbered whole and sent as one root operation; every later
    // tree is diffed against mounted_.
    if (mountedValid_) {
      diff(mounted_, next, ids_, patches);
    } else {
      numberTree(next, ids_);
      patches.push_back(json::object{{"op", "root"}, {"node", encodeNode(next)}});
      mountedValid_ = true;
    }
    mounted_ = std::move(next);
    // The id index points into the old tree, so it is rebuilt on the next lookup.
    indexValid_ = false;
  }
  // After a page event the page hears back even when nothing changed, so it knows the core saw it.
  if (patches.empty() && !ackPending_) return;
  ackPending_ = false;
  // seq_ rises by one for every render frame sent, and pageReady does not reset it.
  send(json::object{{"type", "render"}, {"v", kProtocolVersion}, {"seq", ++seq_}, {"patches", std::move(patches)}});
  if (base::probe::on()) base::probe::frameSent(std::to_string(seq_));
}

// The app node carries the theme and holds the screen, then one Modal for each open modal overlay
// in the order overlays_ keeps them, then the console when it is visible.
Node Root::build() {
  Node app(Kind::App);
  app.key("app").prop("theme", theme_);
  Node screen = view_ ? view_() : Node(Kind::Page);
  // A new screen never reuses the old one's elements: fields there hold text the core never set.
  screen.key("screen-" + std::to_string(screenSerial_));
  app.add(std::move(screen));
  for (auto& [id, overlay] : overlays_) {
    if (!overlay.modal) continue;
    Node modal(Kind::Modal);
    // Dragging the sheet shut sends dismiss, which closes the overlay with no answer.
    modal.key("modal-" + std::to_string(id))
        .prop("breakpoints", joined(overlay.spec.breakpoints))
        .prop("initialBreakpoint", overlay.spec.initialBreakpoint)
        .onDismiss([this, id = id] { closeOverlay(id); });
    if (!overlay.spec.cssClass.empty()) modal.cls(overlay.spec.cssClass);
    modal.add(overlay.view());
    app.add(std::move(modal));
  }
  if (console_.visible()) app.add(console_.view());
  // Keys are assigned before the lists expand; expandVirtualLists keys each list's rows itself.
  assignKeys(app);
  expandVirtualLists(app);
  return app;
}

// Lists nested deeper are expanded first. Each list's window is kept in windows_ under its key, so
// the window lasts across rebuilds only while the key stays the same.
void Root::expandVirtualLists(Node& node) {
  for (auto& child : node.children()) expandVirtualLists(child);
  const RowSource* rows = node.rows();
  if (!rows) return;
  auto& kept = windows_[node.key()];
  // A screen asks for a row to be brought into view with a new `scrollSerial`: the window moves
  // there at once, so the rows the page scrolls to are already sent.
  if (const Value* serial = node.prop("scrollSerial")) {
    const auto wanted = static_cast<std::int64_t>(serial->number());
    const Value* to = node.prop("scrollTo");
    // Only a serial different from the last one applied moves the window, so repeating the same
    // scrollTo in every frame does not pin the list. The window keeps its width, at least 1:
    // 20..30 scrolled to 100 becomes 100..110, and a negative target clamps to 0.
    if (to && wanted != kept.scrollSerial) {
      const auto size = kept.last - kept.first;
      kept.scrollSerial = wanted;
      kept.first = static_cast<std::size_t>(std::max(0.0, to->number()));
      kept.last = kept.first + std::max<std::size_t>(size, 1);
    }
  }
  const std::size_t total = rows->total;
  // rowsToBuild may keep the span built last time instead of recentring; builtFirst and builtLast
  // record what this frame sends.
  const auto [first, last] = rowsToBuild(kept, total);
  kept.builtFirst = first;
  kept.builtLast = last;
  std::vector<Node> built;
  built.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    Node row = rows->row(i);
    // A row without its own key is keyed by its absolute index, so it keeps its element as the
    // window slides.
    if (row.key().empty()) row.key("row-" + std::to_string(i));
    built.push_back(std::move(row));
  }
  node.children() = std::move(built);
  // total and start tell the page how many rows exist and where the built ones begin.
  node.prop("total", total).prop("start", first);
  // Run again because the assignKeys call in build ran before these rows existed; it also makes
  // repeated row keys unique.
  assignKeys(node);
}

// The previous span is reused when it is non-empty and still covers the window widened by
// kKeepMargin on each side. Otherwise a new span is built with kOverscan rows on either side,
// clipped to [0, total]. With a margin of 10, overscan of 30, a total of 100 and 0..60 built, a
// window of 40..50 needs 30..60 and keeps 0..60, while a window of 45..55 needs 35..65 and
// rebuilds as 15..85.
std::pair<std::size_t, std::size_t> Root::rowsToBuild(const Window& window, std::size_t total) {
  const std::size_t keptLast = std::min(window.builtLast, total);
  const std::size_t neededFirst = window.first > kKeepMargin ? window.first - kKeepMargin : 0;
  const std::size_t neededLast = std::min(total, window.last + kKeepMargin);
  if (window.builtFirst < keptLast && window.builtFirst <= neededFirst && neededLast <= keptLast) {
    return {window.builtFirst, keptLast};
  }
  const std::size_t last = std::min(total, window.last + kOverscan);
  // first is capped at last, so a window beyond a shrunken total gives an empty span.
  const std::size_t first = std::min(last, window.first > kOverscan ? window.first - kOverscan : 0);
  return {first, last};
}

// The index is built lazily by walking the whole mounted tree, and flush discards it whenever
// mounted_ changes, because its pointers point into mounted_.
Node* Root::findMounted(std::uint64_t id) {
  if (!mountedValid_) return nullptr;
  if (!indexValid_) {
    index_.clear();
    std::vector<Node*> pending{&mounted_};
    while (!pending.empty()) {
      Node* node = pending.back();
      pending.pop_back();
      index_.emplace(node->id(), node);
      for (auto& child : node->children()) pending.push_back(&child);
    }
    indexValid_ = true;
  }
  auto found = index_.find(id);
  return found == index_.end() ? nullptr : found->second;
}

// Frames of any other type are ignored.
void Root::onPageFrame(const json::object& frame) {
  auto type = textField(frame, "type");
  if (type == "event") return onEvent(frame);
  if (type == "range") return onRange(frame);
  if (type == "overlay-result") return onOverlayResult(frame);
}

void Root::onEvent(const json::object& frame) {
  // Every event, even one that is then ignored, forces a reply frame.
  ackPending_ = true;
  invalidate();
  auto event = eventFromName(textField(frame, "event"));
  Node* node = findMounted(numberField(frame, "id"));
  // A node the page still showed while the core had already removed it: nothing to do.
  if (!event || !node || !node->handlers()) return;
  // A disabled node ignores events even when the page still sends one.
  if (const Value* disabled = node->prop("disabled"); disabled && disabled->flag()) return;
  Value value;
  if (auto* sent = frame.if_contains("value")) value = decodeValue(*sent);
  // The tree the core keeps is the page's: a field already shows what the user typed, so the
  // core's copy takes it too and the next diff sends the field nothing unless the screen sets
  // something else on purpose.
  Handlers handlers = *node->handlers();
  switch (*event) {
    case Event::Tap:
      if (handlers.tap) handlers.tap();
      break;
    case Event::Input:
      node->prop("value", value.text());
      if (handlers.input) handlers.input(value.text());
      break;
    case Event::Change:
      // Toggles and checkboxes report their state as "checked"; other controls as "value".
      if (node->kind() == Kind::Toggle || node->kind() == Kind::Checkbox) node->prop("checked", value.flag());
      else node->prop("value", value);
      if (handlers.change) handlers.change(value);
      break;
    case Event::Refresh:
      if (handlers.refresh) handlers.refresh();
      break;
    case Event::Dismiss:
      if (handlers.dismiss) handlers.dismiss();
      break;
    case Event::Enter:
      if (handlers.enter) handlers.enter();
      break;
    // Ranges come in their own frame type, which onRange handles.
    case Event::Range:
      break;
  }
}

// A last below first is raised to first, giving an empty window. An unchanged window is dropped
// without a rebuild.
void Root::onRange(const json::object& frame) {
  Node* node = findMounted(numberField(frame, "id"));
  if (!node || node->kind() != Kind::VirtualList) return;
  std::size_t first = numberField(frame, "first");
  std::size_t last = std::max<std::size_t>(first, numberField(frame, "last"));
  // Keyed the same way as in expandVirtualLists, so the next build sees the new window.
  auto& window = windows_[node->key()];
  if (window.first == first && window.last == last) return;
  window.first = first;
  window.last = last;
  if (node->handlers() && node->handlers()->range) {
    auto range = node->handlers()->range;
    range(first, last);
  }
  invalidate();
}

// An unknown or already answered id is ignored, so a late or repeated result has no effect.
void Root::onOverlayResult(const json::object& frame) {
  auto found = overlays_.find(numberField(frame, "id"));
  if (found == overlays_.end()) return;
  OverlayAnswer result;
  result.role = textField(frame, "role");
  // Only an integer button index is taken; anything else leaves result.button at its default.
  if (auto* button = frame.if_contains("button"); button && button->is_int64()) result.button = static_cast<int>(button->get_int64());
  // Non-string values are stored as the text of their decoded Value.
  if (auto* values = frame.if_contains("values"); values && values->is_object()) {
    for (const auto& [name, value] : values->get_object())
      result.values[std::string(name)] = value.is_string() ? std::string(value.get_string()) : Value(decodeValue(value)).text();
  }
  auto overlay = std::move(found->second);
  overlays_.erase(found);
  // A modal's node has to leave the tree, so a rebuild is scheduled; other overlays are already
  // closed on the page.
  if (overlay.modal) invalidate();
  answer(std::move(overlay), std::move(result));
}

// Non-modal overlays are not part of the tree; only the open and close frames carry them. The
// caller's spec gets the frame fields, overwriting any fields of the same names.
std::uint64_t Root::openOverlay(json::object spec, const void* owner, OverlayHandler handler) {
  auto id = ++overlaySerial_;
  overlays_.emplace(id, Overlay{owner, held(std::move(handler)), false, {}, {}});
  spec["type"] = "overlay";
  spec["v"] = kProtocolVersion;
  spec["op"] = "open";
  spec["id"] = id;
  send(spec);
  return id;
}

// Modals are sent as tree nodes, so opening one only schedules a rebuild.
std::uint64_t Root::openModal(ModalSpec spec, View view, const void* owner, OverlayHandler handler) {
  auto id = ++overlaySerial_;
  overlays_.emplace(id, Overlay{owner, held(std::move(handler)), true, std::move(spec), std::move(view)});
  invalidate();
  return id;
}

// Does nothing for an id that is already closed or answered.
void Root::closeOverlay(std::uint64_t id, std::optional<OverlayAnswer> result) {
  auto found = overlays_.find(id);
  if (found == overlays_.end()) return;
  auto overlay = std::move(found->second);
  overlays_.erase(found);
  if (overlay.modal) invalidate();
  else send(json::object{{"type", "overlay"}, {"v", kProtocolVersion}, {"op", "close"}, {"id", id}});
  answer(std::move(overlay), std::move(result));
}

// Ids are collected first, because closeOverlay erases from overlays_ and would break iteration
// over it.
void Root::closeOwnedBy(const void* owner) {
  std::vector<std::uint64_t> owned;
  for (const auto& [id, overlay] : overlays_)
    if (overlay.owner == owner) owned.push_back(id);
  for (auto id : owned) closeOverlay(id);
}

// Searches from the back of overlays_, so the last modal of that owner in the map's order wins; 0
// means there is none.
std::uint64_t Root::topModal(const void* owner) const {
  for (auto at = overlays_.rbegin(); at != overlays_.rend(); ++at)
    if (at->second.modal && at->second.owner == owner) return at->first;
  return 0;
}

void Root::toast(std::string text, int durationMs) {
  // The page is told the duration too, so a toast still closes if the core's timer cannot run.
  auto id = openOverlay(json::object{{"kind", "toast"}, {"message", std::move(text)}, {"duration", durationMs}},
                        nullptr, {});
  // The timer closes the toast by id; if the page closed it first, closeOverlay finds nothing.
  asio::co_spawn(executor_, closeAfter(alive_, this, id, durationMs), asio::detached);
}

// Overlays without a handler, such as toasts, are dropped without an answer.
void Root::answer(Overlay overlay, std::optional<OverlayAnswer> result) {
  if (!overlay.handler) return;
  // Resumed from the loop, never from inside the frame that answered it.
  asio::post(executor_, [handler = std::move(overlay.handler), result = std::move(result)]() mutable {
    std::move(*handler)(std::move(result));
  });
}

// Frames sent before pageReady are dropped rather than queued.
void Root::send(const json::object& frame) {
  if (ready_) send_(json::serialize(frame));
}

}  // namespace ui
