#pragma once
// A web page the user opens can make the browser connect to the loopback
// port. What the browser sends then is an HTTP request (a form post, a fetch,
// an image, a WebSocket upgrade, a preflight), a TLS handshake or, from a
// page that names the port as a TURN server, a STUN message: never a tag,
// which begins with "<", and never to be carried out as one.
#include <cstddef>

// True when the first `count` bytes of `text` begin with an HTTP method and
// a space, or with the byte that opens a TLS handshake record (0x16). On a
// connection's `first_text` also when they begin with any control byte
// (0x00 to 0x1F): STUN and TURN messages begin with 0x00 or 0x01, and no
// client opens with one; later texts keep the dispatcher's rules for them.
bool is_web_request(const char* text, size_t count, bool first_text);
