#pragma once
// Serving connections one at a time. A tag is the text of one read or, while
// that holds no ">" (nor a NUL), of the reads that follow it in good time, up
// to kTagMax bytes; it is handed on NUL-terminated, and the handler's
// TagResult says whether to read again, close the connection, or end the
// process. A connection is served once it has spoken: the silent ones are
// held meanwhile (server/held_connections.h), so that a client which
// connects and says nothing keeps no other waiting. One that sends no first
// tag in time, or whose text is a web request, is closed and the loop goes
// on.
#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include "commands/session.h"
#include "protocol/connection.h"
#include "protocol/tag_result.h"
#include "server/held_connections.h"
#include "server/peer_check.h"

inline constexpr int kRecvMax = 16384;
inline constexpr size_t kTagMax = size_t{4} << 20;

// `text` is valid until the next read; a NUL follows its last byte.
using TagHandler = TagResult (*)(Session& s, Connection& conn, std::string_view text);

struct TagDeadlines {
  // From a connection's connect, as the kernel measured it (however long
  // the listener held it back), to its first read.
  std::chrono::milliseconds first_tag{2000};
  std::chrono::milliseconds piece{2000};  // each further read of a tag without ">"
};

// What the loop keeps from one connection to the next.
struct LoopState {
  TagDeadlines deadlines;
  std::vector<char> text;  // the tag being read; grows up to kTagMax + 1 bytes
  RefusalReport refusals;
  HeldConnections held;    // accepted, checked, not yet served
};

// Reads and handles tags on `conn` until the handler gives TAG_CLOSE or
// TAG_FATAL. Whenever it waits for `conn`, the non-blocking `listener` (or
// -1) is kept: new connections are accepted, checked and held in `st.held`,
// and held ones that stay silent too long are closed ("[recv]" with
// ETIMEDOUT). TAG_CLOSE also after a first tag that does not come within
// `first_tag` of the call (the same report), a first read of nothing
// (silently), and a web request ("[web]" with EACCES); a failed read or
// wait is reported as "[recv]", a failed accept as "[accept]", and gives
// TAG_FATAL.
TagResult serve_connection(Session& s, int conn, int listener, LoopState& st, TagHandler handle);

// Accepts connections and serves each once it has spoken, in the order they
// spoke, for as long as the process runs; makes `listener` non-blocking.
// Returns only when it must end with status 1 (after "[accept]", "[recv]"
// or a TAG_FATAL), and returns that status.
int connection_loop(Session& s, int listener, LoopState& st, TagHandler handle);
