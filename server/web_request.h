#pragma once
// A web page the user opens can make the browser connect to the loopback
// port. What the browser sends then is an HTTP request (a form post, a fetch,
// an image, a WebSocket upgrade, a preflight) or a TLS handshake: never a
// tag, which begins with "<", and never to be carried out as one.
#include <cstddef>

// True when the first `count` bytes of `text` begin with an HTTP method and
// a space, or with the byte that opens a TLS handshake record (0x16).
bool is_web_request(const char* text, size_t count);
