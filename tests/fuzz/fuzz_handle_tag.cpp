// handle_tag on any bytes, as one read of a connection hands them over, with
// a fresh state each time; a tag that leaves the connection open is followed
// by a request for the modify page on the same state, which shows what the
// first one left behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_session.h"
#include "commands/handle_tag.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return -1;  // one read holds at most this much
  static fuzz::Connection conn;
  fuzz::FreshSession fresh;
  const std::string text(reinterpret_cast<const char*>(data), size);
  SocketConnection answer(conn.server(), fresh.pages.send);
  const TagResult r = handle_tag(fresh.session, answer, text);
  conn.drain();
  if (!fuzz::keys_in_order(fresh.store)) std::abort();
  if (r != TagResult::TAG_FATAL) {
    if (handle_tag(fresh.session, answer, "<vyr cmd='open_url' url='vyr:/bm/modify'>") != TagResult::TAG_CLOSE)
      std::abort();
    conn.drain();
  }
  return 0;
}
