#pragma once
// The entry for "vyr:/bm/modify?" requests, on a store the dispatcher has
// just refreshed: a request from a page that showed another state of the
// store is refused; the rest is validated by the marks it holds, refused in
// the status line, or carried out (or its follow-up form made due), saved
// once when it changed the store, and answered with a reload of
// "vyr:/bm/modify".
#include <string_view>

#include "commands/session.h"
#include "edit/edit_request.h"
#include "protocol/connection.h"
#include "protocol/tag_result.h"
#include "store/writer_lock.h"

// 0 when the request may go ahead; TAG_CLOSE when it was refused.
int check_operation(Connection& conn, const EditRequest& request);
// Always TAG_CLOSE: a browser that went away costs only its connection.
// `lock` is the writers' lock, taken before the refresh the store comes from.
TagResult run_operation(Session& s, const WriterLock& lock, Connection& conn, std::string_view url);
