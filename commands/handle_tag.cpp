#include "commands/handle_tag.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "commands/add_bookmark.h"
#include "commands/open_url.h"
#include "commands/run_operation.h"
#include "platform/report.h"
#include "protocol/tag_codec.h"
#include "store/bm_file.h"
#include "store/writer_lock.h"

namespace {
// The handshake has no memory: each chat tag is answered by the first
// character of its msg alone. A chat without msg gets no reply, like one with
// an empty msg.
TagResult chat(Connection& conn, const char* text, int count) {
  const auto msg = tag_attr(text, count, "msg");
  if (!msg || msg->empty()) return TAG_CONTINUE;
  std::string_view reply;
  switch ((*msg)[0]) {
    case 'H': reply = "<vyr cmd='chat' msg='Hi browser'>"; break;
    case 'I': reply = "<vyr cmd='chat' msg='Is it worth?'>"; break;
    case 'S': reply = "<vyr cmd='chat' msg='Ok, send it'>"; break;
    default: return TAG_CONTINUE;
  }
  return conn.send_now(reply, "[send_data_chunk]") != 0 ? TAG_FATAL : TAG_CONTINUE;
}

// The one place where a command that may save the store starts. It takes
// the writers' lock before its refresh and keeps it through the save: its
// change then starts from what the last writer saved, and no other writer
// saves in between. Readers do not wait.
template <class Command>
TagResult refresh_then_write(Session& s, Command command) {
  const WriterLock lock(s.fs, s.store.bm_path);
  bm_refresh(s.store, lock, s.fs);
  return command(lock);
}

TagResult open_url(Session& s, Connection& conn, std::string_view url) {
  const OpenUrlRoute route = route_open_url(url);
  if (route == OpenUrlRoute::EDIT_REQUEST)
    return refresh_then_write(s, [&](const WriterLock& lock) { return run_operation(s, lock, conn, url); });
  bm_refresh(s.store, s.fs);
  if (route == OpenUrlRoute::MODIFY_PAGES) return serve_modify_url(s.store, s.edit, s.pages, conn, url);
  return serve_bookmarks_url(s.store, s.pages.bookmarks, conn, url);
}
}  // namespace

TagResult handle_tag(Session& s, Connection& conn, const char* text, int count) {
  // A read of zero bytes, the peer closing its end, fails here too.
  if (std::strchr(text, '>') == nullptr) {
    print_console("Haven't got a full tag!\n");
    return TAG_FATAL;
  }
  const auto cmd = tag_attr(text, count, "cmd");
  if (cmd && *cmd == "chat") return chat(conn, text, count);
  if (cmd && *cmd == "add_bookmark")
    return refresh_then_write(s, [&](const WriterLock& lock) {
      return handle_add_bookmark(s.store, lock, s.fs, conn, text, count);
    });
  // An open_url without url is answered like one with an empty url: with
  // the bookmarks page.
  if (cmd && *cmd == "open_url") return open_url(s, conn, tag_attr(text, count, "url").value_or(""));
  bm_refresh(s.store, s.fs);
  return TAG_CONTINUE;
}
