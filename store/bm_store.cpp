#include "store/bm_store.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
template <class Vec>
auto lower_bound_key(Vec& v, int key) {
  return std::lower_bound(v.begin(), v.end(), key, [](const auto& r, int k) { return r.key < k; });
}
}  // namespace

void BmStore::adopt_spare(BmStore& current) {
  if (urls_.empty()) urls_ = std::move(current.spare_urls_);
  current.spare_urls_ = {};
  texts_.adopt_spare(current.texts_);
}

void BmStore::keep_spare(BmStore&& replaced) {
  spare_urls_ = std::move(replaced.urls_);
  spare_urls_.clear();
  pages_not_needed(spare_urls_.data(), spare_urls_.capacity() * sizeof(BmUrl));
  texts_.keep_spare(std::move(replaced.texts_));
}

bool BmStore::url_add(int section, std::string_view url, std::string_view title) {
  if (url_counter_ == INT_MAX || url.size() > BmUrl::kLongestText || title.size() > BmUrl::kLongestText)
    return false;
  ++url_counter_;
  urls_.push_back(BmUrl(url_counter_, section, texts_.copy(url, title),
                        static_cast<uint32_t>(url.size()), static_cast<uint32_t>(title.size())));
  ++live_urls_;
  ++unsaved_changes_;
  return true;
}

// section_counter is the next key, so INT_MAX itself is never handed out:
// the counter could not move past it.
bool BmStore::section_add(std::string_view title) {
  if (section_counter_ == INT_MAX) return false;
  sections_.push_back(BmSection{section_counter_, std::string(title)});
  ++section_counter_;
  ++unsaved_changes_;
  return true;
}

BmUrl* BmStore::find_url(int key) {
  auto it = lower_bound_key(urls_, key);
  return it != urls_.end() && it->key == key && it->alive() ? &*it : nullptr;
}

BmSection* BmStore::find_section(int key) {
  auto it = lower_bound_key(sections_, key);
  return it != sections_.end() && it->key == key ? &*it : nullptr;
}

const BmUrl* BmStore::url_find(int key) const { return const_cast<BmStore*>(this)->find_url(key); }

const BmSection* BmStore::section_find(int key) const {
  return const_cast<BmStore*>(this)->find_section(key);
}

void BmStore::drop_url(BmUrl& u) {
  ++unsaved_changes_;
  garbage_bytes_ += u.text_size();
  u.text_ = nullptr;
  --live_urls_;
}

// Deleted slots keep their keys, so the vector stays sorted; they are swept
// out once they outnumber the live ones, which keeps deletion O(1) amortised.
void BmStore::compact_if_sparse() {
  if (live_urls_ == 0) {
    urls_.clear();
    texts_ = TextArena();
    garbage_bytes_ = 0;
    url_counter_ = 0;
    return;
  }
  if (urls_.size() - live_urls_ > live_urls_)
    std::erase_if(urls_, [](const BmUrl& u) { return !u.alive(); });
  repack_texts_if_sparse();
}

// Once garbage outweighs the live texts, the live ones move to a new arena,
// so memory stays within twice what the URLs hold however long the server
// runs without a reload.
void BmStore::repack_texts_if_sparse() {
  if (garbage_bytes_ <= TextArena::kSmallChunk || garbage_bytes_ <= texts_.bytes() - garbage_bytes_) return;
  TextArena packed;
  for (BmUrl& u : urls_)
    if (u.alive()) {
      u.text_ = packed.copy(u.url(), u.title());
    }
  texts_ = std::move(packed);
  garbage_bytes_ = 0;
}

void BmStore::url_delete(int key) {
  if (BmUrl* u = find_url(key)) drop_url(*u);
  compact_if_sparse();
}

void BmStore::section_delete(int key) { section_delete_many(std::span<const int>(&key, 1)); }

// Deleting the keys one after another would give the same store: a key found
// once is gone for the keys after it, and the counters are reset only when a
// list ends up empty.
void BmStore::section_delete_many(std::span<const int> keys) {
  std::vector<int> deleted;
  for (int key : keys)
    if (find_section(key)) deleted.push_back(key);
  if (!deleted.empty()) {
    std::sort(deleted.begin(), deleted.end());
    deleted.erase(std::unique(deleted.begin(), deleted.end()), deleted.end());
    auto named = [&](int key) { return std::binary_search(deleted.begin(), deleted.end(), key); };
    std::erase_if(sections_, [&](const BmSection& s) { return named(s.key); });
    ++unsaved_changes_;
    for (BmUrl& u : urls_)
      if (u.alive() && named(u.section)) drop_url(u);
    compact_if_sparse();
  }
  if (sections_.empty()) section_counter_ = 0;
}

void BmStore::url_set_section(int key, int section) {
  BmUrl* u = find_url(key);
  if (!u || u->section == section) return;
  u->section = section;
  ++unsaved_changes_;
}

void BmStore::url_set_title(int key, std::string_view title) {
  BmUrl* u = find_url(key);
  if (!u || u->title() == title || title.size() > BmUrl::kLongestText) return;
  garbage_bytes_ += u->text_size();
  u->text_ = texts_.copy(u->url(), title);
  u->title_len_ = static_cast<uint32_t>(title.size());
  ++unsaved_changes_;
  repack_texts_if_sparse();
}

void BmStore::url_set_url(int key, std::string_view url) {
  BmUrl* u = find_url(key);
  if (!u || u->url() == url || url.size() > BmUrl::kLongestText) return;
  garbage_bytes_ += u->text_size();
  u->text_ = texts_.copy(url, u->title());
  u->url_len_ = static_cast<uint32_t>(url.size());
  ++unsaved_changes_;
  repack_texts_if_sparse();
}

void BmStore::section_set_title(int key, std::string_view title) {
  if (BmSection* s = find_section(key); s && s->title != title) {
    s->title = title;
    ++unsaved_changes_;
  }
}

void BmStore::store_clear() {
  urls_.clear();
  urls_.shrink_to_fit();
  texts_ = TextArena();
  garbage_bytes_ = 0;
  live_urls_ = 0;
  url_counter_ = 0;
  sections_.clear();
  section_counter_ = 0;
  ++unsaved_changes_;
}

void BmStore::store_renumber() {
  if (sections_.empty()) section_add("Unclassified");
  int i = 0;
  bool moved = false;
  for (BmSection& s : sections_) {
    s.old_key = s.key;
    s.key = i++;
    moved |= s.old_key != s.key;
  }
  if (!moved) return;
  ++unsaved_changes_;
  // Old keys are sorted like the sections, so each URL finds its section's
  // old key by binary search; URLs filed under no section keep their number.
  for (BmUrl& u : urls_) {
    if (!u.alive()) continue;
    auto it = std::lower_bound(sections_.begin(), sections_.end(), u.section,
                               [](const BmSection& s, int k) { return s.old_key < k; });
    if (it != sections_.end() && it->old_key == u.section) u.section = it->key;
  }
}

void SectionGroups::regroup(const BmStore& store) {
  const auto& sections = store.sections();
  const size_t n = sections.size();
  // After a renumbering the keys are 0..n-1 and a key is its own index;
  // otherwise a compact copy of the keys keeps the searches in cache.
  const bool dense = n == 0 || sections.back().key == static_cast<int>(n - 1);
  keys_.clear();
  if (!dense)
    for (const BmSection& s : sections) keys_.push_back(s.key);
  auto index_of_section = [&](int key) -> size_t {
    if (dense) return key >= 0 && static_cast<size_t>(key) < n ? static_cast<size_t>(key) : n;
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    return it != keys_.end() && *it == key ? static_cast<size_t>(it - keys_.begin()) : n;
  };
  // One pass over the records notes each slot's section; the second pass
  // reads only those notes. A million records no longer fit the cache, and
  // a second pass over them would fetch them all from memory again.
  const auto& slots = store.urls_;
  index_of_.resize(slots.size());
  start_.assign(n + 2, 0);
  for (size_t i = 0; i < slots.size(); ++i) {
    const size_t idx = slots[i].alive() ? index_of_section(slots[i].section) : n;
    index_of_[i] = static_cast<uint32_t>(idx);
    ++start_[idx + 1];
  }
  for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
  // Never shrunk, so only the growth is ever zeroed.
  if (urls_.size() < start_[n]) urls_.resize(start_[n]);
  fill_.assign(start_.begin(), start_.end() - 1);
  for (size_t i = 0; i < slots.size(); ++i)
    if (const uint32_t idx = index_of_[i]; idx < n) urls_[fill_[idx]++] = &slots[i];
  start_.resize(n + 1);
}
