#include "tools/shelfctl/merge/bookmark_records.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "store/bm_file.h"

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool blank(std::string_view line) {
  for (const char c : line)
    if (c != ' ' && (c < '\t' || c > '\r')) return false;
  return true;
}

bool readable(std::string_view line) {
  if (line.starts_with(":s")) return true;
  if (line.starts_with('s')) return line.find(' ') != std::string_view::npos;
  return blank(line);
}
}  // namespace

std::vector<UnreadLine> unreadable_lines(std::string_view text) {
  std::vector<UnreadLine> bad;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  for (size_t number = 1; !text.empty(); ++number) {
    const size_t lf = text.find('\n');
    const std::string_view line = text.substr(0, lf);
    if (!readable(line)) bad.push_back({number, line});
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  }
  return bad;
}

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

std::optional<std::string> read_text(const std::string& path, bool missing_is_empty, CommandIo& io) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (missing_is_empty && errno == ENOENT) return std::string();
    io.err += "shelfctl: cannot read " + path + ": " + std::strerror(errno) + "\n";
    return std::nullopt;
  }
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) {
    io.err += "shelfctl: cannot read " + path + "\n";
    return std::nullopt;
  }
  return s.str();
}

std::string describe_unread(const std::string& path, const UnreadLine& line) {
  return path + ":" + std::to_string(line.number) + ": cannot read this line: " + std::string(line.text) + "\n";
}

std::optional<Bookmarks> parse_bookmarks(const std::string& path, std::string_view text, CommandIo& io) {
  if (const auto bad = unreadable_lines(text); !bad.empty()) {
    io.err += "shelfctl: " + describe_unread(path, bad.front());
    return std::nullopt;
  }
  if (text.empty()) return Bookmarks{};
  BmStore store;
  store.bm_path = path;
  // The file may have changed since `text` was read; what counts is what loads.
  if (bm_load(store) != LOAD_OK || store.unread_lines) {
    io.err += "shelfctl: cannot read " + path + "\n";
    return std::nullopt;
  }
  return bookmarks_of(store);
}
