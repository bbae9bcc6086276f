// Loading and saving the bookmarks file, the add_bookmark command as the
// dispatcher runs it, and the plain line-reading loop that loading is
// measured against.
#include <fstream>
#include <string>
#include <vector>

#include "bench/benches.h"
#include "bench/drained_socket.h"
#include "edit/edit_state.h"
#include "pages/page_buffers.h"
#include "commands/handle_tag.h"
#include "commands/session.h"
#include "store/bm_file.h"

namespace {
void bench_load(benchmark::State& st, Workbench& wb) {
  const size_t n = static_cast<size_t>(st.range(0));
  const std::string& text = wb.file_text(n);
  if (write_file(wb.bm_path(), text) != 0) return st.SkipWithError("cannot write the bookmarks file");
  BmStore store;
  store.bm_path = wb.bm_path();
  // What is measured is the server's reload, which writes into the memory of
  // the generation before the one it replaces; there is one from the third
  // load on. Without these two loads a repetition of a single round, as at
  // 1M, timed a first load and its page faults while the smaller sizes,
  // many rounds each, timed mostly reloads.
  for (int warm = 0; warm < 2; ++warm)
    if (bm_load(store, posix_file_ops()) != 0) return st.SkipWithError("bm_load failed");
  for (auto _ : st) {
    start_cold(st, wb);
    if (bm_load(store, posix_file_ops()) != 0) return st.SkipWithError("bm_load failed");
  }
  if (store.url_count() != n) return st.SkipWithError("bm_load read the wrong number of URLs");
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

// What any program pays to read the file line by line into strings.
void bench_getline(benchmark::State& st, Workbench& wb) {
  const size_t n = static_cast<size_t>(st.range(0));
  const std::string& text = wb.file_text(n);
  if (write_file(wb.bm_path(), text) != 0) return st.SkipWithError("cannot write the bookmarks file");
  for (auto _ : st) {
    start_cold(st, wb);
    std::ifstream in(wb.bm_path());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    benchmark::DoNotOptimize(lines.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

void bench_save(benchmark::State& st, Workbench& wb) {
  const size_t n = static_cast<size_t>(st.range(0));
  BmStore store;
  store.bm_path = wb.bm_path();
  fill_store(store, wb.fixture(n));
  for (auto _ : st) {
    start_cold(st, wb);
    const WriterLock lock(posix_file_ops(), store.bm_path);
    if (bm_save(store, lock, posix_file_ops()) != SAVE_OK) return st.SkipWithError("bm_save failed");
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * wb.file_text(n).size()));
}

// The whole command: the dispatcher's refresh (the file is unchanged, so no
// reload), the new URL, the save and the status message. The URL is taken
// out again outside the timing, so every round sees a store of n.
void bench_add_bookmark(benchmark::State& st, Workbench& wb) {
  const size_t n = static_cast<size_t>(st.range(0));
  if (write_file(wb.bm_path(), wb.file_text(n)) != 0)
    return st.SkipWithError("cannot write the bookmarks file");
  BmStore store;
  store.bm_path = wb.bm_path();
  if (bm_load(store, posix_file_ops()) != 0) return st.SkipWithError("bm_load failed");
  EditState edit;
  PageBuffers pages;
  Session session{store, edit, pages, posix_file_ops()};
  DrainedSocket sock;
  const std::string tag =
      "<vyr cmd='add_bookmark' url='https://www.kalomi.org/notes/2024/a-page-worth-keeping.html' "
      "title='A Page Worth Keeping - Kalomi'>";
  for (auto _ : st) {
    start_cold(st, wb);
    SocketConnection answer(sock.fd(), pages.send);
    handle_tag(session, answer, tag);
    st.PauseTiming();
    const bool added = store.url_count() == n + 1;
    store.url_delete(store.url_counter());
    st.ResumeTiming();
    if (!added) return st.SkipWithError("add_bookmark added nothing");
  }
  if (sock.finish() == 0) st.SkipWithError("add_bookmark sent nothing");
}
}  // namespace

void register_store_benches(Workbench& wb, std::span<const int64_t> sizes) {
  at_sizes(benchmark::RegisterBenchmark("bm_load", [&wb](benchmark::State& st) { bench_load(st, wb); }), sizes);
  at_sizes(benchmark::RegisterBenchmark("getline_loop", [&wb](benchmark::State& st) { bench_getline(st, wb); }),
           sizes);
  at_sizes(benchmark::RegisterBenchmark("bm_save", [&wb](benchmark::State& st) { bench_save(st, wb); }), sizes);
  at_sizes(benchmark::RegisterBenchmark("add_bookmark",
                                        [&wb](benchmark::State& st) { bench_add_bookmark(st, wb); }),
           sizes);
}
