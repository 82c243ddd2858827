/*
 * Splits an https error-report address into key, host, path prefix and project id. It slices a
 * string_view at '@', at the first '/' after it, and at the last '/'. The result is rejected
 * unless the key is hex, the host is non-empty, the id is all digits, and host and prefix contain
 * no '?' or '#'.
 */
#include "core/report/dsn.hpp"

#include <algorithm>
#include <cctype>

namespace report {

namespace {
bool allOf(std::string_view text, int (*predicate)(int)) {
  // Empty text fails, so an empty key or project id is refused.
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) { return predicate(static_cast<unsigned char>(c)) != 0; });
}
}  // namespace

std::optional<Dsn> parseDsn(std::string_view text) {
  constexpr std::string_view kScheme = "https://";
  if (text.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  auto rest = text.substr(kScheme.size());
  auto at = rest.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  Dsn dsn;
  dsn.text = std::string(text);
  // A key may come with a secret after ':'; only the public part is used.
  dsn.publicKey = std::string(rest.substr(0, std::min(at, rest.find(':'))));
  rest.remove_prefix(at + 1);
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  dsn.host = std::string(rest.substr(0, slash));
  auto path = rest.substr(slash);
  // For "/sub/7", last is 4, the prefix is "/sub" and the id "7"; for "/42", the prefix is "" and
  // the id "42".
  auto last = path.rfind('/');
  dsn.pathPrefix = std::string(path.substr(0, last));
  dsn.projectId = std::string(path.substr(last + 1));
  if (!allOf(dsn.publicKey, isxdigit) || dsn.host.empty() || !allOf(dsn.projectId, isdigit)) return std::nullopt;
  if (dsn.host.find_first_of("?#") != std::string::npos || dsn.pathPrefix.find_first_of("?#") != std::string::npos) {
    return std::nullopt;
  }
  return dsn;
}

}  // namespace report
