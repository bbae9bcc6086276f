#pragma once
// Keeps a modify request for the next update page, as the edit routing does
// when it accepts one.
#include <string_view>

#include "edit/edit_request.h"
#include "edit/edit_state.h"

inline void keep_update_query(EditState& edit, std::string_view url) {
  remember_update_query(edit, url, parse_edit_request(url));
}
