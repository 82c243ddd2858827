#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace ui {

// A property value or an event's value: the scalars the page and the core exchange. Structured
// content (options, spans, rows) is made of child nodes instead, so the diff only ever compares
// scalars.
class Value {
 public:
  using Data = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

  Value() = default;
  Value(bool flag) : data_(flag) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Value(T number) : data_(static_cast<std::int64_t>(number)) {}
  Value(double number) : data_(number) {}
  Value(const char* text) : data_(std::string(text)) {}
  Value(std::string text) : data_(std::move(text)) {}
  Value(std::string_view text) : data_(std::string(text)) {}

  bool operator==(const Value&) const = default;

  const Data& data() const { return data_; }
  bool isNull() const { return std::holds_alternative<std::monostate>(data_); }
  // The value as the page would show it: texts as they are, numbers in decimal, flags as
  // "true"/"false", null as "".
  std::string text() const;
  // true for `true` and for the text "true"; a toggle's change arrives as either.
  bool flag() const;
  // Numbers as they are, texts parsed (0 when they are not numbers).
  double number() const;

 private:
  Data data_;
};

}  // namespace ui
