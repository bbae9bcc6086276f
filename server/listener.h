#pragma once
// The listening socket: TCP on 127.0.0.1, open for the life of the process.
// A connection is handed to accept only once it has sent something, or has
// stayed silent for kDeferAccept. Returns the socket, or -1 after a
// "[socket]", "[bind]" or "[listen]" report.
#include <chrono>
#include <cstdint>

inline constexpr uint16_t kServerPort = 12345;
// Bounds the handshakes the kernel holds for the listener as well as the
// queue of connections ready to accept, and is the most the kernel takes by
// default (a lower net.core.somaxconn lowers it). It holds the handshakes of
// a page's preconnects and of another user's connect-and-reset flood at
// once; past it the kernel answers with SYN cookies, whose connections skip
// the deferral (the loop measures their time all the same). Hundreds of
// silent connections of another user end their deferral together, and a
// connect-and-close flood comes in waves as its ports come free: the more of
// a wave the queue holds, the fewer SYNs it drops, and the owner's
// connection waits milliseconds behind the flood where a dropped SYN waits
// a second for its repeat.
inline constexpr int kListenBacklog = 4096;
inline constexpr std::chrono::seconds kDeferAccept{1};

int open_listener(uint16_t port = kServerPort);
