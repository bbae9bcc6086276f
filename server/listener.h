#pragma once
// The listening socket: TCP on 127.0.0.1, backlog 20, open for the life of
// the process. Returns the socket, or -1 after a "[socket]", "[bind]" or
// "[listen]" report.
#include <cstdint>

inline constexpr uint16_t kServerPort = 12345;
inline constexpr int kListenBacklog = 20;

int open_listener(uint16_t port = kServerPort);
