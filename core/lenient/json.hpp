#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

// Readers for records the service sends. The service is not strict about types (ids come as
// numbers or text, flags as booleans or 0/1, fields go missing or come as null), and a record
// with one odd field must still be shown, so every reader answers a fallback instead of throwing.
namespace lenient {

// One value that is neither an object nor an array, as a streaming parser reports it (a text as a
// view of the parser's input). The readers answer for it exactly what they answer for the same
// value in a tree; an object, an array, null or nothing is None.
struct Scalar {
  enum class Kind { None, Bool, Int64, Uint64, Double, String };
  Kind kind = Kind::None;
  bool boolean = false;
  std::int64_t int64 = 0;
  std::uint64_t uint64 = 0;
  double real = 0;
  std::string_view string;

  static Scalar of(const boost::json::value* value);
};

std::string text(const Scalar& value);
std::optional<std::int64_t> optionalNumber(const Scalar& value);
bool flag(const Scalar& value);

// The field when the object has it and it is not null.
const boost::json::value* field(const boost::json::object& object, std::string_view name);
const boost::json::object* objectField(const boost::json::object& object, std::string_view name);

// Text as it stands; a whole number is written out (an id sent as 12 or 12.0 reads "12");
// anything else (a fraction, a flag, an object, an array, null or nothing): "".
std::string text(const boost::json::value* value);
std::string text(const boost::json::object& object, std::string_view name);
// Only a real text counts: none for a missing, null or non-text field.
std::optional<std::string> optionalText(const boost::json::object& object, std::string_view name);

// A whole number from a number or a numeric text; fractions are cut; none otherwise.
std::optional<std::int64_t> optionalNumber(const boost::json::value* value);
std::int64_t number(const boost::json::object& object, std::string_view name, std::int64_t fallback = 0);

// true, a non-zero number, or the text "true" (any case); everything else is false.
bool flag(const boost::json::value* value);
bool flag(const boost::json::object& object, std::string_view name);

}  // namespace lenient
