/*
 * Turns a store into text, section lines first, then each section's URLs through one
 * SectionGroups, which spares a search of all URLs per section. A URL whose number matches no
 * section is in no group, so it is not written.
 */
#include "store/bm_write.h"

#include "store/replace_durably.h"

void write_store(const BmStore& store, FileWriter& out) {
  for (const BmSection& s : store.sections()) {
    out.put(":s");
    out.put_int(s.key);
    out.put(": ");
    out.put(s.title);
    out.put('\n');
  }
  const SectionGroups groups(store);
  for (size_t i = 0; i < store.sections().size(); ++i) {
    const auto urls = groups.urls_of(i);
    for (size_t j = 0; j < urls.size(); ++j) {
      // A section's URLs lie anywhere in memory: fetch the records and
      // their texts ahead of the formatting.
      if (j + 16 < urls.size()) __builtin_prefetch(urls[j + 16]);
      if (j + 8 < urls.size()) __builtin_prefetch(urls[j + 8]->url().data());
      const BmUrl* u = urls[j];
      out.put('s');
      out.put_int(u->section);
      out.put(' ');
      out.put(u->url());
      out.put(' ');
      out.put(u->title());
      out.put('\n');
    }
  }
}

StepStatus write_store_file(BmStore& store, const std::string& path, FileOps& fs) {
  const auto fill = [&](FileWriter& out) {
    // The new keys stay in the store even when the write after it fails.
    store.store_renumber();
    write_store(store, out);
    return StepStatus{};
  };
  return replace_durably(fs, path, fill, TargetRules{});
}
