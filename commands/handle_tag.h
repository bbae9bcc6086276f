#pragma once
// Handles one read from a connection as one tag: answers "chat", refreshes
// the store before any other command, and routes "add_bookmark" and
// "open_url". Every answer goes out through `conn`; the result tells the
// loop what to do with the connection.
#include <string_view>

#include "commands/session.h"
#include "protocol/connection.h"
#include "protocol/tag_result.h"

// `text` is what the read gave; a NUL in it ends the tag early.
TagResult handle_tag(Session& s, Connection& conn, std::string_view text);
