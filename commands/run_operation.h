#pragma once
// The entry for "vyr:/bm/modify?" requests, inside the write transaction
// the dispatcher made for them: the edit is carried out (edit/), committed
// once when it changed the store, and answered with one tag: a message in
// the status line, or a reload of "vyr:/bm/modify".
#include <string_view>

#include "commands/session.h"
#include "protocol/connection.h"
#include "protocol/tag_result.h"
#include "store/write_transaction.h"

// Always TAG_CLOSE: a browser that went away costs only its connection.
TagResult run_operation(Session& s, WriteTransaction& change, Connection& conn, std::string_view url);
