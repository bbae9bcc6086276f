#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "store/bm_file.h"
#include "tools/shelfctl/file_commands.h"
#include "tools/shelfctl/import_merge.h"

namespace {
// A server saving at every request, or a hand edit, could keep changing the
// file; after this many rounds the import gives up rather than spin.
constexpr int kRounds = 5;

struct FileState {
  bool exists = false;
  struct stat st {};
};

FileState state_of(FileOps& fs, const std::string& path) {
  FileState s;
  s.exists = fs.stat(path.c_str(), &s.st) == 0;
  return s;
}

bool same(const FileState& a, const FileState& b) {
  if (a.exists != b.exists) return false;
  if (!a.exists) return true;
  return a.st.st_ino == b.st.st_ino && a.st.st_dev == b.st.st_dev && a.st.st_size == b.st.st_size &&
         a.st.st_mtim.tv_sec == b.st.st_mtim.tv_sec && a.st.st_mtim.tv_nsec == b.st.st_mtim.tv_nsec;
}

// The saver's own file calls, except that the new generation is renamed
// into place only while the file is still the one the merge started from;
// otherwise the rename fails with ESTALE and the saver cleans up after it.
class UnchangedSince : public FileOps {
 public:
  UnchangedSince(FileOps& fs, const std::string& path, const FileState& loaded)
      : fs_(fs), path_(path), loaded_(loaded) {}
  bool changed() const { return changed_; }

  int open(const char* p, int flags, mode_t mode) override { return fs_.open(p, flags, mode); }
  ssize_t read(int fd, void* buf, size_t n) override { return fs_.read(fd, buf, n); }
  ssize_t write(int fd, const void* buf, size_t n) override { return fs_.write(fd, buf, n); }
  int fsync(int fd) override { return fs_.fsync(fd); }
  int fchmod(int fd, mode_t mode) override { return fs_.fchmod(fd, mode); }
  int close(int fd) override { return fs_.close(fd); }
  int link(const char* from, const char* to) override { return fs_.link(from, to); }
  int unlink(const char* p) override { return fs_.unlink(p); }
  int mkdir(const char* p, mode_t mode) override { return fs_.mkdir(p, mode); }
  int stat(const char* p, struct stat* st) override { return fs_.stat(p, st); }
  int fstat(int fd, struct stat* st) override { return fs_.fstat(fd, st); }
  int rename(const char* from, const char* to) override {
    if (path_ == to && !same(state_of(fs_, path_), loaded_)) {
      changed_ = true;
      errno = ESTALE;
      return -1;
    }
    return fs_.rename(from, to);
  }

 private:
  FileOps& fs_;
  const std::string& path_;
  const FileState& loaded_;
  bool changed_ = false;
};

bool later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// A running server reloads the file only when its time is later than that
// of the file it last read or wrote, and file times move in clock ticks of
// some milliseconds: a server save and the import in one tick would leave
// the server with the old bookmarks, and its next save would drop the
// import. The new generation is made a nanosecond later than the old one.
void make_later_than(const std::string& path, const FileState& replaced) {
  struct stat now {};
  if (!replaced.exists || stat(path.c_str(), &now) != 0 || later(now.st_mtim, replaced.st.st_mtim)) return;
  timespec times[2] = {{0, UTIME_OMIT}, replaced.st.st_mtim};
  if (++times[1].tv_nsec == 1000000000) {
    times[1].tv_nsec = 0;
    ++times[1].tv_sec;
  }
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Each count with its own words, or as JSON for a script.
std::string summary_of(const ImportCounts& c, const ImportSource& source, bool json) {
  const size_t skipped = c.skipped + source.read.links_skipped;
  if (json) {
    const nlohmann::json j = {{"source", source.name},
                              {"sections_added", c.sections_added},
                              {"urls_added", c.urls_added},
                              {"duplicates", c.duplicates},
                              {"skipped", skipped},
                              {"folders_too_deep", source.read.deep_folders}};
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  }
  std::string s = "imported: " + plural(c.sections_added, "section", "sections") + " added, " +
                  plural(c.urls_added, "URL", "URLs") + " added, " +
                  plural(c.duplicates, "duplicate", "duplicates") + " left out, " +
                  plural(skipped, "URL", "URLs") + " skipped";
  if (source.read.deep_folders > 0)
    s += ", " + plural(source.read.deep_folders, "folder", "folders") + " nested deeper than " +
         std::to_string(kMaxFolderDepth) + " merged into the folder around it";
  return s + "\n";
}

int failed(CommandIo& io, const std::string& why) {
  io.err += "shelfctl: " + why + "\n";
  return kExitFailed;
}
}  // namespace

int import_bookmarks(const std::string& bm_path, const ImportOptions& options, CommandIo& io, FileOps& fs) {
  std::string why;
  const auto source = read_import_source(options, why);
  if (!source) return failed(io, why);
  const auto* entries = &source->read.entries;
  const auto summary = [&](const ImportCounts& c) { return summary_of(c, *source, options.json); };
  if (options.from != Browser::NONE && !options.json) io.out += "reading " + source->name + "\n";

  BmStore probe;
  probe.bm_path = bm_path;
  // The server would convert an old HTML file at its next request; the
  // import starts from what that request would load.
  if (bm_convert_old(probe, fs) != CONVERT_OK)
    return failed(io, "cannot convert the old bookmarks file next to " + bm_path);

  for (int round = 0; round < kRounds; ++round) {
    const FileState loaded = state_of(fs, bm_path);
    if (!loaded.exists && errno != ENOENT && errno != ENOTDIR) return failed(io, "cannot read " + bm_path + ": " + std::strerror(errno));
    BmStore store;
    store.bm_path = bm_path;
    if (loaded.exists) {
      if (bm_load(store, fs) != LOAD_OK) return failed(io, "cannot read " + bm_path);
      const timespec& t = store.last_mtime;
      if (t.tv_sec != loaded.st.st_mtim.tv_sec || t.tv_nsec != loaded.st.st_mtim.tv_nsec) continue;
    }
    const ImportCounts counts = merge_entries(store, *entries);
    if (counts.sections_added == 0 && counts.urls_added == 0) {
      io.out += summary(counts);
      return kExitOk;
    }
    // A change made during the merge is caught here without a failed save;
    // the guard catches one made while the saver writes.
    UnchangedSince guard(fs, bm_path, loaded);
    if (!same(state_of(fs, bm_path), loaded)) {
      io.err += "shelfctl: " + bm_path + " changed during the import; merging again\n";
      continue;
    }
    if (bm_save(store, guard) == SAVE_OK) {
      make_later_than(bm_path, loaded);
      io.out += summary(counts);
      return kExitOk;
    }
    if (!guard.changed()) return failed(io, "cannot save " + bm_path);
    io.err += "shelfctl: " + bm_path + " changed during the import; merging again\n";
  }
  return failed(io, bm_path + " kept changing during the import; nothing was imported");
}
