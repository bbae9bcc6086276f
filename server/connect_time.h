#pragma once
// When a connection that has not spoken was made, as the kernel measured it:
// a silent connection may reach accept at once (a listener that skips its
// deferral, as one full of handshakes answers with SYN cookies) or only after
// the deferral held it, and its time for a first tag counts from its connect
// either way.
#include <chrono>

// `now`, less how long ago the handshake of the TCP socket `conn` ended and
// how long the listener held it before that. `now` itself for a socket that
// is not TCP or cannot be asked.
std::chrono::steady_clock::time_point connected_at(int conn, std::chrono::steady_clock::time_point now);
