#include "edit/operations.h"

#include <optional>
#include <string>
#include <vector>

#include "edit/query_scan.h"
#include "store/bm_file.h"
#include "store/clean_text.h"

namespace {

void save(EditContext& cx) {
  std::optional<WriterLock> own;
  const WriterLock& lock = cx.lock ? *cx.lock : own.emplace(cx.fs, cx.store.bm_path);
  if (bm_save(cx.store, lock, cx.fs) != SAVE_OK) cx.save_failed = 1;
}

size_t query_start(std::string_view url) {
  const size_t q = url.find('?');
  return q == std::string_view::npos ? url.size() : q;
}

std::string decoded(std::string_view value) {
  std::string v(value);
  form_decode(v);
  return v;
}

}  // namespace

int op_delete(EditContext& cx, int, std::string_view url) {
  const size_t q = query_start(url);
  std::vector<int> sections;
  for (const ScanMatch& m : scan_matches(url, q, SECTION_REF)) sections.push_back(m.key);
  cx.store.section_delete_many(sections);
  const std::vector<ScanMatch> urls = scan_matches(url, q, URL_REF);
  for (const ScanMatch& m : urls) cx.store.url_delete(m.key);
  if (!sections.empty() || !urls.empty()) save(cx);
  return 0;
}

int op_move(EditContext& cx, int, std::string_view url) {
  const std::optional<ScanMatch> target = first_match(url, 0, SECTION_REF);
  if (!target) return 1;
  // The page the marks came from may be older than the file: moving into a
  // section that is gone would drop the URLs from the file.
  if (cx.store.section_find(target->key) == nullptr) {
    cx.refusal = "Move: the target section no longer exists!";
    return 0;
  }
  const std::vector<ScanMatch> urls = scan_matches(url, query_start(url), URL_REF);
  for (const ScanMatch& m : urls) cx.store.url_set_section(m.key, target->key);
  if (!urls.empty()) save(cx);
  return 0;
}

int op_update(EditContext& cx, int, std::string_view url) {
  const size_t q = query_start(url);
  for (const ScanMatch& m : scan_matches(url, q, SECTION_TITLE_FIELD))
    cx.store.section_set_title(m.key, clean_title(decoded(cut_value(url, m.value_start))));
  for (const ScanMatch& m : scan_matches(url, q, URL_TITLE_FIELD))
    cx.store.url_set_title(m.key, clean_title(decoded(cut_value(url, m.value_start))));
  save(cx);
  return 0;
}

int op_add_section(EditContext& cx, int, std::string_view url) {
  const std::optional<std::string_view> title = named_field(url, "&title=");
  if (!title) return 1;
  cx.store.section_add(clean_title(decoded(*title)));
  save(cx);
  return 0;
}

int op_add_url(EditContext& cx, int conn, std::string_view url) {
  if (conn == -1) {
    for (const ScanMatch& m : scan_matches(url, 0, SECTION_MARK)) cx.edit.add_url_target = m.key;
    return 0;
  }
  const std::optional<std::string_view> title = named_field(url, "&title=");
  const std::optional<std::string_view> address = named_field(url, "&url=");
  if (!title || !address) return 1;
  if (!title->empty() && !address->empty()) {
    int section = cx.edit.add_url_target;
    // A target gone since the page was shown would leave the new URL out of
    // the file; the first section keeps it (with no section at all, key 0
    // becomes the section the save creates).
    if (cx.store.section_find(section) == nullptr)
      section = cx.store.sections().empty() ? 0 : cx.store.sections().front().key;
    cx.store.url_add(section, clean_url(decoded(*address)), clean_title(decoded(*title)));
  }
  cx.edit.add_url_target = 0;
  save(cx);
  return 0;
}
