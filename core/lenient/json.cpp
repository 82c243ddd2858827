#include "core/lenient/json.hpp"

#include <charconv>
#include <cmath>

namespace lenient {

namespace json = boost::json;

const json::value* field(const json::object& object, std::string_view name) {
  const auto* value = object.if_contains(name);
  return value && !value->is_null() ? value : nullptr;
}

const json::object* objectField(const json::object& object, std::string_view name) {
  const auto* value = object.if_contains(name);
  return value ? value->if_object() : nullptr;
}

std::string text(const json::value* value) {
  if (!value) return {};
  if (value->is_string()) return std::string(value->get_string());
  if (value->is_int64()) return std::to_string(value->get_int64());
  if (value->is_uint64()) return std::to_string(value->get_uint64());
  if (!value->is_double()) return {};
  double number = value->get_double();
  // A whole number sent as 12.0 is the id 12; a fraction is no id at all.
  if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) >= 9.0e15) return {};
  return std::to_string(static_cast<std::int64_t>(number));
}

std::string text(const json::object& object, std::string_view name) { return text(object.if_contains(name)); }

std::optional<std::string> optionalText(const json::object& object, std::string_view name) {
  const auto* value = object.if_contains(name);
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->get_string());
}

std::optional<std::int64_t> optionalNumber(const json::value* value) {
  if (!value) return std::nullopt;
  if (value->is_int64()) return value->get_int64();
  if (value->is_uint64()) {
    auto number = value->get_uint64();
    if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_double()) {
    double number = value->get_double();
    if (!std::isfinite(number) || std::fabs(number) >= 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (!value->is_string()) return std::nullopt;
  std::string_view digits = value->get_string();
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

std::int64_t number(const json::object& object, std::string_view name, std::int64_t fallback) {
  return optionalNumber(object.if_contains(name)).value_or(fallback);
}

bool flag(const json::object& object, std::string_view name) { return flag(object.if_contains(name)); }

bool flag(const json::value* value) {
  if (!value) return false;
  if (value->is_bool()) return value->get_bool();
  if (value->is_int64()) return value->get_int64() != 0;
  if (value->is_uint64()) return value->get_uint64() != 0;
  if (value->is_double()) return value->get_double() != 0;
  if (!value->is_string()) return false;
  std::string_view text = value->get_string();
  return text.size() == 4 && (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'r' && (text[2] | 0x20) == 'u' &&
         (text[3] | 0x20) == 'e';
}

}  // namespace lenient
