#include "commands/handle_tag.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "commands/add_bookmark.h"
#include "commands/modify_route.h"
#include "commands/open_url_route.h"
#include "commands/run_operation.h"
#include "pages/bookmarks_page.h"
#include "platform/report.h"
#include "protocol/connection.h"
#include "protocol/send.h"
#include "protocol/tag_codec.h"
#include "store/bm_file.h"
#include "store/writer_lock.h"

namespace {
// The handshake has no memory: each chat tag is answered by the first
// character of its msg alone. A chat without msg gets no reply, like one with
// an empty msg.
TagResult chat(int conn, const char* text, int count) {
  const auto msg = tag_attr(text, count, "msg");
  if (!msg || msg->empty()) return TAG_CONTINUE;
  std::string_view reply;
  switch ((*msg)[0]) {
    case 'H': reply = "<vyr cmd='chat' msg='Hi browser'>"; break;
    case 'I': reply = "<vyr cmd='chat' msg='Is it worth?'>"; break;
    case 'S': reply = "<vyr cmd='chat' msg='Ok, send it'>"; break;
    default: return TAG_CONTINUE;
  }
  return send_data_chunk(conn, reply.data(), reply.size()) != 0 ? TAG_FATAL : TAG_CONTINUE;
}

// A command that may save takes the writers' lock before its refresh and
// keeps it through the save: its change then starts from what the last
// writer saved, and no other writer saves in between. Readers do not wait.
std::optional<WriterLock> refresh(Session& s, bool may_save) {
  if (!may_save) {
    bm_refresh(s.store, s.fs);
    return std::nullopt;
  }
  std::optional<WriterLock> lock(std::in_place, s.fs, s.store.bm_path);
  bm_refresh(s.store, *lock, s.fs);
  return lock;
}

TagResult open_url(Session& s, const WriterLock* lock, int conn, std::string_view url) {
  SocketConnection page(conn, s.pages.send);
  switch (route_open_url(url)) {
    case OpenUrlRoute::MODIFY_PAGES:
      return serve_modify_url(s.store, s.edit, s.pages, page, url);
    case OpenUrlRoute::EDIT_REQUEST: {
      EditContext cx{s.store, s.edit, s.fs, lock};
      return run_operation(cx, conn, url);
    }
    case OpenUrlRoute::BOOKMARKS_PAGE:
      break;
  }
  return serve_bookmarks_url(s.store, s.pages.bookmarks, page, url);
}
}  // namespace

TagResult handle_tag(Session& s, int conn, const char* text, int count) {
  // A read of zero bytes, the peer closing its end, fails here too.
  if (std::strchr(text, '>') == nullptr) {
    print_console("Haven't got a full tag!\n");
    return TAG_FATAL;
  }
  const auto cmd = tag_attr(text, count, "cmd");
  if (cmd && *cmd == "chat") return chat(conn, text, count);

  // An open_url without url is answered like one with an empty url: with
  // the bookmarks page.
  const bool opens = cmd && *cmd == "open_url";
  const std::string url = opens ? tag_attr(text, count, "url").value_or("") : std::string();
  const bool may_save =
      (cmd && *cmd == "add_bookmark") || (opens && route_open_url(url) == OpenUrlRoute::EDIT_REQUEST);
  const std::optional<WriterLock> lock = refresh(s, may_save);
  if (!cmd) return TAG_CONTINUE;
  if (*cmd == "add_bookmark") {
    handle_add_bookmark(s.store, *lock, s.fs, conn, text, count);
    return TAG_CLOSE;
  }
  if (opens) return open_url(s, lock ? &*lock : nullptr, conn, url);
  return TAG_CONTINUE;
}
