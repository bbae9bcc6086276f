#pragma once
// The editing pages: the modify page and the three follow-up forms. A
// failed send ends the page and closes only that connection: every writer
// gives TAG_CLOSE.
#include <string>
#include <string_view>

#include "edit/edit_state.h"
#include "pages/listing_page.h"
#include "protocol/connection.h"
#include "protocol/tag_result.h"
#include "store/bm_store.h"

// Written through the connection's buffer; nothing more after the first
// failed send.
TagResult send_modify_page(const BmStore& store, ListingBuffers& bufs, Connection& conn);
TagResult send_add_section_page(Connection& conn);
TagResult send_add_url_page(Connection& conn);
// Keeps `url` as update_query, the marks that the next update page lists.
void remember_update_query(EditState& edit, std::string_view url);
// The update page for the marks of update_query, one send per row: when its
// header cannot be sent nothing more is; a later failed send is reported and
// passed over.
TagResult send_update_page(const BmStore& store, const EditState& edit, std::string& buf, Connection& conn);
