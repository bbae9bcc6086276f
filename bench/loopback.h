#pragma once
// Loopback plumbing for the end-to-end benchmark: a client that sends one
// request and reads until the server closes, a listening socket on a free
// port, and a look at the kernel's socket table that tells whether a port is
// being listened on without ever connecting to it.
#include <cstdint>
#include <string>

// Connects to 127.0.0.1:port, sends `request` in one send, reads until the
// server closes. The bytes read, or -1 on a failure. With `copy`, keeps them.
long fetch_once(uint16_t port, const std::string& request, std::string* copy = nullptr);

// A socket listening on 127.0.0.1 at a port the kernel chose; -1 on failure.
int listen_loopback(uint16_t& port);

// True when some socket listens on 127.0.0.1:port (or on any address).
bool port_listened_on(uint16_t port);
