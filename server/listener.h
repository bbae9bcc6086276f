#pragma once
// The listening socket: TCP on 127.0.0.1, open for the life of the process.
// A connection is handed to accept only once it has sent something, or has
// stayed silent for kDeferAccept. Returns the socket, or -1 after a
// "[socket]", "[bind]" or "[listen]" report.
#include <chrono>
#include <cstdint>

inline constexpr uint16_t kServerPort = 12345;
// Bounds the handshakes the kernel holds for the listener as well as the
// queue of connections ready to accept. It holds the handshakes of a page's
// preconnects and of another user's connect-and-reset flood at once; past
// it the kernel answers with SYN cookies, whose connections skip the
// deferral (the loop measures their time all the same). No longer: the
// connections of another user's connect-and-close flood wait in it ahead of
// the owner's, which a longer queue makes wait longer, while the SYNs it
// drops when full are as many.
inline constexpr int kListenBacklog = 256;
inline constexpr std::chrono::seconds kDeferAccept{1};

int open_listener(uint16_t port = kServerPort);
