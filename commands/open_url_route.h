#pragma once
// Where an "open_url" goes, by its URL: exactly "vyr:/bm/modify" to the
// editing pages, a URL starting with "vyr:/bm/modify?" to the edit requests,
// anything else to the bookmarks page. Case-sensitive.
#include <string_view>

enum class OpenUrlRoute { MODIFY_PAGES, EDIT_REQUEST, BOOKMARKS_PAGE };

inline OpenUrlRoute route_open_url(std::string_view url) {
  if (url == "vyr:/bm/modify") return OpenUrlRoute::MODIFY_PAGES;
  if (url.starts_with("vyr:/bm/modify?")) return OpenUrlRoute::EDIT_REQUEST;
  return OpenUrlRoute::BOOKMARKS_PAGE;
}
