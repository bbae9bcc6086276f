#include "commands/run_operation.h"

#include <optional>

#include "edit/carry_out_edit.h"
#include "protocol/send.h"

TagResult run_operation(Session& s, WriteTransaction& change, Connection& conn, std::string_view url) {
  const EditOutcome outcome = carry_out_edit(change.store(), s.edit, url);
  std::optional<std::string_view> message = outcome.message;
  // The change stays in memory; the next save that succeeds writes it.
  if (outcome.save && change.commit() != SAVE_OK) message = "Could not save bookmarks!";
  // A browser that went away before the answer costs only its connection.
  if (message)
    send_status_msg(conn, *message);
  else
    send_reload_request(conn, "vyr:/bm/modify");
  return TagResult::TAG_CLOSE;
}
