#include "tools/shelfctl/command.h"

#include <charconv>

bool Args::has(std::string_view name) const {
  for (const auto& [n, v] : options)
    if (n == name) return true;
  return false;
}

std::optional<std::string> Args::value(std::string_view name) const {
  std::optional<std::string> last;
  for (const auto& [n, v] : options)
    if (n == name) last = v;
  return last;
}

std::vector<std::string> Args::values(std::string_view name) const {
  std::vector<std::string> all;
  for (const auto& [n, v] : options)
    if (n == name) all.push_back(v);
  return all;
}

std::optional<int> number_in(std::string_view text, int low, int high) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return std::nullopt;
  return v;
}

int usage_error(CommandIo& io, std::string_view command, const std::string& text) {
  io.err += shelfctl_line(text) + "(see shelfctl " + (command.empty() ? "" : std::string(command) + " ") + "--help)\n";
  return kExitUsage;
}
