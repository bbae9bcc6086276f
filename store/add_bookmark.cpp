#include "store/add_bookmark.h"

#include "protocol/send.h"
#include "protocol/tag_codec.h"
#include "store/bm_file.h"
#include "store/clean_text.h"

// A tag without a title is taken like one with an empty title.
TagResult handle_add_bookmark(BmStore& store, FileOps& fs, int conn, const char* text, int count) {
  const auto url = tag_attr(text, count, "url");
  if (!url) return TAG_CLOSE;
  auto title = tag_attr(text, count, "title");
  if (!title || title->empty()) title = "(Untitled)";
  do_add_bookmark(store, fs, conn, clean_url(*url), clean_title(*title));
  return TAG_CLOSE;
}

// A bookmark that could not be added or saved is reported as such; one that
// was added stays in memory and goes out with the next save that works.
int do_add_bookmark(BmStore& store, FileOps& fs, int conn, std::string_view url,
                    std::string_view title) {
  const bool saved = store.url_add(0, url, title) && bm_save(store, fs) == SAVE_OK;
  return send_status_msg(conn, saved ? "Added bookmark!" : "Could not save bookmark!");
}
