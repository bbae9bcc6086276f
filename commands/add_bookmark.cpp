#include "commands/add_bookmark.h"

#include "protocol/send.h"
#include "store/bm_add.h"
#include "store/clean_text.h"

// A tag without a title is taken like one with an empty title. A browser
// gone before the status message costs only its connection, which is closed
// either way.
TagResult handle_add_bookmark(BmStore& store, const WriterLock& lock, FileOps& fs, Connection& conn,
                              const TagAttrs& tag) {
  if (!tag.url) return TagResult::TAG_CLOSE;
  const std::string_view title = tag.title && !tag.title->empty() ? std::string_view(*tag.title) : "(Untitled)";
  const SaveResult saved = bm_add_bookmark(store, lock, fs, clean_url(*tag.url), clean_title(title));
  send_status_msg(conn, saved == SAVE_OK ? "Added bookmark!" : "Could not save bookmark!");
  return TagResult::TAG_CLOSE;
}
