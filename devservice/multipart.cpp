/*
 * Splits a multipart/form-data body into its parts. parseMultipart takes the boundary from the
 * Content-Type header through parameter, then walks the body from delimiter to delimiter. For each
 * part it reads the Content-Disposition and Content-Type headers and takes as the value everything
 * up to the next CRLF plus delimiter, so a value may hold any bytes. Any break from that layout
 * answers nullopt, never a partial list.
 */
#include "devservice/multipart.hpp"

#include <strings.h>

namespace devservice {

namespace {

// Strips only spaces and tabs, at both ends.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The value of `key="..."` (or key=token) inside a header value.
std::string parameter(std::string_view header, std::string_view key) {
  // A key counts only at the start or after ';' or ' ', and only when '=' follows it at once. So
  // asking for "name" skips the match inside "filename", whose 'e' comes before it. A quoted value
  // runs to the next quote, or to the end when none closes it. A bare value runs to the next ';'
  // and is trimmed. A key that is not found answers "".
  std::size_t at = 0;
  while ((at = header.find(key, at)) != std::string_view::npos) {
    bool startsWord = at == 0 || header[at - 1] == ';' || header[at - 1] == ' ';
    auto after = at + key.size();
    if (!startsWord || after >= header.size() || header[after] != '=') {
      at = after;
      continue;
    }
    auto rest = header.substr(after + 1);
    if (!rest.empty() && rest.front() == '"') {
      auto close = rest.find('"', 1);
      return std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return std::string(trim(rest.substr(0, rest.find(';'))));
  }
  return {};
}

// strncasecmp compares the prefix without regard to case, so "content-type:" matches as well.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::optional<std::vector<FormPart>> parseMultipart(std::string_view contentType, std::string_view body) {
  if (!startsWithNoCase(contentType, "multipart/form-data")) return std::nullopt;
  auto boundary = parameter(contentType, "boundary");
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + boundary;
  const std::string between = "\r\n" + delimiter;

  // The body must open with the delimiter itself; no preamble before it is accepted.
  if (body.substr(0, delimiter.size()) != delimiter) return std::nullopt;
  std::size_t at = delimiter.size();
  std::vector<FormPart> parts;
  for (;;) {
    // After a delimiter, "--" ends the form and anything after it is ignored; CRLF opens another
    // part; anything else is malformed.
    if (body.substr(at, 2) == "--") return parts;
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    auto headersEnd = body.find("\r\n\r\n", at);
    if (headersEnd == std::string_view::npos) return std::nullopt;
    FormPart part;
    auto headers = body.substr(at, headersEnd - at);
    while (!headers.empty()) {
      auto lineEnd = headers.find("\r\n");
      auto line = headers.substr(0, lineEnd);
      if (startsWithNoCase(line, "Content-Disposition:")) {
        part.name = parameter(line, "name");
        part.fileName = parameter(line, "filename");
      } else if (startsWithNoCase(line, "Content-Type:")) {
        // 13 is the length of "Content-Type:".
        part.contentType = std::string(trim(line.substr(13)));
      }
      if (lineEnd == std::string_view::npos) break;
      headers.remove_prefix(lineEnd + 2);
    }
    auto valueStart = headersEnd + 4;
    // A value ends only at CRLF followed by the full delimiter, so a "--" inside the data that
    // does not carry this boundary stays in the value.
    auto valueEnd = body.find(between, valueStart);
    if (valueEnd == std::string_view::npos) return std::nullopt;
    part.value = std::string(body.substr(valueStart, valueEnd - valueStart));
    parts.push_back(std::move(part));
    at = valueEnd + between.size();
  }
}

}  // namespace devservice
