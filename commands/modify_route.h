#pragma once
// The answer to "vyr:/bm/modify": the modify page, or the follow-up form
// that pending_page names, shown for exactly one request.
#include <string_view>

#include "edit/edit_state.h"
#include "pages/page_buffers.h"
#include "protocol/connection.h"
#include "protocol/tag_result.h"
#include "store/bm_store.h"

// The start of the page, then the page that is due; always TAG_CLOSE. When
// the start cannot be sent, pending_page is left as it was.
TagResult serve_modify_url(const BmStore& store, EditState& edit, PageBuffers& bufs, Connection& conn,
                           std::string_view url);
