#pragma once
// The bookmark records in memory: URLs filed under sections by key, both in
// insertion order. URL keys come from url_counter (last key handed out),
// section keys from section_counter (next key); a counter goes back to 0 when
// its list becomes empty, and only store_renumber changes a section's key.
// Keys strictly increase along each list, so list order is key order: the
// lists are vectors sorted by key and lookups are binary searches.
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/big_page_allocator.h"

class BmUrl {
 public:
  int key;
  int section;
  std::string_view url() const { return {text_, url_len_}; }
  std::string_view title() const { return {text_ + url_len_ + 1, title_len_}; }

 private:
  friend class BmStore;
  BmUrl(int key_, int section_, const char* text, uint32_t url_len, uint32_t title_len)
      : key(key_), section(section_), text_(text), url_len_(url_len), title_len_(title_len) {}
  bool alive() const { return text_ != nullptr; }
  size_t text_size() const { return size_t{url_len_} + title_len_ + 2; }
  // url, NUL, title, NUL, held by the store's text arena.
  const char* text_;
  uint32_t url_len_;
  uint32_t title_len_;
};

// The URLs' texts, packed into large chunks: a million bookmarks cost a few
// dozen large-page chunks, and dropping a store frees chunks, not records.
// Texts are never freed one by one; the store repacks them when most of the
// arena has become garbage.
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
  const char* copy(std::string_view url, std::string_view title);
  size_t bytes() const { return bytes_; }
  // Takes over the spare chunks of `other`, to fill before mapping new ones.
  void adopt_spare(TextArena& other);
  // The large chunks of `replaced`, whose texts are no longer read, become
  // the spare chunks, in place of any left unused.
  void keep_spare(TextArena&& replaced);

 private:
  std::vector<Chunk> chunks_;
  std::vector<Chunk> spare_;  // large chunks holding nothing, kept for reuse
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t bytes_ = 0;
};

struct BmSection {
  int key;
  std::string title;
  int old_key = 0;  // scratch of store_renumber
};

class BmStore {
 public:
  std::string bm_path;
  // Modification time of the file after the last load or save; {0,0}: none.
  struct timespec last_mtime {};
  // errno of the last load when it found the file but could not read it
  // whole, else 0. While set, a save would replace bookmarks the store does
  // not hold, so saving is refused.
  int unread_error = 0;

  // False, adding nothing, when the counter has no key left to hand out:
  // keys are never reused while their list is non-empty.
  bool url_add(int section, std::string_view url, std::string_view title);
  bool section_add(std::string_view title);
  const BmUrl* url_find(int key) const;
  const BmSection* section_find(int key) const;
  void url_delete(int key);
  // Deletes the section and every URL filed under it.
  void section_delete(int key);
  // The same as section_delete for each key in turn, with one pass over the URLs.
  void section_delete_many(std::span<const int> keys);
  void url_set_section(int key, int section);
  void url_set_title(int key, std::string_view title);
  void section_set_title(int key, std::string_view title);
  void store_clear();
  // Sections get the keys 0..n-1 in list order (an "Unclassified" section is
  // added to an empty list); URLs filed under a renumbered section follow it.
  void store_renumber();

  int url_counter() const { return url_counter_; }
  int section_counter() const { return section_counter_; }
  size_t url_count() const { return live_urls_; }
  size_t section_count() const { return sections_.size(); }
  bool empty_of_urls() const { return live_urls_ == 0; }

  // The sections in list order.
  const std::vector<BmSection>& sections() const { return sections_; }
  // Calls f(const BmUrl&) for every URL in list order.
  template <class F>
  void for_each_url(F&& f) const {
    for (const BmUrl& u : urls_)
      if (u.alive()) f(u);
  }
  // Reserves room for `n` more URLs (a loader that knows the file's size).
  void reserve_urls(size_t n) { urls_.reserve(urls_.size() + n); }

  // A load fills a new store and swaps it in for the current one. The
  // memory of the generation it replaces is kept for the next load, which
  // then writes into pages the process has instead of faulting in and
  // zeroing new ones; the kernel may take them back meanwhile.
  // Called on the new, still empty store with the current one.
  void adopt_spare(BmStore& current);
  // Called on the store just swapped in, with the one it replaced.
  void keep_spare(BmStore&& replaced);

 private:
  BmUrl* find_url(int key);
  BmSection* find_section(int key);
  void drop_url(BmUrl& u);
  void compact_if_sparse();
  void repack_texts_if_sparse();

  // Sorted by key; deleted slots until compaction.
  std::vector<BmUrl, BigPageAllocator<BmUrl>> urls_;
  std::vector<BmUrl, BigPageAllocator<BmUrl>> spare_urls_;  // empty, for its capacity
  TextArena texts_;
  size_t garbage_bytes_ = 0;  // texts in texts_ that no live URL holds
  size_t live_urls_ = 0;
  int url_counter_ = 0;
  std::vector<BmSection> sections_;
  int section_counter_ = 0;
};

// The URLs of each section, in list order, for walking the store section by
// section in one pass over the URLs. Valid while the store is unchanged.
class SectionGroups {
 public:
  explicit SectionGroups(const BmStore& store);
  // The URLs filed under sections()[index].
  std::span<const BmUrl* const> urls_of(size_t index) const {
    return {urls_.data() + start_[index], urls_.data() + start_[index + 1]};
  }

 private:
  std::vector<uint32_t> start_;
  std::vector<const BmUrl*> urls_;
};
