/*
 * Reads a Value's variant as text, as a flag or as a number, each reader giving a fallback for the
 * alternatives it does not take.
 */
#include "core/ui/value.hpp"

#include <charconv>
#include <cstdio>

namespace ui {

std::string Value::text() const {
  if (auto* text = std::get_if<std::string>(&data_)) return *text;
  if (auto* flag = std::get_if<bool>(&data_)) return *flag ? "true" : "false";
  if (auto* number = std::get_if<std::int64_t>(&data_)) return std::to_string(*number);
  if (auto* number = std::get_if<double>(&data_)) {
    char buffer[32];
    // Without a format, to_chars writes the shortest text that reads back as the same double, so
    // 0.1 gives "0.1"; if the write fails, the result is "".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *number);
    return error == std::errc{} ? std::string(buffer, end) : std::string();
  }
  return {};
}

bool Value::flag() const {
  if (auto* flag = std::get_if<bool>(&data_)) return *flag;
  if (auto* text = std::get_if<std::string>(&data_)) return *text == "true";
  return false;
}

double Value::number() const {
  if (auto* number = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*number);
  if (auto* number = std::get_if<double>(&data_)) return *number;
  if (auto* text = std::get_if<std::string>(&data_)) {
    double parsed = 0;
    // The result of from_chars is ignored: text that does not start with a number leaves parsed at
    // 0, and "12abc" gives 12.
    std::from_chars(text->data(), text->data() + text->size(), parsed);
    return parsed;
  }
  if (auto* flag = std::get_if<bool>(&data_)) return *flag ? 1 : 0;
  return 0;
}

}  // namespace ui
