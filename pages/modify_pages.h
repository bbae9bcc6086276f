#pragma once
// The editing pages served for "vyr:/bm/modify": the modify page, or the
// follow-up form that pending_page names, once.
#include <string_view>

#include "pages/edit_state.h"
#include "protocol/tag_result.h"
#include "store/bm_store.h"

TagResult serve_modify_url(const BmStore& store, EditState& edit, PageBuffers& bufs, int conn,
                           std::string_view url);
TagResult send_modify_page(const BmStore& store, std::string& buf, int conn);
TagResult send_add_section_page(int conn);
TagResult send_add_url_page(int conn);
// conn == -1: remember `url` as update_query and return 0; otherwise write
// the update page for update_query.
int send_update_page(const BmStore& store, EditState& edit, std::string& buf, int conn,
                     std::string_view url = {});
