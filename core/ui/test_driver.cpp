/*
 * Plays the page's part for tests: receive parses each frame Root sends, applies render patches to
 * a PageModel and keeps each open overlay's frame by id, while the gestures build the frames a
 * page would send and hand them to onPageFrame. After every frame sent the io_context is polled
 * until idle, so the core's rebuild and its reply have arrived before a gesture returns. Found and
 * OpenOverlay hold only the driver and an id and look their element or spec up again on every
 * call, failing once it is gone. Every failure goes through fail, which throws TestFailure with a
 * dump of the page near the node.
 */
#include "core/ui/test_driver.hpp"

#include <ctime>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/ui/encode.hpp"

namespace ui {

namespace json = boost::json;

namespace {

// CPU time used by the calling thread alone, read from the POSIX per-thread clock and summed into
// one duration.
std::chrono::nanoseconds threadCpu() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Adds the thread's CPU time over its own life to `total`, however the scope is left.
class CpuSpan {
 public:
  explicit CpuSpan(std::chrono::nanoseconds& total) : total_(total), start_(threadCpu()) {}
  CpuSpan(const CpuSpan&) = delete;
  CpuSpan& operator=(const CpuSpan&) = delete;
  // Runs on every exit, exceptions included, so a frame that fails to read still adds its time.
  ~CpuSpan() { total_ += threadCpu() - start_; }

 private:
  std::chrono::nanoseconds& total_;
  std::chrono::nanoseconds start_;
};

// Limits that keep a failure message readable: at most this many element lines, and each property
// value cut to kDumpValueChars characters.
constexpr std::size_t kDumpLines = 120;
constexpr std::size_t kDumpValueChars = 48;

std::string textOf(const json::value& value) {
  if (value.is_string()) return std::string(value.get_string());
  // Non-strings go through decodeValue, so a number or flag comes back as text, which is what
  // tests compare with strings such as "10000" or "true".
  return decodeValue(value).text();
}

std::string textField(const json::object& object, std::string_view name) {
  auto* value = object.if_contains(name);
  // A missing field reads as empty, the same as an empty string.
  return value ? textOf(*value) : std::string();
}

void dumpInto(const PageModel& page, std::uint64_t id, int depth, std::string& out, std::size_t& lines) {
  const auto* element = page.find(id);
  if (!element) return;
  // lines counts elements visited, this one included, and is shared across the whole recursion:
  // the first 120 are written, the 121st writes one "..." at its depth, and every later one
  // returns at once.
  if (lines++ == kDumpLines) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ').append("...\n");
    return;
  }
  if (lines > kDumpLines) return;
  // Appended piece by piece: g++ 12 warns falsely on chains of string additions here.
  out.append(static_cast<std::size_t>(depth) * 2, ' ').append(element->kind);
  // Keys that begin with '~' are left out of the line.
  if (!element->key.starts_with('~')) out.append(" key=").append(element->key);
  out.append(" #").append(std::to_string(element->id));
  if (!element->text.empty()) out.append(" \"").append(element->text).append("\"");
  for (const auto& [name, value] : element->props) {
    auto shown = json::serialize(value);
    // The JSON text is cut at a fixed length, which can leave it unbalanced.
    if (shown.size() > kDumpValueChars) shown.resize(kDumpValueChars);
    out.append(" ").append(name).append("=").append(shown);
  }
  if (!element->on.empty()) out.append(" on:").append(element->on);
  out.append("\n");
  // Children follow their parent, one level deeper, in page order.
  for (auto child : element->children) dumpInto(page, child, depth + 1, out, lines);
}

template <class Match>
void collect(const PageModel& page, std::uint64_t id, const Match& match, std::vector<std::uint64_t>& found) {
  const auto* element = page.find(id);
  if (!element) return;
  if (match(*element)) found.push_back(id);
  for (auto child : element->children) collect(page, child, match, found);
}

}  // namespace

// ---- Found

const PageModel::Element& Found::element() const {
  const auto* element = driver_->page_.find(id_);
  // fail always throws, so the dereference below never sees null.
  if (!element) driver_->fail("node #" + std::to_string(id_) + " is no longer on the page", 0);
  return *element;
}

std::string Found::kind() const { return element().kind; }
std::string Found::key() const { return element().key; }
std::string Found::text() const { return element().text; }

std::string Found::allText() const {
  std::vector<std::uint64_t> ids;
  // Texts of the node and all its descendants, joined by single spaces in page order; empty when
  // none has text.
  collect(driver_->page_, id_, [](const PageModel::Element& e) { return !e.text.empty(); }, ids);
  std::string all;
  for (auto id : ids) {
    if (!all.empty()) all += ' ';
    all += driver_->page_.find(id)->text;
  }
  return all;
}

std::string Found::prop(std::string_view name) const {
  auto* value = element().props.if_contains(name);
  return value ? textOf(*value) : std::string();
}

// True only when the property reads "true"; a missing property reads "" and counts as enabled.
bool Found::disabled() const { return prop("disabled") == "true"; }

std::string Found::badge() const {
  std::vector<std::uint64_t> ids;
  collect(driver_->page_, id_, [](const PageModel::Element& e) { return e.kind == "badge"; }, ids);
  // The first badge at or under the node, the node itself included.
  return ids.empty() ? std::string() : driver_->page_.find(ids.front())->text;
}

std::vector<Found> Found::children() const {
  std::vector<Found> out;
  for (auto child : element().children) out.emplace_back(*driver_, child);
  return out;
}

std::vector<std::string> Found::childKeys() const {
  std::vector<std::string> keys;
  // Assumes every listed child is present in the page model.
  for (auto child : element().children) keys.push_back(driver_->page_.find(child)->key);
  return keys;
}

std::vector<std::string> Found::childTexts() const {
  std::vector<std::string> texts;
  for (auto child : element().children) {
    Found found(*driver_, child);
    // A child with no text of its own stands for the text beneath it; children with no text at all
    // are left out, so positions need not match children().
    auto text = found.text().empty() ? found.allText() : found.text();
    if (!text.empty()) texts.push_back(text);
  }
  return texts;
}

Found Found::byText(std::string_view text) const {
  std::vector<std::uint64_t> ids;
  // The node itself can be the match; the first match in page order is returned, as in byKey.
  collect(driver_->page_, id_, [&](const PageModel::Element& e) { return e.text == text; }, ids);
  if (ids.empty()) driver_->fail("no node with the text \"" + std::string(text) + "\"", id_);
  return Found(*driver_, ids.front());
}

Found Found::byKey(std::string_view key) const {
  std::vector<std::uint64_t> ids;
  collect(driver_->page_, id_, [&](const PageModel::Element& e) { return e.key == key; }, ids);
  if (ids.empty()) driver_->fail("no node with the key \"" + std::string(key) + "\"", id_);
  return Found(*driver_, ids.front());
}

Found Found::byKind(std::string_view kind) const {
  auto all = allByKind(kind);
  if (all.empty()) driver_->fail("no node of the kind \"" + std::string(kind) + "\"", id_);
  return all.front();
}

std::vector<Found> Found::allByKind(std::string_view kind) const {
  std::vector<std::uint64_t> ids;
  collect(driver_->page_, id_, [&](const PageModel::Element& e) { return e.kind == kind; }, ids);
  std::vector<Found> out;
  for (auto id : ids) out.emplace_back(*driver_, id);
  return out;
}

bool Found::has(std::string_view text) const {
  std::vector<std::uint64_t> ids;
  // Matches text or key, at or under this node.
  collect(driver_->page_, id_, [&](const PageModel::Element& e) { return e.text == text || e.key == text; }, ids);
  return !ids.empty();
}

void Found::tap() const { driver_->tap(*this); }
void Found::type(std::string text) const { driver_->type(*this, std::move(text)); }

std::string Found::dump() const {
  std::string out;
  std::size_t lines = 0;
  dumpInto(driver_->page_, id_, 0, out, lines);
  return out;
}

// ---- OpenOverlay

const json::object& OpenOverlay::spec() const {
  auto found = driver_->overlays_.find(id_);
  // An overlay leaves the map when it is answered or when the core sends a close frame; from then
  // on every accessor fails.
  if (found == driver_->overlays_.end()) driver_->fail("overlay " + std::to_string(id_) + " is closed", 0);
  return found->second;
}

std::string OpenOverlay::kind() const { return textField(spec(), "kind"); }
std::string OpenOverlay::header() const { return textField(spec(), "header"); }
std::string OpenOverlay::message() const { return textField(spec(), "message"); }
std::string OpenOverlay::cssClass() const { return textField(spec(), "cssClass"); }

std::vector<std::string> OpenOverlay::buttons() const {
  std::vector<std::string> texts;
  // A missing or malformed button list gives no texts rather than a failure.
  if (auto* buttons = spec().if_contains("buttons"); buttons && buttons->is_array())
    for (const auto& button : buttons->get_array())
      if (button.is_object()) texts.push_back(textField(button.get_object(), "text"));
  return texts;
}

std::string OpenOverlay::buttonRole(std::string_view text) const {
  // Unlike buttons, this reads "buttons" with at and as_array, which throw if it is missing or not
  // an array. Gives the role of the first button with that text, or "" if none has it.
  const auto& buttons = spec().at("buttons").as_array();
  for (const auto& button : buttons)
    if (textField(button.as_object(), "text") == text) return textField(button.as_object(), "role");
  return {};
}

void OpenOverlay::choose(std::string_view text) const {
  auto texts = buttons();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] != text) continue;
    // The index sent is the button's position in the overlay's list; with equal texts the first
    // wins.
    return answer(buttonRole(text), static_cast<int>(i));
  }
  std::string shown;
  for (const auto& entry : texts) shown += " \"" + entry + "\"";
  driver_->fail("the " + kind() + " \"" + header() + "\" has no button \"" + std::string(text) + "\"; it has" + shown, 0);
}

void OpenOverlay::accept() const {
  auto texts = buttons();
  for (const auto& text : texts)
    if (buttonRole(text) == "confirm") return choose(text);
  driver_->fail("the " + kind() + " \"" + header() + "\" has no confirm button", 0);
}

// Picks the button whose text is exactly "Cancel", whatever its role.
void OpenOverlay::cancel() const { choose("Cancel"); }
// A tap outside the overlay: role "backdrop" and no button, -1.
void OpenOverlay::backdrop() const { answer("backdrop", -1); }

const OpenOverlay& OpenOverlay::fill(std::string name, std::string value) const {
  // Edits the driver's copy of the spec, which answer reads later; returns the overlay so fills
  // can be chained before choose or accept.
  auto& inputs = driver_->overlays_.at(id_)["inputs"].as_array();
  for (auto& input : inputs) {
    auto& field = input.as_object();
    if (textField(field, "name") == name) {
      field["value"] = value;
      return *this;
    }
  }
  driver_->fail("the prompt \"" + header() + "\" has no input \"" + name + "\"", 0);
}

void OpenOverlay::answer(std::string role, int button) const {
  json::object values;
  if (auto* inputs = spec().if_contains("inputs"); inputs && inputs->is_array())
    for (const auto& input : inputs->get_array())
      values[textField(input.as_object(), "name")] = textField(input.as_object(), "value");
  json::object frame{{"type", "overlay-result"}, {"id", id_}, {"role", std::move(role)}, {"button", button}};
  // Only an overlay with inputs sends values.
  if (!values.empty()) frame.emplace("values", std::move(values));
  // The page closes an overlay itself when it is answered.
  driver_->overlays_.erase(id_);
  driver_->send(std::move(frame));
}

// ---- TestDriver

TestDriver::TestDriver() : clock_(context_) {
  // The page counts as ready from the start, so everything shown later reaches page_ through
  // render frames.
  root_ = std::make_unique<Root>(context_.get_executor(), clock_, [this](std::string text) { receive(text); });
  root_->pageReady();
  runUntilIdle();
}

TestDriver::~TestDriver() {
  // The root goes first, while the context and clock it refers to still exist; the polls after it
  // run whatever its destruction left queued.
  root_.reset();
  runUntilIdle();
}

void TestDriver::show(View view) {
  root_->show(std::move(view));
  runUntilIdle();
}

void TestDriver::runUntilIdle() {
  for (;;) {
    context_.restart();
    // Handlers post more work (an event schedules a rebuild), so polling repeats until a pass runs
    // nothing.
    if (context_.poll() == 0) return;
  }
}

void TestDriver::advance(base::Millis by) {
  // Moves the manual clock, then runs whatever became ready.
  clock_.advance(by);
  runUntilIdle();
}

void TestDriver::receive(const std::string& text) {
  CpuSpan span(receiveCpu_);
  // The page reads frames without a small depth limit; a row of nested quotes is deeper than 32.
  json::parse_options options;
  options.max_depth = 1024;
  auto frame = json::parse(text, {}, options).as_object();
  auto type = textField(frame, "type");
  // Every frame must carry the protocol version, overlay frames included.
  if (frame.at("v").as_int64() != kProtocolVersion) throw TestFailure("frame of another protocol version: " + text);
  if (type == "render") {
    auto seq = frame.at("seq").to_number<std::uint64_t>();
    // Each render frame's seq must be exactly one above the last, so none is skipped or repeated.
    if (seq != lastSeq_ + 1) throw TestFailure("render frames out of order: " + std::to_string(seq));
    lastSeq_ = seq;
    ++renderFrames_;
    // The raw text's size, which tests use to check that small changes stay small.
    lastFrameBytes_ = text.size();
    page_.apply(frame.at("patches").as_array());
  } else if (type == "overlay") {
    auto id = frame.at("id").to_number<std::uint64_t>();
    // The whole open frame is kept as the overlay's spec; any other op closes it.
    if (textField(frame, "op") == "open") overlays_[id] = frame;
    else overlays_.erase(id);
  } else {
    throw TestFailure("unknown frame: " + text);
  }
}

void TestDriver::send(json::object frame) {
  // onPageFrame handles the frame at once; running the loop afterwards lets the rebuild it
  // schedules send its frame before this returns.
  root_->onPageFrame(frame);
  runUntilIdle();
}

void TestDriver::event(std::uint64_t id, std::string_view name, const json::value& value) {
  json::object frame{{"type", "event"}, {"id", id}, {"event", name}};
  // Events without a value, such as tap and refresh, which pass null, carry no "value" field.
  if (!value.is_null()) frame.emplace("value", value);
  send(std::move(frame));
}

Found TestDriver::app() {
  if (!page_.find(page_.root())) fail("the page shows nothing", 0);
  return Found(*this, page_.root());
}

Found TestDriver::screen() {
  const auto* app = page_.find(page_.root());
  if (!app || app->children.empty()) fail("the page shows nothing", 0);
  // The screen is the app node's first child.
  return Found(*this, app->children.front());
}

void TestDriver::tap(const Found& node) {
  // A tap lands on the node and bubbles up to the nearest one that listens, as in the page.
  for (const auto* element = page_.find(node.id()); element; element = page_.find(element->parent)) {
    if (element->on.find("tap") == std::string::npos) continue;
    if (auto* disabled = element->props.if_contains("disabled"); disabled && disabled->is_bool() && disabled->get_bool())
      fail("tapped a disabled node", element->id);
    return event(element->id, "tap", nullptr);
  }
  fail("nothing at or above this node listens to taps", node.id());
}

void TestDriver::type(const Found& field, std::string text) {
  auto* element = page_.find(field.id());
  if (!element || element->on.find("input") == std::string::npos) fail("this node takes no typing", field.id());
  // The field shows the text before the core hears of it, as in the page.
  const_cast<PageModel::Element*>(element)->props["value"] = text;
  event(field.id(), "input", json::string(text));
}

void TestDriver::change(const Found& field, const Value& value) {
  auto* element = page_.find(field.id());
  if (!element || element->on.find("change") == std::string::npos) fail("this node reports no changes", field.id());
  auto* editable = const_cast<PageModel::Element*>(element);
  // Toggles and checkboxes show the value as their checked flag, other kinds store it encoded;
  // either way the event carries the encoded value.
  if (element->kind == "toggle" || element->kind == "checkbox") editable->props["checked"] = value.flag();
  else editable->props["value"] = encodeValue(value);
  event(field.id(), "change", encodeValue(value));
}

void TestDriver::swipe(const Found& sliding, std::string_view option) {
  if (sliding.kind() != "item-sliding") fail("only sliding items swipe", sliding.id());
  // A swipe is modelled as tapping the option with that text, and the tap bubbles like any other.
  for (const auto& found : sliding.allByKind("item-option"))
    if (found.text() == option) return tap(found);
  fail("the sliding item has no option \"" + std::string(option) + "\"", sliding.id());
}

void TestDriver::scroll(const Found& list, std::size_t first, std::size_t last) {
  if (list.kind() != "virtual-list") fail("only virtual lists report what they show", list.id());
  // first and last are the rows the page reports as visible; the root chooses which rows to build
  // around them.
  send(json::object{{"type", "range"}, {"id", list.id()}, {"first", first}, {"last", last}});
}

void TestDriver::pullToRefresh() {
  auto refreshers = screen().allByKind("refresher");
  // Only the first refresher on the screen gets the event.
  if (refreshers.empty()) fail("the page cannot be pulled to refresh", 0);
  event(refreshers.front().id(), "refresh", nullptr);
}

OpenOverlay TestDriver::findOverlay(std::string_view kind, std::string_view header, bool byMessage) {
  // Searched from the map's last entry back, so among equal matches the one with the largest id
  // wins; byMessage compares the message instead of the header.
  for (auto at = overlays_.rbegin(); at != overlays_.rend(); ++at) {
    if (textField(at->second, "kind") != kind) continue;
    if (textField(at->second, byMessage ? "message" : "header") == header) return OpenOverlay(*this, at->first);
  }
  std::string open;
  for (const auto& [id, spec] : overlays_)
    open += "\n  " + textField(spec, "kind") + " \"" + textField(spec, "header") + "\" \"" + textField(spec, "message") + "\"";
  // The message lists every open overlay with its kind, header and message.
  fail("no open " + std::string(kind) + " \"" + std::string(header) + "\"; open overlays:" + (open.empty() ? " none" : open), 0);
}

// A confirmation is an alert found by its message rather than its header.
OpenOverlay TestDriver::confirm(std::string_view message) { return findOverlay("alert", message, true); }
OpenOverlay TestDriver::sheet(std::string_view header) { return findOverlay("action-sheet", header, false); }
OpenOverlay TestDriver::alert(std::string_view header) { return findOverlay("alert", header, false); }
OpenOverlay TestDriver::prompt(std::string_view header) { return findOverlay("prompt", header, false); }

std::vector<OpenOverlay> TestDriver::overlays() {
  std::vector<OpenOverlay> open;
  for (const auto& [id, spec] : overlays_) open.emplace_back(*this, id);
  return open;
}

std::vector<std::string> TestDriver::toasts() {
  std::vector<std::string> texts;
  for (const auto& [id, spec] : overlays_)
    if (textField(spec, "kind") == "toast") texts.push_back(textField(spec, "message"));
  return texts;
}

// Modals are looked for in the page model, not among the overlay frames.
std::vector<Found> TestDriver::modals() { return Found(*this, page_.root()).allByKind("modal"); }

std::string TestDriver::dump() {
  std::string out;
  std::size_t lines = 0;
  dumpInto(page_, page_.root(), 0, out, lines);
  return out;
}

void TestDriver::fail(const std::string& what, std::uint64_t near) {
  // The node concerned with its surroundings: its parent's subtree, or the whole page.
  std::uint64_t shown = page_.root();
  // For a known node the dump starts at its parent, so its siblings show too; a node with parent 0
  // shows itself, and an unknown id shows the whole page.
  if (const auto* element = page_.find(near)) shown = element->parent ? element->parent : element->id;
  std::string out;
  std::size_t lines = 0;
  dumpInto(page_, shown, 0, out, lines);
  throw TestFailure(what + "\n" + out);
}

}  // namespace ui
