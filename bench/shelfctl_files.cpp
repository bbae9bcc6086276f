// shelfctl's file commands on large files, in /dev/shm: listing and finding
// in 100k bookmarks, and importing a browser's file of 10k into 100k.
// Each command reads the file afresh, as every run of shelfctl does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/fixture.h"
#include "store/bm_file.h"
#include "tools/shelfctl/formats/bookmark_file.h"
#include "tools/shelfctl/cmd/import.h"
#include "tools/shelfctl/cmd/list.h"

namespace {
// The process id keeps runs that overlap in separate directories; main removes this one at the
// end.
const std::string kDir = "/dev/shm/shelfctl-bench-" + std::to_string(getpid());

// Writes the file on the first call for a size and reuses it afterwards, so the benchmarks share
// it and must leave it unchanged. This also creates kDir.
std::string bm_file(size_t n) {
  const std::string path = kDir + "/bm-" + std::to_string(n) + ".txt";
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(kDir);
    write_file(path, fixture_file_text(make_fixture(n)));
  }
  return path;
}

// A browser's export of `n` bookmarks that none of the store's URLs match.
std::string browser_file(size_t n) {
  // kDir has to exist already, so bm_file must have been called before this.
  const std::string path = kDir + "/browser-" + std::to_string(n) + ".html";
  if (!std::filesystem::exists(path)) {
    BmStore store;
    // The fixture is loaded into a store because the export writer takes a store, not a fixture.
    fill_store(store, make_fixture(n, 7));
    write_file(path, write_bookmark_file(store));
  }
  return path;
}

void BM_list(benchmark::State& state, bool json) {
  const std::string path = bm_file(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CommandIo io;
    if (list_bookmarks(posix_file_ops(), path, {}, json, io) != 0) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(io.out.data());
  }
}

void BM_find(benchmark::State& state) {
  const std::string path = bm_file(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CommandIo io;
    if (list_bookmarks(posix_file_ops(), path, {"MON", "http"}, false, io) != 0) state.SkipWithError("find failed");
    benchmark::DoNotOptimize(io.out.data());
  }
}

void BM_import(benchmark::State& state) {
  const std::string source = bm_file(static_cast<size_t>(state.range(0)));
  const std::string html = browser_file(static_cast<size_t>(state.range(1)));
  const std::string target = kDir + "/import/.morvu/bm.txt";
  std::filesystem::create_directories(kDir + "/import/.morvu");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    CommandIo io;
    if (import_bookmarks(target, html, io, posix_file_ops()) != 0) state.SkipWithError("import failed");
  }
}
}  // namespace

BENCHMARK_CAPTURE(BM_list, lines, false)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_list, json, true)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_find)->Arg(100000)->Unit(benchmark::kMillisecond);
// Imports 10k bookmarks once into an empty store and once into one of 100k, which shows what the
// existing bookmarks add to the cost.
BENCHMARK(BM_import)->Args({0, 10000})->Args({100000, 10000})->Unit(benchmark::kMillisecond);

// Written out instead of using the library's main, so that the files can be removed after the last
// benchmark.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(kDir);
  return 0;
}
