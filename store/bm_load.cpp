#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/report.h"
#include "platform/step_status.h"
#include "platform/unique_fd.h"
#include "store/bm_file.h"
#include "store/file_steps.h"
#include "store/line_reader.h"

namespace {
// A URL line is rarely shorter than this; the reservation only sets an
// upper bound on how often the URL table grows.
constexpr off_t kShortLine = 64;
// A bookmarks file is text; this much is not.
constexpr off_t kLargestFile = off_t{2} << 30;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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
  std::string text = "Syntax error in bookmarks file:\n ";
  text.append(line);
  print_console(text);
}

// The title runs to the line feed, which only the last line may lack.
std::string_view up_to_lf(std::string_view s) {
  return s.ends_with('\n') ? s.substr(0, s.size() - 1) : s;
}

// False when the line was skipped.
bool read_into(BmStore& store, std::string_view line) {
  if (line.starts_with('s')) {
    const size_t first = line.find(' ');
    // Without its first space the line holds no URL to take.
    if (first == std::string_view::npos) {
      syntax_error(line);
      return false;
    }
    const std::string_view rest = up_to_lf(line.substr(first + 1));
    const size_t second = rest.find(' ');
    const std::string_view url = rest.substr(0, second);
    const std::string_view title =
        second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
    store.url_add(section_number(line.substr(1)), url, title);
    return true;
  }
  if (line.starts_with(":s")) {
    const size_t space = line.find(' ', 2);
    store.section_add(space == std::string_view::npos ? std::string_view()
                                                      : up_to_lf(line.substr(space + 1)));
    return true;
  }
  syntax_error(line);
  return false;
}

bool blank(std::string_view line) {
  for (const char c : line)
    if (!is_space(c)) return false;
  return true;
}

// Anything but a regular file could block the open, never end, or fill
// memory. A directory is left to the read, which fails at once and says why.
StepStatus check_regular(const struct stat& st) {
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return step_refused("[read]", "Not a regular file");
  if (st.st_size > kLargestFile) return step_refused("[read]", "Larger than 2 GiB");
  return {};
}

// Fills `fresh`, which takes over the memory `current` keeps for reuse once
// there is a file to read.
StepStatus read_file_into(BmStore& fresh, BmStore& current, FileOps& fs, struct stat& st) {
  const std::string& path = current.bm_path;
  if (StepStatus s = check_own_dir(fs, dir_of(path), false); !s.ok()) return s;
  const UniqueFd fd(fs, fs.open(path.c_str(), O_RDONLY | O_NONBLOCK));
  if (!fd.valid()) return step_failed(kOpenStep);
  // The status from before the read: a change made while reading makes the
  // file count as changed, so the next command reads it again.
  if (fs.fstat(fd.get(), &st) != 0) return step_failed("[fstat]");
  if (StepStatus s = check_regular(st); !s.ok()) return s;
  fresh.adopt_spare(current);
  fresh.reserve_urls(static_cast<size_t>(st.st_size / kShortLine));
  LineReader in(fs, fd.get(), static_cast<size_t>(st.st_size));
  bool first = true;
  while (auto line = read_line(in)) {
    if (first && line->starts_with(kByteOrderMark)) line->remove_prefix(kByteOrderMark.size());
    first = false;
    if (!read_into(fresh, *line) && !blank(*line)) fresh.unread_lines = true;
  }
  if (in.failed()) return step_failed("[read]");
  return {};
}
}  // namespace

LoadResult bm_load(BmStore& store, FileOps& fs) {
  BmStore fresh;
  struct stat st {};
  const StepStatus read = read_file_into(fresh, store, fs, st);
  if (!read.ok()) {
    report_step(read);
    // A file that is not there holds nothing a save could lose.
    const bool missing = read.error == ENOENT || read.error == ENOTDIR;
    store.load_failure = missing ? StepStatus{} : read;
    return LOAD_FAILED;
  }
  fresh.bm_path = std::move(store.bm_path);
  fresh.record_file(st);
  BmStore replaced = std::move(store);
  store = std::move(fresh);
  store.keep_spare(std::move(replaced));
  return LOAD_OK;
}
