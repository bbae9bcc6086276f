#pragma once
// Handles one read from a connection as one tag: answers "chat", refreshes
// the store before any other command, and routes "add_bookmark" and
// "open_url". Every answer goes out through `conn`; the result tells the
// loop what to do with the connection.
#include "commands/session.h"
#include "protocol/connection.h"
#include "protocol/tag_result.h"

TagResult handle_tag(Session& s, Connection& conn, const char* text, int count);
