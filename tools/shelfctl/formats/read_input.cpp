#include "tools/shelfctl/formats/read_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/big_pages.h"
#include "platform/unique_fd.h"

InputText::InputText(std::string_view text) {
  // Memory of its own even for no text: the parser reads the padding.
  if (reserve_more(std::max<size_t>(text.size(), 1))) {
    std::memcpy(data_, text.data(), text.size());
    size_ = text.size();
  }
}

InputText& InputText::operator=(InputText&& other) noexcept {
  if (this != &other) {
    clear();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    mapped_ = other.mapped_;
    file_ = other.file_;
    other.file_ = nullptr;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = other.mapped_ = 0;
  }
  return *this;
}

InputText::~InputText() { clear(); }

void InputText::clear() {
  if (file_ && data_)
    file_->munmap(data_, mapped_);
  else
    big_pages_free(data_, mapped_);
  data_ = nullptr;
  file_ = nullptr;
  size_ = capacity_ = mapped_ = 0;
}

// The padding past the end of the file is a page of zeros mapped behind it,
// where the file's last page does not hold it.
bool InputText::map(FileOps& fs, int fd, size_t length) {
  clear();
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t span = (length + kInputPadding + page - 1) / page * page;
  void* region = fs.mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return false;
  if (fs.mmap(region, length, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0) == MAP_FAILED) {
    fs.munmap(region, span);
    return false;
  }
  data_ = static_cast<char*>(region);
  size_ = capacity_ = length;
  mapped_ = span;
  file_ = &fs;
  return true;
}

void InputText::drop(const char* from, const char* to) {
  const auto page = [&](const char* p, size_t round) {
    return data_ + (static_cast<size_t>(p - data_) + round) / kBigPage * kBigPage;
  };
  char* start = page(from, kBigPage - 1);
  char* stop = page(to, 0);
  if (stop > start) madvise(start, static_cast<size_t>(stop - start), MADV_DONTNEED);
}

// A fresh mapping is zeroed, so the padding reads as zeros.
bool InputText::reserve_more(size_t more) {
  if (size_ + more <= capacity_) return true;
  if (file_) return false;
  const size_t want = std::max(size_ + more, 2 * capacity_);
  const size_t mapped = big_pages_size(want + kInputPadding);
  auto* p = static_cast<char*>(big_pages_alloc(mapped));
  if (!p) return false;
  if (size_) std::memcpy(p, data_, size_);
  big_pages_free(data_, mapped_);
  data_ = p;
  mapped_ = mapped;
  capacity_ = mapped - kInputPadding;
  return true;
}

namespace {
StepStatus too_large(const std::string& name) {
  return step_refused("[read]", name + " is larger than 2 GiB; nothing was imported");
}
}  // namespace

StepStatus read_input(FileOps& fs, const std::string& path, InputText& text) {
  const bool stdin_input = path == "-";
  const std::string name = stdin_input ? "standard input" : path;
  UniqueFd owned;
  int fd = STDIN_FILENO;
  if (!stdin_input) {
    owned = UniqueFd(fs, fs.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (!owned.valid()) return step_failed("[open]", name);
    fd = owned.get();
  }
  struct stat st {};
  if (fs.fstat(fd, &st) != 0) return step_failed("[fstat]", name);
  if (S_ISDIR(st.st_mode)) return step_error("[read]", EISDIR, name);
  if (S_ISREG(st.st_mode)) {
    if (static_cast<unsigned long long>(st.st_size) > kMaxInputBytes) return too_large(name);
  }
  // Pipes and devices tell no size: the text grows as it comes, up to the
  // limit and one byte past it, which tells an input just at the limit
  // from a larger one.
  constexpr size_t kChunk = 1 << 20;
  text.clear();
  if (S_ISREG(st.st_mode) && st.st_size > 0 && text.map(fs, fd, static_cast<size_t>(st.st_size))) return {};
  if (S_ISREG(st.st_mode) && !text.reserve_more(static_cast<size_t>(st.st_size) + kChunk))
    return step_error("[read]", ENOMEM, name);
  for (;;) {
    if (text.view().size() > kMaxInputBytes) return too_large(name);
    if (!text.reserve_more(kChunk)) return step_error("[read]", ENOMEM, name);
    const size_t room = std::min(text.capacity(), kMaxInputBytes + 1) - text.view().size();
    const ssize_t n = fs.read(fd, text.end(), room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return step_failed("[read]", name);
    text.grow(static_cast<size_t>(n));
    if (n == 0) return {};
  }
}
