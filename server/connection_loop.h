#pragma once
// Serving connections one at a time. A tag is the text of one read or, while
// that holds no ">" (nor a NUL), of the reads that follow it in good time, up
// to kTagMax bytes; it is handed on NUL-terminated, and the handler's
// TagResult says whether to read again, close the connection, or end the
// process. A connection that sends no first tag in time, or whose text is a
// web request, is closed and the loop goes on.
#include <chrono>
#include <cstddef>
#include <vector>

#include "commands/session.h"
#include "protocol/connection.h"
#include "protocol/tag_result.h"
#include "server/peer_check.h"

inline constexpr int kRecvMax = 16384;
inline constexpr size_t kTagMax = size_t{4} << 20;

using TagHandler = TagResult (*)(Session& s, Connection& conn, const char* text, int count);

struct TagDeadlines {
  std::chrono::milliseconds first_tag{2000};  // from accept to a connection's first read
  std::chrono::milliseconds crowded{100};     // the same while another connection waits
  std::chrono::milliseconds piece{2000};      // each further read of a tag without ">"
};

// What the loop keeps from one connection to the next.
struct LoopState {
  TagDeadlines deadlines;
  std::vector<char> text;  // the tag being read; grows up to kTagMax + 1 bytes
  RefusalReport refusals;
};

// Reads and handles tags on `conn` until the handler gives TAG_CLOSE or
// TAG_FATAL. Before the first tag, `listener` (or -1) is watched for another
// connection waiting. TAG_CLOSE also after a first tag that does not come
// ("[recv]" with ETIMEDOUT), a first read of nothing (silently), and a web
// request ("[web]" with EACCES); a failed read is reported as "[recv]" and
// gives TAG_FATAL.
TagResult serve_connection(Session& s, int conn, int listener, LoopState& st, TagHandler handle);

// Accepts and serves connections for as long as the process runs; returns
// only when it must end with status 1 (after "[accept]", "[recv]" or a
// TAG_FATAL), and returns that status.
int connection_loop(Session& s, int listener, LoopState& st, TagHandler handle);
