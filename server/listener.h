#pragma once
// The listening socket: TCP on 127.0.0.1, open for the life of the process.
// A connection is handed to accept only once it has sent something, or has
// stayed silent for kDeferAccept. Returns the socket, or -1 after a
// "[socket]", "[bind]" or "[listen]" report.
#include <chrono>
#include <cstdint>

inline constexpr uint16_t kServerPort = 12345;
// Bounds the handshakes the kernel holds for the listener as well as the
// queue of connections ready to accept: it must hold the handshakes of a
// page's preconnects and of another user's connect-and-reset flood at once,
// or the kernel falls back to handshakes that skip the deferral.
inline constexpr int kListenBacklog = 256;
inline constexpr std::chrono::seconds kDeferAccept{1};

int open_listener(uint16_t port = kServerPort);
