// The edit routing on any query after "vyr:/bm/modify?", then the page that
// the next "vyr:/bm/modify" gets: an accepted "modify" request makes the
// update page read its marks back out of the saved query.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/open_url.h"
#include "commands/run_operation.h"
#include "fuzz_session.h"
#include "protocol/connection.h"
#include "store/bm_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return -1;
  static fuzz::Connection conn;
  fuzz::FreshSession fresh;
  // As the dispatcher would: the store is loaded before the request, and the
  // URL is a tag value, which ends at a NUL byte.
  bm_refresh(fresh.store);
  std::string url = "vyr:/bm/modify?" + std::string(reinterpret_cast<const char*>(data), size);
  url.resize(url.find('\0') == std::string::npos ? url.size() : url.find('\0'));

  SocketConnection answer(conn.server(), fresh.pages.send);
  TagResult r;
  {
    const WriterLock lock(fresh.session.fs, fresh.store.bm_path);
    r = run_operation(fresh.session, lock, answer, url);
  }
  conn.drain();
  if (r != TAG_CLOSE && r != TAG_FATAL) std::abort();
  if (!fuzz::keys_in_order(fresh.store)) std::abort();
  if (r == TAG_CLOSE) {
    bm_refresh(fresh.store);
    SocketConnection page(conn.server(), fresh.pages.send);
    serve_modify_url(fresh.store, fresh.edit, fresh.pages, page, "vyr:/bm/modify");
    conn.drain();
  }
  return 0;
}
