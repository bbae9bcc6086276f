#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/step_status.h"
#include "platform/unique_fd.h"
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

// One conversion, step by step, in the manner of the save: the first
// failure ends the chain and is reported once; the temporary file goes in
// every case.
//
// The converted file is written whole under a temporary name and linked into
// place, which fails rather than replace a file that appeared meanwhile.
class ConvertRun {
 public:
  // `held`: the writers' lock the caller holds, or null to take it here.
  ConvertRun(FileOps& fs, const WriterLock* held) : fs_(fs), held_(held) {}
  ~ConvertRun() {
    if (!temp_.empty()) fs_.unlink(temp_.c_str());
  }
  StepStatus run(const std::string& path);

 private:
  FileOps& fs_;
  const WriterLock* held_;
  std::optional<WriterLock> own_;
  std::string temp_;  // set once the temporary file exists
};

StepStatus ConvertRun::run(const std::string& path) {
  const UniqueFd old(fs_, fs_.open(old_bookmarks_path(path).c_str(), O_RDONLY | O_NONBLOCK));
  if (!old.valid()) return errno == ENOENT || errno == ENOTDIR ? StepStatus{} : step_failed(kOpenStep);
  struct stat st {};
  if (fs_.fstat(old.get(), &st) != 0) return step_failed("[fstat]");
  if (!S_ISREG(st.st_mode)) return step_refused("[read]", "Not a regular file");
  if (StepStatus s = check_own_dir(fs_, dir_of(path), false, kConfigDirStep); !s.ok()) return s;
  if (held_ == nullptr) held_ = &own_.emplace(fs_, path);
  if (!held_->held()) return held_->status();

  const std::string temp = path + ".tmp";
  UniqueFd file;
  if (StepStatus s = create_new(fs_, temp, file); !s.ok()) return s;
  temp_ = temp;
  FileWriter out(fs_, file.get());
  out.put(":s0: Unclassified\n");
  LineReader in(fs_, old.get());
  while (auto line = read_line(in)) {
    std::string_view text = *line;
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (holds_href(text)) out.put(convert_old_line(text));
  }
  if (in.failed()) return step_failed("[read]");
  if (StepStatus s = flush_and_sync(fs_, file, out); !s.ok()) return s;
  if (file.close() != 0) return step_failed("[close]");

  UniqueFd dir;
  if (StepStatus s = open_dir(fs_, dir_of(path), dir); !s.ok()) return s;
  if (fs_.link(temp.c_str(), path.c_str()) != 0)
    return errno == EEXIST ? StepStatus{} : step_failed("[link]");
  return sync_fd(fs_, dir);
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

namespace {
ConvertResult convert_with(BmStore& store, const WriterLock* held, FileOps& fs) {
  struct stat st {};
  if (fs.stat(store.bm_path.c_str(), &st) == 0) return CONVERT_OK;
  const StepStatus s = ConvertRun(fs, held).run(store.bm_path);
  if (s.ok()) return CONVERT_OK;
  report_step(s);
  return CONVERT_FAILED;
}
}  // namespace

ConvertResult bm_convert_old(BmStore& store, const WriterLock& lock, FileOps& fs) {
  return convert_with(store, &lock, fs);
}

ConvertResult bm_convert_old(BmStore& store, FileOps& fs) { return convert_with(store, nullptr, fs); }
