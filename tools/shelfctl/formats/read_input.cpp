#include "tools/shelfctl/formats/read_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/unique_fd.h"

namespace {
std::string too_large(const std::string& name) { return name + " is larger than 2 GiB; nothing was imported"; }
}  // namespace

std::optional<std::string> read_input(const std::string& path, std::string& text) {
  const bool stdin_input = path == "-";
  const std::string name = stdin_input ? "standard input" : path;
  FileOps& fs = posix_file_ops();
  UniqueFd owned;
  int fd = STDIN_FILENO;
  if (!stdin_input) {
    owned = UniqueFd(fs, fs.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (!owned.valid()) return "cannot read " + name + ": " + std::strerror(errno);
    fd = owned.get();
  }
  struct stat st {};
  if (fs.fstat(fd, &st) != 0) return "cannot read " + name + ": " + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "cannot read " + name + ": " + std::strerror(EISDIR);
  if (S_ISREG(st.st_mode)) {
    if (static_cast<unsigned long long>(st.st_size) > kMaxInputBytes) return too_large(name);
  }
  // Pipes and devices tell no size: the text grows as it comes, up to the
  // limit and one byte past it, which tells an input just at the limit
  // from a larger one.
  constexpr size_t kChunk = 1 << 20;
  text.clear();
  if (S_ISREG(st.st_mode)) text.reserve(static_cast<size_t>(st.st_size) + kChunk);
  for (;;) {
    const size_t at = text.size();
    if (at > kMaxInputBytes) return too_large(name);
    text.resize(at + kChunk);
    const ssize_t n = fs.read(fd, text.data() + at, kChunk);
    if (n < 0 && errno == EINTR) {
      text.resize(at);
      continue;
    }
    if (n < 0) return "cannot read " + name + ": " + std::strerror(errno);
    text.resize(at + static_cast<size_t>(n));
    if (n == 0) return std::nullopt;
  }
}
