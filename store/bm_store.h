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

#include <sys/types.h>

#include "platform/big_page_allocator.h"
#include "platform/step_status.h"
#include "store/file_identity.h"
#include "store/text_arena.h"

// Why a save would drop a line of the file.
enum class LineFault { unreadable, no_section };
struct LostLine {
  size_t number = 0;  // from 1; 0: none
  LineFault fault = LineFault::unreadable;
};

class BmUrl {
 public:
  int key;
  int section;
  std::string_view url() const { return {text_, url_len_ & kLength}; }
  std::string_view title() const { return {text_ + (url_len_ & kLength) + 1, title_len_ & kLength}; }

  // Whether the text is known to hold no byte that HTML escaping changes. A
  // page learns it while it writes the text, so that a text is looked
  // through once rather than at every page; a new title is not known yet.
  bool url_plain() const { return (url_len_ & kPlain) != 0; }
  bool title_plain() const { return (title_len_ & kPlain) != 0; }
  void learn_url_plain() const { url_len_ |= kPlain; }
  void learn_title_plain() const { title_len_ |= kPlain; }

  // The longest text a URL or title may be: longer than any line of a file
  // that loads.
  static constexpr size_t kLongestText = (size_t{1} << 31) - 1;

 private:
  friend class BmStore;
  friend class SectionGroups;
  static constexpr uint32_t kPlain = uint32_t{1} << 31;
  static constexpr uint32_t kLength = kPlain - 1;
  BmUrl(int key_, int section_, const char* text, uint32_t url_len, uint32_t title_len)
      : key(key_), section(section_), text_(text), url_len_(url_len), title_len_(title_len) {}
  bool alive() const { return text_ != nullptr; }
  size_t text_size() const { return url().size() + title().size() + 2; }
  // url, NUL, title, NUL, held by the store's text arena.
  const char* text_;
  // The lengths, with kPlain set once the text is known to be plain.
  mutable uint32_t url_len_;
  mutable uint32_t title_len_;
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
  // Which file that was (its mtime is last_mtime): a file put back in its
  // place, even with an older time, or rewritten within the same time,
  // differs in one of these.
  FileIdentity last_file;
  // Sets both: the store now holds what this file holds (a load or a save
  // made it so), so it has no unsaved changes.
  void record_file(const struct stat& st) {
    last_file = identity_of(st);
    last_mtime = st.st_mtim;
    unsaved_changes_ = 0;
  }
  // Why the last load found the file but could not read it whole; ok when
  // it could. While set, a save would replace bookmarks the store does not
  // hold, so saving is refused.
  StepStatus load_failure;
  // A load that finds no file says nothing of it when set: a tool that
  // takes a missing file for an empty one is not failing. The server, which
  // leaves it unset, reports the missing file at every load.
  bool quiet_when_missing = false;
  // The last load found lines a save would drop (store/bm_lines.h): what
  // the user wrote there would be lost, so saving is refused until they are
  // mended. first_unread is the first of them.
  bool unread_lines = false;
  LostLine first_unread;

  // False, adding nothing, when the counter has no key left to hand out
  // (keys are never reused while their list is non-empty) or a text is
  // longer than BmUrl::kLongestText.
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
  // A title longer than BmUrl::kLongestText leaves the URL as it was.
  void url_set_title(int key, std::string_view title);
  // The same for the address, which keeps the URL's key and place.
  void url_set_url(int key, std::string_view url);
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
  // How many changes the store has had since it last matched its file: every
  // call above that changed a record or a key counts, one that found nothing
  // to change does not.
  uint64_t unsaved_changes() const { return unsaved_changes_; }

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
  friend class SectionGroups;  // reads the slots, deleted ones included, in one pass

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
  uint64_t unsaved_changes_ = 0;
};

// The URLs of each section, in list order, for walking the store section by
// section in one pass over the URLs. Valid while the store is unchanged.
class SectionGroups {
 public:
  SectionGroups() = default;
  explicit SectionGroups(const BmStore& store) { regroup(store); }
  // Files the URLs of `store` anew in the memory of the last grouping, so
  // that a page of a million URLs faults in and zeroes no fresh memory.
  void regroup(const BmStore& store);
  // The URLs filed under sections()[index].
  std::span<const BmUrl* const> urls_of(size_t index) const {
    return {urls_.data() + start_[index], urls_.data() + start_[index + 1]};
  }

 private:
  std::vector<uint32_t> start_;
  std::vector<const BmUrl*> urls_;
  // Kept only for their memory.
  std::vector<int> keys_;
  std::vector<uint32_t> index_of_;  // per slot of the store: its URL's section's index, or n
  std::vector<uint32_t> fill_;
};
