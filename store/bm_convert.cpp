#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/report.h"
#include "store/bm_file.h"
#include "store/file_steps.h"
#include "store/file_writer.h"
#include "store/line_reader.h"

namespace {
bool holds_href(std::string_view line) {
  constexpr std::string_view word = "href";
  for (size_t i = 0; i + word.size() <= line.size(); ++i) {
    size_t j = 0;
    while (j < word.size() && (line[i + j] | 0x20) == word[j]) ++j;
    if (j == word.size()) return true;
  }
  return false;
}

void replace_first(std::string& s, std::string_view from, std::string_view to) {
  if (const size_t at = s.find(from); at != std::string::npos) s.replace(at, from.size(), to);
}

int convert_failed(const char* step, FileOps& fs, const std::string& temp, int fd) {
  if (step) report_error(step);
  if (fd >= 0) fs.close(fd);
  if (!temp.empty()) fs.unlink(temp.c_str());
  return 1;
}
}  // namespace

std::string convert_old_line(std::string_view line) {
  std::string s(line);
  replace_first(s, "<li><A HREF=\"", "s0 ");
  replace_first(s, "\">", " ");
  if (const size_t lt = s.find('<'); lt != std::string::npos) s.erase(lt);
  s += '\n';
  return s;
}

// The converted file is written whole under a temporary name and linked into
// place, which fails rather than replace a file that appeared meanwhile.
int bm_convert_old(BmStore& store, FileOps& fs) {
  const std::string& path = store.bm_path;
  struct stat st {};
  if (fs.stat(path.c_str(), &st) == 0) return 0;
  const int old_fd = fs.open(old_bookmarks_path(path).c_str(), O_RDONLY);
  if (old_fd < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : convert_failed("[fopen]", fs, {}, -1);

  const std::string temp = path + ".tmp";
  const int fd = open_temp(fs, temp);
  if (fd < 0) return convert_failed(nullptr, fs, {}, old_fd);
  FileWriter out(fs, fd);
  out.put(":s0: Unclassified\n");
  LineReader in(fs, old_fd);
  while (auto line = read_line(in)) {
    std::string_view text = *line;
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (holds_href(text)) out.put(convert_old_line(text));
  }
  if (in.failed()) {
    report_error("[read]");
    fs.close(old_fd);
    return convert_failed(nullptr, fs, temp, fd);
  }
  fs.close(old_fd);
  if (!finish_temp(fs, fd, out, nullptr)) return convert_failed(nullptr, fs, temp, -1);

  const int dir_fd = open_dir(fs, dir_of(path));
  if (dir_fd < 0) return convert_failed(nullptr, fs, temp, -1);
  if (fs.link(temp.c_str(), path.c_str()) != 0) {
    const bool exists = errno == EEXIST;
    if (!exists) report_error("[link]");
    fs.close(dir_fd);
    fs.unlink(temp.c_str());
    return exists ? 0 : 1;
  }
  fs.unlink(temp.c_str());
  return sync_dir(fs, dir_fd) ? 0 : 1;
}
