#include "commands/handle_tag.h"

#include <optional>
#include <string>

#include "commands/add_bookmark.h"
#include "commands/open_url.h"
#include "commands/run_operation.h"
#include "platform/report.h"
#include "protocol/tag_codec.h"
#include "store/bm_file.h"
#include "store/write_transaction.h"

namespace {
// The handshake has no memory: each chat tag is answered by the first
// character of its msg alone. A chat without msg gets no reply, like one with
// an empty msg.
TagResult chat(Connection& conn, const std::optional<std::string>& msg) {
  if (!msg || msg->empty()) return TagResult::TAG_CONTINUE;
  std::string_view reply;
  switch ((*msg)[0]) {
    case 'H': reply = "<vyr cmd='chat' msg='Hi browser'>"; break;
    case 'I': reply = "<vyr cmd='chat' msg='Is it worth?'>"; break;
    case 'S': reply = "<vyr cmd='chat' msg='Ok, send it'>"; break;
    default: return TagResult::TAG_CONTINUE;
  }
  return conn.send_now(reply, "[send_data_chunk]") != 0 ? TagResult::TAG_FATAL : TagResult::TAG_CONTINUE;
}

// A command that may save the store runs inside a write transaction; the
// others refresh as readers.
TagResult open_url(Session& s, Connection& conn, std::string_view url) {
  const OpenUrlRoute route = route_open_url(url);
  if (route == OpenUrlRoute::EDIT_REQUEST) {
    WriteTransaction change(s.fs, s.store);
    return run_operation(s, change, conn, url);
  }
  bm_refresh(s.store, s.fs);
  if (route == OpenUrlRoute::MODIFY_PAGES) return serve_modify_url(s.store, s.edit, s.pages, conn, url);
  return serve_bookmarks_url(s.store, s.pages.bookmarks, conn, url);
}
}  // namespace

TagResult handle_tag(Session& s, Connection& conn, std::string_view text) {
  const TagAttrs tag = read_tag_attrs(text);
  // A read of zero bytes, the peer closing its end, fails here too.
  if (!tag.has_end) {
    print_console("Haven't got a full tag!\n");
    return TagResult::TAG_FATAL;
  }
  const std::optional<std::string>& cmd = tag.cmd;
  if (cmd == "chat") return chat(conn, tag.msg);
  if (cmd == "add_bookmark") {
    WriteTransaction change(s.fs, s.store);
    return handle_add_bookmark(s.store, change.lock(), s.fs, conn, tag);
  }
  // An open_url without url is answered like one with an empty url: with
  // the bookmarks page.
  if (cmd == "open_url") return open_url(s, conn, tag.url.value_or(""));
  bm_refresh(s.store, s.fs);
  return TagResult::TAG_CONTINUE;
}
