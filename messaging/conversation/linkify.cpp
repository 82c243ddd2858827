#include "messaging/conversation/linkify.hpp"

#include <array>
#include <cctype>
#include <cstddef>
#include <optional>

namespace messaging::conversation {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isWordChar(char c) { return isAlnum(c) || c == '_'; }

// The characters an address may hold, and those it may end with.
bool isRunChar(char c) {
  if (isAlnum(c)) return true;
  switch (c) {
    case '-': case '+': case '&': case '@': case '#': case '/': case '%': case '?': case '=': case '~':
    case '_': case '|': case '!': case ':': case ',': case '.': case ';':
      return true;
    default:
      return false;
  }
}

bool isEndChar(char c) {
  if (isAlnum(c)) return true;
  switch (c) {
    case '-': case '+': case '&': case '@': case '#': case '/': case '%': case '=': case '~': case '_': case '|':
      return true;
    default:
      return false;
  }
}

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
  }
  return true;
}

// The length of the scheme and "://" at `at`, or 0.
std::size_t schemeLength(std::string_view text, std::size_t at) {
  static constexpr std::array<std::string_view, 4> kSchemes{"https://", "http://", "ftp://", "file://"};
  for (auto scheme : kSchemes) {
    if (startsWithNoCase(text, at, scheme)) return scheme.size();
  }
  return 0;
}

bool boundaryAt(std::string_view text, std::size_t at) {
  const bool before = at > 0 && isWordChar(text[at - 1]);
  const bool after = at < text.size() && isWordChar(text[at]);
  return before != after;
}

// One maximal run of address characters, with what every match inside it needs: the last
// character an address may end with, and the last dot followed by two to four letters and a word
// boundary (with the end of those letters). Matches starting in the run can never reach past it,
// so each run is looked at once, whatever the number of places a match is tried.
struct Run {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t lastEndChar = kNone;
  std::size_t lastDomainDot = kNone;
  std::size_t lastDomainEnd = kNone;
};

Run runAt(std::string_view text, std::size_t at) {
  Run run;
  run.begin = at;
  std::size_t i = at;
  while (i < text.size() && isRunChar(text[i])) {
    if (isEndChar(text[i])) run.lastEndChar = i;
    ++i;
  }
  run.end = i;
  for (std::size_t dot = run.begin; dot < run.end; ++dot) {
    if (text[dot] != '.') continue;
    std::size_t letters = dot + 1;
    while (letters < text.size() && isAlpha(text[letters])) ++letters;
    const std::size_t count = letters - dot - 1;
    if (count < 2 || count > 4) continue;
    if (letters < text.size() && isWordChar(text[letters])) continue;
    run.lastDomainDot = dot;
    run.lastDomainEnd = letters;
  }
  return run;
}

// The end of the match starting at `at` (inside `run`), trying the three forms in order.
std::optional<std::size_t> matchAt(std::string_view text, std::size_t at, const Run& run) {
  const std::size_t scheme = schemeLength(text, at);
  if (scheme != 0 && run.lastEndChar != kNone && run.lastEndChar >= at + scheme) return run.lastEndChar + 1;
  if (startsWithNoCase(text, at, "www.") && run.lastEndChar != kNone && run.lastEndChar >= at + 4) {
    return run.lastEndChar + 1;
  }
  if (boundaryAt(text, at) && run.lastDomainDot != kNone && run.lastDomainDot >= at) return run.lastDomainEnd;
  return std::nullopt;
}

std::string hrefFor(std::string_view link) {
  if (schemeLength(link, 0) != 0) return std::string(link);
  return "http://" + std::string(link);
}

}  // namespace

std::vector<TextPiece> Linkify(std::string_view text) {
  std::vector<TextPiece> pieces;
  std::size_t plainFrom = 0;
  std::size_t at = 0;
  Run run;
  bool haveRun = false;
  while (at < text.size()) {
    if (!isRunChar(text[at])) {
      ++at;
      continue;
    }
    if (!haveRun || at >= run.end) {
      run = runAt(text, at);
      haveRun = true;
    }
    auto end = matchAt(text, at, run);
    if (!end) {
      ++at;
      continue;
    }
    if (at > plainFrom) pieces.push_back({std::string(text.substr(plainFrom, at - plainFrom)), {}});
    auto link = text.substr(at, *end - at);
    pieces.push_back({std::string(link), hrefFor(link)});
    at = *end;
    plainFrom = at;
  }
  if (plainFrom < text.size()) pieces.push_back({std::string(text.substr(plainFrom)), {}});
  return pieces;
}

}  // namespace messaging::conversation
