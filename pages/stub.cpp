/*
 * Each function ignores its arguments and returns a constant: 0 for the page, TAG_CLOSE for both
 * requests.
 */
#include "pages/bookmarks_page.h"
#include "pages/modify_pages.h"

int send_bookmarks_page(const BmStore&, std::string&, int) { return 0; }
TagResult serve_bookmarks_url(const BmStore&, std::string&, int, std::string_view) { return TAG_CLOSE; }
TagResult serve_modify_url(const BmStore&, EditState&, PageBuffers&, int, std::string_view) { return TAG_CLOSE; }
