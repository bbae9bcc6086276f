#include "tools/shelfctl/health/same_address.h"

namespace {
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void append_folded(std::string& out, std::string_view text) {
  for (char c : text) out += fold(c);
}

bool scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Expects a scheme already in lower case. An unknown one gives an empty text, which no port kept
// below can equal.
std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return {};
}
}  // namespace

std::string normal_address(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::string(url);
  for (char c : url.substr(0, colon))
    if (!scheme_char(c)) return std::string(url);
  std::string out;
  // The scheme is folded even where nothing else is: "MAILTO:A@b" becomes "mailto:A@b".
  append_folded(out, url.substr(0, colon + 1));
  const std::string scheme = out.substr(0, colon);
  std::string_view rest = url.substr(colon + 1);
  // Only an address with a host has a host, a port and a path to mend.
  if (!rest.starts_with("//")) return out.append(rest);
  rest.remove_prefix(2);
  out += "//";
  const size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  // The last "@" ends the user part, which is copied with its case kept.
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    out.append(authority.substr(0, at + 1));
    authority.remove_prefix(at + 1);
  }
  // A colon inside the brackets of an IPv6 host is no port's.
  const size_t bracket = authority.rfind(']');
  const size_t port_colon = authority.rfind(':');
  std::string_view host = authority;
  if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
    const std::string_view port = authority.substr(port_colon + 1);
    host = authority.substr(0, port_colon);
    append_folded(out, host);
    if (!port.empty() && port != default_port(scheme)) out.append(":").append(port);
  } else {
    append_folded(out, host);
  }
  if (rest.empty() || rest.front() != '/') out += '/';
  return out.append(rest);
}
