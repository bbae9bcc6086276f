#pragma once
// Serving connections one at a time. Every read of at most kRecvMax bytes is
// one tag, handed on NUL-terminated; the handler's TagResult says whether to
// read again, close the connection, or end the process.
#include "protocol/handle_tag.h"
#include "protocol/session.h"
#include "protocol/tag_result.h"

inline constexpr int kRecvMax = 16384;

using TagHandler = TagResult (*)(Session& s, int conn, const char* text, int count);

// Reads and handles tags on `conn` until the handler gives TAG_CLOSE or
// TAG_FATAL; a failed read is reported as "[recv]" and gives TAG_FATAL.
// `buf` holds kRecvMax + 1 bytes.
TagResult serve_connection(Session& s, int conn, char* buf, TagHandler handle = handle_tag);

// Accepts and serves connections for as long as the process runs; returns
// only when it must end with status 1 (after "[accept]", "[recv]" or a
// TAG_FATAL), and returns that status.
int connection_loop(Session& s, int listener, TagHandler handle = handle_tag);
