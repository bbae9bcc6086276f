#include "tools/shelfctl/read_store.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "platform/unique_fd.h"
#include "store/bm_file.h"
#include "tools/shelfctl/merge/bookmark_records.h"

namespace {
bool read_whole(FileOps& fs, const std::string& path, std::string& text) {
  const UniqueFd fd(fs, fs.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return false;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = fs.read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buf, static_cast<size_t>(n));
  }
}
}  // namespace

bool holds_every_line(const BmStore& store, FileOps& fs, CommandIo& io) {
  if (!store.unread_lines) return true;
  std::string text;
  if (!read_whole(fs, store.bm_path, text)) {
    io.err += "shelfctl: " + store.bm_path + " has lines that cannot be read\n";
    return false;
  }
  for (const UnreadLine& line : unreadable_lines(text)) io.err += "shelfctl: " + describe_unread(store.bm_path, line);
  return false;
}

std::optional<BmStore> read_store(const std::string& bm_path, CommandIo& io) {
  FileOps& fs = posix_file_ops();
  BmStore store;
  store.bm_path = bm_path;
  FileSeen there;
  if (const StepStatus s = look_at(fs, bm_path, there); !s.ok()) {
    io.err += "shelfctl: cannot read " + bm_path + ": " + std::strerror(s.error) + "\n";
    return std::nullopt;
  }
  if (!there.exists) return store;
  if (bm_load(store, fs) != LOAD_OK) {
    io.err += "shelfctl: cannot read " + bm_path + "\n";
    return std::nullopt;
  }
  holds_every_line(store, fs, io);
  return store;
}
