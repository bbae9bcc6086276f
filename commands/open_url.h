#pragma once
// Where an "open_url" goes, by its URL, and the pages it answers with: the
// editing pages for exactly "vyr:/bm/modify", the edit routing for a URL
// starting with "vyr:/bm/modify?" (case-sensitive), the bookmarks page for
// anything else. A page starts with its start tag and header; a page cut
// short by a failed send closes only its own connection.
#include <string_view>

#include "edit/edit_state.h"
#include "pages/page_buffers.h"
#include "protocol/connection.h"
#include "protocol/tag_result.h"
#include "store/bm_store.h"

enum class OpenUrlRoute { MODIFY_PAGES, EDIT_REQUEST, BOOKMARKS_PAGE };

inline OpenUrlRoute route_open_url(std::string_view url) {
  if (url == "vyr:/bm/modify") return OpenUrlRoute::MODIFY_PAGES;
  if (url.starts_with("vyr:/bm/modify?")) return OpenUrlRoute::EDIT_REQUEST;
  return OpenUrlRoute::BOOKMARKS_PAGE;
}

// The modify page, or the follow-up form that pending_page names, shown for
// exactly one request; always TAG_CLOSE. When the start cannot be sent,
// pending_page is left as it was.
TagResult serve_modify_url(const BmStore& store, EditState& edit, PageBuffers& bufs, Connection& conn,
                           std::string_view url);
// The bookmarks page, and after a failed send inside it the error text;
// always TAG_CLOSE.
TagResult serve_bookmarks_url(const BmStore& store, ListingBuffers& bufs, Connection& conn, std::string_view url);
