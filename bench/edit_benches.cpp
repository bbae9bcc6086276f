// The edit operations on a store of n, from reading the request to the
// save that follows. The store
// is rebuilt outside the timing before every round, so each round does the
// same work; a rebuilt store is hot in the cache, so the large ones are
// pushed out of it again.
#include <functional>
#include <string>

#include "bench/benches.h"
#include "bench/requests.h"
#include "edit/operations.h"
#include "store/bm_file.h"
#include "store/writer_lock.h"

namespace {
using Operation = EditResult (*)(BmStore&, const EditRequest&);
// Tells whether the operation did its work on the store it was given.
using Check = std::function<bool(const BmStore&, const Fixture&)>;

void bench_operation(benchmark::State& st, Workbench& wb, Operation op, const std::string& request,
                     const Check& did_work) {
  const Fixture& f = wb.fixture(static_cast<size_t>(st.range(0)));
  BmStore store;
  store.bm_path = wb.bm_path();
  for (auto _ : st) {
    st.PauseTiming();
    store.store_clear();
    fill_store(store, f);
    if (st.range(0) >= kColdFrom) wb.evict_caches();
    st.ResumeTiming();
    if (op(store, parse_edit_request(request)).kind != EditResult::CHANGED)
      return st.SkipWithError("the operation changed nothing");
    const WriterLock lock(posix_file_ops(), store.bm_path);
    if (bm_save(store, lock, posix_file_ops()) != SAVE_OK) return st.SkipWithError("the save failed");
  }
  if (!did_work(store, f)) st.SkipWithError("the operation did not change the store");
}

size_t big_section_size(const Fixture& f) {
  size_t n = 0;
  for (const FixtureUrl& u : f.urls) n += u.section == f.big_section;
  return n;
}

void add(Workbench& wb, std::span<const int64_t> sizes, const char* name, Operation op,
         std::function<std::string(const Fixture&)> request, Check did_work) {
  at_sizes(benchmark::RegisterBenchmark(name,
                                        [&wb, op, request, did_work](benchmark::State& st) {
                                          const Fixture& f = wb.fixture(static_cast<size_t>(st.range(0)));
                                          bench_operation(st, wb, op, request(f), did_work);
                                        }),
           sizes);
}
}  // namespace

void register_edit_benches(Workbench& wb, std::span<const int64_t> sizes) {
  add(wb, sizes, "op_delete_section_1pct", op_delete, delete_section_request,
      [](const BmStore& s, const Fixture& f) { return s.url_count() == f.urls.size() - big_section_size(f); });
  add(
      wb, sizes, "op_delete_1000_urls", op_delete,
      [](const Fixture& f) { return delete_urls_request(f, 1000); },
      [](const BmStore& s, const Fixture& f) {
        return s.url_count() == (f.urls.size() > 1000 ? f.urls.size() - 1000 : 0);
      });
  add(
      wb, sizes, "op_move_1000_urls", op_move, [](const Fixture& f) { return move_request(f, 1000); },
      [](const BmStore& s, const Fixture& f) {
        const BmUrl* u = s.url_find(static_cast<int>(f.urls.size() / 2) + 1);
        return u != nullptr && u->section == (f.sections.size() > 1 ? 1 : 0);
      });
  add(
      wb, sizes, "op_update_1000_titles", op_update, [](const Fixture& f) { return update_request(f, 1000); },
      [](const BmStore& s, const Fixture&) {
        const BmUrl* u = s.url_find(1);
        return u != nullptr && u->title() == "Renamed page 1 (kept)";
      });
}
