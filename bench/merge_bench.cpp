// The three-way merge of git's merge driver on 100k bookmarks, both sides
// having deleted 1% and added 500 of their own, one having retitled a
// section: the merge itself, without the files.
#include <benchmark/benchmark.h>

#include "bench/fixture.h"
#include "tools/shelfctl/merge/bookmark_records.h"
#include "tools/shelfctl/merge/three_way_merge.h"

namespace {
Bookmarks edited(const Bookmarks& base, size_t every, const std::string& tag) {
  Bookmarks out = base;
  size_t n = 0, added = 0;
  for (Section& s : out) {
    std::erase_if(s.urls, [&](const Bookmark&) { return ++n % every == 0; });
    for (; added < 500 && added * out.size() < 500 * static_cast<size_t>(&s - out.data() + 1); ++added)
      s.urls.push_back({"http://" + tag + std::to_string(added) + ".example/", "Added on " + tag});
  }
  return out;
}

void BM_merge(benchmark::State& state) {
  BmStore store;
  fill_store(store, make_fixture(static_cast<size_t>(state.range(0))));
  const Bookmarks base = bookmarks_of(store);
  const Bookmarks ours = edited(base, 97, "ours");
  Bookmarks theirs = edited(base, 101, "theirs");
  theirs[1].title += " (retitled)";
  for (auto _ : state) {
    const MergeOutcome m = merge_bookmarks(base, ours, theirs);
    benchmark::DoNotOptimize(m.merged.data());
  }
}
}  // namespace

BENCHMARK(BM_merge)->Arg(100000)->Unit(benchmark::kMillisecond);
