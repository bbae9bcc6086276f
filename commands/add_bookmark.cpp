#include "commands/add_bookmark.h"

#include "protocol/send.h"
#include "protocol/tag_codec.h"
#include "store/bm_add.h"
#include "store/clean_text.h"

// A tag without a title is taken like one with an empty title. A browser
// gone before the status message costs only its connection, which is closed
// either way.
TagResult handle_add_bookmark(BmStore& store, const WriterLock& lock, FileOps& fs, Connection& conn,
                              const char* text, int count) {
  const auto url = tag_attr(text, count, "url");
  if (!url) return TAG_CLOSE;
  auto title = tag_attr(text, count, "title");
  if (!title || title->empty()) title = "(Untitled)";
  const SaveResult saved = bm_add_bookmark(store, lock, fs, clean_url(*url), clean_title(*title));
  send_status_msg(conn, saved == SAVE_OK ? "Added bookmark!" : "Could not save bookmark!");
  return TAG_CLOSE;
}
