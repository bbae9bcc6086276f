#include "tools/shelfctl/merge/bookmark_records.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/unique_fd.h"
#include "platform/whole_file.h"
#include "store/line_reader.h"
#include "tools/shelfctl/failure.h"

namespace {

// How many bytes the UTF-8 sequence at the start of `s` takes, or 0 when
// it is none or a control character.
size_t printable_at(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) return b >= 0x20 && b != 0x7f ? 1 : 0;
  const size_t n = b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
  if (n == 0 || s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) return 0;
  return n;
}

// The text as it may go to a terminal: no control bytes, no broken UTF-8.
std::string printable(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    if (const size_t n = printable_at(s); n > 0) {
      out.append(s.substr(0, n));
      s.remove_prefix(n);
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(s[0]));
    out += hex;
    s.remove_prefix(1);
  }
  return out;
}

std::nullopt_t failed(CommandIo& io, const StepStatus& status) {
  command_failed(io, "cannot read", status);
  return std::nullopt;
}

// The file open for reading and its size, refused at once when it is no
// regular file: a FIFO would block the read, a device never end it.
StepStatus open_regular(FileOps& fs, const std::string& path, UniqueFd& fd, size_t& size) {
  fd = UniqueFd(fs, fs.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return step_failed("[open]", path);
  struct stat st {};
  if (fs.fstat(fd.get(), &st) != 0) return step_failed("[fstat]", path);
  if (S_ISDIR(st.st_mode)) return step_error("[read]", EISDIR, path);
  if (!S_ISREG(st.st_mode)) return step_refused("[read]", "not a regular file", path);
  if (st.st_size > kLargestBookmarksFile) return step_refused("[read]", "larger than 2 GiB", path);
  size = static_cast<size_t>(st.st_size);
  return {};
}

// The whole file.
StepStatus read_regular(FileOps& fs, const std::string& path, std::string& text) {
  UniqueFd fd;
  size_t size = 0;
  if (StepStatus s = open_regular(fs, path, fd, size); !s.ok()) return s;
  return read_to_end(fs, fd.get(), path, text);
}
}  // namespace

std::vector<UnreadLine> unreadable_lines(std::string_view text) { return dropped_lines(text); }

Bookmarks bookmarks_of(const BmStore& store) {
  Bookmarks out;
  const SectionGroups groups(store);
  for (size_t i = 0; i < store.sections().size(); ++i) {
    Section& s = out.emplace_back();
    s.title = store.sections()[i].title;
    for (const BmUrl* u : groups.urls_of(i)) s.urls.push_back({std::string(u->url()), std::string(u->title())});
  }
  return out;
}

BmStore store_of(const Bookmarks& bookmarks) {
  BmStore store;
  for (const Section& s : bookmarks) store.section_add(s.title);
  for (size_t i = 0; i < bookmarks.size(); ++i)
    for (const Bookmark& u : bookmarks[i].urls) store.url_add(static_cast<int>(i), u.url, u.title);
  return store;
}

std::optional<std::string> read_text(FileOps& fs, const std::string& path, bool missing_is_empty, CommandIo& io) {
  std::string text;
  const StepStatus s = read_whole_file(fs, path, text);
  if (s.ok()) return text;
  if (missing_is_empty && s.error == ENOENT) return std::string();
  return failed(io, s);
}

std::string describe_unread(const std::string& path, const UnreadLine& line) {
  const char* why = line.fault == LineFault::no_section ? ": this URL line's number names no section line: "
                                                         : ": cannot read this line: ";
  return path + ":" + std::to_string(line.number) + why + printable(line.text);
}

std::optional<BmStore> parse_records(const std::string& path, std::string_view text, CommandIo& io) {
  BmStore store;
  read_bm_text(text, store);
  if (store.unread_lines) {
    command_failed(io, describe_unread(path, unreadable_lines(text).front()));
    return std::nullopt;
  }
  return store;
}

std::optional<Bookmarks> parse_bookmarks(const std::string& path, std::string_view text, CommandIo& io) {
  const auto store = parse_records(path, text, io);
  if (!store) return std::nullopt;
  return bookmarks_of(*store);
}

std::optional<BmStore> read_records(FileOps& fs, const std::string& path, CommandIo& io) {
  UniqueFd fd;
  size_t size = 0;
  if (const StepStatus s = open_regular(fs, path, fd, size); !s.ok()) return failed(io, s);
  // Line by line, so that the store is all the read holds.
  BmStore store;
  BmReader reader(store);
  LineReader in(fs, fd.get(), size);
  while (const auto line = read_line(in)) reader.take(*line);
  if (in.failed()) return failed(io, step_failed("[read]", path));
  reader.finish();
  if (!store.unread_lines) return store;
  // Read whole once more to name the line; what counts is what it holds now.
  std::string text;
  if (const StepStatus s = read_regular(fs, path, text); !s.ok()) return failed(io, s);
  return parse_records(path, text, io);
}

std::optional<Bookmarks> read_bookmarks(FileOps& fs, const std::string& path, CommandIo& io) {
  const auto store = read_records(fs, path, io);
  if (!store) return std::nullopt;
  return bookmarks_of(*store);
}
