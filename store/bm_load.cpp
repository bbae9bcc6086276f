#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include "platform/report.h"
#include "store/bm_file.h"
#include "store/line_reader.h"

namespace {
// A URL line is rarely shorter than this; the reservation only sets an
// upper bound on how often the URL table grows.
constexpr off_t kShortLine = 64;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The section number after the "s", read as strtol does in base 10, with a
// value outside the int range held at its limit.
int section_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 + (s[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

void syntax_error(std::string_view line) {
  g_print("Syntax error in bookmarks file:\n %.*s", static_cast<int>(line.size()), line.data());
}

// The title runs to the line feed, which only the last line may lack.
std::string_view up_to_lf(std::string_view s) {
  return s.ends_with('\n') ? s.substr(0, s.size() - 1) : s;
}

void read_into(BmStore& store, std::string_view line) {
  if (line.starts_with('s')) {
    const size_t first = line.find(' ');
    // Without its first space the line holds no URL to take.
    if (first == std::string_view::npos) return syntax_error(line);
    const std::string_view rest = up_to_lf(line.substr(first + 1));
    const size_t second = rest.find(' ');
    const std::string_view url = rest.substr(0, second);
    const std::string_view title =
        second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
    store.url_add(section_number(line.substr(1)), url, title);
    return;
  }
  if (line.starts_with(":s")) {
    const size_t space = line.find(' ', 2);
    store.section_add(space == std::string_view::npos ? std::string_view()
                                                      : up_to_lf(line.substr(space + 1)));
    return;
  }
  syntax_error(line);
}

int load_failed(BmStore& store, const char* step) {
  const int error = errno;
  report_error(step);
  store.unread_error = error == ENOENT || error == ENOTDIR ? 0 : error;
  return 1;
}
}  // namespace

int bm_load(BmStore& store, FileOps& fs) {
  const int fd = fs.open(store.bm_path.c_str(), O_RDONLY);
  if (fd < 0) return load_failed(store, "[fopen]");
  // The time from before the read: a change made while reading makes the
  // file count as newer, so the next command reads it again.
  struct stat st {};
  if (fs.fstat(fd, &st) != 0) {
    load_failed(store, "[fstat]");
    fs.close(fd);
    return 1;
  }
  BmStore fresh;
  fresh.adopt_spare(store);
  fresh.reserve_urls(static_cast<size_t>(st.st_size / kShortLine));
  LineReader in(fs, fd, static_cast<size_t>(st.st_size));
  while (const auto line = read_line(in)) read_into(fresh, *line);
  if (in.failed()) {
    load_failed(store, "[read]");
    fs.close(fd);
    return 1;
  }
  fs.close(fd);
  fresh.bm_path = std::move(store.bm_path);
  fresh.last_mtime = st.st_mtim;
  BmStore replaced = std::move(store);
  store = std::move(fresh);
  store.keep_spare(std::move(replaced));
  return 0;
}
