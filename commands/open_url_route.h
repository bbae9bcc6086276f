#pragma once
// Where an "open_url" goes, by its URL: exactly "vyr:/bm/modify" to the
// editing pages, a URL starting with "vyr:/bm/modify?" to the edit requests,
// anything else to the bookmarks page. Case-sensitive.
#include <string_view>

enum class OpenUrlRoute { modify_pages, edit_request, bookmarks_page };

inline OpenUrlRoute route_open_url(std::string_view url) {
  if (url == "vyr:/bm/modify") return OpenUrlRoute::modify_pages;
  if (url.starts_with("vyr:/bm/modify?")) return OpenUrlRoute::edit_request;
  return OpenUrlRoute::bookmarks_page;
}
