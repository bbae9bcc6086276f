#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/report.h"
#include "platform/step_status.h"
#include "platform/unique_fd.h"
#include "store/bm_file.h"
#include "store/bm_lines.h"
#include "store/file_steps.h"
#include "store/line_reader.h"

namespace {
// A URL line is rarely shorter than this; the reservation only sets an
// upper bound on how often the URL table grows.
constexpr off_t kShortLine = 64;

void syntax_error(std::string_view line) {
  std::string text = "Syntax error in bookmarks file:\n ";
  text.append(line);
  print_console(text);
}

// Anything but a regular file could block the open, never end, or fill
// memory. A directory is left to the read, which fails at once and says why.
StepStatus check_regular(const struct stat& st) {
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return step_refused("[read]", "Not a regular file");
  if (st.st_size > kLargestBookmarksFile) return step_refused("[read]", "Larger than 2 GiB");
  return {};
}

// Fills `fresh`, which takes over the memory `current` keeps for reuse once
// there is a file to read.
StepStatus read_file_into(BmStore& fresh, BmStore& current, FileOps& fs, struct stat& st) {
  const std::string& path = current.bm_path;
  if (StepStatus s = check_own_dir(fs, dir_of(path), false, kConfigDirStep); !s.ok()) return s;
  const UniqueFd fd(fs, fs.open(path.c_str(), O_RDONLY | O_NONBLOCK));
  if (!fd.valid()) return step_failed(kOpenStep);
  // The status from before the read: a change made while reading makes the
  // file count as changed, so the next command reads it again.
  if (fs.fstat(fd.get(), &st) != 0) return step_failed("[fstat]");
  if (StepStatus s = check_regular(st); !s.ok()) return s;
  fresh.adopt_spare(current);
  fresh.reserve_urls(static_cast<size_t>(st.st_size / kShortLine));
  LineReader in(fs, fd.get(), static_cast<size_t>(st.st_size));
  BmReader reader(fresh, syntax_error);
  while (auto line = read_line(in)) reader.take(*line);
  if (in.failed()) return step_failed("[read]");
  reader.finish();
  return {};
}
}  // namespace

LoadResult bm_load(BmStore& store, FileOps& fs) {
  BmStore fresh;
  struct stat st {};
  const StepStatus read = read_file_into(fresh, store, fs, st);
  if (!read.ok()) {
    // A file that is not there holds nothing a save could lose.
    const bool missing = read.error == ENOENT || read.error == ENOTDIR;
    if (!(missing && store.quiet_when_missing)) report_step(read);
    store.load_failure = missing ? StepStatus{} : read;
    return LOAD_FAILED;
  }
  fresh.bm_path = std::move(store.bm_path);
  fresh.quiet_when_missing = store.quiet_when_missing;
  fresh.record_file(st);
  BmStore replaced = std::move(store);
  store = std::move(fresh);
  store.keep_spare(std::move(replaced));
  return LOAD_OK;
}
