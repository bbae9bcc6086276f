#include "edit/operations.h"

#include <string>

#include "edit/query_scan.h"
#include "store/clean_text.h"

namespace {

std::string decoded(std::string_view value) {
  std::string v(value);
  form_decode(v);
  return v;
}

}  // namespace

EditResult op_delete(BmStore& store, const EditRequest& request) {
  store.section_delete_many(request.section_refs);
  for (const int key : request.url_refs) store.url_delete(key);
  const bool named = !request.section_refs.empty() || !request.url_refs.empty();
  return {named ? EditResult::CHANGED : EditResult::UNCHANGED};
}

EditResult op_move(BmStore& store, const EditRequest& request) {
  if (request.section_refs.empty()) return {EditResult::MISSING_FIELD};
  const int target = request.section_refs.front();
  // The page the marks came from may be older than the file: moving into a
  // section that is gone would drop the URLs from the file.
  if (store.section_find(target) == nullptr)
    return {EditResult::REFUSED, "Move: the target section no longer exists!"};
  for (const int key : request.url_refs) store.url_set_section(key, target);
  return {request.url_refs.empty() ? EditResult::UNCHANGED : EditResult::CHANGED};
}

EditResult op_update(BmStore& store, const EditRequest& request) {
  for (const TitleField& f : request.section_titles) store.section_set_title(f.key, clean_title(decoded(f.value)));
  for (const TitleField& f : request.url_titles) store.url_set_title(f.key, clean_title(decoded(f.value)));
  return {EditResult::CHANGED};
}

EditResult op_add_section(BmStore& store, const EditRequest& request) {
  if (!request.title) return {EditResult::MISSING_FIELD};
  store.section_add(clean_title(decoded(*request.title)));
  return {EditResult::CHANGED};
}

int add_url_target_of(const EditRequest& request, int current) {
  return request.marks.sections.empty() ? current : request.marks.sections.back();
}

EditResult op_add_url(BmStore& store, const EditRequest& request, int target) {
  if (!request.title || !request.url) return {EditResult::MISSING_FIELD};
  if (!request.title->empty() && !request.url->empty()) {
    // A target gone since the page was shown would leave the new URL out of
    // the file; the first section keeps it (with no section at all, key 0
    // becomes the section the save creates).
    if (store.section_find(target) == nullptr)
      target = store.sections().empty() ? 0 : store.sections().front().key;
    store.url_add(target, clean_url(decoded(*request.url)), clean_title(decoded(*request.title)));
  }
  return {EditResult::CHANGED};
}
