// The pages, streamed into a socket that another thread drains.
#include <string>
#include <vector>

#include "bench/benches.h"
#include "bench/drained_socket.h"
#include "bench/requests.h"
#include "edit/edit_state.h"
#include "pages/bookmarks_page.h"
#include "pages/modify_pages.h"
#include "protocol/connection.h"

namespace {
// Takes what a page writer gathers and drops it, so that building a page is
// measured apart from any socket.
class DroppingConnection final : public Connection {
 public:
  // Hands out room after the committed bytes without claiming it; only commit advances used_.
  // Growing may move the storage, so a pointer from an earlier reserve must not be used after the
  // next one.
  char* reserve(size_t n) override {
    if (used_ + n > room_.size()) room_.resize(used_ + n);
    return room_.data() + used_;
  }
  // end is one past the last byte written and must lie in the room of the latest reserve: with 100
  // bytes committed and 20 more written, used_ becomes 120. Flushing at the threshold lets the
  // room be reused instead of growing with the page.
  int commit(const char* end) override {
    used_ = static_cast<size_t>(end - room_.data());
    if (used_ >= kSendThreshold) flush();
    return 0;
  }
  int flush() override {
    bytes_ += used_;
    used_ = 0;
    return 0;
  }
  int send_now(std::string_view bytes, const char*) override {
    bytes_ += bytes.size();
    return flush();
  }
  int send_ahead(std::string_view bytes, const char* step) override { return send_now(bytes, step); }
  uint64_t bytes() const { return bytes_; }

 private:
  // After a commit used_ is below the threshold, so a reserve of up to one threshold fits without
  // growing.
  std::vector<char> room_ = std::vector<char>(2 * kSendThreshold);
  size_t used_ = 0;
  uint64_t bytes_ = 0;
};

void bench_build_listing(benchmark::State& st, Workbench& wb, bool modify) {
  BmStore store;
  fill_store(store, wb.fixture(static_cast<size_t>(st.range(0))));
  ListingBuffers buf;
  DroppingConnection conn;
  for (auto _ : st) {
    start_cold(st, wb);
    if (modify)
      send_modify_page(store, buf, conn);
    else
      send_bookmarks_page(store, buf, conn);
  }
  // conn outlives the rounds, so this is the sum over all of them, counting what was flushed.
  st.SetBytesProcessed(static_cast<int64_t>(conn.bytes()));
}

// finish gives the bytes of all rounds together, so one page is that divided by the rounds:
// 6,000,000 bytes in 3 rounds are 2,000,000 a page.
void finish_page(benchmark::State& st, DrainedSocket& sock) {
  const uint64_t bytes = sock.finish();
  if (bytes == 0) return st.SkipWithError("the page was empty");
  st.SetBytesProcessed(static_cast<int64_t>(bytes));
  st.counters["page_bytes"] = static_cast<double>(bytes) / static_cast<double>(st.iterations());
}

// The store and buffers are made once before the loop, so filling the store is not timed and later
// rounds reuse the same buffers.
void bench_bookmarks_page(benchmark::State& st, Workbench& wb) {
  BmStore store;
  fill_store(store, wb.fixture(static_cast<size_t>(st.range(0))));
  ListingBuffers buf;
  DrainedSocket sock;
  SendBuffer send_buffer;
  SocketConnection conn(sock.fd(), send_buffer);
  for (auto _ : st) {
    start_cold(st, wb);
    if (send_bookmarks_page(store, buf, conn) != 0) return st.SkipWithError("a send failed");
  }
  finish_page(st, sock);
}

void bench_modify_page(benchmark::State& st, Workbench& wb) {
  BmStore store;
  fill_store(store, wb.fixture(static_cast<size_t>(st.range(0))));
  ListingBuffers buf;
  DrainedSocket sock;
  SendBuffer send_buffer;
  SocketConnection conn(sock.fd(), send_buffer);
  for (auto _ : st) {
    start_cold(st, wb);
    if (send_modify_page(store, buf, conn) != 0) return st.SkipWithError("a send failed");
  }
  finish_page(st, sock);
}

void bench_update_page(benchmark::State& st, Workbench& wb) {
  const Fixture& f = wb.fixture(static_cast<size_t>(st.range(0)));
  BmStore store;
  fill_store(store, f);
  EditState edit;
  const std::string request = modify_request(f, 1000);
  // The request is parsed once here, so the rounds time the page alone, made from the state left
  // in edit.
  remember_update_query(edit, request, parse_edit_request(request));
  std::string buf;
  DrainedSocket sock;
  SendBuffer send_buffer;
  SocketConnection conn(sock.fd(), send_buffer);
  for (auto _ : st) {
    start_cold(st, wb);
    if (send_update_page(store, edit, buf, conn) != 0) return st.SkipWithError("a send failed");
  }
  finish_page(st, sock);
}
}  // namespace

// The lambdas hold wb by reference and run after this function has returned, so wb must outlive
// the benchmark run. The build_ and send_ pairs call the same page writers on different
// connections, so their gap shows the cost of the socket.
void register_page_benches(Workbench& wb, std::span<const int64_t> sizes) {
  at_sizes(benchmark::RegisterBenchmark("send_bookmarks_page",
                                        [&wb](benchmark::State& st) { bench_bookmarks_page(st, wb); }),
           sizes);
  at_sizes(benchmark::RegisterBenchmark("send_modify_page",
                                        [&wb](benchmark::State& st) { bench_modify_page(st, wb); }),
           sizes);
  at_sizes(benchmark::RegisterBenchmark("build_bookmarks_page",
                                        [&wb](benchmark::State& st) { bench_build_listing(st, wb, false); }),
           sizes);
  at_sizes(benchmark::RegisterBenchmark("build_modify_page",
                                        [&wb](benchmark::State& st) { bench_build_listing(st, wb, true); }),
           sizes);
  at_sizes(benchmark::RegisterBenchmark("update_page_1000_marks",
                                        [&wb](benchmark::State& st) { bench_update_page(st, wb); }),
           sizes);
}
