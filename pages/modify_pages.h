#pragma once
// The editing pages served for "vyr:/bm/modify": the modify page, or the
// follow-up form that pending_page names, shown for exactly one request.
#include <string>
#include <string_view>

#include "pages/edit_state.h"
#include "protocol/tag_result.h"
#include "store/bm_store.h"

// The start of the page, then the page that is due. TAG_FATAL when the start
// cannot be sent (pending_page is then left as it was), else the writer's result.
TagResult serve_modify_url(const BmStore& store, EditState& edit, PageBuffers& bufs, int conn,
                           std::string_view url);
// TAG_CLOSE when the whole page was sent; TAG_FATAL at the first failed send,
// after which nothing more is sent.
TagResult send_modify_page(const BmStore& store, std::string& buf, int conn);
TagResult send_add_section_page(int conn);
TagResult send_add_url_page(int conn);
// conn == -1: remember `url` as update_query and return 0. Otherwise write
// the update page for the marks of update_query: TAG_FATAL when its header
// cannot be sent, else TAG_CLOSE; a later failed send is reported and passed over.
int send_update_page(const BmStore& store, EditState& edit, std::string& buf, int conn,
                     std::string_view url = {});
