/*
 * Copies the URL and the marks, so both outlive the request.
 */
#include "edit/edit_state.h"

void remember_update_query(EditState& edit, std::string_view url, const EditRequest& request) {
  edit.update_query = std::string(url);
  edit.update_marks = request.marks;
}
