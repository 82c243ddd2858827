/*
 * Keeps the sink and the names waiting for the next frame in function-local statics; detail::on
 * mirrors whether a sink is set, so inline marks test one bool.
 */
#include "core/base/probe.hpp"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace base::probe {

namespace {

Sink& sink() {
  static Sink installed;
  return installed;
}

std::vector<std::string>& atNextFrame() {
  static std::vector<std::string> names;
  return names;
}

double epochMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

namespace detail {

bool on = false;

void emit(std::string_view name, std::string_view detail) {
  if (sink()) sink()(name, detail, epochMs());
}

void emitAtNextFrame(std::string_view name) { atNextFrame().emplace_back(name); }

}  // namespace detail

void setSink(Sink installed) {
  sink() = std::move(installed);
  detail::on = static_cast<bool>(sink());
  // Pending frame marks are dropped, so none queued under an earlier sink reaches this one.
  atNextFrame().clear();
}

void frameSent(std::string_view detail) {
  if (!detail::on || atNextFrame().empty()) return;
  const double at = epochMs();
  // Every waiting name gets this frame's number and one shared time.
  auto names = std::move(atNextFrame());
  atNextFrame().clear();
  for (const auto& name : names) sink()(name, detail, at);
}

}  // namespace base::probe
