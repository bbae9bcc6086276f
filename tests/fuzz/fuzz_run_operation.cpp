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
#include "store/write_transaction.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return -1;
  static fuzz::Connection conn;
  fuzz::FreshSession fresh;
  // As the dispatcher would: the URL is a tag value, which ends at a NUL
  // byte, and the request runs in a write transaction, which loads the store.
  std::string url = "vyr:/bm/modify?" + std::string(reinterpret_cast<const char*>(data), size);
  url.resize(url.find('\0') == std::string::npos ? url.size() : url.find('\0'));

  SocketConnection answer(conn.server(), fresh.pages.send);
  TagResult r;
  {
    WriteTransaction change(fresh.session.fs, fresh.store);
    r = run_operation(fresh.session, change, answer, url);
  }
  conn.drain();
  if (r != TagResult::TAG_CLOSE && r != TagResult::TAG_FATAL) std::abort();
  if (!fuzz::keys_in_order(fresh.store)) std::abort();
  if (r == TagResult::TAG_CLOSE) {
    bm_refresh(fresh.store, fresh.session.fs);
    SocketConnection page(conn.server(), fresh.pages.send);
    serve_modify_url(fresh.store, fresh.edit, fresh.pages, page, "vyr:/bm/modify");
    conn.drain();
  }
  return 0;
}
