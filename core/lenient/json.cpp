/*
 * Implements the forgiving field readers by passing every tree value through Scalar::of. As a
 * result, the Scalar overloads of text, optionalNumber and flag hold the only conversion rules,
 * and the tree and streaming paths agree. The object overloads look fields up with if_contains,
 * which gives a null pointer for a missing field. Scalar::of turns that pointer into Kind::None,
 * the fallback case for every reader.
 */
#include "core/lenient/json.hpp"

#include <charconv>
#include <cmath>

namespace lenient {

namespace json = boost::json;

const json::value* field(const json::object& object, std::string_view name) {
  const auto* value = object.if_contains(name);
  // A JSON null counts as absent, so callers test a single pointer.
  return value && !value->is_null() ? value : nullptr;
}

const json::object* objectField(const json::object& object, std::string_view name) {
  const auto* value = object.if_contains(name);
  // A field that is present but not an object, such as an array, text or null, also answers
  // nullptr.
  return value ? value->if_object() : nullptr;
}

Scalar Scalar::of(const json::value* value) {
  Scalar out;
  if (!value) return out;
  if (value->is_bool()) {
    out.kind = Kind::Bool;
    out.boolean = value->get_bool();
  } else if (value->is_int64()) {
    out.kind = Kind::Int64;
    out.int64 = value->get_int64();
  } else if (value->is_uint64()) {
    out.kind = Kind::Uint64;
    out.uint64 = value->get_uint64();
  } else if (value->is_double()) {
    out.kind = Kind::Double;
    out.real = value->get_double();
  } else if (value->is_string()) {
    out.kind = Kind::String;
    // The view points into the JSON value's own storage.
    out.string = value->get_string();
  }
  return out;
}

std::string text(const Scalar& value) {
  switch (value.kind) {
    case Scalar::Kind::String: return std::string(value.string);
    case Scalar::Kind::Int64: return std::to_string(value.int64);
    case Scalar::Kind::Uint64: return std::to_string(value.uint64);
    case Scalar::Kind::Double: {
      // A whole number sent as 12.0 is the id 12; a fraction is no id at all.
      const double number = value.real;
      // The 9.0e15 bound stays below 2^53, so every accepted double is an exact integer; 12.0
      // writes "12", while 1.5 and 1e300 write "".
      if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) >= 9.0e15) return {};
      return std::to_string(static_cast<std::int64_t>(number));
    }
    default: return {};
  }
}

std::optional<std::int64_t> optionalNumber(const Scalar& value) {
  switch (value.kind) {
    case Scalar::Kind::Int64: return value.int64;
    case Scalar::Kind::Uint64:
      // A uint64 above INT64_MAX, such as 18446744073709551615, has no int64 value and reads as
      // none.
      if (value.uint64 > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(value.uint64);
    case Scalar::Kind::Double:
      if (!std::isfinite(value.real) || std::fabs(value.real) >= 9.0e18) return std::nullopt;
      // The cast truncates toward zero, so 1.5 reads 1 and -1.5 reads -1; the 9.0e18 bound keeps
      // the cast inside int64 range.
      return static_cast<std::int64_t>(value.real);
    case Scalar::Kind::String: {
      const std::string_view digits = value.string;
      std::int64_t number = 0;
      // from_chars accepts a leading minus but no plus, blanks or fraction, and every character
      // must be used, so "12 " and "1.5" fail.
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
      return number;
    }
    default: return std::nullopt;
  }
}

bool flag(const Scalar& value) {
  switch (value.kind) {
    case Scalar::Kind::Bool: return value.boolean;
    case Scalar::Kind::Int64: return value.int64 != 0;
    case Scalar::Kind::Uint64: return value.uint64 != 0;
    case Scalar::Kind::Double: return value.real != 0;
    case Scalar::Kind::String: {
      const std::string_view text = value.string;
      // OR-ing 0x20 folds ASCII capitals to lower case, so "TRUE" matches; the exact length of 4
      // rejects "true ".
      return text.size() == 4 && (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'r' && (text[2] | 0x20) == 'u' &&
             (text[3] | 0x20) == 'e';
    }
    default: return false;
  }
}

std::string text(const json::value* value) { return text(Scalar::of(value)); }

std::string text(const json::object& object, std::string_view name) { return text(object.if_contains(name)); }

std::optional<std::string> optionalText(const json::object& object, std::string_view name) {
  const auto* value = object.if_contains(name);
  // Unlike text, a number is not accepted here: 12 answers none rather than "12".
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->get_string());
}

std::optional<std::int64_t> optionalNumber(const json::value* value) { return optionalNumber(Scalar::of(value)); }

std::int64_t number(const json::object& object, std::string_view name, std::int64_t fallback) {
  return optionalNumber(object.if_contains(name)).value_or(fallback);
}

bool flag(const json::object& object, std::string_view name) { return flag(object.if_contains(name)); }

bool flag(const json::value* value) { return flag(Scalar::of(value)); }

}  // namespace lenient
