#pragma once
// The editing pages: the modify page and the three follow-up forms. Each
// writer returns 0 when the whole page went out and 1 when a send failed;
// what that means for the connection is the caller's to decide. The forms
// that name keys (all but the add-section page) also name the store's
// generation.
#include <string>

#include "edit/edit_state.h"
#include "pages/listing_page.h"
#include "protocol/connection.h"
#include "store/bm_store.h"

// Written through the connection's buffer; nothing more after the first
// failed send.
int send_modify_page(const BmStore& store, ListingBuffers& bufs, Connection& conn);
int send_add_section_page(Connection& conn);
int send_add_url_page(const BmStore& store, Connection& conn);
// The update page for the marks kept in update_marks, one send per row:
// when its header cannot be sent nothing more is; a later failed send is
// reported and passed over.
int send_update_page(const BmStore& store, const EditState& edit, std::string& buf, Connection& conn);
