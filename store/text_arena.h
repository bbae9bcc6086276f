#pragma once
// The URLs' texts, packed into large chunks: a million bookmarks cost a few
// dozen large-page chunks, and dropping a store frees chunks, not records.
// Texts are never freed one by one; the store repacks them when most of the
// arena has become garbage. A reload fills the large chunks of the
// generation it replaced before it maps new ones.
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

class TextArena {
  // Small chunks while the arena is small; large-page chunks once it is not.
  class Chunk {
   public:
    explicit Chunk(size_t size);
    Chunk(Chunk&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)), size_(o.size_), big_(o.big_) {}
    Chunk& operator=(Chunk&&) = delete;
    ~Chunk();
    char* data() const { return data_; }
    size_t size() const { return size_; }
    bool big() const { return big_; }

   private:
    char* data_ = nullptr;
    size_t size_;
    bool big_ = false;
  };

 public:
  // The size of the small chunks; a text above a quarter of it gets a chunk
  // of its own.
  static constexpr size_t kSmallChunk = 64 * 1024;
  // Every text is followed by at least this many bytes of its chunk, so that
  // a short text can be copied as one fixed block, without a branch on its
  // length; what the block takes past the text is not the text's.
  static constexpr size_t kReadPast = 128;

  TextArena() = default;
  // A moved-from arena is empty: it must not go on filling a chunk it gave away.
  TextArena(TextArena&& o) noexcept { *this = std::move(o); }
  TextArena& operator=(TextArena&& o) noexcept {
    chunks_ = std::move(o.chunks_);
    spare_ = std::move(o.spare_);
    next_ = std::exchange(o.next_, nullptr);
    left_ = std::exchange(o.left_, 0);
    bytes_ = std::exchange(o.bytes_, 0);
    o.chunks_.clear();
    o.spare_.clear();
    return *this;
  }
  // Inline, since a load calls it once a line: the common case is a few
  // stores into the current chunk.
  const char* copy(std::string_view url, std::string_view title) {
    const size_t size = url.size() + title.size() + 2;
    char* text;
    if (size + kReadPast <= left_ && size <= kSmallChunk / 4) {
      text = next_;
      next_ += size;
      left_ -= size;
    } else {
      text = room_for(size);
    }
    // An empty view may have no data at all, which memcpy must not be given.
    if (!url.empty()) std::memcpy(text, url.data(), url.size());
    text[url.size()] = '\0';
    if (!title.empty()) std::memcpy(text + url.size() + 1, title.data(), title.size());
    text[url.size() + 1 + title.size()] = '\0';
    bytes_ += size;
    return text;
  }
  size_t bytes() const { return bytes_; }
  // Takes over the spare chunks of `other`, to fill before mapping new ones.
  void adopt_spare(TextArena& other);
  // The large chunks of `replaced`, whose texts are no longer read, become
  // the spare chunks, in place of any left unused.
  void keep_spare(TextArena&& replaced);

 private:
  // Room for `size` bytes when the current chunk has too little, or the text
  // is long enough for a chunk of its own.
  char* room_for(size_t size);

  std::vector<Chunk> chunks_;
  std::vector<Chunk> spare_;  // large chunks holding nothing, kept for reuse
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t bytes_ = 0;
};
